#pragma once
// Headless commands: `brevantinvoice COMMAND ...`. Results on stdout, errors on stderr;
// exit 0 success, 1 failure, 2 usage. Each subsystem's commands live in their own Cmd*.cpp and
// register themselves with BREVANT_COMMAND.
#include "core/Prompts.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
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
    std::unique_ptr<TDataModuleBrevantInvoice> m_dm;
};

struct CliCommand {
    QString name;
    QString usage;   // one or more lines, each a full invocation
    QString summary; // one line
    std::function<int(CliContext&)> run;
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
#define BREVANT_COMMAND(name, usage, summary)                                                        \
    static int BREVANT_CONCAT(brevantCmd_, __LINE__)(brevant::CliContext & ctx);                    \
    static brevant::CliRegistrar BREVANT_CONCAT(brevantReg_, __LINE__)(                             \
        brevant::CliCommand{QStringLiteral(name), QStringLiteral(usage), QStringLiteral(summary),  \
                            &BREVANT_CONCAT(brevantCmd_, __LINE__)});                               \
    static int BREVANT_CONCAT(brevantCmd_, __LINE__)([[maybe_unused]] brevant::CliContext & ctx)

// RFC 4180 field quoting.
QString csvField(const QString& v);

int runCli(int argc, char** argv);

} // namespace brevant
