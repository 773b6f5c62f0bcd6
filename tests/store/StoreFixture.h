#pragma once
// Real store files for the tests: current tables, old shapes, broken files.
#include "core/Prompts.h"
#include "core/Settings.h"
#include "store/Engine_p.h"
#include "store/Secrets.h"
#include "store/Tables.h"
#include "support/PgServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

namespace brevant::test {

// Runs statements on one SQLite file with a connection of its own.
inline void sqlIn(const QString& file, const QStringList& statements)
{
    const QString name = QStringLiteral("fixture-") + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        for (const QString& s : statements) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

inline QVariantList column(const QString& file, const QString& sql)
{
    QVariantList out;
    const QString name = QStringLiteral("fixture-read-") + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql))
                while (q.next())
                    out << q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// The engine the store's tests run on: the tables' SQLite files in the data directory, or, when
// BREVANT_PRUEBA_MOTOR=postgresql, a database of each test's own on the program's one private server.
inline bool testOnServer()
{
    return qEnvironmentVariable("BREVANT_PRUEBA_MOTOR") == QLatin1String("postgresql");
}

inline PgServer& testServer()
{
    static PgServer pg;
    return pg;
}

class TestStore {
public:
    TestStore(const Sandbox& box, QString data) : m_box(box), m_data(std::move(data))
    {
        if (!testOnServer())
            return;
        static int n = 0;
        m_base = QStringLiteral("prueba%1").arg(++n);
        PgServer& pg = testServer();
        EXPECT_TRUE(pg.error().isEmpty()) << pg.error().toStdString();
        EXPECT_EQ(pg.createDatabase(m_base), QString());
    }
    ~TestStore()
    {
        if (!m_connection.isEmpty())
            QSqlDatabase::removeDatabase(m_connection);
    }
    bool server() const { return !m_base.isEmpty(); }
    const QString& base() const { return m_base; }

    // The installation file's [Almacen] section for this engine (the server's password sealed with the
    // key beside the installation file), with the given lines added to it.
    QByteArray storeDir(const QByteArray& lines = {}) const
    {
        QByteArray s = "[Almacen]\n" + lines;
        if (!server())
            return s;
        PgServer& pg = testServer();
        const QString clave = QFileInfo(m_box.installationFile()).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key");
        s += QStringLiteral("Motor=postgresql\nServidor=%1\nPuerto=%2\nBase=%3\nUsuario=%4\nPassword=%5\nsslmode=disable\n")
                 .arg(PgServer::host())
                 .arg(pg.port())
                 .arg(m_base, pg.user(), store::Secrets(clave).seal(pg.password()))
                 .toUtf8();
        return s;
    }

    QString file(store::Table t) const { return QDir(m_data).filePath(store::definition(t).file); }

    // Statements on table t's file, or on the test's database (the same text: names fold there).
    void sql(store::Table t, const QStringList& statements)
    {
        if (!server()) {
            sqlIn(file(t), statements);
            return;
        }
        QSqlDatabase db = connection();
        for (const QString& s : statements) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(store::sql::adapt(store::Engine::PostgreSQL, s)))
                << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }
    QVariantList column(store::Table t, const QString& query)
    {
        if (!server())
            return brevant::test::column(file(t), query);
        QVariantList out;
        QSqlQuery q(connection());
        if (q.exec(query))
            while (q.next())
                out << q.value(0);
        return out;
    }
    bool exists(store::Table t)
    {
        if (!server())
            return QFileInfo::exists(file(t));
        return !columns(t).isEmpty();
    }
    // The table goes away (its file, or the table on the server).
    void removeItem(store::Table t)
    {
        if (!server()) {
            QFile::remove(file(t));
            return;
        }
        sql(t, {QStringLiteral("DROP TABLE %1").arg(store::definition(t).name)});
    }
    QStringList columns(store::Table t)
    {
        QStringList out;
        const QString query = server()
            ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
                             "table_name = lower('%1')")
            : QStringLiteral("SELECT name FROM pragma_table_info('%1')");
        for (const QVariant& v : column(t, query.arg(store::definition(t).name)))
            out << v.toString();
        return out;
    }
    // Everything the table holds as stored: the file's bytes, or every row as text.
    QByteArray raw(store::Table t)
    {
        if (!server())
            return readFile(file(t));
        QByteArray out;
        for (const QVariant& v : column(t, QStringLiteral("SELECT x::text FROM %1 x").arg(store::definition(t).name)))
            out += v.toString().toUtf8() + '\n';
        return out;
    }
    // Secondary indexes of t.
    int indices(store::Table t)
    {
        const QString query = server()
            ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = lower('%1') AND indexname NOT LIKE '%%_pkey'")
            : QStringLiteral("SELECT name FROM pragma_index_list('%1')");
        return int(column(t, query.arg(store::definition(t).name)).size());
    }

    // A connection of the caller's own named nombre, to t's file or to the test's database (the caller
    // closes and removes it), and what takes the store's write lock on it for as long as it stays open:
    // another program's write under way.
    QSqlDatabase ownConnection(const QString& name, store::Table t) const
    {
        if (!server()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file(t));
            db.open();
            return db;
        }
        QSqlDatabase db = onServer(name);
        db.open();
        return db;
    }
    QStringList takeWriteLock(store::Table t) const
    {
        if (server())
            return {QStringLiteral("SELECT pg_advisory_lock(%1, 0)").arg(store::sql::WriteKey)};
        return {QStringLiteral("BEGIN EXCLUSIVE"), QStringLiteral("UPDATE %1 SET ID = ID").arg(store::definition(t).name)};
    }

