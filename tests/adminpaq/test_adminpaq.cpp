// The AdminPAQ source against the demo company database through unixODBC and the SQLite3 driver.
#include "adminpaq/AdminPaq.h"
#include "adminpaq/AdminPaq_p.h"
#include "core/Error.h"
#include "core/RunLog.h"
#include "support/OdbcDsn.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::adminpaq;
using brevant::test::OdbcDsn;

namespace {

// One set of data sources for the whole suite, from SetUpTestSuite to TearDownTestSuite. A test
// that applies an OdbcDsn of its own to the process has to apply this one again before it ends, or
// the tests after it would look for their names in the other set.
OdbcDsn* gDsn = nullptr;

// Each test gets a new log and a new apq, but the database behind gDsn is shared. A row changed
// through gDsn stays changed for the tests that run later, so tests that need larger changes build
// their own OdbcDsn.
class AdminPaqTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gDsn = new OdbcDsn();
        ASSERT_TRUE(gDsn->error().isEmpty()) << gDsn->error().toStdString();
        // A second series reusing a folio, and a missing database file, for the cases below.
        ASSERT_EQ(gDsn->execSql(QStringLiteral(
                      "INSERT INTO MGW10008 (CIDDOCUM01, CIDCONCE01, CIDCLIEN01, CIDAGENTE, CIDMONEDA, CSERIEDO01, "
                      "CFOLIO, CFECHA, CTOTAL) VALUES (900, 3, 1, 1, 1, 'FB', 1002, '2012-02-20 08:00:00', 10);")),
                  QString());
        // The name is registered but its file is not there, so the driver manager finds the source
        // and the failure comes from opening it. MissingDataSourceOrFileIsAClearFailure relies on
        // that difference.
        gDsn->addDsn(QStringLiteral("ODBCSinArchivo"), gDsn->dir() + QStringLiteral("/no-existe.db"));
        gDsn->applyToProcess();
    }
    static void TearDownTestSuite()
    {
        delete gDsn;
        gDsn = nullptr;
    }

    // Since apq is new for each test, a test that points it at another source need not point it
    // back; only the process-wide sources need restoring.
    void SetUp() override { apq.DireccionaODBC(QStringLiteral("ODBCBrevantInvoice")); }

    // Gives the field's text from every row, in row order, and an empty list when there are no
    // rows. It leaves the cursor on the first row again, so a plain rs.text() after it reads row
    // one.
    QStringList column(RecordSet& rs, const QString& field)
    {
        QStringList out;
        for (bool ok = rs.first(); ok; ok = rs.next())
            out << rs.text(field);
        rs.first();
        return out;
    }
    // The whole message, alone or followed by what the log adds after a blank.
    bool logged(const QString& line) const
    {
        return log.lines().contains(line) || test::findLine(log.lines(), line + QLatin1Char(' ')) >= 0;
    }
    // Counts lines that contain the part, not occurrences within a line. An empty part is
    // contained in every line, so it would count the whole log.
    int loggedCount(const QString& part) const
    {
        int n = 0;
        for (const QString& l : log.lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    // Declared before apq, which is constructed from it: members are built in this order and
    // destroyed in reverse, so the log outlives apq. Tests clear it by assigning a new RunLog,
    // which keeps the same object for apq to write to.
    RunLog log;
    TAdminPaq apq{log};
};

TEST_F(AdminPaqTest, StandardTextSelectsTheListedColumnsUnderSourceNames)
{
    const QStringList& cols = TAdminPaq::QueryDatosDocumentosColumns();
    ASSERT_EQ(cols.size(), 228);
    // Names are lower-cased before they are counted, because field lookups ignore case: two
    // columns that differ only in case would be the same field to a reader.
    QSet<QString> unique;
    for (const QString& c : cols)
        unique.insert(c.toLower());
    EXPECT_EQ(unique.size(), 228);
    for (const char* c : {"MGW10008_cseriedo01", "MGW10008_ctienecfd", "MGW10002_cemail3", "MGW10010_cnumconsol",
                          "DomDocumento_CSUCURSAL", "Mgw10005Paquetes_CTEXTOEX03", "Mgw1002004_CVALORCL01",
                          "MGW10005_CNOMALTERN", "MGW10010_CIDMOVIM01", "MGW10015_CCANTIDA01"})
        EXPECT_TRUE(cols.contains(QLatin1String(c))) << c;
    EXPECT_EQ(cols.first(), QStringLiteral("MGW10008_cseriedo01"));
    EXPECT_EQ(cols.last(), QStringLiteral("MGW10005_CNOMALTERN"));
    const QString& t = TAdminPaq::QueryDatosDocumentosText();
    EXPECT_TRUE(t.startsWith(QStringLiteral("SELECT distinct\n")));
    EXPECT_TRUE(t.endsWith(QStringLiteral("ORDER BY MGW10010.CIDMOVIM01")));
    // ODBC parameters are positional, so the order in which the names appear in the text is the
    // order in which values must be bound. TipoDomDoc comes first because the text mentions it
    // before the WHERE values.
    const SqlPositional p = SqlPositional::from(t);
    EXPECT_EQ(p.order, (QStringList{"TipoDomDoc", "CCODIGOC01", "cfolio", "cserie"}));
}

TEST_F(AdminPaqTest, FiveLineDocumentGivesFiveRowsInMovementOrder)
{
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1002"), QStringLiteral("FAC"));
    ASSERT_EQ(rs.recordCount(), 5);
    // Row numbers start at 0, so a fresh result stands on its first row without a call to first().
    EXPECT_EQ(rs.recNo(), 0);
    // The 228 selected columns come first and the 5 calculated fields are added to them, 233 in
    // all. Other tests use the sum directly.
    EXPECT_EQ(int(rs.fields().size()), 228 + 5);
    EXPECT_EQ(column(rs, "mgw10010_cidmovim01"), (QStringList{"1011", "1012", "1013", "1014", "1015"}));
    EXPECT_EQ(column(rs, "mgw10005_ccodigop01"), (QStringList{"P004", "P005", "P006", "P007", "P008"}));
    // These belong to the document, its customer or its currency and not to a line, so all five
    // rows must repeat one value. Putting the five texts in a set leaves a single entry when they
    // agree.
    for (const char* same : {"mgw10008_cfolio", "mgw10008_ctotal", "mgw10002_cemail2", "mgw10034_cplural",
                             "NombreLargoCliente", "facturacsubtotal", "ImporteconLetra", "ImporteconLetraIngles"})
    {
        const QStringList values = column(rs, same);
        EXPECT_EQ(QSet<QString>(values.begin(), values.end()).size(), 1) << same;
    }
    EXPECT_EQ(rs.text("mgw10002_cemail2"), QStringLiteral("contabilidad@lopez-asoc.example"));
    EXPECT_DOUBLE_EQ(rs.value("facturacsubtotal").toDouble(), 1786.50);
    EXPECT_EQ(rs.text("NombreLargoCliente"), QStringLiteral("Distribuidora López & Asociados, S.C."));
    EXPECT_EQ(rs.text("DescripcionLargaProducto"), QStringLiteral("Cable THW cal. 12 (m)"));
    EXPECT_EQ(rs.text("ImporteconLetra"), QStringLiteral("DOS MIL CINCUENTA Y CINCO PESOS 06/100 M.N."));
    EXPECT_EQ(rs.text("ImporteconLetraIngles"), QStringLiteral("TWO THOUSAND FIFTY-FIVE PESOS 06/100 M.N."));
    EXPECT_EQ(rs.value("mgw10008_cfecha").toDateTime(), QDateTime(QDate(2012, 2, 3), QTime(12, 0, 5)));
    // Lots left-joined: only the drill has its layer and customs entry.
    EXPECT_EQ(column(rs, "mgw10025_cnumerol01"), (QStringList{"", "LT-2011-45", "", "", ""}));
    EXPECT_EQ(column(rs, "mgw10025_cpedimento"), (QStringList{"", "11 24 3456 1002345", "", "", ""}));
    EXPECT_EQ(column(rs, "mgw10025_caduana")[1], QStringLiteral("Nuevo Laredo"));
    EXPECT_EQ(column(rs, "mgw10032_cnumeros01"), (QStringList{"", "", "", "", ""}));
    EXPECT_EQ(column(rs, "Mgw10005Paquetes_ccodigop01"), (QStringList{"", "", "", "", ""}));
    EXPECT_TRUE(logged(QStringLiteral("Inicia Lectura Datos AdminPAQ")));
    EXPECT_TRUE(logged(QStringLiteral("Termina Lectura Datos AdminPAQ")));
    // The standard text has the TipoDomDoc parameter, so this message must not appear. A
    // replacement text without the parameter does log it, as
    // ReplacementTextRunsInsteadOfTheStandardOne checks.
    EXPECT_FALSE(logged(QStringLiteral("No existe parametro TipoDomDoc")));
}

// The figures written agree with each other: 80.00 less 8.00 is 72.00, and 72.00 times 1.16 is the
// new total of 83.52. The update goes to the shared database and is not undone, so later tests see
// RE 8 with its discount.
TEST_F(AdminPaqTest, DiscountComesOffTheSubtotal)
{
    // RE 8 with a discount of 8.00 on its one line, as AdminPAQ carries it on the line and the document.
    ASSERT_EQ(gDsn->execSql(QStringLiteral("UPDATE MGW10010 SET CDESCUEN01 = 8 WHERE CIDDOCUM01 = 107;"
                                           "UPDATE MGW10008 SET CDESCUEN01 = 8, CTOTAL = 83.52 WHERE CIDDOCUM01 = 107;")),
              QString());
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("RE"), QStringLiteral("8"), QStringLiteral("REM"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_DOUBLE_EQ(rs.value("mgw10010_cdescuen01").toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(rs.value("facturacsubtotal").toDouble(), 72.0); // 80.00 net less the discount
}

TEST_F(AdminPaqTest, LineWithoutFourthClassificationIsDropped)
{
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1004"), QStringLiteral("FAC"));
    // Comparing the whole column with a one-entry list also proves that no second row came back.
    // The cursor is on that row again afterwards, which the next check needs.
    EXPECT_EQ(column(rs, "mgw10005_cnombrep01"), (QStringList{"Pintura vinílica 19 L"}));
    EXPECT_EQ(rs.text("Mgw1002004_CVALORCL01"), QStringLiteral("Proyecto"));
}

// RE 7 has two movements. Movement 1051 is a package with three products inside and gives three
// rows; movement 1052 has two serial numbers and gives two, so 3 + 2 = 5 rows for two lines.
TEST_F(AdminPaqTest, PackageContentsAndSerialNumbersEachGiveARow)
{
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("RE"), QStringLiteral("7"), QStringLiteral("REM"));
    ASSERT_EQ(rs.recordCount(), 5);
    EXPECT_EQ(column(rs, "mgw10010_cidmovim01"), (QStringList{"1051", "1051", "1051", "1052", "1052"}));
    // The text orders by movement only, so the rows within one movement may come in any order. The
    // codes are sorted before comparing, and the serial numbers below likewise; the split at row 3
    // is fixed by the movement order.
    QStringList kit = column(rs, "Mgw10005Paquetes_ccodigop01").mid(0, 3);
    kit.sort();
    EXPECT_EQ(kit, (QStringList{"P002", "P003", "P008"}));
    QStringList serials = column(rs, "mgw10032_cnumeros01").mid(3);
    serials.sort();
    EXPECT_EQ(serials, (QStringList{"SN-0001", "SN-0002"}));
    EXPECT_EQ(column(rs, "mgw10015_ccantida01").mid(3), (QStringList{"", ""}));
}

TEST_F(AdminPaqTest, DocumentAddressFollowsTipoDomDoc)
{
    // An empty text and one that is not a number, such as x1, both act as 0 and give the fiscal
    // address; 1 gives the delivery address. With 3 no address of the document matches, and the
    // three lines still come back with that address empty.
    struct Case {
        const char* tipodoc;
        const char* expected;
    } cases[] = {{"", "Fiscal del documento"}, {"0", "Fiscal del documento"}, {"1", "Entrega del documento"},
                 {"x1", "Fiscal del documento"}, {"3", ""}};
    for (const Case& c : cases) {
        RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC"), {},
                                             TipoDomDocFromText(QLatin1String(c.tipodoc)));
        ASSERT_EQ(rs.recordCount(), 3) << c.tipodoc;
        EXPECT_EQ(rs.text("DomDocumento_CTEXTOEX01"), QLatin1String(c.expected)) << c.tipodoc;
        // The customer's own addresses do not move.
        EXPECT_EQ(rs.text("MGW10011_CNOMBREC01"), QStringLiteral("Av. Madero")) << c.tipodoc;
        EXPECT_EQ(rs.text("DomEntrega_CSUCURSAL"), QStringLiteral("Bodega Norte")) << c.tipodoc;
    }
}

TEST_F(AdminPaqTest, TipodocThatCannotBeReadIsLoggedAndTheQueryRuns)
{
    // The last argument may also be a callable that reads the setting. When it throws, the error
    // does not reach the caller: the message is logged and the read goes on with the fiscal
    // address, as for an empty setting.
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC"), {},
                                         std::function<int()>([]() -> int {
                                             throw SettingsError(QStringLiteral("El almacén de configuración no se puede leer"));
                                         }));
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.text("DomDocumento_CTEXTOEX01"), QStringLiteral("Fiscal del documento")); // as when empty
    EXPECT_TRUE(logged(QStringLiteral("No existe parametro TipoDomDoc")));
    EXPECT_TRUE(logged(QStringLiteral("Termina Lectura Datos AdminPAQ")));
}

