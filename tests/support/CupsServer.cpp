/*
 * Starts a private cupsd in a temporary folder and drives it through the CUPS command-line tools.
 * The constructor writes both configuration files, launches the daemon and polls lpstat until it
 * answers; a failure leaves its reason in m_error and throws nothing, so error() has to be checked
 * before queues are added. The later calls go through run(), which points CUPS_SERVER at the
 * private socket. Finished PDFs land in the user's own PDF folder, so waitForPdf searches there
 * and RemoveOnExit deletes by full path.
 */
#include "support/CupsServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

namespace brevant::test {

namespace {

const QString CupsPdfPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

// Where cups-pdf puts the jobs of this user (its configuration: Out ${HOME}/PDF).
QString cupsPdfOut()
{
    // The home folder comes from the account's passwd entry, so a HOME changed in the environment
    // does not move it; QDir::homePath() serves only when the user has no entry.
    const passwd* pw = getpwuid(getuid());
    return QDir(pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath()).filePath(QStringLiteral("PDF"));
}

} // namespace

CupsServer::CupsServer()
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")) || !QFile::exists(CupsPdfPpd)) {
        m_error = QStringLiteral("cupsd or cups-pdf is not installed (scripts/install-deps.sh)");
        return;
    }
    const QString root = m_dir.path();
    // These must exist before cupsd starts: the two configuration files below name most of them,
    // and the socket goes into "run".
    for (const char* sub : {"spool", "cache", "state", "log", "run", "ppd"})
        QDir(root).mkpath(QLatin1String(sub));
    // No location or policy asks for a login, so lpadmin can create queues without a password.
    // PreserveJobFiles keeps the file spooledDocument() points to once a job is done, and
    // JobPrivateValues none leaves the job attributes readable for jobAttributes().
    writeFile(m_dir.filePath(QStringLiteral("cupsd.conf")),
              QStringLiteral("Listen %1\nLogLevel warn\nPreserveJobFiles Yes\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(socket())
                  .toUtf8());
    // RequestRoot is where job documents are kept, so spooledDocument() has to use the same
    // "spool" folder.
    writeFile(m_dir.filePath(QStringLiteral("cups-files.conf")),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\nTempDir %1/spool\n"
                             "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                             "SystemGroup root\nSandboxing Relaxed\n")
                  .arg(root)
                  .toUtf8());
    // cupsd looks for additional MIME rules in its ServerRoot, here the temporary folder, so the
    // system's raw rules have to be brought along.
    for (const char* f : {"raw.types", "raw.convs"})
        QFile::copy(QStringLiteral("/etc/cups/") + QLatin1String(f), m_dir.filePath(QLatin1String(f)));
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground. Without it the daemon would detach, and m_cupsd could
    // neither report its state nor stop it.
    m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                  {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                   m_dir.filePath(QStringLiteral("cups-files.conf"))});
    if (!m_cupsd.waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        return;
    }
    QElapsedTimer t;
    t.start();
    // A started process may not be listening yet, so lpstat asks for up to 20 seconds. Returning
    // from inside the loop is the success path and leaves m_error empty; a daemon that has exited
    // ends the wait early.
    while (t.elapsed() < 20000) {
        QString out;
        if (run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &out).isEmpty() && out.contains(QStringLiteral("is running")))
            return;
        if (m_cupsd.state() != QProcess::Running)
            break;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("cupsd is not answering: ") + QString::fromLocal8Bit(m_cupsd.readAll()) +
              QString::fromLocal8Bit(readFile(m_dir.filePath(QStringLiteral("log/error_log"))));
}

CupsServer::~CupsServer()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        // cupsd gets ten seconds to end by itself before it is killed. This runs before the
        // members are destroyed, so the daemon is gone when m_dir removes its folder.
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished();
        }
    }
}