private:
    // A connection named nombre to the test's database, not opened yet.
    QSqlDatabase onServer(const QString& name) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        PgServer& pg = testServer();
        db.setHostName(PgServer::host());
        db.setPort(pg.port());
        db.setDatabaseName(m_base);
        db.setUserName(pg.user());
        db.setPassword(pg.password());
        db.setConnectOptions(QStringLiteral("connect_timeout=10;sslmode=disable"));
        return db;
    }
    QSqlDatabase connection()
    {
        if (m_connection.isEmpty()) {
            m_connection = QStringLiteral("fixture-pg-") + m_base;
            QSqlDatabase db = onServer(m_connection);
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        QSqlDatabase db = QSqlDatabase::database(m_connection);
        if (!db.isOpen())
            db.open();
        return db;
    }

    const Sandbox& m_box;
    QString m_data;
    QString m_base;
    QString m_connection;
};

inline QString oldCompaniesSqlite();

// An old companies table: narrow Email (100), no excel, no EmpresaFTPC. On a server its sealed fields
// are as wide as the store ever made them there.
inline QString oldCompanies()
{
    if (testOnServer()) {
        QString s = oldCompaniesSqlite();
        for (const char* n : {"Passwordmail", "Password"}) {
            const store::ColumnDef& c = *store::companiesTable().field(QLatin1String(n));
            s.replace(QStringLiteral("%1 CHAR(%2)").arg(c.name).arg(c.width),
                      QStringLiteral("%1 CHAR(%2)").arg(c.name).arg(store::sql::declaredWidth(store::Engine::PostgreSQL, c)));
        }
        return s;
    }
    return oldCompaniesSqlite();
}

inline QString oldCompaniesSqlite()
{
    return QStringLiteral(
        "CREATE TABLE EmpresasIdIV (ID INTEGER PRIMARY KEY AUTOINCREMENT, Empresa CHAR(255), Alias CHAR(30), Email CHAR(100), "
        "Usuariomail CHAR(100), Passwordmail CHAR(30), Servidorpop3 CHAR(50), Puertopop3 FLOAT, Autentificacion BOOLEAN, "
        "CCp CHAR(255), ALmacenDIgital CHAR(255), Impresora BOOLEAN, EnvioEMail BOOLEAN, SubeFTP BOOLEAN, SErvidorFTP CHAR(255), "
        "PuertoFTP FLOAT, EmpresaFTP FLOAT, Codigoftp CHAR(20), WEBService CHAR(255), MensajeMail CLOB, FormatoF CHAR(255), "
        "FormatoNota CHAR(255), FormatoNC CHAR(255), DocuemntoFactura FLOAT, DocumentoNota FLOAT, DocumentoNC FLOAT, "
        "UsuarioWS CHAR(50), Password CHAR(50))");
}

// An old document-type table: narrow IdDocuemnto (5), none of the later columns.
inline QString oldTypes()
{
    return QStringLiteral(
        "CREATE TABLE EmpresasDocumentosIdIV (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDEMPRESASIdIv INTEGER, Documento CHAR(255), "
        "DocumentoDigital BOOLEAN, Formato CHAR(255), PrefijoXML CHAR(10), Directorio CHAR(255), MensajeEmail CLOB, "
        "IdDocuemnto CHAR(5))");
}

// Records what was asked and answers like an operator who cancels, unless told otherwise.
class RecordingPrompts : public HeadlessPrompts {
public:
    QStringList asked;
    QStringList proposals; // what each input box offered
    QStringList answers; // input-box answers, in order; then the proposal
    QStringList companies;
    QString inputBox(const QString& caption, const QString& /*prompt*/, const QString& proposal) override
    {
        asked << caption;
        proposals << proposal;
        return answers.isEmpty() ? proposal : answers.takeFirst();
    }
    int selectCompany(const QStringList& names) override
    {
        asked << QStringLiteral("Selecciona empresa activa");
        companies = names;
        return HeadlessPrompts::selectCompany(names);
    }
};

} // namespace brevant::test
