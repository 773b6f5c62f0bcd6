// What a template cannot do to the program: run its scripts for ever, take the machine's memory,
// or ask for pages and nesting that can never be laid out.
#include "core/Error.h"
#include "core/RecordSet.h"
#include "report/Report.h"
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::report;
using brevant::test::writeFile;

namespace {

// Feeds hostile or impossible templates to the report engine and checks that they end in an error
// with a useful message. The fixture offers three rows as the pipeline Lineas, then loads a
// template from memory and fills it, turning an Error into its text. Script limits are set on the
// report before that call, since it covers both steps. Layout refusals are tested by loading
// alone, and one test runs the real program to see that the limit in the installation file is
// obeyed.
struct TemplateFile {
    // The report is given the address of rows. Members are destroyed in reverse order, so
    // declaring rows first keeps it alive for as long as the report.
    MemoryRecordSet rows{QStringLiteral("Lineas"), {{QStringLiteral("numero"), FieldKind::Integer}}};
    Report report;
    TemplateFile()
    {
        for (int i = 0; i < 3; ++i) {
            rows.appendRow();
            rows.setValue(0, i);
        }
        report.setPipeline(QStringLiteral("Lineas"), &rows);
    }
    // Loads and fills; the error text of whichever fails, empty when both succeed.
    QString fail(const QByteArray& xml)
    {
        // Only Error is turned into text; an exception of another type leaves the function and
        // fails the test by itself.
        try {
            // The template comes from xml, not from this path. The path supplies the file name
            // that messages quote, as in "limites.rtm, línea 2".
            report.loadFromData(xml, QStringLiteral("/plantillas/limites.rtm"));
            report.fill();
        } catch (const Error& e) {
            return e.message();
        }
        return {};
    }
};

} // namespace

TEST(ReportLimits, EndlessOrGreedyScriptsAreStopped)
{
    // The time cases use 300 ms to stay quick. The memory cases allow 60,000 ms, so that the 64 MB
    // bound is reached first and named in the message. The last case swallows exceptions inside
    // its loop: a refusal the script could catch would let it run on.
    const struct {
        const char* name;
        int ms, mb;
        const char* xml;
        const char* message;
    } cases[] = {
        {"endless script at load", 300, 0,
         "<report master=\"Lineas\">\n<script>while (true) {}</script>\n<detail height=\"5\"/></report>",
         "el <script> se detuvo al pasar el límite de tiempo de 300 ms"},
        {"endless expression in the fill", 300, 0,
         "<report master=\"Lineas\"><detail height=\"5\">\n"
         "<expression x=\"0\" y=\"0\" width=\"9\" height=\"5\" expression=\"(function(){ while (true) {} })()\"/>\n"
         "</detail></report>",
         "limites.rtm, línea 2: el script se detuvo al pasar el límite de tiempo de 300 ms al evaluar"},
        {"allocation without end", 60000, 64,
         "<report master=\"Lineas\">\n<script>var a = []; while (true) a.push(new Array(100000).fill(1));</script>\n"
         "<detail height=\"5\"/></report>",
         "el límite de memoria de 64 MB"},
        {"allocation that catches the refusal", 60000, 64,
         "<report master=\"Lineas\">\n<script>var a = []; while (true) try { a.push(new Array(100000).fill(1)); } catch (e) {}</script>\n"
         "<detail height=\"5\"/></report>",
         "el límite de memoria de 64 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new report for each case, so that nothing from a stopped script carries over to the
        // next.
        TemplateFile p;
        p.report.setScriptLimits(c.ms, c.mb);
        const QString e = p.fail(c.xml);
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.message))) << e.toStdString();
    }
    // The budget is the fill's, not each evaluation's: many short ones that add up are stopped too.
    TemplateFile p;
    // With the 3 rows of the fixture there are 203, each busy for about 5 ms: some 1,015 ms in
    // total against 300, though no single evaluation comes near the limit.
    p.report.setScriptLimits(300, 0);
    for (int i = 0; i < 200; ++i) {
        p.rows.appendRow();
        p.rows.setValue(0, i);
    }
    const QString e = p.fail("<report master=\"Lineas\"><detail height=\"1\">"
                              "<expression x=\"0\" y=\"0\" width=\"9\" height=\"1\" "
                              "expression=\"(function(){ var t = Date.now(); while (Date.now() - t &lt; 5) {} return 1; })()\"/>"
                              "</detail></report>");
    EXPECT_TRUE(e.contains(QStringLiteral("límite de tiempo"))) << e.toStdString();
    // The same template fills again once its lines fit: every fill has a budget of its own.
    p.rows.clear();
    // Ten rows at 5 ms need about 50 ms, well within the 300.
    for (int i = 0; i < 10; ++i) {
        p.rows.appendRow();
        p.rows.setValue(0, i);
    }
    // fill() is called without loading again, so the template must have survived the stopped fill.
    EXPECT_NO_THROW(p.report.fill());
    // Within the bounds the same engine fills again.
    EXPECT_EQ(p.fail("<report master=\"Lineas\"><detail height=\"5\">"
                      "<expression x=\"0\" y=\"0\" width=\"9\" height=\"5\" expression=\"Lineas.numero * 2\"/>"
                      "</detail></report>"),
              QString());
}

