#pragma once
// A private PostgreSQL server for one test program: initdb in a temporary folder, listening only on
// 127.0.0.1 (an ephemeral port) and on a socket in that folder, with a password login; stopped and
// removed with the object. Run as root (as CI is), the server runs as the system's "postgres" user,
// since PostgreSQL refuses to run as root.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace brevant::test {

class PgServer {
public:
    PgServer();  // initdb and start; error() says why when it could not
    ~PgServer(); // stops it
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    QString error() const { return m_error; }
    bool running() const { return m_server.state() == QProcess::Running; }
    static QString host() { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("brevant"); }
    QString password() const { return m_password; }

    // A new empty database owned by user(); empty when done, else what failed.
    QString createDatabase(const QString& name);
    // Stops the server at once (a server that goes away); start() brings it back on the same port.
    void stop();
    bool start();

private:
    QString psql(const QString& sql, const QString& database = QStringLiteral("postgres"));
    QStringList asServerUser(const QString& program, const QStringList& args) const;

    QTemporaryDir m_dir;
    QString m_bin, m_data;
    QString m_password;
    int m_port = 0;
    bool m_root = false;
    QProcess m_server;
    QString m_error;
};

} // namespace brevant::test
