// The AdminPAQ commands through the real program, on the demo company database via the test DSN.
#include "support/DemoCompany.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

// The demo company, with a second DSN on a database file that does not exist.
struct Empresa : DemoCompany {
    void prepareFiles()
    {
        ASSERT_TRUE(dsn.error().isEmpty()) << dsn.error().toStdString();
        dsn.addDsn(QStringLiteral("ODBCSinArchivo"), dsn.dir() + QStringLiteral("/falta.db"));
        const QString e = prepare({}, {S({"settings", "set", "xtrFile"}) << box.file("t.xtr"),
                                      S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura"})});
        ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    }
    QString log() const { return QString::fromLocal8Bit(readFile(box.logFile())); }
};

// RFC 4180 rows (no line breaks inside the demo's values).
QList<QStringList> csv(const QString& text)
{
    QList<QStringList> rows;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << csvFields(line);
    return rows;
}

class AdminPaqCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(e.prepareFiles()); }
    Empresa e;
};

TEST_F(AdminPaqCli, DocumentoPrintsEveryRowAndColumn)
{
    RunResult r = e.run(S({"documento", "--serie", "FA", "--folio", "1002", "--concepto", "FAC", "--csv"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QStringList> rows = csv(r.out);
    ASSERT_EQ(rows.size(), 6);
    const QStringList& head = rows[0];
    ASSERT_EQ(head.size(), 233);
    EXPECT_EQ(head.first(), QStringLiteral("MGW10008_cseriedo01"));
    EXPECT_EQ(head.mid(228), S({"DescripcionLargaProducto", "NombreLargoCliente", "facturacsubtotal", "ImporteconLetra",
                                "ImporteconLetraIngles"}));
    const int businessName = head.indexOf(QStringLiteral("MGW10008_crazonso01"));
    const int batch = head.indexOf(QStringLiteral("MGW10025_CNUMEROL01"));
    const int fecha = head.indexOf(QStringLiteral("MGW10008_cfecha"));
    for (int i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 233);
        EXPECT_EQ(rows[i][businessName], QStringLiteral("Distribuidora López & Asociados, S.C."));
        EXPECT_EQ(rows[i][fecha], QStringLiteral("2012-02-03 12:00:05"));
        EXPECT_EQ(rows[i][231], QStringLiteral("DOS MIL CINCUENTA Y CINCO PESOS 06/100 M.N."));
        EXPECT_EQ(rows[i][batch], i == 2 ? QStringLiteral("LT-2011-45") : QString());
    }
    EXPECT_TRUE(e.log().contains(QStringLiteral("Inicia Lectura Datos AdminPAQ")));
    EXPECT_TRUE(e.log().contains(QStringLiteral("Termina Lectura Datos AdminPAQ")));

    r = e.run(S({"documento", "--serie", "FA", "--folio", "1002", "--concepto", "FAC"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("-- renglón 1\nMGW10008_cseriedo01: FA\nMGW10008_cfolio: 1002\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n\n-- renglón 5\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("MGW10005_cnombrep01: Taladro percutor 1/2\" 750W\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("facturacsubtotal: 1786.5\n")));

    // A document AdminPAQ does not have is a failure: its header line, the reason, exit 1.
    r = e.run(S({"documento", "--serie", "FA", "--folio", "77", "--concepto", "FAC", "--csv"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(csv(r.out).size(), 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("FA77")));
}

TEST_F(AdminPaqCli, TipodocSwitchesTheDocumentAddress)
{
    const auto address = [&] {
        const RunResult r = e.run(S({"documento", "--serie", "FA", "--folio", "1001", "--concepto", "FAC"}));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const qsizetype at = r.out.indexOf(QStringLiteral("DomDocumento_CTEXTOEX01: "));
        return r.out.mid(at, r.out.indexOf(QLatin1Char('\n'), at) - at);
    };
    EXPECT_EQ(address(), QStringLiteral("DomDocumento_CTEXTOEX01: Fiscal del documento"));
    ASSERT_EQ(e.run(S({"settings", "set", "Tipodoc", "1"})).exitCode, 0);
    EXPECT_EQ(address(), QStringLiteral("DomDocumento_CTEXTOEX01: Entrega del documento"));
    ASSERT_EQ(e.run(S({"settings", "set", "Tipodoc", "uno"})).exitCode, 0);
    EXPECT_EQ(address(), QStringLiteral("DomDocumento_CTEXTOEX01: Fiscal del documento"));
}

TEST_F(AdminPaqCli, DocumentTypeQueryAndBadInput)
{
    const QByteArray query =
        "SELECT d.cseriedo01 || '-' || CAST(d.cfolio AS INTEGER) documento, d.ctotal mgw10008_ctotal, m.cdescrip01 mgw10034_cdescrip01,\n"
        " m.cplural mgw10034_cplural, '' mgw10002_crazonso01, '' mgw10002_ctextoex01, '' mgw10005_cnombrep01,\n"
        " '' mgw10008_cobserva01, d.cneto mgw10008_cneto, 0 mgw10008_cdescuen01\n"
        "FROM mgw10008 d JOIN mgw10006 k ON k.cidconce01 = d.cidconce01 JOIN mgw10034 m ON m.cidmoneda = d.cidmoneda\n"
        "WHERE k.ccodigoc01 = :CCODIGOC01 AND d.cseriedo01 = :cserie AND d.cfolio = :cfolio\n";
    RunResult r = e.run(S({"tipo", "add", "IdDocuemnto=REM", "Documento=Remisión", "Consulta=-"}), query);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = e.run(S({"documento", "--serie", "RE", "--folio", "8", "--concepto", "REM", "--csv"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QStringList> rows = csv(r.out);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].size(), 15);
    EXPECT_EQ(rows[1][0], QStringLiteral("RE-8"));
    EXPECT_TRUE(e.log().contains(QStringLiteral("No existe parametro TipoDomDoc")));
    // FAC has no replacement text: the standard query.
    r = e.run(S({"documento", "--serie", "RE", "--folio", "8", "--concepto", "FAC", "--csv"}));
    ASSERT_EQ(r.exitCode, 1); // no FAC document RE 8: its header only, and a failure
    EXPECT_EQ(csv(r.out)[0].size(), 233);
    // NCR has no document type: the standard query, not the text of whichever type was current.
    ASSERT_EQ(e.run(S({"tipo", "set", "1", "Consulta=-"}), query).exitCode, 0);
    r = e.run(S({"documento", "--serie", "NC", "--folio", "51", "--concepto", "NCR", "--csv"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    rows = csv(r.out);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].size(), 233);
    ASSERT_EQ(e.run(S({"tipo", "set", "1", "Consulta="})).exitCode, 0);

    struct Case {
        const char* name;
        QStringList args;
        int exit;
        const char* message;
    } cases[] = {
        {"folio not whole", S({"documento", "--serie", "FA", "--folio", "10a", "--concepto", "FAC"}), 1, "10a"},
        {"no folio", S({"documento", "--serie", "FA", "--concepto", "FAC"}), 2, "--folio"},
        {"bad date", S({"folios", "--concepto", "FAC", "--desde", "2012-13-01"}), 2, "2012-13-01"},
        {"bad SQL", S({"query", "SELEC 1"}), 1, "syntax error"},
        {"bad statement", S({"query", "--ejecutar", "UPDATE nada SET x = 1"}), 1, "no such table"},
    };
    for (const Case& c : cases) {
        r = e.run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << c.name << ": " << r.err.toStdString();
    }

    // A replacement text without cfolio, or with a syntax error, reaches the command.
    ASSERT_EQ(e.run(S({"tipo", "set", "2", "Consulta=-"}), "SELECT 1 FROM mgw10008 WHERE cseriedo01 = :cserie AND :CCODIGOC01 <> ''").exitCode, 0);
    r = e.run(S({"documento", "--serie", "RE", "--folio", "8", "--concepto", "REM"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cfolio"))) << r.err.toStdString();
    ASSERT_EQ(e.run(S({"tipo", "set", "2", "Consulta=-"}), "SELEC :cserie, :cfolio, :CCODIGOC01").exitCode, 0);
    r = e.run(S({"documento", "--serie", "RE", "--folio", "8", "--concepto", "REM"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("syntax error"))) << r.err.toStdString();
    EXPECT_EQ(e.log().count(QStringLiteral("syntax error")), 1); // first failure logged, then tried once more
    EXPECT_FALSE(e.log().contains(QStringLiteral("Termina Lectura Datos AdminPAQ")));
}

TEST_F(AdminPaqCli, FoliosAndQuery)
{
    RunResult r = e.run(S({"folios", "--concepto", "FAC", "--desde", "2012-02-01"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("FA\t1002\nFA\t1003\nFA\t1004\n"));
    r = e.run(S({"folios", "--concepto", "NCR", "--desde", "2013-01-01"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QString());

    r = e.run(S({"query", "SELECT ccodigoc01, cnombrec01, 1.5 AS x FROM mgw10006 ORDER BY cidconce01"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("CCODIGOC01,CNOMBREC01,x\r\nFAC,Factura,1.5\r\nNCR,Nota de Crédito,1.5\r\nREM,Remisión,1.5\r\n"));
    r = e.run(S({"query", "SELECT crazonso01 FROM mgw10002 WHERE cidclien01 = 2"}));
    EXPECT_EQ(r.out, QStringLiteral("CRAZONSO01\r\n\"Distribuidora López & Asociados, S.C.\"\r\n"));
    r = e.run(S({"query", "SELECT * FROM mgw10034 WHERE 0"}));
    EXPECT_EQ(r.out, QStringLiteral("CIDMONEDA,CNOMBREM01,CPLURAL,CDESCRIP01\r\n"));
    r = e.run(S({"query", "--ejecutar", "SELECT * FROM mgw10008"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
}

TEST_F(AdminPaqCli, MissingSourceOrDatabaseOrCompany)
{
    struct Case {
        const char* alias;
    } cases[] = {{"ODBCNoExiste"}, {"ODBCSinArchivo"}};
    for (const Case& c : cases) {
        ASSERT_EQ(e.run(S({"empresa", "set", "Demo", (QStringLiteral("Alias=") + QLatin1String(c.alias)).toUtf8().constData()})).exitCode, 0);
        for (const QStringList& args : {S({"documento", "--serie", "FA", "--folio", "1001", "--concepto", "FAC"}),
                                        S({"folios", "--concepto", "FAC", "--desde", "2012-01-01"}), S({"query", "SELECT 1"})}) {
            const RunResult r = e.run(args);
            EXPECT_EQ(r.exitCode, 1) << c.alias << " " << args[0].toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(c.alias))) << r.err.toStdString();
        }
        EXPECT_TRUE(e.log().contains(QStringLiteral("Inicia direccionamiento ODBC")));
    }
    EXPECT_FALSE(QDir(e.dsn.dir()).exists(QStringLiteral("falta.db")));

    Sandbox empty;
    const RunResult r = runBrevant(S({"documento", "--serie", "FA", "--folio", "1", "--concepto", "FAC"}), empty.env());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
}

} // namespace