TEST_F(AdminPaqTest, NoSuchDocumentIsAnOpenEmptyResult)
{
    // An unknown folio is not an error. The query stays open with its full shape of 228 + 5
    // fields, so a caller can look fields up before testing for rows, and the closing log line is
    // written as after any good read.
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("999"), QStringLiteral("FAC"));
    EXPECT_TRUE(rs.isEmpty());
    EXPECT_TRUE(rs.eof());
    EXPECT_TRUE(apq.QueryDatosDocumentos().isOpen());
    EXPECT_EQ(int(rs.fields().size()), 233);
    EXPECT_TRUE(logged(QStringLiteral("Termina Lectura Datos AdminPAQ")));
}

TEST_F(AdminPaqTest, ValuesAreBoundNeverSpliced)
{
    // Each text has a quote that would end a literal if the value were pasted into the SQL. Bound
    // as a parameter, it is just a series name that no document has, so the result is empty and no
    // error is raised.
    for (const char* serie : {"FA' OR '1'='1", "FA'; DROP TABLE MGW10008; --", "FA\" OR 1=1 --"}) {
        RecordSet& rs = apq.LeeDatosAdminPaq(QLatin1String(serie), QStringLiteral("1001"), QStringLiteral("FAC"));
        EXPECT_TRUE(rs.isEmpty()) << serie;
    }
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC' OR ''='"));
    EXPECT_TRUE(rs.isEmpty());
    // The plain read still finds its three lines, which also shows that the DROP TABLE inside the
    // second series was never run.
    EXPECT_EQ(apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC")).recordCount(), 3);

    // A colon inside single quotes, double quotes, brackets or either kind of comment is left
    // alone. The three real parameters become question marks, and x is listed twice because each
    // mark needs its own value: x, y, x.
    const SqlPositional p = SqlPositional::from(
        QStringLiteral("select ':no', \":nada\", [a:b] from t -- :comentario\nwhere a = :x and b = :y or c = :x /* :z */"));
    EXPECT_EQ(p.order, (QStringList{"x", "y", "x"}));
    EXPECT_EQ(p.text, QStringLiteral("select ':no', \":nada\", [a:b] from t -- :comentario\nwhere a = ? and b = ? or c = ? /* :z */"));
}

TEST_F(AdminPaqTest, ReplacementTextRunsInsteadOfTheStandardOne)
{
    // Besides its three parameters, a replacement text has to supply the columns that the
    // calculated fields read: total, currency names, customer name, product name, notes, net and
    // discount. These are the nine columns counted below. It joins no lines, so FA 1003 gives one
    // row here and two with the standard text.
    const QString query = QStringLiteral(
        "SELECT d.ctotal mgw10008_ctotal, m.cdescrip01 mgw10034_cdescrip01, m.cplural mgw10034_cplural,\n"
        "       c.crazonso01 mgw10002_crazonso01, c.ctextoex01 mgw10002_ctextoex01, '' mgw10005_cnombrep01,\n"
        "       d.cobserva01 mgw10008_cobserva01, d.cneto mgw10008_cneto, d.cdescuen01 mgw10008_cdescuen01\n"
        "FROM mgw10008 d JOIN mgw10006 k ON k.cidconce01 = d.cidconce01\n"
        "     JOIN mgw10034 m ON m.cidmoneda = d.cidmoneda JOIN mgw10002 c ON c.cidclien01 = d.cidclien01\n"
        "WHERE k.ccodigoc01 = :CCODIGOC01 and d.cseriedo01 = :cserie and d.cfolio = :cfolio");
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1003"), QStringLiteral("FAC"), query);
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(int(rs.fields().size()), 9 + 5);
    EXPECT_EQ(rs.text("mgw10034_cplural"), QStringLiteral("Dólares"));
    // The product name selected is an empty text, so the long description starts with a blank
    // followed by the notes.
    EXPECT_EQ(rs.text("DescripcionLargaProducto"), QStringLiteral(" Proyecto de implantación marzo 2012"));
    EXPECT_DOUBLE_EQ(rs.value("facturacsubtotal").toDouble(), 1500.0);
    EXPECT_TRUE(logged(QStringLiteral("No existe parametro TipoDomDoc")));

    // A replacement text holds for its own call only. The next call without one is back to the 233
    // fields of the standard text.
    RecordSet& again = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1003"), QStringLiteral("FAC"));
    EXPECT_EQ(int(again.fields().size()), 233);
    EXPECT_EQ(again.recordCount(), 2);
}

TEST_F(AdminPaqTest, BadReplacementTextsReachTheCaller)
{
    // The cases fall into two groups. A text without cfolio or cserie is refused with nothing
    // about it in the log; one that has them and fails later is logged and tried again. The later
    // failures may come from the driver, from a calculated field whose source column is not
    // selected, or from a parameter that gets no value.
    struct Case {
        const char* name;
        const char* sql;
        const char* message; // part of the failure text
        bool retried;        // logged once and tried again
    } cases[] = {
        {"no cfolio", "SELECT 1 x FROM mgw10008 WHERE cseriedo01 = :cserie AND :CCODIGOC01 = ''", "cfolio", false},
        {"no cserie", "SELECT 1 FROM mgw10008 WHERE cfolio = :cfolio AND :CCODIGOC01 = ''", "cserie", false},
        {"syntax", "SELEC * FRM mgw10008 WHERE cfolio = :cfolio and cseriedo01 = :cserie and :CCODIGOC01 = ''",
         "syntax error", true},
        {"unknown table", "SELECT * FROM mgw99999 WHERE :cfolio = :cserie and :CCODIGOC01 = ''", "no such table", true},
        {"calculation reads a missing column",
         "SELECT ctotal mgw10008_ctotal FROM mgw10008 WHERE cfolio = :cfolio and cseriedo01 = :cserie and :CCODIGOC01 = 'FAC'",
         "no encontrado", true},
        {"unbound parameter",
         "SELECT * FROM mgw10008 WHERE cfolio = :cfolio and cseriedo01 = :cserie and :CCODIGOC01 = :otro", "otro", true},
    };
    for (const Case& c : cases) {
        // The log starts empty for each case, so the counts below cannot include a message from
        // the case before.
        log = RunLog();
        QString message;
        // The text of the error is needed after the catch, to look for it in the log, so
        // EXPECT_THROW would not be enough here.
        try {
            apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC"), QLatin1String(c.sql));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const Error& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(QLatin1String(c.message), Qt::CaseInsensitive)) << c.name << ": " << message.toStdString();
        // The whole message is searched for. A retried failure must show up exactly once, which
        // means the second attempt does not log it again.
        EXPECT_EQ(loggedCount(message), c.retried ? 1 : 0) << c.name;
        EXPECT_FALSE(logged(QStringLiteral("Termina Lectura Datos AdminPAQ"))) << c.name;
    }
    // The connection is still good for the next document.
    EXPECT_EQ(apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC")).recordCount(), 3);
}

TEST_F(AdminPaqTest, FolioMustBeAWholeNumber)
{
    // Covers trailing letters, a fraction, an empty text, a word, and 99999999999, which is beyond
    // the 2147483647 that a 32-bit integer can hold. The conversion fails before the query is
    // tried, so no connection or query message joins the first log line.
    for (const char* folio : {"12a", "1.5", "", "uno", "99999999999"}) {
        log = RunLog();
        EXPECT_THROW(apq.LeeDatosAdminPaq(QStringLiteral("FA"), QLatin1String(folio), QStringLiteral("FAC")), ConversionError)
            << folio;
        EXPECT_EQ(log.size(), 1) << folio; // the "Inicia" line only
    }
    // A sign is accepted: the conversion asks for a whole number, not for a positive one.
    EXPECT_EQ(folioFromText(QStringLiteral("-7")), -7);
}

TEST_F(AdminPaqTest, MissingDataSourceOrFileIsAClearFailure)
{
    // With an unknown name the driver manager itself answers, with IM002. With a known name whose
    // file is missing the driver answers, with the general state HY000. Both messages begin with
    // the source's name in quotes.
    struct Case {
        const char* dsn;
        const char* message;
        const char* state;
    } cases[] = {{"ODBCNoExiste", "'ODBCNoExiste': [IM002] [unixODBC][Driver Manager]Data source name not found", "IM002"},
                 {"ODBCSinArchivo", "'ODBCSinArchivo': [HY000] ", "HY000"}};
    for (const Case& c : cases) {
        log = RunLog();
        // Pointing at a source that cannot be opened does not fail: the name is taken, and both
        // log lines are written. The error comes with the first read, so only the read is inside
        // the try.
        apq.DireccionaODBC(QLatin1String(c.dsn));
        EXPECT_EQ(apq.alias(), QLatin1String(c.dsn));
        try {
            apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC"));
            ADD_FAILURE() << c.dsn;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
            EXPECT_EQ(e.sqlState(), QLatin1String(c.state)) << c.dsn;
            EXPECT_EQ(loggedCount(e.message()), 1) << c.dsn;
        }
        EXPECT_TRUE(logged(QStringLiteral("Inicia direccionamiento ODBC")));
        EXPECT_TRUE(logged(QStringLiteral("Termina direccionamiento ODBC")));
    }
    // SQLite normally creates a missing file when it opens it. This makes sure the failed read did
    // not leave an empty database behind.
    EXPECT_FALSE(QFileInfo::exists(gDsn->dir() + QStringLiteral("/no-existe.db")));
}

TEST_F(AdminPaqTest, LongCalculatedTextsAreKeptWhole)
{
    OdbcDsn longForm(QStringLiteral("ODBCLarga"));
    ASSERT_TRUE(longForm.error().isEmpty());
    // 200 and 100 characters make a joined name of 300, more than the calculated field's 255. The
    // change goes into a database of its own, so the shared one keeps its short name.
    const QString name(200, QLatin1Char('N')), extra(100, QLatin1Char('x'));
    ASSERT_EQ(longForm.execSql(QStringLiteral("UPDATE MGW10002 SET CRAZONSO01 = '%1', CTEXTOEX01 = '%2' WHERE CIDCLIEN01 = 4;")
                                .arg(name, extra)),
              QString());
    longForm.applyToProcess();
    apq.DireccionaODBC(QStringLiteral("ODBCLarga"));
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1004"), QStringLiteral("FAC"));
    // The shared sources are put back right after the read and before the next ASSERT, because a
    // failing ASSERT leaves the test at once. The rows already read remain usable.
    gDsn->applyToProcess();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("mgw10002_crazonso01"), name);
    EXPECT_EQ(rs.text("NombreLargoCliente"), name + extra); // past its 255 characters, never cut
}

// Rows are read a block at a time into buffers as wide as the columns say; a text longer than its
// column (SQLite does not hold it to the width) still arrives whole, on this read and the next.
TEST_F(AdminPaqTest, TextsLongerThanTheirColumnArriveWhole)
{
    OdbcDsn longForm(QStringLiteral("ODBCMasLarga"));
    ASSERT_TRUE(longForm.error().isEmpty());
    // The letter ñ takes two bytes in UTF-8, so 150 of them and 150 plain letters differ in
    // characters and bytes. A cut made by either measure would show.
    const QString name = QString(150, QChar(0xF1)) + QString(150, QLatin1Char('N')); // 300 characters, 450 bytes
    ASSERT_EQ(longForm.execSql(QStringLiteral("UPDATE MGW10002 SET CRAZONSO01 = '%1' WHERE CIDCLIEN01 = 4;").arg(name)), QString());
    longForm.applyToProcess();
    apq.DireccionaODBC(QStringLiteral("ODBCMasLarga"));
    for (int run = 0; run < 2; ++run) {
        RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1004"), QStringLiteral("FAC"));
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.text("mgw10002_crazonso01"), name) << run;
    }
    gDsn->applyToProcess();
}

TEST_F(AdminPaqTest, FolioQueryListsEverySeriesByFolio)
{
    EXPECT_EQ(TAdminPaq::QueryFoliosText().split(QLatin1Char('\n')),
              (QStringList{"SELECT MGW10008.cseriedo01 MGW10008_cseriedo01,", "       MGW10008.cfolio MGW10008_cfolio",
                           "FROM mgw10008,", "     MGW10006", "WHERE MGW10006.CIDCONCE01 = MGW10008.cidconce01",
                           "  and MGW10006.CCODIGOC01 = :CCODIGOC01", "  and MGW10008.cfecha     >= :cFecha",
                           "Order by MGW10008.cfolio"}));
    // The date is an inclusive lower bound: FA 1002 is dated 2012-02-03 at 12:00:05 and is listed,
    // while FA 1001 is not.
    RecordSet& rs = apq.readFolios(QStringLiteral("FAC"), QDate(2012, 2, 3));
    QStringList got;
    for (bool ok = rs.first(); ok; ok = rs.next())
        got << rs.text("mgw10008_cseriedo01").trimmed() + rs.text("mgw10008_cfolio");
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got.mid(2), (QStringList{"FA1003", "FA1004"}));
    // FA 1002 and FB 1002 share a folio and the text orders by folio alone, so either may come
    // first. Only these two are sorted before comparing; the places of 1003 and 1004 are fixed.
    got = got.mid(0, 2);
    got.sort();
    EXPECT_EQ(got, (QStringList{"FA1002", "FB1002"}));
    // The folio comes back as a floating-point field, yet its text has no decimals, as the joined
    // names above show.
    EXPECT_EQ(rs.fields()[rs.fieldIndex("mgw10008_cfolio")].kind, FieldKind::Float);
    EXPECT_EQ(apq.readFolios(QStringLiteral("REM"), QDate(2012, 2, 11)).recordCount(), 1);
    EXPECT_EQ(apq.readFolios(QStringLiteral("REM' OR ''='"), QDate(2000, 1, 1)).recordCount(), 0);
}

