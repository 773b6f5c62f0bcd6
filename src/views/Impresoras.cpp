/*
 * Routes printer listing, name resolution and printing to one backend shared by the whole program.
 * Outside Windows the CUPS backend is created on first use; on Windows setBackend must supply one
 * first, or these calls throw.
 */
#include "views/Impresoras.h"

#include "core/Error.h"
#include "views/Impresoras_p.h"

namespace brevant::views {

namespace {

// Returns the slot itself, not the backend, so setBackend can replace its content; the previous
// backend is destroyed then.
std::unique_ptr<PrinterBackend>& current()
{
#ifdef Q_OS_WIN
    static std::unique_ptr<PrinterBackend> backend; // the program registers Qt Print Support's
#else
    static std::unique_ptr<PrinterBackend> backend = createCupsBackend();
#endif
    return backend;
}

PrinterBackend& backend()
{
    if (!current())
        throw Error(QStringLiteral("Este programa no tiene un medio de impresión para este sistema"));
    return *current();
}

QString lista(const std::vector<Impresora>& all)
{
    if (all.empty())
        return QStringLiteral("no hay impresoras instaladas");
    QStringList names;
    for (const Impresora& p : all)
        names << (p.isDefault ? p.name + QStringLiteral(" (predeterminada)") : p.name);
    return QStringLiteral("impresoras instaladas: ") + names.join(QStringLiteral(", "));
}

} // namespace

void Impresoras::setBackend(std::unique_ptr<PrinterBackend> b) { current() = std::move(b); }

std::vector<Impresora> Impresoras::instaladas() { return backend().instaladas(); }

QString Impresoras::predeterminada()
{
    for (const Impresora& p : instaladas())
        if (p.isDefault)
            return p.name;
    return {};
}

// The match ignores case and outer spaces but returns the installed spelling: " hp laser " gives
// "HP Laser". One list serves both search and error text.
QString Impresoras::resuelve(const QString& name)
{
    const std::vector<Impresora> all = instaladas();
    if (name.trimmed().isEmpty()) {
        for (const Impresora& p : all)
            if (p.isDefault)
                return p.name;
        throw Error(QStringLiteral("No hay una impresora predeterminada; %1").arg(lista(all)));
    }
    for (const Impresora& p : all)
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return p.name;
    throw Error(QStringLiteral("No existe la impresora \"%1\"; %2").arg(name, lista(all)));
}

// The printer name is passed on unresolved, so callers use resuelve first. Copies of 0 or -3
// become 1.
int Impresoras::imprime(const report::PageModel& model, const QString& printer, int copies, const QString& title)
{
    return backend().imprime(model, printer, copies < 1 ? 1 : copies, title);
}

} // namespace brevant::views