TEST(ReportLimits, PlantillaStopsAnEndlessTemplateAtTheInstallationLimit)
{
    test::Sandbox box;
    // The 500 has to come back in the error text as 500 ms, which shows that the value from this
    // file reached the script engine.
    writeFile(box.installationFile(), "[Plantillas]\nLimiteScript=500\n");
    writeFile(box.file(QStringLiteral("bucle.rtm")),
              "<report master=\"DatosFactura\">\n<script>while (true) {}</script>\n<detail height=\"5\"/></report>\n");
    ASSERT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"),
                       test::sourcePath(QStringLiteral("data/Transformation.xtr"))})
                  .exitCode,
              0);
    // A plain sandbox is enough here: no demo company is prepared, and the document comes from the
    // CFDI file.
    const test::RunResult r = box.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), box.file(QStringLiteral("bucle.rtm")),
                                       QStringLiteral("--xml"), test::sourcePath(QStringLiteral("data/cfdi/FA1001.xml")),
                                       QStringLiteral("--salida"), box.file(QStringLiteral("bucle.pdf"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("bucle.rtm, línea 2: el <script> se detuvo al pasar el límite de tiempo de 500 ms")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(box.file(QStringLiteral("bucle.pdf"))));
}

namespace {

// Subreports nested n deep, each inside the detail band of the one above.
QByteArray nested(int n)
{
    // The depth in elements is 2 + 2n, because report and detail enclose n pairs of subreport and
    // detail. nested(65) is 132 deep, below the bound of 256 elements, so it meets the subreport
    // bound; nested(2500) is 5,002 deep and meets the element bound.
    QByteArray x = "<report master=\"Lineas\"><detail height=\"5\">";
    for (int i = 0; i < n; ++i)
        x += "<subreport pipeline=\"Lineas\" x=\"0\" y=\"0\" width=\"10\"><detail height=\"1\">";
    for (int i = 0; i < n; ++i)
        x += "</detail></subreport>";
    return x + "</detail></report>";
}

} // namespace

TEST(ReportLimits, LayoutsThatCanNeverBeLaidOutAreRefusedWhenRead)
{
    // The millimetres follow from 266.7 usable on an empty page. A header and footer of 100 each
    // leave 66.7, too little for a detail of 70; a footer of 10 leaves 256.7 for the first page
    // header. That header takes the place of the normal one: 266.7 - 150 = 116.7, with the other
    // header's 10 mm not subtracted.
    const struct {
        const char* name;
        QByteArray xml;
        const char* message;
    } cases[] = {
        {"page header taller than the page", "<report master=\"Lineas\">\n<pageHeader height=\"270\"/><detail height=\"5\"/></report>",
         "línea 2: la banda <pageHeader> de 270.0 mm no cabe en una página vacía"},
        {"detail taller than what header and footer leave",
         "<report master=\"Lineas\"><pageHeader height=\"100\"/><pageFooter height=\"100\"/>\n<detail height=\"70\"/></report>",
         "línea 2: la banda <detail> de 70.0 mm no cabe en una página vacía (quedan 66.7 mm)"},
        {"first page header taller than the page", "<report master=\"Lineas\"><pageFooter height=\"10\"/>\n<firstPageHeader height=\"260\"/></report>",
         "línea 2: la banda <firstPageHeader> de 260.0 mm no cabe en una página vacía (quedan 256.7 mm)"},
        {"detail taller than what the first page header leaves",
         "<report master=\"Lineas\"><pageHeader height=\"10\"/><firstPageHeader height=\"150\"/>\n<detail height=\"120\"/></report>",
         "línea 2: la banda <detail> de 120.0 mm no cabe en una página vacía (quedan 116.7 mm)"},
        {"group footer of a subreport",
         "<report master=\"Lineas\"><detail height=\"5\"><subreport pipeline=\"Lineas\" x=\"0\" y=\"0\" width=\"10\">"
         "<group name=\"g\" breakOn=\"numero\">\n<footer height=\"300\"/></group><detail height=\"1\"/></subreport></detail></report>",
         "la banda <footer> de 300.0 mm"},
        {"negative band height", "<report master=\"Lineas\">\n<detail height=\"-5\"/></report>", "\"height\" no puede ser negativo"},
        {"negative margin", "<report master=\"Lineas\" marginTop=\"-20\">\n<detail height=\"5\"/></report>",
         "\"marginTop\" no puede ser negativo"},
        {"subreports 65 deep", nested(65), "más de 64 subreportes anidados"},
        {"elements 5,000 deep", nested(2500), "el formato anida más de 256 elementos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateFile p;
        // Read only: filling one of these is what ran without end.
        try {
            p.report.loadFromData(c.xml, QStringLiteral("/plantillas/limites.rtm"));
            // Reached only when the load succeeds, which is the failure here.
            ADD_FAILURE() << "read";
        } catch (const XmlError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        // A refused template must not count as loaded, or a caller could go on to fill it.
        EXPECT_FALSE(p.report.loaded());
    }
    // Up to the bounds a layout still fills.
    TemplateFile p;
    // 63 subreports make 128 nested elements, inside both bounds.
    EXPECT_EQ(p.fail(nested(63)), QString());
    // The same header and footer as in the refused case, but 66 mm fits into the 66.7 left.
    EXPECT_EQ(p.fail("<report master=\"Lineas\"><pageHeader height=\"100\"/><pageFooter height=\"100\"/><detail height=\"66\"/></report>"),
              QString());
}
