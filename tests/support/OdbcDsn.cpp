/*
 * Builds an SQLite database with the sqlite3 shell and describes it to unixODBC in ini files of
 * its own. The constructor creates the database, then writes the ini files; addDsn() extends the
 * list of sources and writes them again. A process sees these sources only with the variables from
 * env() or applyToProcess().
 */
#include "support/OdbcDsn.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

namespace brevant::test {

QString buildSqliteFile(const QString& file, const QString& scriptPath, const QString& extraSql)
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + scriptPath;
    QByteArray sql = script.readAll();
    if (!extraSql.isEmpty())
        sql += "\n" + extraSql.toUtf8() + "\n";
    QProcess p;
    // -bail stops at the first failing statement, so a broken script is reported and the rest of
    // it is not run.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
    if (!p.waitForStarted(20000))
        return QStringLiteral("cannot start sqlite3");
    p.write(sql);
    // End of input is what makes the shell finish; left open, it would wait for more SQL.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()) + QString::fromUtf8(p.readAllStandardOutput());
    return {};
}

OdbcDsn::OdbcDsn(const QString& dsn, const QString& script) : m_dsn(dsn)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_error = buildSqliteFile(databaseFile(), script.isEmpty() ? sourcePath(QStringLiteral("data/adminpaq/demo.sql")) : script);
    // The source is registered even when the build failed; m_error keeps the reason.
    m_sources.append({dsn, databaseFile()});
    writeIni();
}

void OdbcDsn::addDsn(const QString& name, const QString& databaseFile)
{
    m_sources.append({name, databaseFile});
    writeIni();
}

// Both files are written anew from m_sources, so earlier sources survive each addDsn(). NoCreat=1
// makes a missing database file an error instead of a new empty database.
void OdbcDsn::writeIni()
{
    writeFile(m_dir.filePath(QStringLiteral("odbcinst.ini")),
              QByteArray("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=") + kDriver + "\nUsageCount=1\n");
    QByteArray ini;
    for (const auto& s : m_sources)
        ini += "[" + s.first.toUtf8() + "]\nDescription=AdminPAQ test company\nDriver=SQLite3\nDatabase=" +
               s.second.toUtf8() + "\nNoCreat=1\nTimeout=2000\n\n";
    writeFile(odbcIni(), ini);
}

QString OdbcDsn::execSql(const QString& sql) const
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), databaseFile()});
    if (!p.waitForStarted(20000))
        return QStringLiteral("cannot start sqlite3");
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

QProcessEnvironment OdbcDsn::env() const
{
    QProcessEnvironment e;
    // ODBCINI names the file with the sources, ODBCSYSINI the folder in which odbcinst.ini is
    // looked up.
    e.insert(QStringLiteral("ODBCINI"), odbcIni());
    e.insert(QStringLiteral("ODBCSYSINI"), dir());
    return e;
}

void OdbcDsn::applyToProcess() const
{
    qputenv("ODBCINI", odbcIni().toLocal8Bit());
    qputenv("ODBCSYSINI", dir().toLocal8Bit());
}

} // namespace brevant::test
