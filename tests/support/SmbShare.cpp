/*
 * Builds a loopback SMB share in a temporary folder: smbd serves one subfolder, smbnetfs mounts it
 * on another, and the tests reach the same files by either path. The constructor does all the work
 * in a fixed order: prerequisites, server, client settings, mount. The first failing step leaves
 * its reason in m_why and stops there, with m_mounted still false. Whatever had been started by
 * then is left to the destructor, which takes it down in the reverse order.
 */
#include "support/SmbShare.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace brevant::test {

namespace {

const char* const Smbd = "/usr/sbin/smbd";
const char* const Smbnetfs = "/usr/bin/smbnetfs";

// Tries the condition about every 100 ms until it holds or the time is up. The clock is read only
// between tries, so a slow condition can run past ms.
bool waitUntil(const std::function<bool()>& ready, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ready())
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

QString SmbShare::served() const
{
    return m_dir.filePath(QStringLiteral("compartida"));
}

// Below its mount point smbnetfs shows host/share, so the two last parts must match the host in
// smbnetfs.conf and the [datos] section of the server's smb.conf.
QString SmbShare::throughMount() const
{
    return m_dir.filePath(QStringLiteral("montaje/127.0.0.1/datos"));
}

SmbShare::SmbShare()
{
    for (const char* program : {Smbd, Smbnetfs})
        if (!QFileInfo(QString::fromLatin1(program)).isExecutable()) {
            m_why = QStringLiteral("%1 is not installed (scripts/install-deps.sh)").arg(QLatin1String(program));
            return;
        }
    if (!QFileInfo(QStringLiteral("/dev/fuse")).isWritable()) {
        m_why = QStringLiteral("/dev/fuse cannot be used here (FUSE needs root or a fuse group)");
        return;
    }
    {
        // Binding the port first shows that it is free; otherwise the connection test further down
        // could be answered by another server. The inner block closes this socket again before
        // smbd needs the port.
        QTcpServer free;
        if (!free.listen(QHostAddress::LocalHost, 445)) {
            m_why = QStringLiteral("127.0.0.1:445 cannot be had for the test's SMB server: ") + free.errorString();
            return;
        }
    }
    const QString d = m_dir.path();
    for (const char* sub : {"compartida", "montaje", "privado", "estado", "casa/.smb"})
        QDir().mkpath(m_dir.filePath(QLatin1String(sub)));
    // A single arg(d) fills every %1, so all of smbd's state, locks and logs stay inside the
    // temporary folder.
    writeFile(m_dir.filePath(QStringLiteral("smb.conf")),
              QStringLiteral("[global]\n"
                             "interfaces = 127.0.0.1\nbind interfaces only = yes\nsmb ports = 445\ndisable netbios = yes\n"
                             "server role = standalone server\nmap to guest = Bad User\nguest account = root\n"
                             "private dir = %1/privado\nlock directory = %1/estado\nstate directory = %1/estado\n"
                             "cache directory = %1/estado\npid directory = %1/estado\nncalrpc dir = %1/estado/ncalrpc\n"
                             "log file = %1/smbd.log\nload printers = no\nprinting = bsd\nprintcap name = /dev/null\n"
                             "[datos]\npath = %1/compartida\nread only = no\nguest ok = yes\nforce user = root\n")
                  .arg(d)
                  .toUtf8());
    m_smbd.setProcessChannelMode(QProcess::MergedChannels);
    // In the foreground smbd remains this QProcess's own child, which is what lets the destructor
    // stop it through m_smbd.
    m_smbd.start(QString::fromLatin1(Smbd), {QStringLiteral("--foreground"), QStringLiteral("-s"),
                                             m_dir.filePath(QStringLiteral("smb.conf"))});
    m_smbd.waitForStarted(10000);
    // Started does not yet mean listening, so a new socket tries the port each time, for up to 20
    // s.
    const bool listening = waitUntil(
        [this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, 445);
            return m_smbd.state() == QProcess::Running && s.waitForConnected(200);
        },
        20000);
    if (!listening) {
        m_why = QStringLiteral("smbd did not listen on 127.0.0.1:445: ") + QString::fromLocal8Bit(m_smbd.readAll()).trimmed();
        return;
    }
    // The client's own settings, in a home of the test's own; smbnetfs wants its file private.
    const QString smb = m_dir.filePath(QStringLiteral("casa/.smb"));
    writeFile(smb + QStringLiteral("/smb.conf"), "[global]\nclient min protocol = SMB2\ndisable netbios = yes\nname resolve order = host\n");
    writeFile(smb + QStringLiteral("/smbnetfs.conf"), "smb_query_browsers false\nhost 127.0.0.1 visible=true\nauth \"guest\" \"\"\n");
    for (const char* f : {"/smb.conf", "/smbnetfs.conf"})
        QFile::setPermissions(smb + QLatin1String(f), QFile::ReadOwner | QFile::WriteOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME leads the client to casa/.smb instead of the user's own settings; the rest of the
    // environment is passed on unchanged.
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("casa")));
    m_fuse.setProcessEnvironment(env);
    m_fuse.setProcessChannelMode(QProcess::MergedChannels);
    m_fuse.start(QString::fromLatin1(Smbnetfs), {m_dir.filePath(QStringLiteral("montaje")), QStringLiteral("-f"), QStringLiteral("-o"),
                                                 QStringLiteral("config=") + smb + QStringLiteral("/smbnetfs.conf")});
    m_fuse.waitForStarted(10000);
    // The marker is written straight into the served folder and looked for through the mount.
    // Seeing it there proves the whole way through smbnetfs and smbd, which the mere existence of
    // the mount folder would not.
    writeFile(served() + QStringLiteral("/.visible"), "");
    m_mounted = waitUntil([this] { return m_fuse.state() == QProcess::Running && QFileInfo::exists(throughMount() + QStringLiteral("/.visible")); },
                            30000);
    if (!m_mounted)
        m_why = QStringLiteral("smbnetfs did not mount the share: ") + QString::fromLocal8Bit(m_fuse.readAll()).trimmed();
}

// The client goes before the server it depends on, and both before m_dir, which is destroyed after
// this body and deletes the tree. Were the share still mounted then, that deletion would go
// through it.
SmbShare::~SmbShare()
{
    if (m_fuse.state() != QProcess::NotRunning) {
        // With -l the mount point is detached at once even if something still holds a file open
        // there.
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.filePath(QStringLiteral("montaje"))});
        m_fuse.terminate();
        if (!m_fuse.waitForFinished(10000)) {
            m_fuse.kill();
            m_fuse.waitForFinished(5000);
        }
    }
    if (m_smbd.state() != QProcess::NotRunning) {
        m_smbd.terminate();
        if (!m_smbd.waitForFinished(10000)) {
            m_smbd.kill();
            m_smbd.waitForFinished(5000);
        }
    }
}

} // namespace brevant::test
