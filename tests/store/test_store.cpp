// The local store in process: start-up order, structure check, upgrade, selection, defaults, secrets.
// Runs on SQLite, and again on PostgreSQL with BREVANT_PRUEBA_MOTOR=postgresql (see StoreFixture.h).
#include "StoreFixture.h"

#include "core/Error.h"
#include "core/Settings.h"
#include "batch/DataModule.h"
#include "store/Upgrade.h"
#include "store/Ledger.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace brevant::store;

using namespace brevant;
using namespace brevant::test;

namespace {

// Gives a test its own sandbox, data path and store. Members are initialised in this order and
// depend on it: data is a path inside box, and the TestStore keeps a reference to box and a copy
// of data. It is mutable because its SQL helpers are not const, while several tests get the
// Environment as a const reference.
struct Environment {
    Sandbox box;
    QString data = box.file(QStringLiteral("datos"));
    mutable TestStore a{box, data};
    Environment()
    {
        // The sandbox is applied to the process before the installation file is written.
        // BREVANT_CLAVE is unset so that a value inherited from the shell cannot take part in the
        // test.
        box.applyToProcess();
        qunsetenv("BREVANT_CLAVE");
        // The lock wait is kept short so that tests which run into a held lock end soon; the test
        // with twenty writers raises it to 20000. The mail and service values given here come back
        // as company defaults in NewCompanyDefaultsAndWidths.
        install("EsperaBloqueo=300\n",
                "[Correo]\nRemitente=facturas@vendedor.invalid\nServidorSMTP=smtp.vendedor.invalid\n"
                "[Servicio]\nHost=ws.vendedor.invalid\n");
    }
    // Rewrites the whole file, so a later call without `others` also drops the mail and service
    // sections. The given lines land directly under [Almacen], ahead of the server's own settings.
    void install(const QByteArray& storeDir, const QByteArray& others = {}) const
    {
        writeFile(box.installationFile(), others + a.storeDir(storeDir));
    }
    // The current tables, empty, where the installation points.
    void createTables() const
    {
        // Makes the tables with a store that is gone again on return, so the test can then change
        // them through connections of its own. It throws when a table is already there, so it can
        // run once per Environment unless the tables are removed.
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(data);
        s.create();
    }
    // Stores the two answers a first start would ask for, so that start() goes on without input
    // boxes. Only the path of t.xtr is stored; the file itself is not made here.
    void configure() const
    {
        SettingsStore s;
        s.EscribeRegistro(QStringLiteral("DirectorioDatos"), data);
        s.EscribeRegistro(QStringLiteral("xtrFile"), box.file(QStringLiteral("t.xtr")));
    }
    QString file(Table t) const { return QDir(data).filePath(definition(t).file); }
    bool server() const { return a.server(); }
    // Counts log lines, not occurrences: a line that holds the text twice still adds one.
    int countLines(const TDataModuleBrevantInvoice& dm, const QString& part) const
    {
        int n = 0;
        for (const QString& l : dm.gLog().lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};

// A trigger that refuses every `operation` on the companies table with `message`, on the server.
QStringList refusal(const char* name, const char* operation, const char* message)
{
    // The function comes first because the trigger names it. With "sinAltas", "INSERT" and "sin
    // altas", the result is a function sinAltas() that raises "sin altas" and a trigger sinAltas
    // that calls it before each inserted row. The message goes unescaped into a quoted RAISE
    // format, so it must hold neither a quote nor a percent sign.
    return {QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '%2'; END $$")
                .arg(QLatin1String(name), QLatin1String(message)),
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON EmpresasIdIV FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(QLatin1String(name), QLatin1String(operation))};
}

} // namespace

// A data module started on a configured sandbox, with its store (members start in this order).
class StartedStore : public ::testing::Test {
protected:
    Environment e;
    // configure() returns nothing, so the comma expression exists to run it at this point of the
    // initialisation, after e and before the data module is built. `started` below uses the same
    // device to run start() before s is bound. Moving any of these members changes the start-up
    // order.
    const bool configured = (e.configure(), true);
    RecordingPrompts p;
    TDataModuleBrevantInvoice dm{p};
    const bool started = (dm.start(), true);
    LocalStore& s = *dm.store();
};

// Starts the program twice on the same sandbox. The first run has nothing stored and must ask; the
// second must find the settings and tables the first one left, and ask only for the company.
TEST(Store, FirstStartAsksInOrderCreatesEmptyTablesAndLogsIt)
{
    Environment e;
    RecordingPrompts p;
    // The data directory typed without a trailing separator; with the tables on a server there is no
    // folder of the store to ask for, only the transformation file.
    if (!e.server())
        p.answers = {e.data};
    {
        // The first data module ends with this scope, so the second start below works from what
        // was stored and not from a module still in memory.
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        // The proposals are built from the directory of the running executable, which here is the
        // test program.
        const QString program = QCoreApplication::applicationDirPath() + QDir::separator();
        if (e.server()) {
            EXPECT_EQ(p.asked, (QStringList{QStringLiteral("Archivo de configuracion "), QStringLiteral("Selecciona empresa activa")}));
            // With the tables on a server no data directory is stored, and neither the sandbox's
            // folder nor the proposed "Datos" folder may appear on disk.
            EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("DirectorioDatos")), QString());
            EXPECT_FALSE(QFileInfo::exists(e.data));
            EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("Datos")));
        } else {
            EXPECT_EQ(p.asked, (QStringList{QStringLiteral("Directorio datos "), QStringLiteral("Archivo de configuracion "),
                                            QStringLiteral("Selecciona empresa activa")}));
            // Proposed beside the program: "Datos" and "Transformation.xtr", as existing installations have them.
            EXPECT_EQ(p.proposals, (QStringList{program + QStringLiteral("Datos"), program + QStringLiteral("Transformation.xtr")}));
            EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("DirectorioDatos")), e.data);
        }
        // No answer is queued for this box: on SQLite the single answer was used up by the data
        // directory, and on a server there was none. RecordingPrompts then returns the proposal
        // itself, so the stored path ends in the proposed name.
        EXPECT_TRUE(dm.settings().LeeRegistro(QStringLiteral("xtrFile")).endsWith(QStringLiteral("Transformation.xtr")));
        EXPECT_EQ(e.countLines(dm, QStringLiteral("Se crearon las tablas vacias")), 1);
        // Zero means that no opening of the tables failed: tables just created already have the
        // current structure and need no upgrade.
        EXPECT_EQ(dm.gContador(), 0);
        for (Table t : openingOrder()) {
            EXPECT_TRUE(dm.store()->isOpen(t));
            EXPECT_TRUE(e.a.exists(t));
        }
        EXPECT_FALSE(dm.hasActiveCompany());
        EXPECT_TRUE(dm.companyValue(QStringLiteral("Empresa")).isNull());
        // Added only after the checks for an empty store, since the second start relies on this
        // row being there to select.
        dm.store()->addCompany({{QStringLiteral("Empresa"), QStringLiteral("A")}});
    }
    // Second start: nothing asked but the selection, nothing recreated, the row is still there.
    RecordingPrompts p2;
    TDataModuleBrevantInvoice dm(p2);
    dm.start();
    EXPECT_EQ(p2.asked, QStringList{QStringLiteral("Selecciona empresa activa")});
    EXPECT_EQ(e.countLines(dm, QStringLiteral("Se crearon")), 0);
    // The field is asked for as "empresa" although the column is Empresa: names are matched
    // without regard to case.
    EXPECT_EQ(dm.companyValue(QStringLiteral("empresa")).toString(), QStringLiteral("A"));
}

