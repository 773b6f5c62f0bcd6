/*
 * Creates a PostgreSQL cluster in a temporary folder and runs its server as a child process. The
 * constructor finds the binaries, runs initdb with a random password, picks a port and calls
 * start(), which waits until pg_isready succeeds. Data folder, password and port are kept in
 * members, so stop() followed by start() brings back the same databases at the same address.
 * Failures are left in m_error, and createDatabase() needs a running server.
 */
#include "support/PgServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include <csignal>

namespace brevant::test {

namespace {

// Debian's server binaries (/usr/lib/postgresql/VERSION/bin), the newest version first.
QString serverBin()
{
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, so 15 comes before 9, which as text would be the other way round. A
    // name that is not a whole number counts as 0 and goes last.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    // A version folder without the postgres binary is passed over.
    for (const QString& v : versions)
        if (QFile::exists(lib.filePath(v + QStringLiteral("/bin/postgres"))))
            return lib.filePath(v + QStringLiteral("/bin"));
    return {};
}

int freePort()
{
    // Port 0 asks the system for a free port. The listener closes on return, which leaves the port
    // for postgres to bind; 0 comes back when listening failed.
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

QString randomText()
{
    QString s;
    // The bound 57 is the length of the character list, so the two must change together. The list
    // leaves out l, I, O, 0 and 1, which are easily mixed up.
    for (int i = 0; i < 20; ++i)
        s += QLatin1Char("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"[QRandomGenerator::global()->bounded(57)]);
    return s;
}

} // namespace

QStringList PgServer::asServerUser(const QString& program, const QStringList& args) const
{
    QStringList cmd{m_bin + QLatin1Char('/') + program};
    cmd += args;
    // setpriv changes user and executes the program in its own place: the process the test holds is
    // the server itself, and signals reach it.
    if (m_root)
        cmd = QStringList{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                          QStringLiteral("--init-groups"), QStringLiteral("--reset-env")} + cmd;
    return cmd;
}

PgServer::PgServer()
{
    m_bin = serverBin();
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL's server is not installed (scripts/install-deps.sh)");
        return;
    }
    // The effective user decides, as it does in PostgreSQL's own check. asServerUser() reads
    // m_root, so it has to be set before the first command is built.
    m_root = ::geteuid() == 0;
    const passwd* pg = m_root ? ::getpwnam("postgres") : nullptr;
    if (m_root && !pg) {
        m_error = QStringLiteral("running as root and there is no \"postgres\" user to run the server as");
        return;
    }
    // The server's user must reach its folder; nobody else may read what is in it.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    // A subfolder that can be handed to the server's user while the temporary folder itself stays
    // with the test's user.
    const QString home = m_dir.filePath(QStringLiteral("pg"));
    QDir().mkpath(home);
    m_data = home + QStringLiteral("/data");
    m_password = randomText();
    const QString pwfile = home + QStringLiteral("/pw");
    writeFile(pwfile, m_password.toUtf8());
    // Done after the password file is written and before initdb runs, because initdb then works as
    // postgres and must read that file and create the data folder here.
    if (m_root && (::chown(QFile::encodeName(home).constData(), pg->pw_uid, pg->pw_gid) != 0 ||
                   ::chown(QFile::encodeName(pwfile).constData(), pg->pw_uid, pg->pw_gid) != 0)) {
        m_error = QStringLiteral("cannot give the server's folder to the postgres user");
        return;
    }
    QProcess init;
    init.setProcessChannelMode(QProcess::MergedChannels);
    // scram-sha-256 applies to socket and TCP logins alike, so the superuser needs its password
    // from the start; --pwfile supplies it without showing it in the argument list.
    const QStringList cmd = asServerUser(QStringLiteral("initdb"),
                                         {QStringLiteral("-D"), m_data, QStringLiteral("-U"), user(), QStringLiteral("--pwfile=") + pwfile,
                                          QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                          QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});
    init.start(cmd.first(), cmd.mid(1));
    if (!init.waitForFinished(120000) || init.exitCode() != 0) {
        m_error = QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(init.readAll());
        return;
    }
    // Only initdb needs the file; psql() takes the password from m_password.
    QFile::remove(pwfile);
    // Chosen once here and not in start(), so a restarted server keeps the port its clients
    // already know.
    m_port = freePort();
    start();
}

bool PgServer::start()
{
    // Calling it on a running server changes nothing and reports success.
    if (running())
        return true;
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Only 127.0.0.1 and a socket in the test's folder; no fsync: the test's data may be lost with the machine.
    const QStringList cmd = asServerUser(QStringLiteral("postgres"),
                                         {QStringLiteral("-D"), m_data, QStringLiteral("-h"), host(), QStringLiteral("-p"),
                                          QString::number(m_port), QStringLiteral("-k"), QFileInfo(m_data).path(),
                                          QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                                          QStringLiteral("max_connections=50")});
    m_server.start(cmd.first(), cmd.mid(1));
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("postgres did not start: ") + m_server.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // A started process may still be recovering, above all after the immediate shutdown in stop(),
    // so pg_isready is asked for up to a minute until it exits with 0.
    while (t.elapsed() < 60000) {
        QProcess ready;
        ready.start(m_bin + QStringLiteral("/pg_isready"),
                    {QStringLiteral("-h"), host(), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-q")});
        if (ready.waitForFinished(5000) && ready.exitCode() == 0) {
            // Drops the message of an earlier failed start, so that error() describes the latest
            // attempt.
            m_error.clear();
            return true;
        }
        if (m_server.state() != QProcess::Running)
            break;
        QThread::msleep(100);
    }
    // The server's output is read first, then stop() ends a process that is still running but
    // never became ready.
    m_error = QStringLiteral("postgres did not get ready: ") + QString::fromLocal8Bit(m_server.readAll());
    stop();
    return false;
}

void PgServer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // Immediate shutdown: what a server that goes away looks like to its clients.
    ::kill(pid_t(m_server.processId()), SIGQUIT);
    // SIGKILL is the last resort, when the server has not ended within 20 seconds.
    if (!m_server.waitForFinished(20000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

PgServer::~PgServer()
{
    // The server has to end while m_dir still exists, since the temporary folder is removed when
    // the members are destroyed.
    stop();
}

QString PgServer::psql(const QString& sql, const QString& database)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed in the environment, so psql does not prompt for it and it stays out of the argument
    // list.
    env.insert(QStringLiteral("PGPASSWORD"), m_password);
    p.setProcessEnvironment(env);
    // -X ignores a personal psqlrc that could change the behaviour, and ON_ERROR_STOP turns an SQL
    // error into a non-zero exit code, which the check below relies on.
    p.start(QStringLiteral("/usr/bin/psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
             host(), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), user(), QStringLiteral("-d"), database,
             QStringLiteral("-c"), sql});
    if (!p.waitForFinished(60000))
        return QStringLiteral("psql did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAll());
}

QString PgServer::createDatabase(const QString& name)
{
    // The quotes keep capitals and hyphens in the name as given. It is sent as a single statement
    // because CREATE DATABASE cannot run inside a transaction block.
    return psql(QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(name, user()));
}

} // namespace brevant::test
