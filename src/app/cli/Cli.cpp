#include "app/cli/Cli.h"

#include "core/Error.h"
#include "batch/DataModule.h"

#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <cstdio>

namespace brevant {

Args::Args(const QStringList& args, const QStringList& declared)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            QString name = a, inlineValue;
            bool hasInline = false;
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            if (eq > 0) {
                name = a.left(eq);
                inlineValue = a.mid(eq + 1);
                hasInline = true;
            }
            if (declared.contains(name + QLatin1Char('='))) {
                if (hasInline) {
                    m_values.insert(name, inlineValue);
                } else {
                    if (i + 1 >= args.size())
                        throw UsageError(QStringLiteral("falta el valor de %1").arg(name));
                    m_values.insert(name, args[++i]);
                }
            } else if (declared.contains(name) && !hasInline) {
                m_flags << name;
            } else {
                throw UsageError(QStringLiteral("opción desconocida: %1").arg(a));
            }
        } else {
            m_positional << a;
        }
    }
}

bool Args::has(const QString& name) const
{
    return m_flags.contains(name) || m_values.contains(name);
}

QString Args::value(const QString& name, const QString& fallback) const
{
    return m_values.value(name, fallback);
}

QString Args::required(const QString& name) const
{
    if (!m_values.contains(name))
        throw UsageError(QStringLiteral("falta la opción %1").arg(name));
    return m_values.value(name);
}

void Args::expectPositional(int min, int max) const
{
    if (m_positional.size() < min)
        throw UsageError(QStringLiteral("faltan argumentos"));
    if (m_positional.size() > max)
        throw UsageError(QStringLiteral("argumento de más: %1").arg(m_positional.value(max)));
}

CliContext::CliContext(QStringList a, QTextStream& o, QTextStream& e) : args(std::move(a)), out(o), err(e) {}
CliContext::~CliContext() = default;

TDataModuleBrevantInvoice& CliContext::dataModule()
{
    if (!m_dm) {
        m_dm = std::make_unique<TDataModuleBrevantInvoice>(prompts);
        m_dm->gLog.setEcho(verbose);
    }
    return *m_dm;
}

TDataModuleBrevantInvoice& CliContext::startedDataModule()
{
    TDataModuleBrevantInvoice& dm = dataModule();
    dm.start();
    return dm;
}

TDataModuleBrevantInvoice& CliContext::companyDataModule()
{
    TDataModuleBrevantInvoice& dm = startedDataModule();
    if (!dm.hayEmpresaActiva())
        throw Error(QStringLiteral("no hay empresa activa (brevantinvoice empresa selecciona NOMBRE)"));
    const QString alias = dm.empresaValor(QStringLiteral("Alias")).toString();
    if (alias.trimmed().isEmpty())
        throw Error(QStringLiteral("la empresa activa no tiene conexión ODBC (Alias)"));
    dm.DireccionaODBC(alias);
    return dm;
}

namespace {
std::vector<CliCommand>& registry()
{
    static std::vector<CliCommand> r;
    return r;
}
} // namespace

void CliRegistry::add(CliCommand c)
{
    registry().push_back(std::move(c));
}

const std::vector<CliCommand>& CliRegistry::all()
{
    auto& r = registry();
    std::stable_sort(r.begin(), r.end(), [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    return r;
}

const CliCommand* CliRegistry::find(const QString& name)
{
    for (const CliCommand& c : registry())
        if (c.name == name)
            return &c;
    return nullptr;
}

QString csvField(const QString& v)
{
    if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\n')) ||
        v.contains(QLatin1Char('\r'))) {
        QString q = v;
        q.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    return v;
}

namespace {

void printHelp(QTextStream& out)
{
    out << "usage: brevantinvoice [-v] [--empresa NAME] COMMAND ...\n"
           "       brevantinvoice            (no arguments: the desktop application)\n\n"
           "  -v              echo every run-log line to standard error as it is written\n"
           "  --empresa NAME  answers the company selection\n\n"
           "commands:\n";
    for (const CliCommand& c : CliRegistry::all()) {
        out << "  " << c.name << " - " << c.summary << "\n";
        for (const QString& u : c.usage.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << "      brevantinvoice " << u << "\n";
    }
}

} // namespace

BREVANT_COMMAND("help", "help", "this list of commands")
{
    Args(ctx.args, {}).expectPositional(0, 0);
    printHelp(ctx.out);
    return 0;
}

int runCli(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Unattended runs (cron, CI) often have no session runtime folder; give Qt the one it would pick
    // itself, so that every command does not warn about it on standard error.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QByteArray("/tmp/runtime-") + qgetenv("USER").replace('/', '_');
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", dir);
    }
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);

    QStringList words = app.arguments().mid(1);
    bool verbose = false;
    std::optional<QString> empresa;
    while (!words.isEmpty() && words.front().startsWith(QLatin1Char('-'))) {
        const QString w = words.takeFirst();
        if (w == QLatin1String("-v")) {
            verbose = true;
        } else if (w == QLatin1String("--empresa") && !words.isEmpty()) {
            empresa = words.takeFirst();
        } else {
            err << "brevantinvoice: opción desconocida: " << w << "\n";
            return 2;
        }
    }
    if (words.isEmpty()) {
        printHelp(err);
        return 2;
    }
    const QString name = words.takeFirst();
    const CliCommand* cmd = CliRegistry::find(name);
    if (!cmd) {
        err << "brevantinvoice: comando desconocido: " << name << " (brevantinvoice help)\n";
        return 2;
    }
    CliContext ctx(words, out, err);
    ctx.verbose = verbose;
    ctx.prompts.answerCompany = empresa;
    int rc = 1;
    try {
        ctx.dataModule(); // every command saves the run log at the end
        rc = cmd->run(ctx);
    } catch (const UsageError& e) {
        out.flush();
        err << "brevantinvoice " << name << ": " << e.message() << "\n";
        for (const QString& u : cmd->usage.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            err << "usage: brevantinvoice " << u << "\n";
        rc = 2;
    } catch (const Error& e) {
        out.flush();
        err << "brevantinvoice " << name << ": " << e.message() << "\n";
        rc = 1;
    } catch (const std::exception& e) {
        out.flush();
        err << "brevantinvoice " << name << ": " << e.what() << "\n";
        rc = 1;
    }
    out.flush();
    err.flush();
    return rc;
}

} // namespace brevant
