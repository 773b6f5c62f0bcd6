#include "support/Peers.h"

#include "support/TestSupport.h"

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
    m_p->closeWriteChannel();
    if (!m_p->waitForFinished(5000)) {
        m_p->terminate();
        if (!m_p->waitForFinished(5000)) {
            m_p->kill();
            m_p->waitForFinished();
        }
    }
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
