#pragma once
// Real peers on 127.0.0.1 for the delivery tests: the Python servers of this folder (smtp_peer.py,
// ftp_peer.py, soap_peer.py), each started on an ephemeral port and stopped with the object.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace brevant::test {

class PythonPeer {
public:
    // Starts tests/support/<script> with args and waits for its "READY <port>" line.
    PythonPeer(const QString& script, const QStringList& args);
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool ready() const { return m_port > 0; }
    int port() const { return m_port; }
    // What went wrong when not ready (its standard error).
    const QString& error() const { return m_error; }
    void stop();

private:
    std::unique_ptr<QProcess> m_p;
    int m_port = 0;
    QString m_error;
};

// A server on 127.0.0.1 that lets clients connect (the kernel accepts them) and never says a word:
// for the clients' reply time-outs.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// tests/support/certs.sh into dir: ca.pem, server.pem/.key for 127.0.0.1, otra-ca.pem.
// Empty when it worked, else what failed.
QString makeCertificates(const QString& dir);

} // namespace brevant::test
