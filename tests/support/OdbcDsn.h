#pragma once
// A real AdminPAQ source for the tests: the demo database built from its SQL script into an SQLite
// file in a temporary folder, reached through unixODBC and the SQLite3 ODBC driver by a DSN of
// the test's own odbc.ini / odbcinst.ini.
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace brevant::test {

class OdbcDsn {
public:
    static constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

    // script empty: data/adminpaq/demo.sql.
    explicit OdbcDsn(const QString& dsn = QStringLiteral("ODBCBrevantInvoice"), const QString& script = {});

    // Empty when the database and the ini files were written; otherwise what went wrong.
    const QString& error() const { return m_error; }
    QString dsn() const { return m_dsn; }
    QString dir() const { return m_dir.path(); }
    QString databaseFile() const { return m_dir.filePath(QStringLiteral("adminpaq.db")); }
    QString odbcIni() const { return m_dir.filePath(QStringLiteral("odbc.ini")); }

    // Another DSN in the same odbc.ini, on any database file (one that is missing, say).
    void addDsn(const QString& name, const QString& databaseFile);
    // Runs SQL on the database file with the sqlite3 shell; returns its error text (empty: done).
    QString execSql(const QString& sql) const;

    // ODBCINI and ODBCSYSINI, for runBrevant; applyToProcess sets them in this process (before its
    // first ODBC connection).
    QProcessEnvironment env() const;
    void applyToProcess() const;

private:
    void writeIni();

    QTemporaryDir m_dir;
    QString m_dsn, m_error;
    QList<QPair<QString, QString>> m_sources;
};

// Runs an SQL script into an SQLite file with the sqlite3 shell; returns its error text.
QString buildSqliteFile(const QString& file, const QString& scriptPath, const QString& extraSql = {});

} // namespace brevant::test