TEST_F(AdminPaqTest, FreeSqlRunsAsTyped)
{
    // The quoted ':x' is part of the text and not a parameter; taken for one, it would have no
    // value and the query would fail.
    RecordSet& rs = apq.Consulta(QStringLiteral("SELECT ccodigoc01, cnombrec01 FROM mgw10006 WHERE cnombrec01 <> ':x' ORDER BY cidconce01"));
    ASSERT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.fields()[0].name.toLower(), QStringLiteral("ccodigoc01"));
    EXPECT_EQ(rs.text("cnombrec01"), QStringLiteral("Factura"));
    RecordSet& none = apq.Consulta(QStringLiteral("SELECT cplural FROM mgw10034 WHERE 1 = 0"));
    EXPECT_EQ(none.recordCount(), 0);
    EXPECT_EQ(int(none.fields().size()), 1);
    EXPECT_NO_THROW(apq.execute(QStringLiteral("SELECT * FROM mgw10008")));
    try {
        apq.Consulta(QStringLiteral("SELECT * FROM nada"));
        ADD_FAILURE() << "no failure";
    } catch (const DbError& e) {
        // the driver's SQLSTATE stays in the text the run log records
        ASSERT_FALSE(e.sqlState().isEmpty());
        // The state is known not to be empty at this point. With an empty one this would search
        // for a bare pair of brackets and say nothing about the state.
        EXPECT_TRUE(e.message().contains(QStringLiteral("[%1] ").arg(e.sqlState()))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("no such table"))) << e.message().toStdString();
    }
    EXPECT_THROW(apq.execute(QStringLiteral("DELETE FRM nada")), DbError);
}

