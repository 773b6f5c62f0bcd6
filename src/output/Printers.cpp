/*
 * Hands the static printer calls to one backend held for the whole process, so callers depend on
 * neither CUPS nor Qt. Listing and printing go straight to it; the default and the name lookup are
 * worked out here from its list. A missing backend surfaces as an Error at the first call that
 * needs it.
 */
#include "output/Printers.h"

#include "core/Error.h"
#include "output/Printers_p.h"

namespace brevant::output {

namespace {

// Returned by reference so that setBackend can replace the pointer in place; it is created on
// first use.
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

QString list(const std::vector<Printer>& all)
{
    if (all.empty())
        return QStringLiteral("no hay impresoras instaladas");
    QStringList names;
    for (const Printer& p : all)
        names << (p.isDefault ? p.name + QStringLiteral(" (predeterminada)") : p.name);
    return QStringLiteral("impresoras instaladas: ") + names.join(QStringLiteral(", "));
}

} // namespace

void Printers::setBackend(std::unique_ptr<PrinterBackend> b) { current() = std::move(b); }

std::vector<Printer> Printers::installed() { return backend().installed(); }

QString Printers::defaultPrinter()
{
    for (const Printer& p : installed())
        if (p.isDefault)
            return p.name;
    return {};
}

QString Printers::resolve(const QString& name)
{
    // One snapshot serves both the search and the error text, so the message lists exactly the
    // printers that were compared.
    const std::vector<Printer> all = installed();
    if (name.trimmed().isEmpty()) {
        for (const Printer& p : all)
            if (p.isDefault)
                return p.name;
        throw Error(QStringLiteral("No hay una impresora predeterminada; %1").arg(list(all)));
    }
    // The system's own spelling is returned, not the caller's: " hp laser" finds "HP Laser".
    for (const Printer& p : all)
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return p.name;
    throw Error(QStringLiteral("No existe la impresora \"%1\"; %2").arg(name, list(all)));
}

int Printers::print(const report::PageModel& model, const QString& printer, int copies, const QString& title)
{
    return backend().print(model, printer, copies < 1 ? 1 : copies, title);
}

} // namespace brevant::output
