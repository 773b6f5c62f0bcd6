// The store commands through the real program.
#include "StoreFixture.h"

#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <functional>

using namespace brevant::test;

namespace {

struct Cli {
    Sandbox box;
    QString datos = box.file(QStringLiteral("datos"));
    RunResult run(const QStringList& a, const QByteArray& in = {}) const { return box.run(a, in); }
    void prepara() const
    {
        ASSERT_EQ(run({QStringLiteral("datos"), QStringLiteral("init"), datos}).exitCode, 0);
        ASSERT_EQ(run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DirectorioDatos"), datos}).exitCode, 0);
        ASSERT_EQ(run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), box.file(QStringLiteral("t.xtr"))}).exitCode, 0);
    }
    QString empresas() const { return run(S({"empresa", "list"})).out; }
};

} // namespace

TEST(StoreCli, CompaniesTypesAndTracking)
{
    Cli c;
    c.prepara();
    RunResult r = c.run(S({"empresa", "add", "Alfa", "alias=ODBCAlfa", "EMPRESAFTPC=3", "excel=t", "Puertopop3=465"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = c.run(S({"empresa", "add", "Beta", "Passwordmail=-"}), "secreto-smtp\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(c.run(S({"empresa", "add", "Beta"})).exitCode, 1); // the name exists
    r = c.run(S({"empresa", "set", "Beta", "Password=-", "SubeFTP=T"}), "secreto-ws");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    QString list = c.empresas();
    EXPECT_TRUE(list.startsWith(QStringLiteral("Activa\tID\tEmpresa\tAlias\t")));
    EXPECT_TRUE(list.contains(QStringLiteral("Alfa\tODBCAlfa")));
    EXPECT_TRUE(list.contains(QStringLiteral("\t465\t")));
    EXPECT_FALSE(list.contains(QStringLiteral("secreto")));
    EXPECT_EQ(list.count(QStringLiteral("********")), 2);
    EXPECT_FALSE(readFile(QDir(c.datos).filePath(QStringLiteral("EmpresasIdIV.DB"))).contains("secreto"));
    EXPECT_FALSE(readFile(c.box.logFile()).contains("secreto"));

    r = c.run(S({"empresa", "selecciona", "Beta"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(c.run(S({"settings", "get", "Empresa"})).out, QStringLiteral("Beta\n"));
    EXPECT_TRUE(c.empresas().contains(QStringLiteral("*\t2\tBeta")));
    EXPECT_EQ(c.run(S({"empresa", "selecciona", "Gama"})).exitCode, 1);
    EXPECT_EQ(c.run(S({"settings", "get", "Empresa"})).out, QStringLiteral("Beta\n"));

    r = c.run(S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "MensajeEmail=-"}), "Linea 1\nLinea 2\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(c.run(S({"tipo", "add", "IdDocuemnto=REM", "DocumentoDigital=F"})).exitCode, 0);
    ASSERT_EQ(c.run(S({"tipo", "set", "2", "paginas=3"})).exitCode, 0);
    const QStringList tipos = c.run(S({"tipo", "list"})).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(tipos.size(), 3);
    EXPECT_EQ(tipos[1], QStringLiteral("1\t2\tFactura\tT\t\t\t\tLinea 1\\nLinea 2\t\t1\t1\tFAC\t\t"));
    EXPECT_EQ(tipos[2], QStringLiteral("2\t2\t\tF\t\t\t\t\t\t3\t1\tREM\t\t"));
    // The other company sees none of them and cannot change them.
    ASSERT_EQ(c.run(S({"empresa", "selecciona", "Alfa"})).exitCode, 0);
    EXPECT_EQ(c.run(S({"tipo", "list"})).out.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(c.run(S({"tipo", "set", "1", "Paginas=9"})).exitCode, 1);

    r = c.run(S({"seguimiento", "--csv"}));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("ID,Emprasidiv,Tipodoc,CLIENTE,RFC,RAZON,Documento,Importe,Impuesto,Total,Pagado,Estatus,Axml,"
                                    "Apdf,Enviomail,Enviadoamail,HoraEnvioMail,CargaFTP,HoraCarga,Fecha,Vencimiento\n"));
    sqlEn(QDir(c.datos).filePath(QStringLiteral("DocumentosIdIv.db")),
          {QStringLiteral("INSERT INTO DocumentosIdIv (Emprasidiv, Tipodoc, RAZON, Documento, Total, Pagado, Fecha) "
                          "VALUES (3, 'Factura', 'Cliente, S.A.', 'A1', 116.5, 0, '2026-12-01')")});
    EXPECT_TRUE(c.run(S({"seguimiento", "--csv"})).out.endsWith(QStringLiteral("1,3,Factura,,,\"Cliente, S.A.\",A1,,,116.5,F,,,,,,,,,2026-12-01,\n")));
    EXPECT_TRUE(c.run(S({"seguimiento"})).out.contains(QStringLiteral("1\t3\tFactura\t\t\tCliente, S.A.\tA1")));
}

TEST(StoreCli, WrongFieldsAndValuesWriteNothing)
{
    Cli c;
    c.prepara();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    ASSERT_EQ(c.run(S({"empresa", "selecciona", "Alfa"})).exitCode, 0);
    const QString antes = c.empresas();
    const QStringList casos[] = {
        S({"empresa", "add", "Beta", "Colores=rojo"}),
        S({"empresa", "add", "Beta", "Alias=ok", "excel=si"}),
        S({"empresa", "add", "Beta", "Puertopop3=abc"}),
        S({"empresa", "add", "Beta", "ID=5"}),
        S({"empresa", "add", "Beta", "sinigual"}),
        S({"empresa", "set", "Alfa", "Alias=cambiado", "Impresora=2"}),
        S({"tipo", "add", "IdDocuemnto=X", "Paginas=dos"}),
        S({"tipo", "add", "IDEMPRESASIdIv=4"}),
        S({"tipo", "set", "x", "Paginas=1"}),
        S({"empresa", "borra", "Alfa"}),
    };
    for (const QStringList& a : casos) {
        const RunResult r = c.run(a);
        EXPECT_EQ(r.exitCode, 2) << a.join(' ').toStdString();
        QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("brevantinvoice"));
        EXPECT_GE(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("brevantinvoice "))) << r.err.toStdString();
    }
    // A bad field or value: exactly one line.
    for (const QStringList& a : {S({"empresa", "add", "Beta", "excel=si"}), S({"tipo", "set", "x", "Paginas=1"})}) {
        const RunResult r = c.run(a);
        EXPECT_EQ(r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1) << r.err.toStdString();
    }
    EXPECT_EQ(c.empresas(), antes);
    EXPECT_EQ(c.run(S({"tipo", "list"})).out.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(c.run(S({"datos", "init", c.datos.toUtf8().constData()})).exitCode, 1);
}

TEST(StoreCli, BrokenStoresGiveClearMessages)
{
    struct Caso {
        const char* nombre;
        std::function<void(const Cli&)> rompe;
        const char* mensaje;
    };
    const Caso casos[] = {
        {"directorio es archivo",
         [](const Cli& c) {
             QDir(c.datos).removeRecursively();
             writeFile(c.datos, "no soy un directorio");
         },
         "no es un directorio"},
        {"no es base de datos", [](const Cli& c) { writeFile(QDir(c.datos).filePath(QStringLiteral("EmpresasIdIV.DB")), QByteArray(2048, 'z')); },
         "file is not a database"},
        {"configuracion ilegible",
         [](const Cli& c) {
             QFile::remove(c.box.settingsFile());
             QDir().mkpath(c.box.settingsFile());
         },
         "no se puede leer"},
    };
    for (const Caso& k : casos) {
        Cli c;
        c.prepara();
        k.rompe(c);
        for (const QStringList& a : {S({"empresa", "list"}), S({"empresa", "add", "Nueva"})}) {
            const RunResult r = c.run(a);
            EXPECT_EQ(r.exitCode, 1) << k.nombre << " " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(k.mensaje))) << k.nombre << ": " << r.err.toStdString();
        }
    }
}

TEST(StoreCli, LockedStoreFailsAndWritesNothing)
{
    Cli c;
    c.prepara();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    const QString file = QDir(c.datos).filePath(QStringLiteral("EmpresasIdIV.DB"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("candado"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE EmpresasIdIV SET Alias = Alias")));
        // The installation's wait, then a clear failure; a locked store is not an old one to upgrade.
        writeFile(c.box.installationFile(), "[Almacen]\nEsperaBloqueo=300\n");
        const RunResult r = c.run(S({"-v", "empresa", "add", "Beta"}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("database is locked"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("ampliacion"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("no such table"))) << r.err.toStdString();
        q.exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("candado"));
    EXPECT_EQ(columna(file, QStringLiteral("SELECT Empresa FROM EmpresasIdIV")), QVariantList{QStringLiteral("Alfa")});
    const QByteArray log = readFile(c.box.logFile());
    EXPECT_TRUE(log.contains("database is locked"));
}

TEST(StoreCli, LockedStoreWithoutASettingFailsAfterTheDefaultWait)
{
    // No wait configured: the default bound (seconds, not minutes) ends the write with a clear failure
    // well inside the run's guard.
    Cli c;
    c.prepara();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    const QString file = QDir(c.datos).filePath(QStringLiteral("EmpresasIdIV.DB"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("candado-largo"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE EmpresasIdIV SET Alias = Alias")));
        const RunResult r = c.run(S({"empresa", "add", "Beta"}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("database is locked"))) << r.err.toStdString();
        q.exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("candado-largo"));
    EXPECT_EQ(columna(file, QStringLiteral("SELECT Empresa FROM EmpresasIdIV")), QVariantList{QStringLiteral("Alfa")});
}

TEST(StoreCli, ALockHeldBrieflyIsWaitedOutByDefault)
{
    // Another workstation's short write (about a second and a half) must not fail ours: the
    // default wait is longer than that.
    Cli c;
    c.prepara();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    const QString file = QDir(c.datos).filePath(QStringLiteral("EmpresasIdIV.DB"));
    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys, time\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('BEGIN EXCLUSIVE')\n"
                                 "c.execute('UPDATE EmpresasIdIV SET Alias = Alias')\n"
                                 "print('HELD', flush=True)\n"
                                 "time.sleep(1.5)\n"
                                 "c.execute('ROLLBACK')\n"),
                  file});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_TRUE(holder.readAllStandardOutput().startsWith("HELD"));
    const RunResult r = c.run(S({"empresa", "add", "Beta"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    holder.waitForFinished(10000);
    EXPECT_EQ(columna(file, QStringLiteral("SELECT Empresa FROM EmpresasIdIV ORDER BY Empresa")),
              (QVariantList{QStringLiteral("Alfa"), QStringLiteral("Beta")}));
}

TEST(StoreCli, UpgradeCommandOnOldStoreAndVerboseLog)
{
    Cli c;
    c.prepara();
    const QString emp = QDir(c.datos).filePath(QStringLiteral("EmpresasIdIV.DB"));
    QFile::remove(emp);
    sqlEn(emp, {empresasAntiguas(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email) VALUES ('Vieja', 'v@x.invalid')")});
    const RunResult r = c.run(S({"-v", "actualiza-db"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("EmpresasIdIV\tactual")));
    // -v follows the run log live on standard error; the file gets the same lines, CR LF.
    EXPECT_TRUE(r.err.contains(QStringLiteral("EmpresasIdIV ya tiene la estructura actual")));
    const QByteArray log = readFile(c.box.logFile());
    EXPECT_TRUE(log.contains("no tiene la estructura actual"));
    EXPECT_TRUE(log.contains("\r\n"));
    EXPECT_TRUE(c.empresas().contains(QStringLiteral("*\t1\tVieja")));
    EXPECT_TRUE(c.empresas().contains(QStringLiteral("v@x.invalid")));
}

// A tracking file from before the document ledger gets it from the upgrade, its rows kept.
TEST(StoreCli, UpgradeAddsTheLedgerToAnOlderTrackingFile)
{
    Cli c;
    c.prepara();
    const QString seguimiento = QDir(c.datos).filePath(QStringLiteral("DocumentosIdIv.db"));
    sqlEn(seguimiento, {QStringLiteral("DROP TABLE BitacoraIdIv"),
                        QStringLiteral("INSERT INTO DocumentosIdIv (Emprasidiv, Tipodoc, Documento) VALUES (7, 'Factura', 'FA1')")});
    const RunResult r = c.run(S({"-v", "actualiza-db"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Se agrego la tabla BitacoraIdIv"))) << r.err.toStdString();
    EXPECT_EQ(c.run(S({"pendientes"})).exitCode, 0);
    EXPECT_TRUE(c.run(S({"seguimiento", "--csv"})).out.contains(QStringLiteral(",FA1,")));
}

TEST(StoreCli, TwentyWritersAtOnceLoseNothing)
{
    Cli c;
    c.prepara();
    ASSERT_EQ(c.run(S({"empresa", "add", "Base"})).exitCode, 0);
    ASSERT_EQ(c.run(S({"empresa", "selecciona", "Base"})).exitCode, 0);
    struct Tabla {
        const char* nombre;
        const char* archivo;
        const char* columna;
        std::function<QStringList(int)> comando;
    } tablas[] = {
        {"empresas", "EmpresasIdIV.DB", "Empresa",
         [](int i) { return QStringList{QStringLiteral("empresa"), QStringLiteral("add"), QStringLiteral("E%1").arg(i)}; }},
        {"tipos", "EmpresasDocumentosIdIV.db", "IdDocuemnto",
         [](int i) { return QStringList{QStringLiteral("tipo"), QStringLiteral("add"), QStringLiteral("IdDocuemnto=E%1").arg(i)}; }},
    };
    for (const Tabla& t : tablas) {
        SCOPED_TRACE(t.nombre);
        QList<QStringList> comandos;
        for (int i = 0; i < 20; ++i)
            comandos << (QStringList{QStringLiteral("-v")} + t.comando(i));
        const QList<RunResult> r = c.box.runTogether(comandos);
        const QString file = QDir(c.datos).filePath(QLatin1String(t.archivo));
        QSet<QString> ids;
        for (int i = 0; i < 20; ++i) {
            // Each waits its turn: every writer succeeds, with an ID of its own that holds its row.
            ASSERT_EQ(r[i].exitCode, 0) << r[i].err.toStdString();
            EXPECT_FALSE(r[i].err.contains(QStringLiteral("ampliacion"))) << r[i].err.toStdString();
            const QString id = r[i].out.trimmed();
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
            ids.insert(id);
            EXPECT_EQ(columna(file, QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                                        .arg(QLatin1String(t.columna), QFileInfo(file).completeBaseName(), id)),
                      QVariantList{QStringLiteral("E%1").arg(i)});
        }
    }
    // Every column is still there: the companies open with the current structure.
    const RunResult lista = c.run(S({"empresa", "list"}));
    EXPECT_EQ(lista.exitCode, 0) << lista.err.toStdString();
    EXPECT_EQ(lista.out.count(QLatin1Char('\n')), 22);
}

// With the key file gone and passwords sealed with it, no command makes a new key: the portal's
// password is refused as the company's is.
TEST(StoreCli, NoNewKeyWhileSealedPasswordsNeedTheLostOne)
{
    Cli c;
    c.prepara();
    ASSERT_EQ(c.run(S({"empresa", "add", "Beta", "Passwordmail=-"}), "secreto-smtp\n").exitCode, 0);
    const QString clave = QFileInfo(c.box.installationFile()).absoluteDir().filePath(QStringLiteral("BrevantInvoiceClave.key"));
    ASSERT_TRUE(QFile::remove(clave)) << clave.toStdString();
    for (const QStringList& orden : {S({"empresa", "set", "Beta", "Passwordmail=-"}), S({"portal", "set", "password=-"})}) {
        const RunResult r = c.run(orden, "otro-secreto\n");
        EXPECT_EQ(r.exitCode, 1) << orden.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("No existe el archivo de clave"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(clave)) << orden.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(readFile(c.box.installationFile()).contains("PasswordFTP"));
}

TEST(StoreCli, ServerSettingsAndACopyThereAndBack)
{
    PgServer pg;
    ASSERT_TRUE(pg.error().isEmpty()) << pg.error().toStdString();
    ASSERT_EQ(pg.createDatabase(QStringLiteral("tienda")), QString());
    Cli c;
    c.prepara();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa", "Password=-"}), "ws-secreto").exitCode, 0);
    ASSERT_EQ(c.run(S({"empresa", "add", "Beta", "excel=T"})).exitCode, 0);
    const QString antes = c.empresas();

    const QStringList servidor{QStringLiteral("datos"), QStringLiteral("servidor"), QStringLiteral("servidor=127.0.0.1"),
                               QStringLiteral("puerto=%1").arg(pg.port()), QStringLiteral("base=tienda"),
                               QStringLiteral("usuario=%1").arg(pg.user()), QStringLiteral("sslmode=disable"), QStringLiteral("password=-")};
    RunResult r = c.run(servidor, pg.password().toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(readFile(c.box.installationFile()).contains(pg.password().toUtf8())); // sealed
    r = c.run(S({"datos", "servidor"}));
    EXPECT_TRUE(r.out.contains(QStringLiteral("password\t********\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("motor\tsqlite\n")));
    // A password on the command line, an unknown setting and a bad value are refused.
    EXPECT_EQ(c.run(S({"datos", "servidor", "password=abc"})).exitCode, 2);
    EXPECT_NE(c.run(S({"datos", "servidor", "color=rojo"})).exitCode, 0);
    EXPECT_NE(c.run(S({"datos", "servidor", "puerto=cero"})).exitCode, 0);

    r = c.run(S({"datos", "copia", "postgresql"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("EmpresasIdIV\t2\n"))) << r.out.toStdString();
    r = c.run(S({"datos", "copia", "postgresql"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("ya tiene registros"))) << r.err.toStdString();

    // On the server from now on: the same rows, and a new one goes there.
    ASSERT_EQ(c.run(S({"datos", "servidor", "motor=postgresql"})).exitCode, 0);
    EXPECT_EQ(c.empresas(), antes);
    ASSERT_EQ(c.run(S({"empresa", "add", "Gama"})).exitCode, 0);
    const QString vuelta = c.box.file(QStringLiteral("vuelta"));
    r = c.run({QStringLiteral("datos"), QStringLiteral("copia"), vuelta});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(columna(QDir(vuelta).filePath(QStringLiteral("EmpresasIdIV.DB")), QStringLiteral("SELECT Empresa FROM EmpresasIdIV ORDER BY ID")),
              (QVariantList{QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")}));

    // A wrong password is a clear error naming the server, never the password tried.
    ASSERT_EQ(c.run(S({"datos", "servidor", "password=-"}), "clave-mala").exitCode, 0);
    r = c.run(S({"empresa", "list"}));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("password authentication failed"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("127.0.0.1"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("clave-mala")) || readFile(c.box.logFile()).contains("clave-mala"));
}
