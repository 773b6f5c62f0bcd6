#pragma once
// Real store files for the tests: current tables, old shapes, broken files.
#include "core/Prompts.h"
#include "core/Settings.h"
#include "store/Motor_p.h"
#include "store/Secretos.h"
#include "store/Tablas.h"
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
inline void sqlEn(const QString& file, const QStringList& statements)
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

inline QVariantList columna(const QString& file, const QString& sql)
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
inline bool pruebaEnServidor()
{
    return qEnvironmentVariable("BREVANT_PRUEBA_MOTOR") == QLatin1String("postgresql");
}

inline PgServer& servidorPrueba()
{
    static PgServer pg;
    return pg;
}

class AlmacenPrueba {
public:
    AlmacenPrueba(const Sandbox& box, QString datos) : m_box(box), m_datos(std::move(datos))
    {
        if (!pruebaEnServidor())
            return;
        static int n = 0;
        m_base = QStringLiteral("prueba%1").arg(++n);
        PgServer& pg = servidorPrueba();
        EXPECT_TRUE(pg.error().isEmpty()) << pg.error().toStdString();
        EXPECT_EQ(pg.createDatabase(m_base), QString());
    }
    ~AlmacenPrueba()
    {
        if (!m_conexion.isEmpty())
            QSqlDatabase::removeDatabase(m_conexion);
    }
    bool servidor() const { return !m_base.isEmpty(); }
    const QString& base() const { return m_base; }

    // The installation file's [Almacen] section for this engine (the server's password sealed with the
    // key beside the installation file), with the given lines added to it.
    QByteArray almacen(const QByteArray& lineas = {}) const
    {
        QByteArray s = "[Almacen]\n" + lineas;
        if (!servidor())
            return s;
        PgServer& pg = servidorPrueba();
        const QString clave = QFileInfo(m_box.installationFile()).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key");
        s += QStringLiteral("Motor=postgresql\nServidor=%1\nPuerto=%2\nBase=%3\nUsuario=%4\nPassword=%5\nsslmode=disable\n")
                 .arg(PgServer::host())
                 .arg(pg.port())
                 .arg(m_base, pg.user(), store::Secretos(clave).cifra(pg.password()))
                 .toUtf8();
        return s;
    }

    QString archivo(store::Tabla t) const { return QDir(m_datos).filePath(store::definicion(t).archivo); }

    // Statements on table t's file, or on the test's database (the same text: names fold there).
    void sql(store::Tabla t, const QStringList& sentencias)
    {
        if (!servidor()) {
            sqlEn(archivo(t), sentencias);
            return;
        }
        QSqlDatabase db = conexion();
        for (const QString& s : sentencias) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(store::sql::adapta(store::Motor::PostgreSQL, s)))
                << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }
    QVariantList columna(store::Tabla t, const QString& consulta)
    {
        if (!servidor())
            return brevant::test::columna(archivo(t), consulta);
        QVariantList out;
        QSqlQuery q(conexion());
        if (q.exec(consulta))
            while (q.next())
                out << q.value(0);
        return out;
    }
    bool existe(store::Tabla t)
    {
        if (!servidor())
            return QFileInfo::exists(archivo(t));
        return !columnas(t).isEmpty();
    }
    // The table goes away (its file, or the table on the server).
    void quita(store::Tabla t)
    {
        if (!servidor()) {
            QFile::remove(archivo(t));
            return;
        }
        sql(t, {QStringLiteral("DROP TABLE %1").arg(store::definicion(t).nombre)});
    }
    QStringList columnas(store::Tabla t)
    {
        QStringList out;
        const QString consulta = servidor()
            ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
                             "table_name = lower('%1')")
            : QStringLiteral("SELECT name FROM pragma_table_info('%1')");
        for (const QVariant& v : columna(t, consulta.arg(store::definicion(t).nombre)))
            out << v.toString();
        return out;
    }
    // Everything the table holds as stored: the file's bytes, or every row as text.
    QByteArray crudo(store::Tabla t)
    {
        if (!servidor())
            return readFile(archivo(t));
        QByteArray out;
        for (const QVariant& v : columna(t, QStringLiteral("SELECT x::text FROM %1 x").arg(store::definicion(t).nombre)))
            out += v.toString().toUtf8() + '\n';
        return out;
    }
    // Secondary indexes of t.
    int indices(store::Tabla t)
    {
        const QString consulta = servidor()
            ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = lower('%1') AND indexname NOT LIKE '%%_pkey'")
            : QStringLiteral("SELECT name FROM pragma_index_list('%1')");
        return int(columna(t, consulta.arg(store::definicion(t).nombre)).size());
    }

    // A connection of the caller's own named nombre, to t's file or to the test's database (the caller
    // closes and removes it), and what takes the store's write lock on it for as long as it stays open:
    // another program's write under way.
    QSqlDatabase conexionPropia(const QString& nombre, store::Tabla t) const
    {
        if (!servidor()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
            db.setDatabaseName(archivo(t));
            db.open();
            return db;
        }
        QSqlDatabase db = alServidor(nombre);
        db.open();
        return db;
    }
    QStringList tomaEscritura(store::Tabla t) const
    {
        if (servidor())
            return {QStringLiteral("SELECT pg_advisory_lock(%1, 0)").arg(store::sql::ClaveEscritura)};
        return {QStringLiteral("BEGIN EXCLUSIVE"), QStringLiteral("UPDATE %1 SET ID = ID").arg(store::definicion(t).nombre)};
    }