TEST(Store, CreateTablesNeverOverwrites)
{
    Environment e;
    e.createTables();
    // This row is the witness: if a later create() replaced the table, the count at the end would
    // be 0 and not 1.
    e.a.sql(Table::Companies, {QStringLiteral("INSERT INTO EmpresasIdIV (Empresa) VALUES ('X')")});
    EXPECT_THROW(e.createTables(), Error);
    e.a.removeItem(Table::Types);
    EXPECT_THROW(e.createTables(), Error); // one existing table is enough to refuse
    // The refusal comes before anything is made: the missing table is not created on the way to
    // the error.
    EXPECT_FALSE(e.a.exists(Table::Types));
    EXPECT_EQ(e.a.column(Table::Companies, QStringLiteral("SELECT Empresa FROM EmpresasIdIV")).size(), 1);
}

// Each case alters a current companies table and opens it again with a new store. Acceptance
// depends on the column names, types and widths found, and a refusal has to name the column at
// fault.
TEST(Store, StructureCheckedByNameTypeAndWidth)
{
    struct Case {
        const char* change; // applied to a copy of the current companies table
        const char* wait;   // in the refusal; empty: accepted
    };
    // A type or width is changed by dropping the column and adding it again, because SQLite's
    // ALTER TABLE cannot change a column's type. For example, Email added again as char(100) must
    // be refused with "Email es alfa 100". Extra columns pass, except for the upgrade's own
    // temporary ones such as Usuariomail2.
    const Case cases[] = {
        {"", ""},
        // Column order may differ after an upgrade; names compare without case.
        {"ALTER TABLE EmpresasIdIV DROP COLUMN excel; ALTER TABLE EmpresasIdIV ADD EXCEL boolean", ""},
        {"ALTER TABLE EmpresasIdIV DROP COLUMN Email; ALTER TABLE EmpresasIdIV ADD Email char(100)", "Email es alfa 100"},
        {"ALTER TABLE EmpresasIdIV DROP COLUMN Puertopop3; ALTER TABLE EmpresasIdIV ADD Puertopop3 char(5)", "Puertopop3"},
        {"ALTER TABLE EmpresasIdIV DROP COLUMN EmpresaFTPC", "falta el campo EmpresaFTPC"},
        {"ALTER TABLE EmpresasIdIV ADD Extra char(5)", ""}, // a column someone added is ignored
        {"ALTER TABLE EmpresasIdIV ADD Usuariomail2 char(255)", "columna temporal Usuariomail2"},
    };
    for (const Case& c : cases) {
        // A new Environment per case keeps one alteration from showing up in the next.
        Environment e;
        e.createTables();
        // The text is split at "; " into separate statements, since the helper runs them one by
        // one. Splitting an empty text would give one empty statement, so the unchanged case skips
        // the call.
        if (*c.change)
            e.a.sql(Table::Companies, QString::fromLatin1(c.change).split(QStringLiteral("; ")));
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(e.data);
        if (!*c.wait) {
            EXPECT_NO_THROW(s.open(Table::Companies)) << c.change;
            continue;
        }
        try {
            s.open(Table::Companies);
            ADD_FAILURE() << "accepted: " << c.change;
        } catch (const DbError& err) {
            EXPECT_TRUE(err.message().contains(QLatin1String(c.wait))) << err.message().toStdString();
        }
        // A refused table must stay closed, so that nothing goes on to read or write a shape it
        // does not know.
        EXPECT_FALSE(s.isOpen(Table::Companies));
    }
}

