/*
 * Gives the tests their common tools: running the program under test, isolating its settings,
 * calling outside tools, searching and splitting text, and limiting disk space. The runners start
 * the binary with the system environment plus the caller's additions and collect exit code and
 * output in a RunResult. Sandbox supplies those additions, pointing the program at files in its
 * own temporary folder. Failures come back as values, such as -1, empty text or a reason, and not
 * as exceptions.
 */
#include "support/TestSupport.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <vector>

namespace brevant::test {

QStringList S(std::initializer_list<const char*> words)
{
    QStringList out;
    for (const char* w : words)
        out << QString::fromUtf8(w);
    return out;
}

// The path is a string literal defined for the build, so the tests find the source tree whatever
// folder they are run from.
QString sourceDir()
{
    return QStringLiteral(BREVANT_SOURCE_PATH);
}

QString sourcePath(const QString& relative)
{
    return sourceDir() + QLatin1Char('/') + relative;
}

QString binaryPath()
{
    return QStringLiteral(BREVANT_BINARY_PATH);
}

// The caller's variables go in last and so win over system ones of the same name.
QProcessEnvironment withSystemEnvironment(const QProcessEnvironment& env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(env);
    return e;
}

// The exit code stays -1 when the program cannot start, runs out of time or crashes. The first two
// put their own message in err and drop any output; a crash keeps what the program had printed.
RunResult runBrevant(const QStringList& args, const QProcessEnvironment& env, const QByteArray& stdinData)
{
    QProcess p;
    p.setProcessEnvironment(withSystemEnvironment(env));
    p.start(binaryPath(), args);
    RunResult r;
    if (!p.waitForStarted(20000)) {
        r.err = QStringLiteral("could not start ") + binaryPath();
        return r;
    }
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Closing takes effect once the pending data is written. It gives the program an end of file,
    // without which one that reads its input to the end would wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    // After a crash exitCode() means nothing, so -1 stands in for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// All processes are started before the first wait, so they really overlap. Results follow the
// order of argLists, not the order of finishing, and one failure does not stop the others from
// being collected. Each process gets its 120 s from the moment its turn to be waited for comes.
QList<RunResult> runBrevantTogether(const QList<QStringList>& argLists, const QProcessEnvironment& env)
{
    const QProcessEnvironment e = withSystemEnvironment(env);
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> procs;
    for (const QStringList& args : argLists) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(e);
        p->start(binaryPath(), args);
        procs.push_back(std::move(p));
    }
    QList<RunResult> out;
    for (auto& p : procs) {
        RunResult r;
        if (!p->waitForStarted(20000)) {
            r.err = QStringLiteral("could not start ") + binaryPath();
        } else {
            p->closeWriteChannel();
            if (!p->waitForFinished(120000)) {
                p->kill();
                p->waitForFinished();
                r.err = QStringLiteral("timed out");
            } else {
                r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
                r.out = QString::fromUtf8(p->readAllStandardOutput());
                r.err = QString::fromUtf8(p->readAllStandardError());
            }
        }
        out << r;
    }
    return out;
}

Sandbox::Sandbox() = default;

// Holds only the overrides; the runners add the system environment. The offscreen platform lets Qt
// run without a display.
QProcessEnvironment Sandbox::env() const
{
    QProcessEnvironment e;
    e.insert(QStringLiteral("BREVANT_SETTINGS"), settingsFile());
    e.insert(QStringLiteral("BREVANT_INSTALACION"), installationFile());
    e.insert(QStringLiteral("BREVANT_LOGFILE"), logFile());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

// Nothing restores the earlier values: the variables remain set after the Sandbox and its folder
// are gone.
void Sandbox::applyToProcess() const
{
    const QProcessEnvironment e = env();
    for (const QString& k : e.keys())
        qputenv(k.toLocal8Bit().constData(), e.value(k).toLocal8Bit());
}

// The exit code is not looked at and stderr is left out, so a tool that fails returns whatever it
// had printed to standard output.
QString toolOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

int findLine(const QStringList& lines, const QString& start, int from)
{
    // A negative from counts as 0, and one past the end goes straight to -1.
    for (int i = std::max(0, from); i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

bool anyLineHas(const QStringList& lines, const QString& text)
{
    for (const QString& l : lines)
        if (l.contains(text))
            return true;
    return false;
}

QString pdfText(const QString& pdf, const QStringList& extra)
{
    // The options come before the file name, and "-" makes pdftotext write to standard output,
    // where toolOutput reads it.
    return toolOutput(QStringLiteral("pdftotext"), extra + QStringList{pdf, QStringLiteral("-")});
}

// One line of RFC 4180 text (no line breaks inside its values) split into its fields.
QStringList csvFields(const QString& line)
{
    QStringList out;
    QString cur;
    // True between an opening quote and its closing one, where commas are plain text. For example,
    // a,"b ""c"", d", gives three fields: a, then b "c", d, then an empty one.
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one; the extra ++i skips its second
            // half, which would otherwise close the field.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                cur += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                cur += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // No comma follows the last field, so it is added here. An empty line therefore gives one
    // empty field, not an empty list.
    out << cur;
    return out;
}

// A file that cannot be opened and an empty one both give an empty array.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates the missing parent folders first and replaces any earlier content.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// The folder must already exist, as mount does not create it. Size is handed to tmpfs as written,
// so its suffixes such as 64k or 1m work.
SmallDevice::SmallDevice(const QString& folder, const QString& size) : m_folder(folder)
{
    QProcess p;
    p.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=") + size,
                                      QStringLiteral("tmpfs"), folder});
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_why = QStringLiteral("a size-limited tmpfs cannot be mounted here: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return;
    }
    m_mounted = true;
}

SmallDevice::~SmallDevice()
{
    // Only a mount made by this object is undone; otherwise one that was already on the folder
    // could be detached.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

QString SmallDevice::fill(const QString& name) const
{
    const QString path = QDir(m_folder).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        // Whole blocks fill most of the space quickly, then single bytes try for what a block no
        // longer fits into. QFile buffers its writes, so a full device may show only at flush();
        // without it, write() could go on reporting success.
        const QByteArray block(4096, 'r');
        while (f.write(block) == block.size() && f.flush()) {
        }
        const QByteArray byte(1, 'r');
        while (f.write(byte) == 1 && f.flush()) {
        }
    }
    return path;
}

} // namespace brevant::test
