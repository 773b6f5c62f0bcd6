// The cfdi command, through the real binary.
#include "cfdi/CfdiModel.h"
#include "cfdi/CfdiTestSupport.h"
#include "cfdi/XmlSafe.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace brevant::test;

namespace {

// Each test makes its own Sandbox, runs the cfdi command in it and judges the outcome by exit
// code, standard output, standard error and the files left behind. The transformation reaches the
// command either through the xtrFile setting, which an earlier settings run has to store, or
// through --xtr. Exit code 0 stands for success, 1 for a file or transformation that is refused
// with its reason on standard error, and 2 for wrong usage.
const QString Xtr = sourcePath(QStringLiteral("data/Transformation.xtr"));
QString sample(const char* f) { return sourcePath(QStringLiteral("data/cfdi/") + QLatin1String(f)); }

} // namespace

TEST(CmdCfdi, PrintsTheThreeStringsUsingTheSetting)
{
    Sandbox sb;
    // The setting goes in first because the cfdi run below has no --xtr. Both runs use the same
    // sandbox, which is how the second finds what the first stored.
    ASSERT_EQ(sb.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), Xtr}).exitCode, 0);
    const RunResult r = sb.run({QStringLiteral("cfdi"), sample("FA1002.xml")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Empty parts are skipped, so the final newline adds no fourth entry. The size is asserted
    // before the lines are indexed.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("CadenaOriginal: ||3.0|FA|1002|2012-02-03T12:00:05|")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("CadenaOriginalCFDI: ||3.0|2012-02-03T12:00:05|")));
    // The ampersands are plain characters here, while XML has to write them as entities: the
    // string carries the parsed text.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("|DL&050622Q15|Distribuidora López & Asociados, S.C.|")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("CadenaOriginalCCDS: ||1.0|A3C5E7F9-1B2D-4F60-8A9C-B1D3E5F70812|")));
}

TEST(CmdCfdi, JsonHoldsTheWholeRecord)
{
    Sandbox sb;
    const RunResult r = sb.run({QStringLiteral("cfdi"), sample("FA1002.xml"), QStringLiteral("--xtr"), Xtr, QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError err;
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8(), &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    // The key count must match the field list, so the nested tables, such as Concepto and
    // Traslado, count as fields of the record too.
    EXPECT_EQ(o.size(), int(brevant::cfdi::headerFields().size()));
    EXPECT_EQ(o.value(QStringLiteral("folio")).toString(), QStringLiteral("1002"));
    EXPECT_EQ(o.value(QStringLiteral("total")).toDouble(), 2055.06);
    // isNull() is false for a key that is absent, so the field has to be in the output with a JSON
    // null.
    EXPECT_TRUE(o.value(QStringLiteral("ExpedidoEn_calle")).isNull());
    EXPECT_TRUE(o.value(QStringLiteral("CadenaOriginalCFDI")).toString().startsWith(QStringLiteral("||3.0|")));
    // The authority's string keeps the amounts as written (765.00, not 765).
    EXPECT_TRUE(o.value(QStringLiteral("CadenaOriginalSAT")).toString().startsWith(QStringLiteral("||3.0|2012-02-03T12:00:05|")));
    const QJsonArray concepts = o.value(QStringLiteral("Concepto")).toArray();
    ASSERT_EQ(concepts.size(), 5);
    const QJsonArray aduana = concepts[1].toObject().value(QStringLiteral("InformacionAduanera")).toArray();
    ASSERT_EQ(aduana.size(), 1);
    EXPECT_EQ(aduana[0].toObject().value(QStringLiteral("aduana")).toString(), QStringLiteral("Nuevo Laredo"));
    EXPECT_EQ(o.value(QStringLiteral("Traslado")).toArray().size(), 2);
    EXPECT_TRUE(o.value(QStringLiteral("Retencion")).toArray().isEmpty());
    // The raw output keeps the record's field order.
    EXPECT_LT(r.out.indexOf(QStringLiteral("\"fechahora\"")), r.out.indexOf(QStringLiteral("\"version\"")));
    // A parsed QJsonObject sorts its keys, so the order can only be checked by positions in the
    // raw text. The quotes around each name keep it from matching inside a longer one.
    EXPECT_LT(r.out.indexOf(QStringLiteral("\"selloSAT\"")), r.out.indexOf(QStringLiteral("\"cSerieDo01\"")));
}

TEST(CmdCfdi, QrImageDecodesToTheExactPayload)
{
    Sandbox sb;
    const QString png = sb.file(QStringLiteral("qr.png"));
    const RunResult r = sb.run({QStringLiteral("cfdi"), sample("FA1003.xml"), QStringLiteral("--xtr"), Xtr, QStringLiteral("--qr"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QImage img(png);
    // An image that could not be read has size 0 by 0, so this also proves that the file is a
    // readable picture.
    EXPECT_EQ(img.size(), QSize(200, 200));
    QProcess z;
    // zbarimg has to be installed. With --raw it prints only the decoded text, without the symbol
    // type in front, and the final newline is trimmed before comparing.
    z.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(z.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(z.readAllStandardOutput()).trimmed(),
              QStringLiteral("CBD020304K51PEIM800101HX31460.0000000D9C8B7A-6F5E-4D3C-9B2A-1F0E9D8C7B6A"));
}

TEST(CmdCfdi, UnstampedFileGetsNoVerificationCode)
{
    Sandbox sb;
    QByteArray x = readFile(sourcePath(QStringLiteral("tests/data/cfdi/cfdi40_factura.xml")));
    const qsizetype from = x.indexOf("<tfd:TimbreFiscalDigital");
    // Cuts the stamp from its opening bracket through its own "/>". The search starts at the
    // stamp, so earlier self-closed elements are left alone; with a start at 100 and "/>" at 400,
    // 302 bytes go.
    x.remove(from, x.indexOf("/>", from) + 2 - from);
    const QString xml = sb.file(QStringLiteral("sin-timbre.xml"));
    writeFile(xml, x);
    const QString png = sb.file(QStringLiteral("qr.png"));
    const RunResult r = sb.run({QStringLiteral("cfdi"), xml, QStringLiteral("--xtr"), Xtr, QStringLiteral("--qr"), png});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("El comprobante 4.0 no está timbrado (no tiene UUID)"))) << r.err.toStdString();
    // A refused code must not leave an image behind, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(png));
}

TEST(CmdCfdi, FailuresAndUsage)
{
    Sandbox sb;
    const QString withholdings = sb.file(QStringLiteral("ret.xml"));
    writeFile(withholdings, "<retenciones:Retenciones xmlns:retenciones=\"http://www.sat.gob.mx/esquemas/retencionpago/2\" Version=\"2.0\"/>");
    // Each row is one run: arguments, exit code and a piece of the expected error text. The name
    // only labels a failing row.
    struct Case {
        const char* name;
        QStringList args;
        int exit;
        const char* err;
    } cases[] = {
        {"no transformation", {QStringLiteral("cfdi"), sample("FA1001.xml")}, 1, "xtrFile"},
        {"broken file", {QStringLiteral("cfdi"), sourcePath(QStringLiteral("tests/data/cfdi/truncado.xml")), QStringLiteral("--xtr"), Xtr}, 1, "XML no válido"},
        {"bad transformation", {QStringLiteral("cfdi"), sample("FA1001.xml"), QStringLiteral("--xtr"), sample("FA1001.xml")}, 1, "transformación"},
        {"withholding certificate", {QStringLiteral("cfdi"), withholdings, QStringLiteral("--xtr"), Xtr, QStringLiteral("--qr"), sb.file(QStringLiteral("r.png"))},
         1, "(Retenciones (http://www.sat.gob.mx/esquemas/retencionpago/2))"},
        {"no file", {QStringLiteral("cfdi")}, 2, ""},
        {"unknown option", {QStringLiteral("cfdi"), sample("FA1001.xml"), QStringLiteral("--pdf")}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = sb.run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
        // Every failing run keeps standard output empty, so a caller that reads it never takes
        // part of a result for a whole one.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
}

TEST(CmdCfdi, ALargeFileLoadsInLessThanTenTimesItsSize)
{
    // FA1001 with concepts enough to come near the 20 MB limit: the whole process stays under 10x.
    Sandbox sb;
    // At about 190 bytes each, 108,000 concepts make some 20.5 MB. The two size checks below stop
    // the test if a change to the sample moves the file out of the range it is meant for.
    const int n = 108000;
    const QString big = cfdiWithConcepts(sb.path(), n);
    const qint64 size = QFileInfo(big).size();
    ASSERT_GT(size, 20LL * 1000 * 1000);
    ASSERT_LT(size, brevant::cfdi::MaxXmlBytes);
    const RunResult r = sb.run({QStringLiteral("cfdi"), big, QStringLiteral("--xtr"), Xtr});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Every concept in the strings, the last one included.
    EXPECT_TRUE(r.out.contains(QStringLiteral("|pieza|TOR-%1|").arg(n - 1, 6, 10, QLatin1Char('0'))));
    // RUSAGE_CHILDREN covers children that have ended and been waited for, and its ru_maxrss is
    // the peak of the largest one, not a sum. It therefore has to be read after the run.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    const double peak = double(children.ru_maxrss) * 1024; // kilobytes
    // For a file of 20.5 MB the bound is about 205 MB for the whole process.
    EXPECT_LT(peak, 10.0 * double(size)) << "peak " << peak / 1e6 << " MB for " << size / 1e6 << " MB";
}