// Puts old, narrow tables with rows in place of the current ones and lets a normal start find
// them. The start has to upgrade them by itself, without a question, and keep the values.
TEST(Store, UpgradeWidensOldShapesAndKeepsData)
{
    Environment e;
    e.createTables();
    e.a.removeItem(Table::Companies);
    e.a.removeItem(Table::Types);
    // 90 letters plus the 10 characters of "@x.invalid" make 100, exactly the old width of Email,
    // so a copy that lost even one character would show.
    const QString longForm = QString(90, QLatin1Char('m')) + QStringLiteral("@x.invalid");
    e.a.sql(Table::Companies,
          {oldCompanies(),
           QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Usuariomail) VALUES ('A', '%1', 'ua')").arg(longForm),
           QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Usuariomail) VALUES ('B', 'b@x.invalid', 'ub')")});
    // The type refers to company 1, which is A: it was the first row inserted into a new table
    // with automatic IDs.
    e.a.sql(Table::Types,
            {oldTypes(), QStringLiteral("INSERT INTO EmpresasDocumentosIdIV (IDEMPRESASIdIv, Documento, IdDocuemnto) "
                                             "VALUES (1, 'Factura', 'FAC')")});
    e.configure();
    // Naming the active company beforehand keeps the selection from opening, which is why p.asked
    // must be empty below.
    SettingsStore().EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("A"));

    RecordingPrompts p;
    TDataModuleBrevantInvoice dm(p);
    dm.start();
    EXPECT_EQ(dm.gContador(), 1); // first open refused, upgraded, second open accepted
    for (Table t : openingOrder())
        EXPECT_TRUE(dm.store()->isOpen(t)) << dm.store()->lastError(t).toStdString();
    EXPECT_TRUE(p.asked.isEmpty());
    EXPECT_EQ(dm.companyValue(QStringLiteral("Email")).toString(), longForm);
    EXPECT_EQ(dm.companyValue(QStringLiteral("Usuariomail")).toString(), QStringLiteral("ua"));
    // The old table had no excel column, so this value comes from a column the upgrade added.
    // toBool() gives false for a null as well as for a stored false.
    EXPECT_FALSE(dm.companyValue(QStringLiteral("excel")).toBool());
    EXPECT_EQ(dm.typeValue(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("FAC"));
    // The widened columns take their full width now.
    const QString width(255, QLatin1Char('e'));
    // Row 2 is company B. The value has 257 characters and must come back as 255: the old limit of
    // 100 is gone and the current width is applied by cutting, not by an error.
    dm.store()->modify(Table::Companies, 2, {{QStringLiteral("Email"), width + QStringLiteral("zz")}});
    EXPECT_EQ(dm.store()->row(Table::Companies, 2)->value(QStringLiteral("Email")).toString(), width);
    EXPECT_TRUE(dm.selectTypeByConcept(QStringLiteral("FAC")));
    // The concept has 22 characters and is cut to the current width of 20, well above the 5 of the
    // old column.
    const int id = dm.store()->addType({{QStringLiteral("IdDocuemnto"), QStringLiteral("NOTACRED_LARGA_20CHARS")}});
    EXPECT_EQ(dm.store()->row(Table::Types, id)->value(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("NOTACRED_LARGA_20CHA"));
}

TEST_F(StartedStore, UpgradeLeavesCurrentTablesAlone)
{
    s.addCompany({{QStringLiteral("Empresa"), QStringLiteral("A")}, {QStringLiteral("Email"), QStringLiteral("a@x.invalid")},
                     {QStringLiteral("Usuariomail"), QStringLiteral("ua")}, {QStringLiteral("EmpresaFTPC"), QStringLiteral("7")}});
    ASSERT_TRUE(s.locateCompany(QStringLiteral("A")));
    s.addType({{QStringLiteral("IdDocuemnto"), QStringLiteral("FAC")}, {QStringLiteral("Consulta"), QStringLiteral("select 1")}});
    // The log already holds the lines of the start, so the checks below look only at what is added
    // after this point.
    const qsizetype before = dm.gLog().size();
    dm.ModificaEstructura();
    // Read under the lock, found current, not touched: no column dropped and added again on a live store.
    EXPECT_EQ(dm.gLog().lines().mid(before).join(QLatin1Char('\n')).count(QStringLiteral("ya tiene la estructura actual")), 2);
    // Two new lines in all, matching the two messages counted above, so the upgrade reported no
    // other work.
    EXPECT_EQ(dm.gLog().size() - before, 2);
    for (Table t : openingOrder())
        EXPECT_FALSE(s.isOpen(t)); // the upgrade leaves them closed
    // The tables were closed, so they are opened and the company is located again before its
    // values and those of its type are read.
    dm.AbreTablas();
    ASSERT_TRUE(s.locateCompany(QStringLiteral("A")));
    EXPECT_EQ(dm.companyValue(QStringLiteral("Email")).toString(), QStringLiteral("a@x.invalid"));
    EXPECT_EQ(dm.companyValue(QStringLiteral("Usuariomail")).toString(), QStringLiteral("ua"));
    EXPECT_EQ(dm.companyValue(QStringLiteral("EmpresaFTPC")).toString(), QStringLiteral("7"));
    EXPECT_EQ(dm.typeValue(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("FAC"));
    EXPECT_EQ(dm.typeValue(QStringLiteral("Consulta")).toString(), QStringLiteral("select 1"));
}

// Each case builds a shape that an upgrade cut off halfway, or a user, could leave, then runs a
// normal start. The number of failed openings, the values read back and the columns left over are
// compared with what the case expects.
TEST(Store, UpgradeFinishesInterruptedAndPartialShapesKeepingValues)
{
    struct Case {
        const char* name;
        Table table;
        QStringList change; // applied to the current table, rows included
        int attempts;       // failed opens before the tables open
        const char* query; // read back after start-up
        QVariantList wait;
    };
    // `attempts` is 1 where the first opening is refused and the upgrade repairs the table, and 0
    // for the user's own column, which is no fault. With the column and its temporary both
    // present, A has 'ua' only in Usuariomail2 and B has 'ub' only in Usuariomail; the result must
    // be ua and ub, so neither source may simply overwrite the other. The queries use coalesce
    // because a null would turn the whole joined text into null.
    const Case cases[] = {
        {"tipos sin IdDocuemnto", Table::Types,
         {QStringLiteral("ALTER TABLE EmpresasDocumentosIdIV DROP COLUMN IdDocuemnto"),
          QStringLiteral("INSERT INTO EmpresasDocumentosIdIV (IDEMPRESASIdIv, Documento) VALUES (1, 'Factura')")},
         1, "SELECT Documento || '/' || coalesce(IdDocuemnto, '') FROM EmpresasDocumentosIdIV", {QStringLiteral("Factura/")}},
        {"Usuariomail solo en la temporal", Table::Companies,
         {QStringLiteral("ALTER TABLE EmpresasIdIV DROP COLUMN Usuariomail"),
          QStringLiteral("ALTER TABLE EmpresasIdIV ADD Usuariomail2 char(255)"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Usuariomail2) VALUES ('A', 'ua')")},
         1, "SELECT Usuariomail FROM EmpresasIdIV", {QStringLiteral("ua")}},
        // Cut off after the column was added again (row A holds its value only in the temporary column)
        // or before the copy out (row B).
        {"Usuariomail y su temporal", Table::Companies,
         {QStringLiteral("ALTER TABLE EmpresasIdIV ADD Usuariomail2 char(255)"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Usuariomail2) VALUES ('A', 'ua')"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Usuariomail) VALUES ('B', 'ub')")},
         1, "SELECT Usuariomail FROM EmpresasIdIV ORDER BY ID", {QStringLiteral("ua"), QStringLiteral("ub")}},
        {"columna del usuario", Table::Companies,
         {QStringLiteral("ALTER TABLE EmpresasIdIV ADD Nota char(40)"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Nota) VALUES ('A', 'a@x.invalid', 'mia')")},
         0, "SELECT Email || '/' || Nota FROM EmpresasIdIV", {QStringLiteral("a@x.invalid/mia")}},
    };
    for (const Case& c : cases) {
        Environment e;
        e.createTables();
        e.a.sql(c.table, c.change);
        e.configure();
        {
            // The data module is gone before the table is read back through the fixture's own
            // connection, so the check sees what was really stored.
            RecordingPrompts p;
            TDataModuleBrevantInvoice dm(p);
            dm.start();
            EXPECT_EQ(dm.gContador(), c.attempts) << c.name;
            // "Se detiene" is what the upgrade logs when it gives up on a step; the whole log is
            // printed if it turns up.
            EXPECT_EQ(e.countLines(dm, QStringLiteral("Se detiene")), 0) << c.name << ": " << dm.gLog().lines().join('\n').toStdString();
            for (Table t : openingOrder())
                EXPECT_TRUE(dm.store()->isOpen(t)) << c.name << ": " << dm.store()->lastError(t).toStdString();
        }
        EXPECT_EQ(e.a.column(c.table, QString::fromLatin1(c.query)), c.wait) << c.name;
        const QStringList cols = e.a.columns(c.table);
        // Both temporary names are looked for in every case, without regard to case, since a
        // leftover one would make the next opening fail.
        EXPECT_FALSE(cols.contains(QStringLiteral("Usuariomail2"), Qt::CaseInsensitive) ||
                     cols.contains(QStringLiteral("IdDocuemnto2"), Qt::CaseInsensitive)) << c.name;
    }
}

TEST(Store, FailedCopyDropsNoColumn)
{
    // Every update of the old companies fails (a trigger refuses it) while drops would still succeed.
    Environment e;
    e.createTables();
    e.a.removeItem(Table::Companies);
    e.a.sql(Table::Companies,
            {oldCompanies(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Usuariomail) VALUES ('A', 'a@x.invalid', 'ua')")});
    // The trigger is added after the row, and it refuses updates only, so the old data goes in
    // normally and just the upgrade's copying fails.
    e.a.sql(Table::Companies, e.server() ? refusal("sinCambios", "UPDATE", "sin cambios")
                                          : QStringList{QStringLiteral("CREATE TRIGGER sinCambios BEFORE UPDATE ON EmpresasIdIV "
                                                                       "BEGIN SELECT RAISE(ABORT, 'sin cambios'); END")});
    InstallationSettings inst;
    LocalStore s(inst);
    s.setDataDirectory(e.data);
    RunLog log;
    // The upgrade is called directly, without a data module, so the log holds nothing but its own
    // lines.
    ModificaEstructura(s, log);
    // The failure of one group does not keep the other from being tried: each one stops and logs
    // on its own.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Se detiene la ampliacion")).size(), 2); // Usuariomail and Email groups
    // Both values are still in their original columns. Had the upgrade gone on to drop a column
    // after the failed copy, they would be lost.
    EXPECT_EQ(e.a.column(Table::Companies, QStringLiteral("SELECT Email FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("a@x.invalid")});
    EXPECT_EQ(e.a.column(Table::Companies, QStringLiteral("SELECT Usuariomail FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("ua")});
    // No temporary column is left behind.
    EXPECT_TRUE(e.a.columns(Table::Companies).filter(QRegularExpression(QStringLiteral("2$"))).isEmpty());
}

// Damages the store in a way that is not an old structure and then starts the program. The start
// must log the reason, leave the store as it is and keep running without an active company.
TEST(Store, BrokenStoresAreNeverUpgraded)
{
    struct Case {
        const char* name;
        std::function<void(const Environment&)> breakIt;
        const char* message;
        bool files = false; // a fault only files can have
    };
    const Case cases[] = {
        {"no es base de datos",
         [](const Environment& e) {
             LocalStore::createTables(e.data);
             // The 4096 letters overwrite the file header SQLite looks for, so the file is there
             // but cannot be read as a database.
             writeFile(e.file(Table::Companies), QByteArray(4096, 'x'));
         },
         "file is not a database", true},
        {"directorio es archivo", [](const Environment& e) { writeFile(e.data, "x"); }, "no es un directorio", true},
        {"falta una tabla",
         [](const Environment& e) {
             e.createTables();
             e.a.removeItem(Table::Types);
         },
         "No existe la tabla"},
    };
    for (const Case& c : cases) {
        Environment e;
        if (c.files && e.server())
            continue;
        c.breakIt(e);
        e.configure();
        RecordingPrompts p;
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        // Not an old shape: one logged failure, and no upgrade on a store that could not be read.
        EXPECT_EQ(dm.gContador(), 1) << c.name;
        // At least one line, since the same reason may be logged more than once; the exact number
        // is not part of the rule.
        EXPECT_GE(e.countLines(dm, QLatin1String(c.message)), 1) << c.name;
        EXPECT_EQ(e.countLines(dm, QStringLiteral("Se detiene la ampliacion")), 0) << c.name;
        EXPECT_EQ(e.countLines(dm, QStringLiteral("no such table")), 0) << c.name;
        EXPECT_TRUE(p.messages.isEmpty());
        EXPECT_FALSE(dm.hasActiveCompany());
        // Matters only for the missing table: the start must not quietly create it again, which
        // would hide the loss behind an empty table.
        EXPECT_FALSE(e.a.exists(Table::Types) && QString::fromLatin1(c.name) == QLatin1String("falta una tabla"));
        // A later touch of a closed table reports why.
        try {
            // With one table missing, the companies table itself may be open, so adding may work
            // or fail. In the other cases the call has to throw, and the error must say that the
            // table is not open.
            dm.store()->addCompany({{QStringLiteral("Empresa"), QStringLiteral("X")}});
            if (QString::fromLatin1(c.name) != QLatin1String("falta una tabla"))
                ADD_FAILURE() << c.name;
        } catch (const DbError& err) {
            EXPECT_TRUE(err.message().contains(QStringLiteral("no está abierta"))) << err.message().toStdString();
        }
    }
}

// Stores three companies with one document type each, then starts once per possible answer to the
// selection. The chosen company decides which types can be seen and selected.
TEST(Store, SelectionListsAllAndFiltersDocumentTypes)
{
    Environment e;
    e.configure();
    {
        RecordingPrompts p;
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        for (const char* n : {"A", "B", "C"}) {
            dm.store()->addCompany({{QStringLiteral("Empresa"), QString::fromLatin1(n)}});
            // A type is attached to the company located at the time, so each company is located
            // before its type is added. In these new tables the type IDs become 1, 2 and 3 for A,
            // B and C.
            ASSERT_TRUE(dm.store()->locateCompany(QString::fromLatin1(n)));
            dm.store()->addType({{QStringLiteral("IdDocuemnto"), QStringLiteral("T") + QString::fromLatin1(n)}});
        }
    }
    struct Case {
        // No value leaves the default answer of the headless prompts in force, which picks the
        // first company, A. "Z" names no company in the list and has to end with none active.
        std::optional<QString> reply;
        QString active; // empty: none
    };
    for (const Case& c : {Case{std::nullopt, QStringLiteral("A")}, Case{QStringLiteral("B"), QStringLiteral("B")},
                          Case{QStringLiteral("Z"), QString()}}) {
        // The previous round stored its choice under "Empresa". It is cleared so that this start
        // opens the selection again.
        SettingsStore().EscribeRegistro(QStringLiteral("Empresa"), QString());
        RecordingPrompts p;
        p.answerCompany = c.reply;
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        // The list offered holds the three companies in the order they were added, whichever
        // answer follows.
        EXPECT_EQ(p.companies, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("Empresa")), c.active);
        EXPECT_EQ(dm.hasActiveCompany(), !c.active.isEmpty());
        if (c.active.isEmpty()) {
            // Without an active company there is no current type and the list of types is empty,
            // even though three are stored.
            EXPECT_TRUE(dm.typeValue(QStringLiteral("IdDocuemnto")).isNull());
            EXPECT_TRUE(dm.store()->activeTypes().isEmpty());
            continue;
        }
        EXPECT_EQ(dm.companyValue(QStringLiteral("Empresa")).toString(), c.active);
        const QList<Row> types = dm.store()->activeTypes();
        ASSERT_EQ(types.size(), 1);
        EXPECT_EQ(types[0].value(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("T") + c.active);
        EXPECT_EQ(dm.typeValue(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("T") + c.active);
        // A type of another company cannot become current.
        EXPECT_FALSE(dm.selectTypeByConcept(QStringLiteral("TC")) && c.active != QLatin1String("C"));
        // Picks the ID of a type that belongs to someone else: 3, C's type, while A is active, and
        // 1, A's type, while B is active.
        const int otherOne = c.active == QLatin1String("A") ? 3 : 1;
        EXPECT_FALSE(dm.selectTypeById(otherOne));
        // An appended type belongs to the current company and is visible at once.
        const int id = dm.store()->addType({});
        EXPECT_EQ(dm.store()->activeTypes().size(), 2);
        // Reads through the record set as the picker does: the company's first type comes first,
        // field names ignore case, and Documento carries a label different from its column name.
        const auto rs = dm.typesRecordSet(); // what the document-type picker lists
        ASSERT_EQ(rs->recordCount(), 2);
        EXPECT_EQ(rs->text(QStringLiteral("idDocuemnto")), QStringLiteral("T") + c.active);
        EXPECT_EQ(rs->fields()[rs->fieldIndex(QStringLiteral("Documento"))].label, QStringLiteral("Descripcion Documento"));
        EXPECT_EQ(dm.typeValue(QStringLiteral("IDEMPRESASIdIv")).toInt(), dm.companyValue(QStringLiteral("ID")).toInt());
        EXPECT_TRUE(dm.typeValue(QStringLiteral("DocumentoDigital")).toBool());
        EXPECT_EQ(dm.typeValue(QStringLiteral("Paginas")).toInt(), 1);
        EXPECT_EQ(dm.typeValue(QStringLiteral("DomicilioFiscal")).toInt(), 1);
        // Takes the added type out again, so that each company is back to one type when the next
        // round expects exactly one.
        dm.store()->erase(Table::Types, id);
    }
    // "Empresa" naming no company opens the selection too.
    SettingsStore().EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("Nadie"));
    RecordingPrompts p;
    TDataModuleBrevantInvoice dm(p);
    dm.start();
    EXPECT_EQ(p.asked, QStringList{QStringLiteral("Selecciona empresa activa")});
    // The default choice replaces the unknown name in the settings, so the next start would find a
    // valid company.
    EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("Empresa")), QStringLiteral("A"));
}

TEST_F(StartedStore, NewCompanyDefaultsAndWidths)
{
    // Both texts are too long on purpose: 300 characters must be cut to the 255 of Empresa and 40
    // to the 30 of Alias. The key "alias" also shows that the case of a field name does not matter
    // on writing.
    const int id = s.addCompany({{QStringLiteral("Empresa"), QString(300, QLatin1Char('E'))},
                                    {QStringLiteral("alias"), QString(40, QLatin1Char('a'))}});
    const Row f = *s.row(Table::Companies, id);
    EXPECT_EQ(f.value(QStringLiteral("Empresa")).toString().size(), 255);
    EXPECT_EQ(f.value(QStringLiteral("Alias")).toString().size(), 30);
    EXPECT_EQ(f.value(QStringLiteral("Puertopop3")).toDouble(), 587.0);
    EXPECT_TRUE(f.value(QStringLiteral("Autentificacion")).toBool());
    EXPECT_TRUE(f.value(QStringLiteral("EnvioEMail")).toBool());
    EXPECT_FALSE(f.value(QStringLiteral("SubeFTP")).toBool());
    EXPECT_FALSE(f.value(QStringLiteral("Impresora")).toBool());
    EXPECT_EQ(f.value(QStringLiteral("ALmacenDIgital")).toString(), QStringLiteral("c:"));
    // These defaults come from the installation file written by Environment: Remitente fills both
    // Email and Usuariomail, ServidorSMTP fills Servidorpop3, and Host is built into the service
    // address. Passwordmail has no default and stays null.
    EXPECT_EQ(f.value(QStringLiteral("Email")).toString(), QStringLiteral("facturas@vendedor.invalid"));
    EXPECT_EQ(f.value(QStringLiteral("Usuariomail")).toString(), QStringLiteral("facturas@vendedor.invalid"));
    EXPECT_EQ(f.value(QStringLiteral("Servidorpop3")).toString(), QStringLiteral("smtp.vendedor.invalid"));
    EXPECT_EQ(f.value(QStringLiteral("WEBService")).toString(), QStringLiteral("https://ws.vendedor.invalid/servicios/ws.asmx"));
    EXPECT_TRUE(f.value(QStringLiteral("Passwordmail")).isNull());
    const int id2 = s.addCompany({{QStringLiteral("Empresa"), QStringLiteral("Vacia")}}); // installation without vendor values
    // A company added without an alias is still given one that is not empty.
    EXPECT_FALSE(s.row(Table::Companies, id2)->value(QStringLiteral("Alias")).toString().isEmpty());
}

// Writes two passwords, reads them back through the program and then looks at the stored bytes.
// After that it checks where the key file is, its permissions, and the cases in which the store
// must refuse to use a key.
TEST_F(StartedStore, SecretsSealedAtRestWithOwnerOnlyKey)
{
    // 39 characters, cut to 30 when read back. The width counts for the plain text, so the cut has
    // to come before sealing; cutting the sealed text would make it unreadable.
    const QString longForm = QStringLiteral("contraseña-de-más-de-treinta-caracteres");
    s.addCompany({{QStringLiteral("Empresa"), QStringLiteral("A")}, {QStringLiteral("Passwordmail"), longForm},
                     {QStringLiteral("Password"), QStringLiteral("ws-secreto")}});
    ASSERT_TRUE(s.locateCompany(QStringLiteral("A")));
    EXPECT_EQ(dm.companyValue(QStringLiteral("Passwordmail")).toString(), longForm.left(30)); // width of the plain value
    EXPECT_EQ(dm.companyValue(QStringLiteral("password")).toString(), QStringLiteral("ws-secreto"));
    // Looks at the table as stored, the file's bytes or the server's rows as text, so the
    // unsealing done on normal reads cannot hide a plain password. The first ten letters of the
    // long one are searched for too, in case only its beginning was stored.
    const QByteArray raw = e.a.raw(Table::Companies);
    EXPECT_TRUE(raw.contains("sb1:"));
    EXPECT_FALSE(raw.contains("ws-secreto"));
    EXPECT_FALSE(raw.contains(longForm.left(10).toUtf8()));
    const QString clave = s.keyFile();
    EXPECT_FALSE(clave.startsWith(e.data));
    // None given: the key of existing installations, beside the installation file.
    EXPECT_EQ(clave, QFileInfo(e.box.installationFile()).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(clave).constData(), &st), 0);
    // The mask leaves just the permission bits; 0600 allows the owner to read and write and nobody
    // else anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A key readable by others is refused; a key inside the data directory too.
    ::chmod(QFile::encodeName(clave).constData(), 0644);
    {
        // The sealed text is read through the running store and handed to a second one, which has
        // to open the key file under its loosened mode and refuse it. The mode is put back
        // afterwards because the same file is the key of the whole test.
        InstallationSettings inst;
        LocalStore otherOne(inst);
        EXPECT_THROW(otherOne.unseal(s.row(Table::Companies, 1)->value(QStringLiteral("Password")).toString()), Error);
    }
    ::chmod(QFile::encodeName(clave).constData(), 0600);
    InstallationSettings inst;
    // This store is told to keep its key among the data, where whoever copies the folder would get
    // the sealed values and the key together.
    LocalStore inside(inst, QDir(e.data).filePath(QStringLiteral("clave.key")));
    inside.setDataDirectory(e.data);
    inside.open(Table::Companies);
    EXPECT_THROW(inside.addCompany({{QStringLiteral("Empresa"), QStringLiteral("B")}, {QStringLiteral("Password"), QStringLiteral("x")}}),
                 Error);
    // The refusal comes before the insert: only company A is there, with no row B lacking its
    // password.
    EXPECT_EQ(inside.companies().size(), 1);
    // Secrets never reach the run log.
    for (const QString& l : dm.gLog().lines())
        EXPECT_FALSE(l.contains(QStringLiteral("ws-secreto")));
}

// Seals a first value with one key and then opens the same tables with a path where no key exists.
// Making a new key there would leave the store with values sealed by two keys, so the write has to
// fail.
TEST(Store, NoSecondKeyOnceValuesAreSealed)
{
    Environment e;
    e.createTables();
    InstallationSettings inst;
    // The first sealed value may create the key, even in a folder that is not there yet.
    const QString first = e.box.file(QStringLiteral("claves/nueva.key"));
    {
        // The first store is closed before the second one opens, so the second has only the tables
        // to tell it that a sealed value exists.
        LocalStore s(inst, first);
        s.setDataDirectory(e.data);
        s.open(Table::Companies);
        s.addCompany({{QStringLiteral("Empresa"), QStringLiteral("A")}, {QStringLiteral("Password"), QStringLiteral("uno")}});
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    // Once a value is sealed, a key file that is missing (a typo, a lost folder) is an error naming it.
    const QString another = e.box.file(QStringLiteral("no-existe/otra.key"));
    LocalStore s(inst, another);
    s.setDataDirectory(e.data);
    s.open(Table::Companies);
    // Passwordmail is what makes this row need the key; adding and modifying are both tried with
    // it.
    const Row change{{QStringLiteral("Empresa"), QStringLiteral("B")}, {QStringLiteral("Passwordmail"), QStringLiteral("dos")}};
    try {
        s.addCompany(change);
        ADD_FAILURE() << "a second key was made";
    } catch (const Error& err) {
        EXPECT_TRUE(err.message().contains(another)) << err.message().toStdString();
    }
    EXPECT_THROW(s.modify(Table::Companies, 1, change), Error);
    // Not even the folder of the wrong path may be made, or a typing error would leave traces that
    // look like a valid place for keys.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(another).absolutePath()));
    EXPECT_EQ(s.companies().size(), 1);
    // Values that need no key still go in.
    EXPECT_NO_THROW(s.addCompany({{QStringLiteral("Empresa"), QStringLiteral("C")}}));
}

// Twenty threads register five documents each at the same time. Every write has to succeed within
// the lock wait, and each returned ID must belong to the document its own thread wrote.
TEST(Store, TwentyTrackingWritersAtOnce)
{
    Environment e;
    e.createTables();
    e.install("EsperaBloqueo=20000\n"); // a loaded machine may take its time
    InstallationSettings inst;
    // Connections of their own, as the automatic service and the operator's window would have.
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread appends to its own element only, so the
    // lists need no lock. The failure counter is shared by the threads and is therefore atomic.
    std::vector<std::vector<int>> ids(20);
    std::atomic<int> failures{0};
    for (int h = 0; h < 20; ++h)
        threads.emplace_back([&, h] {
            // The store is made inside the thread because a Qt database connection may be used
            // only in the thread that created it. Errors are caught here, since an exception that
            // leaves a thread's function ends the whole process.
            try {
                LocalStore s(inst);
                s.setDataDirectory(e.data);
                s.open(Table::Tracking);
                // The names D0-0 to D19-4 are all different, so each call adds a row and none
                // updates an existing one.
                for (int d = 0; d < 5; ++d)
                    ids[h].push_back(s.registerTracking({{QStringLiteral("Emprasidiv"), 1.0},
                                                            {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                                                            {QStringLiteral("Documento"), QStringLiteral("D%1-%2").arg(h).arg(d)}}));
            } catch (const Error&) {
                ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    std::set<int> all;
    for (int h = 0; h < 20; ++h)
        for (int d = 0; d < int(ids[h].size()); ++d) {
            all.insert(ids[h][d]);
            // Reads the document back under the returned ID. An ID picked up from another writer's
            // insert would show a different name here.
            EXPECT_EQ(e.a.column(Table::Tracking,
                                  QStringLiteral("SELECT Documento FROM DocumentosIdIv WHERE ID = %1").arg(ids[h][d])),
                      QVariantList{QStringLiteral("D%1-%2").arg(h).arg(d)});
        }
    // 20 threads times 5 documents. A set drops duplicates, so an ID returned twice would leave
    // fewer than 100.
    EXPECT_EQ(all.size(), 100u);
}

// Registers one document twice and another once. Company, type and document number form the key:
// the same key updates the row and returns its ID, while a new number adds a row.
TEST_F(StartedStore, TrackingUpsertByKey)
{
    const QString type = QStringLiteral("Factura electronica de exportacion"); // longer than 20
    Row f{{QStringLiteral("Emprasidiv"), 7.0}, {QStringLiteral("Tipodoc"), type}, {QStringLiteral("Documento"), QStringLiteral("A100")},
           {QStringLiteral("Total"), 116.0}, {QStringLiteral("Fecha"), QDate(2026, 12, 1)}};
    const int id = s.registerTracking(f);
    // Only fields outside the key change here, so the second call has to find the first row and
    // write the new total over 116.
    f.insert(QStringLiteral("Total"), 232.0);
    f.insert(QStringLiteral("Enviomail"), true);
    f.insert(QStringLiteral("HoraEnvioMail"), QDateTime(QDate(2026, 12, 1), QTime(10, 30, 5)));
    EXPECT_EQ(s.registerTracking(f), id);
    f.insert(QStringLiteral("Documento"), QStringLiteral("A101"));
    EXPECT_NE(s.registerTracking(f), id);
    const QList<Row> rows = s.rows(Table::Tracking);
    ASSERT_EQ(rows.size(), 2);
    // The first 20 characters are "Factura electronica " with the blank at the end, and that blank
    // must be kept. The update found its row although the type passed in was longer than the
    // stored one.
    EXPECT_EQ(rows[0].value(QStringLiteral("Tipodoc")).toString(), type.left(20));
    EXPECT_EQ(rows[0].value(QStringLiteral("Total")).toDouble(), 232.0);
    EXPECT_EQ(rows[0].value(QStringLiteral("Fecha")).toDate(), QDate(2026, 12, 1));
    EXPECT_EQ(rows[0].value(QStringLiteral("HoraEnvioMail")).toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 30, 5)));
    // The search gets the full type and must cut it in the same way as the write did, or a long
    // type would never be found and would be added again each time.
    EXPECT_EQ(s.findTracking(7, type, QStringLiteral("A101")), rows[1].value(QStringLiteral("ID")).toInt());
    EXPECT_FALSE(s.findTracking(8, type, QStringLiteral("A101")));
    EXPECT_EQ(e.a.indices(Table::Tracking), 1);
}

// Starts the upgrade of an old table while someone else holds the lock, then again after it is
// released. The first run must give up with a clear message and change nothing; the second must
// finish. The two engines lock differently, so each has its own part.
TEST(Store, UpgradeOnLockedTableLogsAndReturns)
{
    Environment e;
    if (e.server()) {
        // Another workstation writing holds the store: the upgrade waits its time, says so and changes nothing.
        e.createTables();
        e.a.removeItem(Table::Companies);
        e.a.sql(Table::Companies,
                {oldCompanies(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email) VALUES ('A', 'a@x.invalid')")});
        InstallationSettings inst;
        LocalStore otherOne(inst);
        otherOne.setDataDirectory(e.data);
        // An open transaction of a second store holds the write lock that the upgrade has to wait
        // for.
        otherOne.beginTransaction();
        LocalStore s(inst);
        s.setDataDirectory(e.data);
        RunLog log;
        ModificaEstructura(s, log);
        const QString todo = log.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(todo.contains(QStringLiteral("No se ejecuta la actualizacion: El almacén local está ocupado"))) << todo.toStdString();
        // excel is missing from the old shape and added by the upgrade, so its absence shows that
        // no change was made.
        EXPECT_FALSE(e.a.columns(Table::Companies).contains(QStringLiteral("excel"), Qt::CaseInsensitive));
        otherOne.rollTransaction();
        RunLog after;
        ModificaEstructura(s, after);
        // That the table opens is the proof of the second upgrade, since an old structure would be
        // refused; the log is printed if it does not.
        EXPECT_NO_THROW(s.open(Table::Companies)) << after.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(e.a.column(Table::Companies, QStringLiteral("SELECT Email FROM EmpresasIdIV")), QVariantList{QStringLiteral("a@x.invalid")});
        return;
    }
    // An old companies table, locked by another program while the upgrade starts.
    LocalStore::createTables(e.data);
    QFile::remove(e.file(Table::Companies));
    // The old table is written with a separate connection that is closed again before the lock is
    // taken.
    sqlIn(e.file(Table::Companies),
          {oldCompanies(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email) VALUES ('A', 'a@x.invalid')")});
    QSqlDatabase otherOne = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otro-programa"));
    otherOne.setDatabaseName(e.file(Table::Companies));
    ASSERT_TRUE(otherOne.open());
    QSqlQuery lock(otherOne);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE EmpresasIdIV SET Alias = Alias")));
    {
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(e.data);
        RunLog log;
        ModificaEstructura(s, log);
        // It waited for the lock, said so, and ran no statement on the table it could not read.
        const QString todo = log.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(todo.contains(QStringLiteral("EmpresasIdIV.DB): database is locked"))) << todo.toStdString();
        // Any of these texts would mean that the upgrade went on to run statements on a table
        // whose structure it had not been able to read.
        for (const char* never : {"no such table", "Se detiene", "duplicate column"})
            EXPECT_FALSE(todo.contains(QLatin1String(never))) << todo.toStdString();
    }
    // The order matters: the transaction ends, the query lets go of the connection, the connection
    // is closed and its handle emptied, and only then is the name removed. Qt warns about
    // connections still in use when a query or handle remains.
    lock.exec(QStringLiteral("ROLLBACK"));
    lock = QSqlQuery();
    otherOne.close();
    otherOne = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("otro-programa"));
    EXPECT_EQ(column(e.file(Table::Companies), QStringLiteral("SELECT Email FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("a@x.invalid")});
    // Once the lock is gone the same upgrade runs and keeps the values.
    InstallationSettings inst;
    LocalStore s(inst);
    s.setDataDirectory(e.data);
    RunLog log;
    ModificaEstructura(s, log);
    EXPECT_NO_THROW(s.open(Table::Companies));
    EXPECT_EQ(column(e.file(Table::Companies), QStringLiteral("SELECT Email FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("a@x.invalid")});
}

TEST_F(StartedStore, FailedWriteKeepsSqliteCodeAndWhatWasBeingDone)
{
    // On SQLite the trigger's name is qualified with EmpresasIdIV, which there names an attached
    // database, so the statement has to run on the store's own connection through execute(). On
    // the server the function and its trigger are two statements, run in order by the loop below.
    const QStringList trigger = e.server() ? refusal("sinAltas", "INSERT", "sin altas")
                                             : QStringList{QStringLiteral("CREATE TRIGGER EmpresasIdIV.sinAltas BEFORE INSERT ON "
                                                                          "EmpresasIdIV BEGIN SELECT RAISE(ABORT, 'sin altas'); END")};
    for (const QString& t : trigger)
        s.execute(t);
    try {
        s.addCompany({{QStringLiteral("Empresa"), QStringLiteral("A")}});
        ADD_FAILURE() << "no failure";
    } catch (const DbError& err) {
        // The message has two parts: it starts with the action and the table and still contains
        // the text raised by the database.
        EXPECT_TRUE(err.message().startsWith(QStringLiteral("No se pudo agregar el registro a EmpresasIdIV: "))) << err.message().toStdString();
        EXPECT_TRUE(err.message().contains(QLatin1String("sin altas"))) << err.message().toStdString();
        EXPECT_FALSE(err.sqlState().isEmpty()); // SQLite's result code, the server's SQLSTATE
    }
}

// First opens the store with one wrong server setting at a time and checks the error text. Then it
// stops the server between two writes to see that the store reports the loss and recovers without
// being made again.
TEST(Store, ServerFailuresAreClearAndNameNoPassword)
{
    Environment e;
    if (!e.server())
        GTEST_SKIP() << "only where the tables are on a server";
    e.createTables();
    const QString password = testServer().password();
    struct Case {
        const char* name;
        QByteArray change; // lines before the server's settings (the first value wins)
        const char* wait;
    };
    const Case cases[] = {
        {"contraseña equivocada", "Password=otra\n", "password authentication failed"},
        {"base que no existe", "Base=ninguna\n", "ninguna"},
        {"puerto sin servidor", "Puerto=1\n", "puerto 1"},
        {"motor desconocido", "Motor=dbase\n", "sqlite o postgresql"},
    };
    for (const Case& c : cases) {
        // The wrong value goes in front of the right one. For example, "Password=otra" stands
        // above the real Password line and is the one used. The file is written without the mail
        // and service sections, which opening a table does not need.
        writeFile(e.box.installationFile(), e.a.storeDir(c.change));
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(e.data);
        try {
            s.open(Table::Companies);
            ADD_FAILURE() << c.name;
        } catch (const DbError& err) {
            EXPECT_TRUE(err.message().contains(QLatin1String(c.wait))) << c.name << ": " << err.message().toStdString();
            EXPECT_FALSE(err.message().contains(password)) << c.name;
            // An unknown engine is refused before a server is chosen, so its message has no
            // address to show; the other three must say which server was tried.
            if (QByteArray(c.name) != "motor desconocido") {
                EXPECT_TRUE(err.message().contains(QStringLiteral("127.0.0.1"))) << err.message().toStdString();
            }
        }
    }
    // A server that goes away: the write fails clearly and nothing is half done; once it is back the same
    // store writes again.
    e.install({});
    // The installation file is correct again at this point, so this store connects normally and
    // writes A1 before the server goes away.
    InstallationSettings inst;
    LocalStore s(inst);
    s.setDataDirectory(e.data);
    s.open(Table::Tracking);
    s.registerTracking({{QStringLiteral("Emprasidiv"), 1.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                           {QStringLiteral("Documento"), QStringLiteral("A1")}});
    testServer().stop();
    EXPECT_THROW(s.registerTracking({{QStringLiteral("Emprasidiv"), 1.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                                        {QStringLiteral("Documento"), QStringLiteral("A2")}}),
                 DbError);
    // The server is shared by the tests of this process, so it has to come back not only for this
    // test but also for those that run after it.
    ASSERT_TRUE(testServer().start()) << testServer().error().toStdString();
    s.registerTracking({{QStringLiteral("Emprasidiv"), 1.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                           {QStringLiteral("Documento"), QStringLiteral("A3")}});
    QStringList docs;
    for (const Row& f : s.rows(Table::Tracking))
        docs << f.value(QStringLiteral("Documento")).toString();
    // A2 must be missing: the write that failed was not kept or repeated later, and the store
    // wrote A3 without being opened again.
    EXPECT_EQ(docs, (QStringList{QStringLiteral("A1"), QStringLiteral("A3")}));
}

// Fills a SQLite store, copies it to the server and from there to a second SQLite folder, then
// compares the three. Comparing after the return trip shows a value that either direction would
// change.
TEST(Store, CopyToTheServerAndBackKeepsEveryRowAndRefusesAStoreWithRows)
{
    Environment e;
    if (!e.server())
        GTEST_SKIP() << "only where the test has a server";
    InstallationSettings inst;
    LocalStore local(inst);
    // The installation file names the server; useServer(false) overrides it for this store, so one
    // set of settings serves both engines.
    local.useServer(false);
    local.setDataDirectory(e.data);
    local.create();
    for (Table t : openingOrder())
        local.open(t);
    // Every kind of value: sealed, memo with line breaks, accents, money with decimals, dates, nulls, a gap in the IDs.
    local.addCompany({{QStringLiteral("Empresa"), QStringLiteral("Compañía Ñandú")}, {QStringLiteral("Password"), QStringLiteral("ws")},
                         {QStringLiteral("MensajeMail"), QStringLiteral("Línea 1\r\nLínea 2")}, {QStringLiteral("excel"), true}});
    // The companies get the IDs 1, 2 and 3, and erasing this one leaves a gap at 2. A copy that
    // numbered the rows anew would turn B's 3 into 2 and break the references to it.
    const int deleted = local.addCompany({{QStringLiteral("Empresa"), QStringLiteral("Borrada")}});
    // Puertopop3 is given as an explicit null, a field that otherwise gets a default of 587, so
    // the copy has to keep the null and not fill the default in again.
    local.addCompany({{QStringLiteral("Empresa"), QStringLiteral("B")}, {QStringLiteral("Puertopop3"), QVariant()}});
    local.erase(Table::Companies, deleted);
    ASSERT_TRUE(local.locateCompany(QStringLiteral("B")));
    local.addType({{QStringLiteral("IdDocuemnto"), QStringLiteral("FAC")}, {QStringLiteral("Consulta"), QStringLiteral("select 'x'")}});
    local.registerTracking({{QStringLiteral("Emprasidiv"), 3.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                               {QStringLiteral("Documento"), QStringLiteral("A1")}, {QStringLiteral("Total"), 1160.123456789},
                               {QStringLiteral("Fecha"), QDate(2026, 12, 1)},
                               {QStringLiteral("HoraEnvioMail"), QDateTime(QDate(2026, 12, 1), QTime(10, 30, 5, 250))},
                               {QStringLiteral("Pagado"), false}});
    LedgerDocument d;
    d.company = 3;
    d.type = 1;
    d.clave = QStringLiteral("A1");
    d.sourcePath = QStringLiteral("/cfdi/A1.xml");
    d.size = 1234;
    // Each marked stage becomes a row of the ledger table: one finished, and one failed with its
    // error text and a time. This makes the two rows counted below.
    d.mark(Stage::PDF, StageState::Done);
    d.mark(Stage::Mail, StageState::Failed, QStringLiteral("sin conexión"), QDateTime(QDate(2026, 12, 2), QTime(8, 0)));
    Ledger(local).save(d);

    LocalStore server(inst);
    server.useServer(true);
    // No create() comes before this or the next copy: the target has no tables yet and copyOf
    // makes them.
    server.copyOf(local);
    const QString round = e.box.file(QStringLiteral("vuelta"));
    LocalStore another(inst);
    another.useServer(false);
    another.setDataDirectory(round);
    another.copyOf(server);
    for (Table t : openingOrder()) {
        // Whole rows are compared, IDs and sealed texts included, table by table in the same order
        // on each side.
        EXPECT_EQ(server.rows(t), local.rows(t)) << definition(t).name.toStdString();
        EXPECT_EQ(another.rows(t), local.rows(t)) << definition(t).name.toStdString();
    }
    // Joins the columns of a ledger row into one text that reads the same on both engines. The
    // columns that may be null go through coalesce; otherwise one null would make the whole line
    // null and hide any difference in the rest.
    const QString ledger = QStringLiteral("SELECT ID || '|' || Empresa || '|' || Tipo || '|' || Clave || '|' || Fuente || '|' || Tamano || '|' || "
                                            "Etapa || '|' || Estado || '|' || Intentos || '|' || coalesce(Error, '') || '|' || "
                                            "coalesce(Proximo, '') || '|' || coalesce(Dato, '') FROM BitacoraIdIv ORDER BY ID");
    // The ledger table is in the same file as the tracking table, and it is read directly because
    // the loop above covers only the tables in openingOrder().
    const QVariantList before = column(e.file(Table::Tracking), ledger);
    EXPECT_EQ(before.size(), 2); // the stages it marked
    EXPECT_EQ(column(QDir(round).filePath(trackingTable().file), ledger), before);
    EXPECT_EQ(e.a.column(Table::Tracking, ledger), before);
    // The sealed text was copied as it is, and the server's store can open it because both use the
    // key beside the same installation file.
    EXPECT_EQ(server.unseal(server.row(Table::Companies, 1)->value(QStringLiteral("Password")).toString()), QStringLiteral("ws"));

    // A store with rows is never copied over, either way; the server numbers new rows after the copied ones.
    try {
        server.copyOf(local);
        ADD_FAILURE() << "copied over rows";
    } catch (const Error& err) {
        EXPECT_TRUE(err.message().contains(QStringLiteral("ya tiene registros"))) << err.message().toStdString();
    }
    EXPECT_THROW(another.copyOf(server), Error);
    EXPECT_EQ(server.rows(Table::Companies).size(), 2);
    // The copied rows carry their IDs 1 and 3 with them, so the server's own numbering has to be
    // moved on to 4; starting at 1 would collide with a copied row.
    EXPECT_EQ(server.addCompany({{QStringLiteral("Empresa"), QStringLiteral("Nueva")}}), 4);
}

// Two stores stand for two workstations. A company held by one is refused to the other, with a
// message that says who has it, while other companies stay free.
TEST(Store, APassLockPerCompanyAmongWorkstations)
{
    Environment e;
    if (!e.server())
        GTEST_SKIP() << "only where the tables are on a server";
    e.createTables();
    InstallationSettings inst;
    // Held by pointer so that the test can destroy it halfway and close its connection, which
    // stands for a program that was killed.
    auto one = std::make_unique<LocalStore>(inst);
    LocalStore dos(inst);
    ASSERT_TRUE(one->takeCompany(1, 0));
    QString busy;
    // The wait runs out because the holder does not let go, and the reason is written to the third
    // argument.
    EXPECT_FALSE(dos.takeCompany(1, 300, &busy));
    EXPECT_TRUE(busy.contains(QStringLiteral("La empresa 1 está en proceso en otro puesto"))) << busy.toStdString();
    EXPECT_TRUE(busy.contains(QStringLiteral("brevantinvoice"))) << busy.toStdString();
    EXPECT_TRUE(dos.takeCompany(2, 0)); // another company goes ahead
    one->releaseCompany(1);
    EXPECT_TRUE(dos.takeCompany(1, 0));
    dos.releaseCompany(1);
    // A holder that ends without letting go (killed) lets go with its connection.
    ASSERT_TRUE(one->takeCompany(1, 0));
    one.reset();
    // Nobody released the company here. The server may take a moment to notice the closed
    // connection, so this call is given a long wait and not the 0 used above.
    EXPECT_TRUE(dos.takeCompany(1, 5000));
}