QProcessEnvironment CupsServer::env() const
{
    // Starts empty and holds one variable: it is meant to be merged into a fuller environment.
    QProcessEnvironment e;
    e.insert(QStringLiteral("CUPS_SERVER"), socket());
    return e;
}

void CupsServer::applyToProcess() const { qputenv("CUPS_SERVER", QFile::encodeName(socket())); }

QString CupsServer::run(const QString& program, const QStringList& args, QString* out) const
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("CUPS_SERVER"), socket());
    p.setProcessEnvironment(e);
    p.start(program, args);
    // False after 30 seconds and also when the program could not be started, so a missing tool is
    // reported here too. In both cases *out stays as it was.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return program + QStringLiteral(" did not finish");
    }
    // Handed over before the exit code is looked at, so callers that ignore the returned error
    // still get whatever a failing tool printed.
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
    return {};
}

QString CupsServer::addPdfQueue(const QString& name, bool makeDefault)
{
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, while before
    // -p lpadmin takes it as a request for encryption.
    QString e = run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                                QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), CupsPdfPpd});
    if (e.isEmpty() && makeDefault)
        e = run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
    return e;
}

QMap<QString, QString> CupsServer::jobAttributes(int job) const
{
    // The socket's path as the host name, percent-encoded (no arg(): the encoding holds "%2F").
    const QString uri = QStringLiteral("ipp://") + QString::fromLatin1(QUrl::toPercentEncoding(socket())) +
                        QStringLiteral("/jobs/") + QString::number(job);
    QString out;
    run(QStringLiteral("ipptool"), {QStringLiteral("-tv"), uri, QStringLiteral("get-job-attributes.test")}, &out);
    QMap<QString, QString> attrs;
    // An indented line such as "  copies (integer) = 3" gives the key "copies" and the value "3".
    // Lines of another shape are skipped, and a repeated name keeps its last value.
    static const QRegularExpression line(QStringLiteral("^\\s+([a-z0-9-]+) \\([^)]*\\) = (.*)$"));
    for (const QString& l : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            attrs.insert(m.captured(1), m.captured(2).trimmed());
    }
    return attrs;
}

QString CupsServer::waitForPdf(int job, const QString& title, int timeoutMs) const
{
    if (title.isEmpty())
        return {}; // it would match any job's file
    QElapsedTimer t;
    t.start();
    // The number tells apart jobs with the same title. With "job_" in front, job 2 looks for
    // "job_2.pdf" and does not match a name ending in "job_12.pdf".
    const QString suffix = QStringLiteral("job_%1.pdf").arg(job);
    while (t.elapsed() < timeoutMs) {
        // If the job cannot be queried the state is empty, which counts as not completed, and the
        // loop tries again. A completed job whose file is not found is also retried until the
        // time-out.
        if (jobAttributes(job).value(QStringLiteral("job-state")) == QLatin1String("completed")) {
            const QDir out(cupsPdfOut());
            // cups-pdf writes the title's blanks as underscores.
            QString prefix = title;
            prefix.replace(QLatin1Char(' '), QLatin1Char('_'));
            for (const QString& f : out.entryList({prefix + QLatin1Char('*')}, QDir::Files))
                if (f.endsWith(suffix))
                    return out.filePath(f);
        }
        QThread::msleep(200);
    }
    return {};
}

QString CupsServer::spooledDocument(int job) const
{
    // The number is padded to five digits: job 12 gives "spool/d00012-001", its first document.
    // The path is built without checking that the file exists.
    return m_dir.filePath(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QLatin1Char('0')));
}

int CupsServer::jobCount() const
{
    QString out;
    // "-W all" includes completed jobs, which lpstat otherwise leaves out. Each line counts as one
    // job, and skipping empty parts makes empty output 0 instead of 1.
    run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")}, &out);
    return int(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

RemoveOnExit::~RemoveOnExit()
{
    // An empty path, such as waitForPdf gives after a time-out, means there is nothing to remove.
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace brevant::test
