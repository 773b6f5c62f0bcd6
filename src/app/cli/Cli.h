#pragma once
// Headless commands: `brevantinvoice COMMAND ...`. Results on stdout, errors on stderr;
// exit 0 success, 1 failure, 2 usage. Each subsystem's commands live in their own Cmd*.cpp and
// register themselves with BREVANT_COMMAND.
#include "core/Prompts.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevant {

class TDataModuleBrevantInvoice;

// Options of one command. Declared names ending in '=' take a value ("--idioma="); others are flags.
// Unknown options, missing values and surplus positionals are usage errors.
class Args {
public:
    Args(const QStringList& args, const QStringList& declared);
    bool has(const QString& name) const;
    QString value(const QString& name, const QString& fallback = {}) const;
    // Throws UsageError when missing.
    QString required(const QString& name) const;
    const QStringList& positional() const { return m_positional; }
    // Throws UsageError unless there are between min and max positionals.
    void expectPositional(int min, int max) const;

private:
    QHash<QString, QString> m_values;
    QStringList m_flags;
    QStringList m_positional;
};

class CliContext {
public:
    CliContext(QStringList args, QTextStream& out, QTextStream& err);
    ~CliContext();

    QStringList args;  // the words after the command name
    QTextStream& out;
    QTextStream& err;
    HeadlessPrompts prompts;
    bool verbose = false;

    // The data module, created on first use; started() runs the store start-up as well.
    TDataModuleBrevantInvoice& dataModule();
    TDataModuleBrevantInvoice& startedDataModule();
    // The started data module with the AdminPAQ connection pointed at the active company's Alias;
    // Error when no company is active or it has no Alias.
    TDataModuleBrevantInvoice& companyDataModule();

private:
    // Deleted through a function of the part that created it: the type is incomplete here.
    std::unique_ptr<TDataModuleBrevantInvoice, void (*)(TDataModuleBrevantInvoice*)> m_dm{nullptr, nullptr};
};

struct CliCommand {
    QString name;
    QString usage;   // one or more lines, each a full invocation
    QString summary; // one line
    std::function<int(CliContext&)> run; // empty: listed here, run by the application part
    // Commands that draw (PDF, PNG, printing, windows) need the GUI platform and fonts; the others
    // start on the core application alone, without either.
    bool draws = true;
};

class CliRegistry {
public:
    static void add(CliCommand c);
    static const std::vector<CliCommand>& all();
    static const CliCommand* find(const QString& name);
};

struct CliRegistrar {
    explicit CliRegistrar(CliCommand c) { CliRegistry::add(std::move(c)); }
};

#define BREVANT_CONCAT2(a, b) a##b
#define BREVANT_CONCAT(a, b) BREVANT_CONCAT2(a, b)
// BREVANT_COMMAND("name", "usage", "summary") { ... body using ctx ... }
// BREVANT_TEXT_COMMAND for a command that draws nothing (no GUI platform, no fonts at start).
#define BREVANT_COMMAND_WITH(name, usage, summary, drawing)                                          \
    static int BREVANT_CONCAT(brevantCmd_, __LINE__)(brevant::CliContext & ctx);                    \
    static brevant::CliRegistrar BREVANT_CONCAT(brevantReg_, __LINE__)(                             \
        brevant::CliCommand{QStringLiteral(name), QStringLiteral(usage), QStringLiteral(summary),  \
                            &BREVANT_CONCAT(brevantCmd_, __LINE__), drawing});                      \
    static int BREVANT_CONCAT(brevantCmd_, __LINE__)([[maybe_unused]] brevant::CliContext & ctx)
#define BREVANT_COMMAND(name, usage, summary) BREVANT_COMMAND_WITH(name, usage, summary, true)
#define BREVANT_TEXT_COMMAND(name, usage, summary) BREVANT_COMMAND_WITH(name, usage, summary, false)

// Standard input as text, without its final line break (a password typed or piped in).
QString readStandardInput();

// NAME=VALUE words as settings, names in lower case; password=- reads the password from standard
// input, and a password on the command line is refused (UsageError).
QMap<QString, QString> settingsFromWords(const QStringList& words);

// RFC 4180 field quoting.
QString csvField(const QString& v);

// One command line: the global options, the command and its words.
struct CliInvocation {
    QStringList args;
    bool verbose = false;
    std::optional<QString> company;
    QString name;
    const CliCommand* cmd = nullptr;
};
// False (rc set, the reason on err when given) for a usage error or no command.
bool parseCommandLine(int argc, char** argv, CliInvocation& inv, QTextStream* err, int& rc);
// Runs the command; begin prepares the context (errors it throws are the command's errors).
int runInvocation(const CliInvocation& inv, QTextStream& out, QTextStream& err,
                  const std::function<void(CliContext&)>& begin);

// The whole command line in the application part (every command, the data module).
int runCli(int argc, char** argv);
// The commands the program runs without the application part (no data module, no GUI libraries);
// nullopt when the line is for the application part.
std::optional<int> runLightCommand(int argc, char** argv);

} // namespace brevant
