/*
 * Turns a command line into a run of one registered command and an exit code. Commands enter a
 * shared registry through CliRegistry::add; parseCommandLine strips the global options and looks
 * the command up there, and runInvocation calls it and maps its exceptions to messages and codes.
 * runLightCommand chains these steps for commands whose body is present, and returns nullopt
 * otherwise. The remaining functions help command bodies read options, settings and standard
 * input, and write CSV.
 */
#include "app/cli/Cli.h"

#include "core/Error.h"
#include "core/RunLog.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace brevant {

// Sorts the words into values, flags and positionals in one pass. Words with a single dash, and
// "--" alone, count as positionals.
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
            // Both "--idioma=es" and "--idioma es" match the declared name "--idioma=" and are
            // stored under "--idioma". A repeated option keeps its last value.
            if (declared.contains(name + QLatin1Char('='))) {
                if (hasInline) {
                    m_values.insert(name, inlineValue);
                } else {
                    if (i + 1 >= args.size())
                        throw UsageError(QStringLiteral("falta el valor de %1").arg(name));
                    // The next word is taken whatever it looks like, even if it starts with "--";
                    // advancing i keeps it from being read again as an option.
                    m_values.insert(name, args[++i]);
                }
            } else if (declared.contains(name) && !hasInline) {
                // A flag written with "=something" does not get here and is refused as unknown.
                m_flags << name;
            } else {
                throw UsageError(QStringLiteral("opción desconocida: %1").arg(a));
            }
        } else {
            m_positional << a;
        }
    }
}

// Lookups use the name with its dashes but without the "=" of the declaration.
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
    // Tests presence, not content: "--idioma=" passes and gives an empty string.
    if (!m_values.contains(name))
        throw UsageError(QStringLiteral("falta la opción %1").arg(name));
    return m_values.value(name);
}

void Args::expectPositional(int min, int max) const
{
    if (m_positional.size() < min)
        throw UsageError(QStringLiteral("faltan argumentos"));
    // Positionals count from 0, so index max is the first surplus word.
    if (m_positional.size() > max)
        throw UsageError(QStringLiteral("argumento de más: %1").arg(m_positional.value(max)));
}

CliContext::CliContext(QStringList a, QTextStream& o, QTextStream& e) : args(std::move(a)), out(o), err(e) {}
CliContext::~CliContext() = default;

namespace {
std::vector<CliCommand>& registry()
{
    // Registrars run during static initialization, whose order across source files is not fixed. A
    // local static is built on first use, so it exists whichever registrar comes first.
    static std::vector<CliCommand> r;
    return r;
}
} // namespace

void CliRegistry::add(CliCommand c)
{
    // The program lists the commands of the application part without their bodies; a command it
    // runs itself replaces its listing, whichever registers first.
    for (CliCommand& have : registry()) {
        if (have.name == c.name) {
            if (c.run)
                have = std::move(c);
            // A listing without a body never overwrites an entry already there, and names stay
            // unique.
            return;
        }
    }
    registry().push_back(std::move(c));
}

const std::vector<CliCommand>& CliRegistry::all()
{
    auto& r = registry();
    // Registration order depends on static initialization, so the list is sorted here to give a
    // stable listing.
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

QMap<QString, QString> settingsFromWords(const QStringList& words)
{
    QMap<QString, QString> out;
    for (const QString& w : words) {
        const qsizetype eq = w.indexOf(QLatin1Char('='));
        // Refuses both a missing "=" and an empty name. Only the first "=" splits, so "a=b=c"
        // gives a the value "b=c", and "a=" gives an empty value.
        if (eq <= 0)
            throw UsageError(QStringLiteral("se esperaba DATO=VALOR: %1").arg(w));
        const QString k = w.left(eq).toLower();
        QString v = w.mid(eq + 1);
        if (k == QLatin1String("password")) {
            // Never from the command line: it would stay in the shell history and the process list.
            if (v != QLatin1String("-"))
                throw UsageError(QStringLiteral("la contraseña se lee de la entrada estándar: password=-"));
            v = readStandardInput();
        }
        out.insert(k, v);
    }
    return out;
}

QString readStandardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Error(QStringLiteral("no se pudo leer la entrada estándar"));
    QString v = QString::fromUtf8(in.readAll());
    // The line feed goes first so that a carriage return before it becomes the last character:
    // "abc\r\n" ends as "abc". Only one line break is removed; "abc\n\n" keeps one.
    if (v.endsWith(QLatin1Char('\n')))
        v.chop(1);
    if (v.endsWith(QLatin1Char('\r')))
        v.chop(1);
    return v;
}

