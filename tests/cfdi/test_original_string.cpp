// Original strings built from real files loaded through the shipped transformation.
#include "core/Error.h"
#include "cfdi/CadenaOriginal.h"
#include "cfdi/CfdiTestSupport.h"

using namespace brevant;
using namespace brevant::test;

namespace {

int items(const QString& string)
{
    // "||" + one "|" per non-empty item + "|"
    return int(string.count(QLatin1Char('|'))) - 3;
}

} // namespace

TEST(CampoCadena, AppendsBarOnlyToNonEmptyValuesAndKeepsBlanks)
{
    EXPECT_EQ(cfdi::CampoCadena(QString()), QString());
    EXPECT_EQ(cfdi::CampoCadena(QStringLiteral("A")), QStringLiteral("A|"));
    EXPECT_EQ(cfdi::CampoCadena(QStringLiteral("   ")), QStringLiteral("   |"));
    EXPECT_EQ(cfdi::CampoCadena(QStringLiteral(" a  b ")), QStringLiteral(" a  b |"));
}

TEST(CadenaOriginal, Version30WithSerieAndFolio)
{
    Intake in;
    in.load(cfdiFixture(QStringLiteral("cfdi30_bordes.xml")));
    const QString cfd = in.cfdi.gCadenaOriginal;
    const QString cfdi = in.cfdi.gCadenaOriginalCFDI;
    // The 2.0 sequence, built for every document, carries serie and folio right after the version.
    EXPECT_TRUE(cfd.startsWith(QStringLiteral("||3.0|A|15|2012-01-16T10:25:33|"))) << cfd.toStdString();
    // The 3.0 sequence carries neither.
    EXPECT_TRUE(cfdi.startsWith(QStringLiteral("||3.0|2012-01-16T10:25:33|ingreso|"))) << cfdi.toStdString();
    EXPECT_FALSE(cfdi.contains(QStringLiteral("|A|")));
    EXPECT_FALSE(cfdi.contains(QStringLiteral("|15|")));
    // subTotal 1000.00 is written 1000, and the absent descuento leaves no slot before total.
    EXPECT_TRUE(cfdi.contains(QStringLiteral("|1000|1160|CBD020304K51|"))) << cfdi.toStdString();
    // Blanks are written as stored.
    EXPECT_TRUE(cfdi.contains(QStringLiteral("|  María   José  |")));
    // Two concepts, the first with two customs records; the second without unit and identification.
    EXPECT_TRUE(cfdi.contains(QStringLiteral("|2|pieza|X-1|Con aduanas|250.5|501|111|2011-01-01|Veracruz|222|2011-02-02|Tijuana|P-1|"
                                             "1|Sin unidad ni clave|499|499|P-2|")))
        << cfdi.toStdString();
    // No local taxes: ends right after totalImpuestosTrasladados.
    EXPECT_TRUE(cfdi.endsWith(QStringLiteral("|IVA|0.16|160|160||"))) << cfdi.toStdString();
    EXPECT_TRUE(cfd.endsWith(QStringLiteral("|IVA|0.16|160|160||")));
    // No stamp: the stamp string is just its bars.
    EXPECT_EQ(in.cfdi.gCadenaOriginalcomplementoCFDI, QStringLiteral("|||"));
}

TEST(CadenaOriginal, CountsWithEveryItemPresent)
{
    Intake in;
    in.load(cfdiFixture(QStringLiteral("cfd22_completo.xml")));
    // 2.0 header 48; concepts (6 + 2*3 + 1) + (6 + 1); taxes 2*2 + 1 + 3 + 1; local taxes 9.
    EXPECT_EQ(items(in.cfdi.gCadenaOriginal), 48 + 13 + 7 + 9 + 9) << in.cfdi.gCadenaOriginal.toStdString();
    // 3.0 header 34, same detail, tax and local parts.
    EXPECT_EQ(items(in.cfdi.gCadenaOriginalCFDI), 34 + 13 + 7 + 9 + 9) << in.cfdi.gCadenaOriginalCFDI.toStdString();
    EXPECT_TRUE(in.cfdi.gCadenaOriginal.startsWith(
        QStringLiteral("||2.2|B|77|2012-05-02T08:30:00|98765|2012|ingreso|Pago en una sola exhibición|Contado|2000|100|Pronto pago|2182.4|Efectivo|")));
    EXPECT_TRUE(in.cfdi.gCadenaOriginal.endsWith(
        QStringLiteral("|ISR|10|IVA|10|20|IVA|16|304|304|1.0|19|38|Cedular|1|19|ISH|2|38||")))
        << in.cfdi.gCadenaOriginal.toStdString();
}