private:
    // A connection named nombre to the test's database, not opened yet.
    QSqlDatabase alServidor(const QString& nombre) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nombre);
        PgServer& pg = servidorPrueba();
        db.setHostName(PgServer::host());
        db.setPort(pg.port());
        db.setDatabaseName(m_base);
        db.setUserName(pg.user());
        db.setPassword(pg.password());
        db.setConnectOptions(QStringLiteral("connect_timeout=10;sslmode=disable"));
        return db;
    }
    QSqlDatabase conexion()
    {
        if (m_conexion.isEmpty()) {
            m_conexion = QStringLiteral("fixture-pg-") + m_base;
            QSqlDatabase db = alServidor(m_conexion);
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        QSqlDatabase db = QSqlDatabase::database(m_conexion);
        if (!db.isOpen())
            db.open();
        return db;
    }

    const Sandbox& m_box;
    QString m_datos;
    QString m_base;
    QString m_conexion;
};

inline QString empresasAntiguasSqlite();

// An old companies table: narrow Email (100), no excel, no EmpresaFTPC. On a server its sealed fields
// are as wide as the store ever made them there.
inline QString empresasAntiguas()
{
    if (pruebaEnServidor()) {
        QString s = empresasAntiguasSqlite();
        for (const char* n : {"Passwordmail", "Password"}) {
            const store::CampoDef& c = *store::tablaEmpresas().campo(QLatin1String(n));
            s.replace(QStringLiteral("%1 CHAR(%2)").arg(c.nombre).arg(c.ancho),
                      QStringLiteral("%1 CHAR(%2)").arg(c.nombre).arg(store::sql::anchoDeclarado(store::Motor::PostgreSQL, c)));
        }
        return s;
    }
    return empresasAntiguasSqlite();
}

inline QString empresasAntiguasSqlite()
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
inline QString tiposAntiguos()
{
    return QStringLiteral(
        "CREATE TABLE EmpresasDocumentosIdIV (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDEMPRESASIdIv INTEGER, Documento CHAR(255), "
        "DocumentoDigital BOOLEAN, Formato CHAR(255), PrefijoXML CHAR(10), Directorio CHAR(255), MensajeEmail CLOB, "
        "IdDocuemnto CHAR(5))");
}

// Records what was asked and answers like an operator who cancels, unless told otherwise.
class GrabaPrompts : public HeadlessPrompts {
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
