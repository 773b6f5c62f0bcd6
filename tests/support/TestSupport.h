#pragma once
// Helpers shared by the tests: temporary folders, the program under test, source-tree files.
#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>

namespace brevant::test {

// Command-line words from UTF-8 literals: S({"empresa", "add", "Núñez"}).
QStringList S(std::initializer_list<const char*> words);

// The source tree (data/, tests/data/).
QString sourceDir();
QString sourcePath(const QString& relative);
// The brevantinvoice program.
QString binaryPath();

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// This process's environment with env added (or overriding), for a child the test starts itself.
QProcessEnvironment withSystemEnvironment(const QProcessEnvironment& env);

// Runs brevantinvoice with args; env adds to (or overrides) the environment. Waits at most 120 s.
RunResult runBrevant(const QStringList& args, const QProcessEnvironment& env = {}, const QByteArray& stdinData = {});

// Starts one brevantinvoice per argument list, all at once, and waits for every one (120 s at most).
QList<RunResult> runBrevantTogether(const QList<QStringList>& argLists, const QProcessEnvironment& env = {});

// A temporary folder with a settings file, an installation file and a log file of its own, and the
// environment that points the program at them.
class Sandbox {
public:
    Sandbox();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString settingsFile() const { return file(QStringLiteral("settings.ini")); }
    QString installationFile() const { return file(QStringLiteral("instalacion.ini")); }
    QString logFile() const { return file(QStringLiteral("LogBrevantInvoice.txt")); }
    QProcessEnvironment env() const;
    RunResult run(const QStringList& args, const QByteArray& stdinData = {}) const { return runBrevant(args, env(), stdinData); }
    QList<RunResult> runTogether(const QList<QStringList>& argLists) const { return runBrevantTogether(argLists, env()); }
    // Sets the environment of this process too, for in-process tests.
    void applyToProcess() const;

private:
    QTemporaryDir m_dir;
};

// A size-limited tmpfs mounted on an existing folder for the life of the object (where the test may
// mount one: it runs as root); `why` says what failed when it is not mounted.
class SmallDevice {
public:
    SmallDevice(const QString& folder, const QString& size);
    ~SmallDevice();
    SmallDevice(const SmallDevice&) = delete;
    SmallDevice& operator=(const SmallDevice&) = delete;
    bool mounted() const { return m_mounted; }
    const QString& why() const { return m_why; }
    // Fills what is left with the file `name`; returns its path.
    QString fill(const QString& name = QStringLiteral("relleno")) const;

private:
    QString m_folder, m_why;
    bool m_mounted = false;
};

// Standard output of a tool such as pdftotext or pdfinfo (empty when it cannot run in 60 s).
QString toolOutput(const QString& program, const QStringList& args);

// Index of the first of lines from `from` on that starts with start; -1 when none.
int findLine(const QStringList& lines, const QString& start, int from = 0);
// Whether any of lines holds text.
bool anyLineHas(const QStringList& lines, const QString& text);

// The text of a PDF as pdftotext reads it (extra: its options, such as -layout or -f N -l N).
QString pdfText(const QString& pdf, const QStringList& extra = {});

// The fields of one RFC 4180 line (no line breaks inside its values).
QStringList csvFields(const QString& line);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);

} // namespace brevant::test