QString csvField(const QString& v)
{
    // Quotes only when needed: a,b becomes "a,b", and a quote inside is doubled, so 5" becomes
    // "5""".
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

BREVANT_TEXT_COMMAND("help", "help", "this list of commands")
{
    // Nothing is declared, so any option or extra word throws UsageError, which runInvocation
    // turns into exit code 2.
    Args(ctx.args, {}).expectPositional(0, 0);
    printHelp(ctx.out);
    return 0;
}

bool parseCommandLine(int argc, char** argv, CliInvocation& inv, QTextStream* err, int& rc)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    // Global options count only before the command name. In "-v --empresa X help -v" the first -v
    // sets verbose, X is the company, and the last -v goes to the command.
    while (!words.isEmpty() && words.front().startsWith(QLatin1Char('-'))) {
        const QString w = words.takeFirst();
        if (w == QLatin1String("-v")) {
            inv.verbose = true;
        } else if (w == QLatin1String("--empresa") && !words.isEmpty()) {
            inv.company = words.takeFirst();
        } else if (w == QLatin1String("--empresa")) {
            if (err)
                *err << "brevantinvoice: --empresa espera el nombre de una empresa\n";
            rc = 2;
            return false;
        } else {
            if (err)
                *err << "brevantinvoice: opción desconocida: " << w << "\n";
            rc = 2;
            return false;
        }
    }
    // Also reached when only global options were given.
    if (words.isEmpty()) {
        if (err)
            printHelp(*err);
        rc = 2;
        return false;
    }
    inv.name = words.takeFirst();
    inv.cmd = CliRegistry::find(inv.name);
    if (!inv.cmd) {
        if (err)
            *err << "brevantinvoice: comando desconocido: " << inv.name << " (brevantinvoice help)\n";
        rc = 2;
        return false;
    }
    inv.args = words;
    return true;
}

int runInvocation(const CliInvocation& inv, QTextStream& out, QTextStream& err,
                  const std::function<void(CliContext&)>& begin)
{
    CliContext ctx(inv.args, out, err);
    ctx.verbose = inv.verbose;
    // Set before begin runs, because begin may create the data module, which takes these prompts
    // and the verbose flag at that moment.
    ctx.prompts.answerCompany = inv.company;
    int rc = 1;
    try {
        if (begin)
            begin(ctx);
        rc = inv.cmd->run(ctx);
    } catch (const UsageError& e) {
        out.flush();
        err << "brevantinvoice " << inv.name << ": " << e.message() << "\n";
        for (const QString& u : inv.cmd->usage.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            err << "usage: brevantinvoice " << u << "\n";
        rc = 2;
    } catch (const Error& e) {
        out.flush();
        err << "brevantinvoice " << inv.name << ": " << e.message() << "\n";
        rc = 1;
    } catch (const std::exception& e) {
        out.flush();
        err << "brevantinvoice " << inv.name << ": " << e.what() << "\n";
        rc = 1;
    }
    out.flush();
    err.flush();
    return rc;
}

std::optional<int> runLightCommand(int argc, char** argv)
{
    CliInvocation inv;
    int rc = 0;
    // Parsing is silent here because a rejected line also returns nullopt, and runCli parses it
    // again and reports the reason. Returning before the application object exists leaves that
    // part free to create its own.
    if (!parseCommandLine(argc, argv, inv, nullptr, rc) || !inv.cmd->run)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    RunLog log; // every command saves the run log at the end, as the data module does
    log.setEcho(inv.verbose);
    rc = runInvocation(inv, out, err, {});
    // A log that cannot be saved is reported on standard error but does not change the command's
    // exit code.
    try {
        log.saveKeepingHistory(RunLog::defaultFile());
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
    }
    return rc;
}

} // namespace brevant
