// The store commands through the real program. Runs on SQLite, and again on PostgreSQL with
// BREVANT_PRUEBA_MOTOR=postgresql (see StoreFixture.h).
#include "StoreFixture.h"

#include "support/PgServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

using namespace brevant::test;
using brevant::store::Table;

namespace {

struct Cli {
    Sandbox box;
    QString data = box.file(QStringLiteral("datos"));
    mutable TestStore a{box, data};
    RunResult run(const QStringList& a, const QByteArray& in = {}) const { return box.run(a, in); }
    // datos init where this engine keeps the tables.
    QStringList init() const { return {QStringLiteral("datos"), QStringLiteral("init"), a.server() ? QStringLiteral("postgresql") : data}; }
    // The installation file with the engine's [Almacen] section and these lines in it.
    void install(const QByteArray& storeDir = {}) const { writeFile(box.installationFile(), a.storeDir(storeDir)); }
    void prepareFiles() const
    {
        install();
        ASSERT_EQ(run(init()).exitCode, 0);
        ASSERT_EQ(run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DirectorioDatos"), data}).exitCode, 0);
        ASSERT_EQ(run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), box.file(QStringLiteral("t.xtr"))}).exitCode, 0);
    }
    QString companies() const { return run(S({"empresa", "list"})).out; }
};

} // namespace