TEST(CadenaOriginal, StampStringOfAStampedFile)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1001.xml")));
    const QString t = in.cfdi.gCadenaOriginalcomplementoCFDI;
    EXPECT_EQ(items(t), 6);
    const QString expected = QStringLiteral("||1.0|6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D|2012-01-16T10:26:02|%1|%2|00001000000102345678||")
                                 .arg(in.text("selloCFD"), in.text("selloSAT"));
    EXPECT_EQ(t, expected);
    EXPECT_EQ(in.text("selloCFD").size(), 172);
}

TEST(CadenaOriginal, EveryItemEmptyGivesOnlyTheBars)
{
    Intake in;
    in.load(cfdiFixture(QStringLiteral("cfdi30_vacio.xml")));
    EXPECT_EQ(in.cfdi.gCadenaOriginal, QStringLiteral("|||"));
    EXPECT_EQ(in.cfdi.gCadenaOriginalCFDI, QStringLiteral("|||"));
    EXPECT_EQ(in.cfdi.gCadenaOriginalcomplementoCFDI, QStringLiteral("|||"));
}

TEST(CadenaOriginal, SampleFilesAcrossVersions)
{
    struct Case {
        const char* file;
        const char* cfdiStart; // start of the 3.0 sequence
        const char* contains;  // something the detail or tax part must show
    } cases[] = {
        {"FA1001.xml", "||3.0|2012-01-16T10:25:33|ingreso|", "|10|pieza|TOR-012|Tornillo hexagonal 1/2\"|12.5|125|"},
        {"FA1002.xml", "||3.0|2012-02-03T12:00:05|", "|1250|1250|11 24 3456 1002345|2011-11-20|Nuevo Laredo|6|par|"},
        {"FA1003.xml", "||3.0|2012-03-10T09:15:00|", "|ISR|150|IVA|160|310|IVA|16|240|240|1.0|0|30|ISH|2|30||"},
        {"FA1004.xml", "||3.2|2012-03-15T16:40:10|", "|Servicios Integrales del Bajío, S.A.|"},
        {"NC51.xml", "||2.0|2012-01-20T11:00:00|egreso|", "|IVA|16|20|20||"},
    };
    Intake in;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        in.load(cfdiData(QLatin1String(c.file)));
        EXPECT_TRUE(in.cfdi.gCadenaOriginalCFDI.startsWith(QString::fromUtf8(c.cfdiStart))) << in.cfdi.gCadenaOriginalCFDI.toStdString();
        EXPECT_TRUE(in.cfdi.gCadenaOriginal.contains(QString::fromUtf8(c.contains))) << in.cfdi.gCadenaOriginal.toStdString();
    }
    // The ampersand RFC comes back unescaped.
    in.load(cfdiData(QStringLiteral("FA1002.xml")));
    EXPECT_TRUE(in.cfdi.gCadenaOriginalCFDI.contains(QStringLiteral("|DL&050622Q15|Distribuidora López & Asociados, S.C.|")));
    // The 2.0 note carries its approval number and year.
    in.load(cfdiData(QStringLiteral("NC51.xml")));
    EXPECT_TRUE(in.cfdi.gCadenaOriginal.startsWith(QStringLiteral("||2.0|NC|51|2012-01-20T11:00:00|12345|2011|egreso|")));
}

TEST(CadenaOriginal, OutsideTheCodePageBecomesQuestionMarks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("griego.xml"));
    writeFile(path, QStringLiteral("<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" version=\"3.0\">"
                                   "<cfdi:Receptor rfc=\"XAXX010101000\" nombre=\"Ωmega ñ €\"/></cfdi:Comprobante>")
                        .toUtf8());
    Intake in;
    in.load(path);
    EXPECT_EQ(in.cfdi.gCadenaOriginalCFDI, QStringLiteral("||3.0|XAXX010101000|?mega ñ €||"));
}

TEST(CadenaOriginal, NoDocumentLoadedFails)
{
    RunLog log;
    cfdi::CfdiIntake intake(log);
    EXPECT_THROW(cfdi::CadenaOriginalCFD(intake.ClientDataSetXML), Error);
    EXPECT_THROW(cfdi::CadenaOriginalTimbre(intake.ClientDataSetXML), Error);
}

TEST(CadenaOriginal, LoadBuildsTheSameStringsAsTheSingleBuilders)
{
    Intake in;
    for (const char* f : {"FA1002.xml", "FA1003.xml", "NC51.xml"}) {
        SCOPED_TRACE(f);
        in.load(cfdiData(QLatin1String(f)));
        EXPECT_EQ(cfdi::CadenaOriginalCFD(in.header()), in.cfdi.gCadenaOriginal);
        EXPECT_EQ(cfdi::CadenaOriginalCFDI(in.header()), in.cfdi.gCadenaOriginalCFDI);
        EXPECT_EQ(cfdi::CadenaOriginalTimbre(in.header()), in.cfdi.gCadenaOriginalcomplementoCFDI);
    }
}