// Everything a read gave: the shape and every value, row by row.
struct Read {
    std::vector<FieldDef> fields;
    std::vector<std::vector<QVariant>> rows;

    // Copies the shape and the values, because the two reads being compared go through the same
    // query object of apq and the second replaces the first. The cursor is left past the last row.
    explicit Read(RecordSet& rs) : fields(rs.fields())
    {
        for (bool ok = rs.first(); ok; ok = rs.next()) {
            rows.emplace_back();
            for (int f = 0; f < int(fields.size()); ++f)
                rows.back().push_back(rs.value(f));
        }
    }

    // Empty when both are the same; otherwise the first difference.
    QString differenceTo(const Read& o) const
    {
        // The column and row counts are compared before any value, since the loops below index the
        // other read with this one's counts and would run past its end if it were smaller.
        if (fields.size() != o.fields.size())
            return QStringLiteral("%1 columns, not %2").arg(o.fields.size()).arg(fields.size());
        for (size_t f = 0; f < fields.size(); ++f) {
            const FieldDef &a = fields[f], &b = o.fields[f];
            if (a.name != b.name || a.kind != b.kind || a.size != b.size || a.label != b.label ||
                a.calculated != b.calculated || a.required != b.required)
                return QStringLiteral("column %1: %2 where %3 was").arg(f).arg(b.name, a.name);
        }
        if (rows.size() != o.rows.size())
            return QStringLiteral("%1 rows, not %2").arg(o.rows.size()).arg(rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t f = 0; f < fields.size(); ++f) {
                const QVariant &a = rows[r][f], &b = o.rows[r][f];
                // Type and null state are compared on their own because QVariant's equality
                // converts between number types: an integer 1 equals a double 1.0. In the message
                // the other read's value comes first and this one's last.
                if (a.metaType() != b.metaType() || a.isNull() != b.isNull() || a != b)
                    return QStringLiteral("row %1, %2: '%3' (%4) where '%5' (%6) was")
                        .arg(r)
                        .arg(fields[f].name, b.toString(), QLatin1String(b.typeName()), a.toString(),
                             QLatin1String(a.typeName()));
            }
        return {};
    }
};

