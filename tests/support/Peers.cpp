/*
 * Provides the far end of network connections: Python scripts run as child processes, and a socket
 * that listens without replying. Both publish a port that stays 0 when the start failed, so
 * callers check it before connecting.
 */
#include "support/Peers.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brevant::test {

PythonPeer::PythonPeer(const QString& script, const QStringList& args) : m_p(std::make_unique<QProcess>())
{
    m_p->setProgram(QStringLiteral("/usr/bin/python3"));
    m_p->setArguments(QStringList{sourcePath(QStringLiteral("tests/support/") + script)} + args);
    m_p->start();
    if (!m_p->waitForStarted(10000)) {
        m_error = QStringLiteral("could not start ") + script;
        return;
    }
    QByteArray line;
    // Output can arrive in pieces, so it is gathered until a whole line is there, the process ends
    // or 20 seconds pass without data. "READY 45678" then gives port 45678.
    while (!line.contains('\n') && m_p->state() == QProcess::Running && m_p->waitForReadyRead(20000))
        line += m_p->readAllStandardOutput();
    line += m_p->readAllStandardOutput();
    if (line.startsWith("READY "))
        m_port = line.mid(6).trimmed().toInt();
    if (m_port <= 0) {
        m_p->waitForFinished(1000);
        m_error = script + QStringLiteral(": ") + QString::fromUtf8(line + m_p->readAllStandardError());
    }
}

PythonPeer::~PythonPeer()
{
    stop();
}

void PythonPeer::stop()
{
    if (!m_p || m_p->state() == QProcess::NotRunning)
        return;
    // Stopping gets harsher by steps: end of standard input, SIGTERM after five seconds, SIGKILL
    // after five more.
    m_p->closeWriteChannel();
    if (!m_p->waitForFinished(5000)) {
        m_p->terminate();
        if (!m_p->waitForFinished(5000)) {
            m_p->kill();
            m_p->waitForFinished();
        }
    }
}

SilentServer::SilentServer()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The port in the address is 0, so the kernel picks a free one and getsockname reads it back.
    // accept() is not called: the kernel completes connections by itself and holds them in the
    // backlog.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 8) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return;
    m_port = ntohs(a.sin_port);
}

SilentServer::~SilentServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString makeCertificates(const QString& dir)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {sourcePath(QStringLiteral("tests/support/certs.sh")), dir});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("certs.sh failed: ") + QString::fromUtf8(p.readAllStandardError());
    return {};
}

} // namespace brevant::test