TEST(StoreCli, CompaniesTypesAndTracking)
{
    Cli c;
    c.prepareFiles();
    RunResult r = c.run(S({"empresa", "add", "Alfa", "alias=ODBCAlfa", "EMPRESAFTPC=3", "excel=t", "Puertopop3=465"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = c.run(S({"empresa", "add", "Beta", "Passwordmail=-"}), "secreto-smtp\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(c.run(S({"empresa", "add", "Beta"})).exitCode, 1); // the name exists
    r = c.run(S({"empresa", "set", "Beta", "Password=-", "SubeFTP=T"}), "secreto-ws");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    QString list = c.companies();
    EXPECT_TRUE(list.startsWith(QStringLiteral("Activa\tID\tEmpresa\tAlias\t")));
    EXPECT_TRUE(list.contains(QStringLiteral("Alfa\tODBCAlfa")));
    EXPECT_TRUE(list.contains(QStringLiteral("\t465\t")));
    EXPECT_FALSE(list.contains(QStringLiteral("secreto")));
    EXPECT_EQ(list.count(QStringLiteral("********")), 2);
    EXPECT_FALSE(c.a.raw(Table::Companies).contains("secreto"));
    EXPECT_FALSE(readFile(c.box.logFile()).contains("secreto"));

    r = c.run(S({"empresa", "selecciona", "Beta"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(c.run(S({"settings", "get", "Empresa"})).out, QStringLiteral("Beta\n"));
    EXPECT_TRUE(c.companies().contains(QStringLiteral("*\t2\tBeta")));
    EXPECT_EQ(c.run(S({"empresa", "selecciona", "Gama"})).exitCode, 1);
    EXPECT_EQ(c.run(S({"settings", "get", "Empresa"})).out, QStringLiteral("Beta\n"));

    r = c.run(S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "MensajeEmail=-"}), "Linea 1\nLinea 2\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(c.run(S({"tipo", "add", "IdDocuemnto=REM", "DocumentoDigital=F"})).exitCode, 0);
    ASSERT_EQ(c.run(S({"tipo", "set", "2", "paginas=3"})).exitCode, 0);
    const QStringList types = c.run(S({"tipo", "list"})).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[1], QStringLiteral("1\t2\tFactura\tT\t\t\t\tLinea 1\\nLinea 2\t\t1\t1\tFAC\t\t"));
    EXPECT_EQ(types[2], QStringLiteral("2\t2\t\tF\t\t\t\t\t\t3\t1\tREM\t\t"));
    // The other company sees none of them and cannot change them.
    ASSERT_EQ(c.run(S({"empresa", "selecciona", "Alfa"})).exitCode, 0);
    EXPECT_EQ(c.run(S({"tipo", "list"})).out.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(c.run(S({"tipo", "set", "1", "Paginas=9"})).exitCode, 1);

    r = c.run(S({"seguimiento", "--csv"}));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("ID,Emprasidiv,Tipodoc,CLIENTE,RFC,RAZON,Documento,Importe,Impuesto,Total,Pagado,Estatus,Axml,"
                                    "Apdf,Enviomail,Enviadoamail,HoraEnvioMail,CargaFTP,HoraCarga,Fecha,Vencimiento\n"));
    c.a.sql(Table::Tracking, {QStringLiteral("INSERT INTO DocumentosIdIv (Emprasidiv, Tipodoc, RAZON, Documento, Total, Pagado, Fecha) "
                                                "VALUES (3, 'Factura', 'Cliente, S.A.', 'A1', 116.5, '0', '2026-12-01')")});
    EXPECT_TRUE(c.run(S({"seguimiento", "--csv"})).out.endsWith(QStringLiteral("1,3,Factura,,,\"Cliente, S.A.\",A1,,,116.5,F,,,,,,,,,2026-12-01,\n")));
    EXPECT_TRUE(c.run(S({"seguimiento"})).out.contains(QStringLiteral("1\t3\tFactura\t\t\tCliente, S.A.\tA1")));
}

TEST(StoreCli, WrongFieldsAndValuesWriteNothing)
{
    Cli c;
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    ASSERT_EQ(c.run(S({"empresa", "selecciona", "Alfa"})).exitCode, 0);
    const QString before = c.companies();
    const QStringList cases[] = {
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
    for (const QStringList& a : cases) {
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
    EXPECT_EQ(c.companies(), before);
    EXPECT_EQ(c.run(S({"tipo", "list"})).out.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(c.run(c.init()).exitCode, 1); // the tables are there
}

TEST(StoreCli, BrokenStoresGiveClearMessages)
{
    enum Where { Both, OnlySqlite, ServerOnly };
    struct Case {
        const char* name;
        Where where;
        std::function<void(const Cli&)> breakIt;
        const char* message;
    };
    const Case cases[] = {
        {"directorio es archivo", OnlySqlite,
         [](const Cli& c) {
             QDir(c.data).removeRecursively();
             writeFile(c.data, "no soy un directorio");
         },
         "no es un directorio"},
        {"no es base de datos", OnlySqlite,
         [](const Cli& c) { writeFile(QDir(c.data).filePath(QStringLiteral("EmpresasIdIV.DB")), QByteArray(2048, 'z')); },
         "file is not a database"},
        {"base inexistente", ServerOnly,
         [](const Cli& c) {
             QByteArray ini = readFile(c.box.installationFile());
             writeFile(c.box.installationFile(), ini.replace("Base=" + c.a.base().toUtf8(), "Base=noexiste"));
         },
         "database \"noexiste\" does not exist"},
        {"configuracion ilegible", Both,
         [](const Cli& c) {
             QFile::remove(c.box.settingsFile());
             QDir().mkpath(c.box.settingsFile());
         },
         "no se puede leer"},
    };
    for (const Case& k : cases) {
        if (k.where == (testOnServer() ? OnlySqlite : ServerOnly))
            continue;
        Cli c;
        c.prepareFiles();
        k.breakIt(c);
        for (const QStringList& a : {S({"empresa", "list"}), S({"empresa", "add", "Nueva"})}) {
            const RunResult r = c.run(a);
            EXPECT_EQ(r.exitCode, 1) << k.name << " " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(k.message))) << k.name << ": " << r.err.toStdString();
        }
    }
}

namespace {

// Another program's write on the companies table, from a thread of the test's own: the store's write
// lock held until the object goes, or for ms milliseconds.
class OtherWriter {
public:
    explicit OtherWriter(const Cli& c, int ms = -1)
    {
        m_thread = std::thread([this, &c, ms] {
            const QString name = QStringLiteral("otro-escritor");
            {
                QSqlDatabase db = c.a.ownConnection(name, Table::Companies);
                QSqlQuery q(db);
                bool ok = db.isOpen();
                for (const QString& s : c.a.takeWriteLock(Table::Companies))
                    ok = ok && q.exec(s);
                m_state = ok ? 1 : -1;
                QElapsedTimer t;
                t.start();
                while (!m_release && (ms < 0 || t.elapsed() < ms))
                    QThread::msleep(10);
                db.close(); // an open transaction goes with it, and so does the server's session lock
            }
            QSqlDatabase::removeDatabase(name);
        });
        while (m_state == 0)
            QThread::msleep(5);
    }
    ~OtherWriter()
    {
        m_release = true;
        m_thread.join();
    }
    bool taken() const { return m_state == 1; }

private:
    std::atomic<int> m_state{0};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

// What the engine says when its write lock was not had in time.
QString bloqueado()
{
    return testOnServer() ? QStringLiteral("lock timeout") : QStringLiteral("database is locked");
}

} // namespace

TEST(StoreCli, LockedStoreFailsAndWritesNothing)
{
    Cli c;
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    {
        OtherWriter otherOne(c);
        ASSERT_TRUE(otherOne.taken());
        // The installation's wait, then a clear failure; a locked store is not an old one to upgrade.
        c.install("EsperaBloqueo=300\n");
        const RunResult r = c.run(S({"-v", "empresa", "add", "Beta"}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(bloqueado())) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("ampliacion"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("no such table"))) << r.err.toStdString();
    }
    EXPECT_EQ(c.a.column(Table::Companies, QStringLiteral("SELECT Empresa FROM EmpresasIdIV")), QVariantList{QStringLiteral("Alfa")});
    // SQLite's lock keeps out the readers too: the start-up's open met it and logged it.
    if (!c.a.server()) {
        EXPECT_TRUE(readFile(c.box.logFile()).contains(bloqueado().toUtf8()));
    }
}

TEST(StoreCli, LockedStoreWithoutASettingFailsAfterTheDefaultWait)
{
    // No wait configured: the default bound (seconds, not minutes) ends the write with a clear failure
    // well inside the run's guard.
    Cli c;
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    {
        OtherWriter otherOne(c);
        ASSERT_TRUE(otherOne.taken());
        const RunResult r = c.run(S({"empresa", "add", "Beta"}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(bloqueado())) << r.err.toStdString();
    }
    EXPECT_EQ(c.a.column(Table::Companies, QStringLiteral("SELECT Empresa FROM EmpresasIdIV")), QVariantList{QStringLiteral("Alfa")});
}

TEST(StoreCli, ALockHeldBrieflyIsWaitedOutByDefault)
{
    // Another workstation's short write (about a second and a half) must not fail ours: the
    // default wait is longer than that.
    Cli c;
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    OtherWriter otherOne(c, 1500);
    ASSERT_TRUE(otherOne.taken());
    const RunResult r = c.run(S({"empresa", "add", "Beta"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(c.a.column(Table::Companies, QStringLiteral("SELECT Empresa FROM EmpresasIdIV ORDER BY Empresa")),
              (QVariantList{QStringLiteral("Alfa"), QStringLiteral("Beta")}));
}

TEST(StoreCli, UpgradeCommandOnOldStoreAndVerboseLog)
{
    Cli c;
    c.prepareFiles();
    c.a.removeItem(Table::Companies);
    c.a.sql(Table::Companies, {oldCompanies(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email) VALUES ('Vieja', 'v@x.invalid')")});
    const RunResult r = c.run(S({"-v", "actualiza-db"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("EmpresasIdIV\tactual")));
    // -v follows the run log live on standard error; the file gets the same lines, CR LF.
    EXPECT_TRUE(r.err.contains(QStringLiteral("EmpresasIdIV ya tiene la estructura actual")));
    const QByteArray log = readFile(c.box.logFile());
    EXPECT_TRUE(log.contains("no tiene la estructura actual"));
    EXPECT_TRUE(log.contains("\r\n"));
    EXPECT_TRUE(c.companies().contains(QStringLiteral("*\t1\tVieja")));
    EXPECT_TRUE(c.companies().contains(QStringLiteral("v@x.invalid")));
}

// A tracking file from before the document ledger gets it from the upgrade, its rows kept.
TEST(StoreCli, UpgradeAddsTheLedgerToAnOlderTrackingFile)
{
    Cli c;
    c.prepareFiles();
    c.a.sql(Table::Tracking, {QStringLiteral("DROP TABLE BitacoraIdIv"),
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
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Base"})).exitCode, 0);
    ASSERT_EQ(c.run(S({"empresa", "selecciona", "Base"})).exitCode, 0);
    struct Case {
        const char* name;
        Table table;
        const char* column;
        std::function<QStringList(int)> command;
    } tables[] = {
        {"empresas", Table::Companies, "Empresa",
         [](int i) { return QStringList{QStringLiteral("empresa"), QStringLiteral("add"), QStringLiteral("E%1").arg(i)}; }},
        {"tipos", Table::Types, "IdDocuemnto",
         [](int i) { return QStringList{QStringLiteral("tipo"), QStringLiteral("add"), QStringLiteral("IdDocuemnto=E%1").arg(i)}; }},
    };
    for (const Case& t : tables) {
        SCOPED_TRACE(t.name);
        QList<QStringList> commands;
        for (int i = 0; i < 20; ++i)
            commands << (QStringList{QStringLiteral("-v")} + t.command(i));
        const QList<RunResult> r = c.box.runTogether(commands);
        QSet<QString> ids;
        for (int i = 0; i < 20; ++i) {
            // Each waits its turn: every writer succeeds, with an ID of its own that holds its row.
            ASSERT_EQ(r[i].exitCode, 0) << r[i].err.toStdString();
            EXPECT_FALSE(r[i].err.contains(QStringLiteral("ampliacion"))) << r[i].err.toStdString();
            const QString id = r[i].out.trimmed();
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
            ids.insert(id);
            EXPECT_EQ(c.a.column(t.table, QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                                               .arg(QLatin1String(t.column), brevant::store::definition(t.table).name, id)),
                      QVariantList{QStringLiteral("E%1").arg(i)});
        }
    }
    // Every column is still there: the companies open with the current structure.
    const RunResult list = c.run(S({"empresa", "list"}));
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), 22);
}

// With the key file gone and passwords sealed with it, no command makes a new key: the portal's
// password is refused as the company's is.
TEST(StoreCli, NoNewKeyWhileSealedPasswordsNeedTheLostOne)
{
    Cli c;
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Beta", "Passwordmail=-"}), "secreto-smtp\n").exitCode, 0);
    const QString clave = QFileInfo(c.box.installationFile()).absoluteDir().filePath(QStringLiteral("BrevantInvoiceClave.key"));
    ASSERT_TRUE(QFile::remove(clave)) << clave.toStdString();
    for (const QStringList& order : {S({"empresa", "set", "Beta", "Passwordmail=-"}), S({"portal", "set", "password=-"})}) {
        const RunResult r = c.run(order, "otro-secreto\n");
        EXPECT_EQ(r.exitCode, 1) << order.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("No existe el archivo de clave"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(clave)) << order.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(readFile(c.box.installationFile()).contains("PasswordFTP"));
}

TEST(StoreCli, ServerSettingsAndACopyThereAndBack)
{
    if (testOnServer())
        GTEST_SKIP() << "the copy starts from the data folder and goes to a server of its own";
    PgServer pg;
    ASSERT_TRUE(pg.error().isEmpty()) << pg.error().toStdString();
    ASSERT_EQ(pg.createDatabase(QStringLiteral("tienda")), QString());
    Cli c;
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa", "Password=-"}), "ws-secreto").exitCode, 0);
    ASSERT_EQ(c.run(S({"empresa", "add", "Beta", "excel=T"})).exitCode, 0);
    const QString before = c.companies();

    const QStringList server{QStringLiteral("datos"), QStringLiteral("servidor"), QStringLiteral("servidor=127.0.0.1"),
                               QStringLiteral("puerto=%1").arg(pg.port()), QStringLiteral("base=tienda"),
                               QStringLiteral("usuario=%1").arg(pg.user()), QStringLiteral("sslmode=disable"), QStringLiteral("password=-")};
    RunResult r = c.run(server, pg.password().toUtf8());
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
    EXPECT_EQ(c.companies(), before);
    ASSERT_EQ(c.run(S({"empresa", "add", "Gama"})).exitCode, 0);
    const QString round = c.box.file(QStringLiteral("vuelta"));
    r = c.run({QStringLiteral("datos"), QStringLiteral("copia"), round});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(column(QDir(round).filePath(QStringLiteral("EmpresasIdIV.DB")), QStringLiteral("SELECT Empresa FROM EmpresasIdIV ORDER BY ID")),
              (QVariantList{QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")}));

    // A wrong password is a clear error naming the server, never the password tried.
    ASSERT_EQ(c.run(S({"datos", "servidor", "password=-"}), "clave-mala").exitCode, 0);
    r = c.run(S({"empresa", "list"}));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("password authentication failed"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("127.0.0.1"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("clave-mala")) || readFile(c.box.logFile()).contains("clave-mala"));
}

namespace {

// Rows of a table file in a data folder; -1 when the file is not there.
int rowsIn(const QString& dir, Table t)
{
    const QString f = QDir(dir).filePath(brevant::store::definition(t).file);
    if (!QFileInfo::exists(f))
        return -1;
    return column(f, QStringLiteral("SELECT count(*) FROM %1").arg(brevant::store::definition(t).name)).value(0, -1).toInt();
}

int tablesIn(const QString& dir)
{
    int n = 0;
    for (Table t : brevant::store::openingOrder())
        n += QFileInfo::exists(QDir(dir).filePath(brevant::store::definition(t).file)) ? 1 : 0;
    return n;
}

} // namespace

// A copy into a data folder killed at any moment leaves its three tables all there with every row, or
// none of them: the next open of the folder finishes a copy that was whole and drops one that was not.
TEST(StoreCli, ACopyIntoAFolderKilledLeavesAllOrNothing)
{
    Cli c;
    c.prepareFiles();
    ASSERT_EQ(c.run(S({"empresa", "add", "Alfa"})).exitCode, 0);
    const int n = 20000; // enough rows for the copy to take a moment
    c.a.sql(Table::Tracking, {QStringLiteral("INSERT INTO DocumentosIdIv (Emprasidiv, Tipodoc, Documento) WITH RECURSIVE s(i) AS "
                                                "(SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) SELECT 1, 'Factura', 'D' || i FROM s")
                                     .arg(n)});
    const auto complete = [&](const QString& dir) {
        EXPECT_EQ(rowsIn(dir, Table::Tracking), n) << dir.toStdString();
        EXPECT_EQ(rowsIn(dir, Table::Companies), 1) << dir.toStdString();
        EXPECT_EQ(rowsIn(dir, Table::Types), 0) << dir.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral(".copia-BrevantInvoice")))) << dir.toStdString();
    };
    const auto copy = [&](const QString& dir) { return c.run({QStringLiteral("datos"), QStringLiteral("copia"), dir}); };

    // Killed at several moments after the copy began: all or nothing each time, then the copy again
    // finds its work done or does it.
    for (int wait : {0, 40, 120, 300, 700}) {
        SCOPED_TRACE(wait);
        const QString target = c.box.file(QStringLiteral("copia%1").arg(wait));
        QProcess p;
        p.setProcessEnvironment(c.box.env());
        p.start(binaryPath(), {QStringLiteral("datos"), QStringLiteral("copia"), target});
        ASSERT_TRUE(p.waitForStarted(20000));
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(QDir(target).filePath(QStringLiteral(".copia-BrevantInvoice"))) && p.state() == QProcess::Running &&
               t.elapsed() < 60000)
            p.waitForFinished(1);
        p.waitForFinished(wait);
        p.kill();
        p.waitForFinished(20000);
        const RunResult r = copy(target);
        if (r.exitCode == 1)
            EXPECT_TRUE(r.err.contains(QStringLiteral("ya tiene registros"))) << r.err.toStdString();
        else
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        complete(target);
    }

    // The two states a kill can leave, made by hand from a finished copy: its files whole but not yet
    // marked so (dropped), and marked whole with one file already in place (finished).
    const QString done = c.box.file(QStringLiteral("hecha"));
    ASSERT_EQ(copy(done).exitCode, 0);
    complete(done);
    const QStringList files = {QStringLiteral("DocumentosIdIv.db"), QStringLiteral("EmpresasIdIV.DB"), QStringLiteral("EmpresasDocumentosIdIV.db")};
    struct Case {
        const char* name;
        bool list;
        int inItsPlace; // files moved in already
    } cases[] = {{"sin terminar", false, 0}, {"lista, una puesta", true, 1}, {"lista, todas puestas", true, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString dir = c.box.file(QString::fromLatin1(k.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QString apart = QDir(dir).filePath(QStringLiteral(".copia-BrevantInvoice"));
        ASSERT_TRUE(QDir().mkpath(apart));
        for (int i = 0; i < files.size(); ++i)
            ASSERT_TRUE(QFile::copy(QDir(done).filePath(files[i]), QDir(i < k.inItsPlace ? dir : apart).filePath(files[i])));
        if (k.list)
            writeFile(QDir(apart).filePath(QStringLiteral("lista")), "3\n");
        // Any program that opens the folder as its data folder sees the outcome.
        Sandbox otherOne;
        writeFile(otherOne.installationFile(), "[Almacen]\n");
        ASSERT_EQ(otherOne.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DirectorioDatos"), dir}).exitCode, 0);
        ASSERT_EQ(otherOne.run(S({"settings", "set", "xtrFile", "t.xtr"})).exitCode, 0);
        const RunResult r = otherOne.run(S({"seguimiento", "--csv"}));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(apart));
        EXPECT_EQ(tablesIn(dir), 3); // an empty store made at the first start where the copy was dropped
        EXPECT_EQ(rowsIn(dir, Table::Tracking), k.list ? n : 0);
        EXPECT_EQ(r.out.count(QLatin1Char('\n')), k.list ? n + 1 : 1);
    }
}