// The standard text is read as the document's own row once and its lines beside it. Every
// document must come out as the whole text gives it: the same columns, rows, order and values,
// with and without table statistics (SQLite then joins and sorts the lines another way).
TEST_F(AdminPaqTest, DocumentReadInPartsIsTheWholeText)
{
    OdbcDsn pieces(QStringLiteral("ODBCPartes"));
    ASSERT_TRUE(pieces.error().isEmpty());
    // The added documents are those the demo data lacks. FD 1 has three lines and two addresses of
    // one kind, hence 3 x 2 = 6 rows. The serial number linked twice is folded into one row by the
    // text's "distinct". For G5 1, 1011 + (i % 5) walks the five lines of FA 1002, and each copy
    // gets its own movement number from 2100001 to 2100500.
    ASSERT_EQ(pieces.execSql(QStringLiteral(R"SQL(
INSERT INTO MGW10008 (CIDDOCUM01, CIDCONCE01, CIDCLIEN01, CIDAGENTE, CIDMONEDA, CSERIEDO01, CFOLIO, CFECHA, CTOTAL) VALUES
  (900, 3, 1, 1, 1, 'FB', 1002, '2012-02-20 08:00:00', 10),
  (901, 3, 4, 1, 1, 'FD', 1, '2012-03-20 08:00:00', 887.40),
  (902, 3, 2, 2, 1, 'G5', 1, '2012-04-01 08:00:00', 101500);
-- FD 1: the lines of FA 1001 and two addresses of the document of the same kind.
INSERT INTO MGW10010 (CIDMOVIM01, CIDDOCUM01, CIDPRODU01, CIDALMACEN, CIDUNIDAD, CNUMEROM01, CUNIDADES, CPRECIO, CNETO, CTOTAL)
SELECT CIDMOVIM01 + 5000, 901, CIDPRODU01, CIDALMACEN, CIDUNIDAD, CNUMEROM01, CUNIDADES, CPRECIO, CNETO, CTOTAL
FROM MGW10010 WHERE CIDDOCUM01 = 101;
INSERT INTO MGW10011 (CIDDIREC01, CIDCATAL01, CTIPOCAT01, CTIPODIR01, CNOMBREC01, CTEXTOEX01) VALUES
  (20, 901, 3, 0, 'Av. Juárez', 'Primera'), (21, 901, 3, 0, 'Av. Juárez', 'Segunda');
-- A product name longer than its column (the lines of FA 1003 are read again value by value).
UPDATE MGW10005 SET CNOMBREP01 = 'Consultoría ' || printf('%.300c', 'ñ') WHERE CIDPRODU01 = 9;
-- The first serial number of RE 7 linked twice: one row all the same.
INSERT INTO MGW10036 (CIDMOVIM01, CIDSERIE) VALUES (1052, 1);
-- G5 1: 500 lines, copies of those of FA 1002.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO MGW10010 (CIDMOVIM01, CIDDOCUM01, CIDPRODU01, CIDALMACEN, CIDUNIDAD, CNUMEROM01, CUNIDADES, CUNIDADE02,
                      CPRECIO, CPRECIOC01, CNETO, CIMPUESTO1, CPORCENT01, CTOTAL, CFECHA)
SELECT 2100000 + i, 902, m.CIDPRODU01, m.CIDALMACEN, m.CIDUNIDAD, i, m.CUNIDADES + i, m.CUNIDADE02, m.CPRECIO,
       m.CPRECIOC01, m.CNETO, m.CIMPUESTO1, m.CPORCENT01, m.CTOTAL, m.CFECHA
FROM n, MGW10010 m WHERE m.CIDMOVIM01 = 1011 + (i % 5);
)SQL")),
              QString());
    // inParts says whether the split is expected to be used. It needs exactly one row for the
    // document itself: FD 1 has two because of its addresses, and FA 999 has none, so both are
    // read with the whole text. FB 1002 has its one row but no lines, so it is read in parts and
    // gives nothing.
    struct Case {
        const char* name;
        const char* serie;
        const char* folio;
        const char* conceptCode;
        int tipoDomDoc;
        int rows;
        bool inParts;
    } cases[] = {
        {"three lines", "FA", "1001", "FAC", 0, 3, true},
        {"shipping address of the document", "FA", "1001", "FAC", 1, 3, true},
        {"no address of the document", "FA", "1001", "FAC", 3, 3, true},
        {"a lot", "FA", "1002", "FAC", 0, 5, true},
        {"dollars", "FA", "1003", "FAC", 0, 2, true},
        {"a line dropped", "FA", "1004", "FAC", 0, 1, true},
        {"credit note", "NC", "51", "NCR", 0, 1, true},
        {"package contents and serial numbers", "RE", "7", "REM", 0, 5, true},
        {"500 lines", "G5", "1", "FAC", 0, 500, true},
        {"no lines", "FB", "1002", "FAC", 0, 0, true},
        {"two addresses of the document", "FD", "1", "FAC", 0, 6, false},
        {"no such document", "FA", "999", "FAC", 0, 0, false},
    };
    pieces.applyToProcess();
    // Puts the shared sources back when the test is left in any way, including a failing ASSERT or
    // an exception.
    struct Restore {
        ~Restore()
        {
            gDsn->applyToProcess();
        }
    } restore;
    // The order matters: ANALYZE stores its statistics in the database file, so the pass without
    // them has to come first.
    for (const char* statistics : {"", "ANALYZE;"}) {
        ASSERT_EQ(pieces.execSql(QLatin1String(statistics)), QString());
        const char* const planned = *statistics ? " (with statistics)" : " (without statistics)";
        apq.DireccionaODBC(QStringLiteral("ODBCPartes"));
        for (const Case& c : cases) {
            // Switches the split on or off for the next read, runs it and returns a copy, so that
            // both ways take the same path through LeeDatosAdminPaq.
            const auto read = [&](bool inParts) {
                QueryAdminPaqAccess::setSplitAllowed(apq.QueryDatosDocumentos(), inParts);
                return Read(apq.LeeDatosAdminPaq(QLatin1String(c.serie), QLatin1String(c.folio),
                                                  QLatin1String(c.conceptCode), {}, c.tipoDomDoc));
            };
            const Read whole = read(false);
            // Confirms that the switch took effect. Otherwise the reference could itself have been
            // read in parts, and the comparison would prove nothing.
            EXPECT_FALSE(QueryAdminPaqAccess::readInParts(apq.QueryDatosDocumentos()));
            const Read parts = read(true);
            EXPECT_EQ(QueryAdminPaqAccess::readInParts(apq.QueryDatosDocumentos()), c.inParts) << c.name << planned;
            EXPECT_EQ(int(whole.rows.size()), c.rows) << c.name << planned;
            EXPECT_EQ(int(whole.fields.size()), 233) << c.name << planned;
            const QString difference = whole.differenceTo(parts);
            EXPECT_TRUE(difference.isEmpty()) << c.name << planned << ": " << difference.toStdString();
        }
    }
}

// Both parts read one state of the database: a change saved between them waits for the read (the
// shell does not wait: it fails on the lock) and cannot show in the lines alone. The read holds no
// lock for writing, and none once the rows are read.
TEST_F(AdminPaqTest, BothPartsReadOneStateOfTheDatabase)
{
    OdbcDsn state(QStringLiteral("ODBCUnEstado"));
    ASSERT_TRUE(state.error().isEmpty());
    state.applyToProcess();
    struct Restore {
        ~Restore()
        {
            gDsn->applyToProcess();
        }
    } restore;
    apq.DireccionaODBC(QStringLiteral("ODBCUnEstado"));
    const QString change = QStringLiteral("UPDATE MGW10010 SET CPRECIO = 1 WHERE CIDDOCUM01 = 102;");
    QString between, reserve;
    // Called after the document's row is read and before its lines. The update has to fail, as
    // SQLite cannot commit while a reader holds its shared lock. BEGIN IMMEDIATE has to succeed,
    // as it only asks for the write reservation, which a plain reader leaves free; the ROLLBACK
    // gives it up at once.
    QueryAdminPaqAccess::setAfterDocumentRow(apq.QueryDatosDocumentos(), [&] {
        between = state.execSql(change);
        reserve = state.execSql(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;"));
    });
    RecordSet& rs = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1002"), QStringLiteral("FAC"));
    // The callback holds references to local variables, while apq outlives this function. It is
    // removed here, which also keeps it from running again in the second read below.
    QueryAdminPaqAccess::setAfterDocumentRow(apq.QueryDatosDocumentos(), nullptr);
    EXPECT_TRUE(QueryAdminPaqAccess::readInParts(apq.QueryDatosDocumentos()));
    EXPECT_TRUE(between.contains(QLatin1String("locked"))) << between.toStdString();
    EXPECT_TRUE(reserve.isEmpty()) << reserve.toStdString();
    EXPECT_EQ(column(rs, "mgw10010_cprecio"), (QStringList{"8.75", "1250", "35", "9", "14.5"}));

    // The same update now goes through, which shows that the finished read left no lock behind,
    // although its result is still open.
    EXPECT_EQ(state.execSql(change), QString());
    RecordSet& again = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1002"), QStringLiteral("FAC"));
    EXPECT_EQ(column(again, "mgw10010_cprecio"), (QStringList{"1", "1", "1", "1", "1"}));
}

// A query that runs again keeps its last shape while the columns stay the same; each result still
// has exactly its own columns, kinds and calculated fields.
TEST_F(AdminPaqTest, EachResultHasItsOwnShape)
{
    // This text selects a column that has the name of a calculated field, NombreLargoCliente. The
    // query's column wins and the field is not added again, so the shape is 10 selected and 4
    // calculated fields instead of 5.
    const QString ownQuery = QStringLiteral(
        "SELECT d.ctotal mgw10008_ctotal, d.crazonso01 NombreLargoCliente, m.cdescrip01 mgw10034_cdescrip01,\n"
        "       m.cplural mgw10034_cplural, c.crazonso01 mgw10002_crazonso01, c.ctextoex01 mgw10002_ctextoex01,\n"
        "       '' mgw10005_cnombrep01, d.cobserva01 mgw10008_cobserva01, d.cneto mgw10008_cneto, d.cdescuen01 mgw10008_cdescuen01\n"
        "FROM mgw10008 d JOIN mgw10006 k ON k.cidconce01 = d.cidconce01\n"
        "     JOIN mgw10034 m ON m.cidmoneda = d.cidmoneda JOIN mgw10002 c ON c.cidclien01 = d.cidclien01\n"
        "WHERE k.ccodigoc01 = :CCODIGOC01 and d.cseriedo01 = :cserie and d.cfolio = :cfolio");
    // The two texts alternate and the round is run twice, so each shape is also met again after
    // the other has been in use.
    for (int run = 0; run < 2; ++run) {
        RecordSet& own = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1003"), QStringLiteral("FAC"), ownQuery);
        ASSERT_EQ(int(own.fields().size()), 10 + 4) << run;
        const int name = own.fieldIndex(QStringLiteral("nombrelargocliente"));
        EXPECT_EQ(name, 1) << run;
        EXPECT_FALSE(own.fields()[name].calculated) << run;
        EXPECT_EQ(own.text(name), QStringLiteral("María José Peña Ibáñez")) << run; // the query's own value
        EXPECT_TRUE(own.fields().back().calculated) << run;

        RecordSet& standard = apq.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1003"), QStringLiteral("FAC"));
        ASSERT_EQ(int(standard.fields().size()), 233) << run;
        EXPECT_TRUE(standard.fields()[standard.fieldIndex(QStringLiteral("NombreLargoCliente"))].calculated) << run;
    }
    // All three results have one column called x and only its kind changes, from text to integer
    // and back. A shape kept on the strength of the name alone would give the wrong kind here.
    for (const auto& [sql, kind] : {std::pair{"SELECT cplural x FROM mgw10034", FieldKind::Text},
                                    std::pair{"SELECT cidmoneda x FROM mgw10034", FieldKind::Integer},
                                    std::pair{"SELECT cplural x FROM mgw10034", FieldKind::Text}}) {
        RecordSet& rs = apq.Consulta(QLatin1String(sql));
        ASSERT_EQ(int(rs.fields().size()), 1) << sql;
        EXPECT_EQ(rs.fields()[0].kind, kind) << sql;
        EXPECT_EQ(rs.fieldIndex(QStringLiteral("X")), 0) << sql;
        EXPECT_EQ(rs.recordCount(), 2) << sql;
    }
}

TEST(AgregaCampoTest, AddsOnceAndRefusesOtherKinds)
{
    RunLog log;
    TQueryAdminPaq q(QStringLiteral("Q"));
    AgregaCampo(q, QStringLiteral("Texto"), 40, FieldKind::Text, log);
    // The name is already there, ignoring case, so the call changes nothing and logs nothing: the
    // field keeps its text kind and its size of 40.
    AgregaCampo(q, QStringLiteral("TEXTO"), 10, FieldKind::Float, log);
    AgregaCampo(q, QStringLiteral("Entero"), 0, FieldKind::Integer, log);
    AgregaCampo(q, QStringLiteral("Logico"), 0, FieldKind::Boolean, log);
    // Date is not among the kinds accepted. The field is left out and one log line says so, which
    // leaves three fields: Texto, Entero and Logico.
    AgregaCampo(q, QStringLiteral("Fecha"), 0, FieldKind::Date, log);
    ASSERT_EQ(q.calculated().size(), 3u);
    EXPECT_EQ(q.calculated()[0].size, 40);
    EXPECT_EQ(q.calculated()[0].kind, FieldKind::Text);
    EXPECT_EQ(q.calculated()[0].label, QStringLiteral("Texto"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Tipo de campo no contemplado:  ")));
}

} // namespace
