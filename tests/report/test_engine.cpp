// The report engine: templates filled from in-memory pipelines into page models, compared in
// their stable text form against golden files (BREVANT_UPDATE_GOLDEN=1 rewrites them).
#include "core/Decimal.h"
#include "core/Error.h"
#include "core/NumberFormat.h"
#include "core/RecordSet.h"
#include "report/PageModelText.h"
#include "report/Report.h"
#include "report/TextLayout.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::report;
using brevant::test::sourcePath;
using brevant::test::writeFile;

namespace {

// The usual master pipeline: line i is numbered i and worth 10.5 * i, so n lines add up to 10.5 *
// n * (n + 1) / 2. The tests derive their expected sums from that formula.
std::unique_ptr<MemoryRecordSet> lines(int count, const QStringList& customers = {QStringLiteral("C0001")})
{
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("Lineas"),
        std::vector<FieldDef>{{QStringLiteral("numero"), FieldKind::Integer},
                              {QStringLiteral("cliente"), FieldKind::Text, 20},
                              {QStringLiteral("descripcion"), FieldKind::Text, 100},
                              {QStringLiteral("importe"), FieldKind::Decimal}});
    for (int i = 1; i <= count; ++i) {
        rs->appendRow();
        rs->setValue(0, i);
        rs->setValue(1, customers[(i - 1) * customers.size() / count]);
        rs->setValue(2, QStringLiteral("Artículo número %1").arg(i));
        rs->setValue(3, QVariant::fromValue(Decimal::fromDouble(i * 10.5)));
    }
    return rs;
}

// A one-row document with its concepts nested as a table field, empty at first. That field must
// stay at index 3, the number by which addConcept and the fixture find it.
std::unique_ptr<MemoryRecordSet> document(const QString& string = {})
{
    FieldDef conceptCode{QStringLiteral("Concepto"), FieldKind::Table};
    conceptCode.children = {{QStringLiteral("descripcion"), FieldKind::Text, 31}, {QStringLiteral("importe"), FieldKind::Decimal}};
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("Doc"), std::vector<FieldDef>{{QStringLiteral("serie"), FieldKind::Text, 25},
                                                     {QStringLiteral("folio"), FieldKind::Text, 20},
                                                     {QStringLiteral("CadenaOriginal"), FieldKind::Memo},
                                                     conceptCode});
    rs->appendRow();
    rs->setValue(0, QStringLiteral("FA"));
    rs->setValue(1, QStringLiteral("1001"));
    rs->setValue(2, string);
    return rs;
}

// Appends to the nested table of the document's single row. Call it before the fill that should
// show the concept.
void addConcept(MemoryRecordSet& doc, const QString& text, double amount)
{
    MemoryRecordSet& c = doc.childTable(3);
    c.appendRow();
    c.setValue(0, text);
    c.setValue(1, QVariant::fromValue(Decimal::fromDouble(amount)));
}

// A file that cannot be opened reads as empty, which expectGolden then reports as missing.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Compares a page model with its stored text. In update mode it writes the file and returns
// without comparing, so such a run proves nothing about the layout. The ASSERT macros leave this
// function alone, not the test that called it.
void expectGolden(const PageModel& m, const QString& name)
{
    const QString path = sourcePath(QStringLiteral("tests/data/report/%1.txt").arg(name));
    const QString actual = pageModelText(m);
    if (qEnvironmentVariableIsSet("BREVANT_UPDATE_GOLDEN")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual.toUtf8());
        return;
    }
    const QString expected = readText(path);
    ASSERT_FALSE(expected.isEmpty()) << "missing golden file " << path.toStdString();
    // Converted to std::string so that GoogleTest prints a readable difference line by line.
    EXPECT_EQ(expected.toStdString(), actual.toStdString()) << name.toStdString();
}

// Keeps the order of the items on the page. Some tests depend on it, such as those that take the
// last text as the footer.
QStringList texts(const Page& p)
{
    QStringList out;
    for (const PageItem& it : p.items)
        if (it.kind == ItemKind::Text)
            out << it.text;
    return out;
}

// A report with its data, parameter, print handler and clock in place. All of this is bound before
// a template is loaded, because loading checks the names of pipelines, fields and handlers against
// what is registered.
struct Fixture {
    Fixture()
    {
        report.setPipeline(QStringLiteral("Lineas"), rows.get());
        report.setPipeline(QStringLiteral("Doc"), doc.get());
        // Conceptos is the document's own child table, not a copy, so concepts added later show up
        // in the next fill.
        report.setPipeline(QStringLiteral("Conceptos"), doc->child(3));
        report.setParameter(QStringLiteral("RAP"), QStringLiteral("True"));
        // Notes which component asked for a picture and supplies a plain black square. The lambda
        // captures this, so a fixture must stay where it was built.
        report.registerHandler(QStringLiteral("ppImageCFDIPrint"), [this](const QString& name, QImage& picture) {
            handlerCalls << name;
            picture = QImage(20, 20, QImage::Format_RGB32);
            picture.fill(Qt::black);
        });
        // A fixed time, so that printed dates stay the same from run to run and golden files
        // remain comparable.
        report.setClock(QDateTime(QDate(2012, 1, 16), QTime(10, 25, 33)));
    }
    void setRows(std::unique_ptr<MemoryRecordSet> r)
    {
        // The assignment destroys the old rows while the report still points at them, so the
        // pipeline has to be pointed at the new ones before anything else uses the report.
        rows = std::move(r);
        report.setPipeline(QStringLiteral("Lineas"), rows.get());
    }
    void setDocument(std::unique_ptr<MemoryRecordSet> d)
    {
        // Two pipelines depend on the document. Rebinding Doc alone would leave Conceptos pointing
        // into the destroyed one.
        doc = std::move(d);
        report.setPipeline(QStringLiteral("Doc"), doc.get());
        report.setPipeline(QStringLiteral("Conceptos"), doc->child(3));
    }
    void load(const QString& name) { report.load(sourcePath(QStringLiteral("tests/data/report/%1.rtm").arg(name))); }

    // Declared before report, so the data is built first and destroyed last, and the report does
    // not outlive what it points at.
    std::unique_ptr<MemoryRecordSet> rows = lines(60);
    std::unique_ptr<MemoryRecordSet> doc = document();
    Report report;
    QStringList handlerCalls;
};

} // namespace

TEST(ReportEngine, SixtyLinesBreakAcrossPagesWithHeaderOnEveryPageAndSummaryOnTheLast)
{
    Fixture f;
    f.load(QStringLiteral("lines"));
    const PageModel m = f.report.fill();
    // An assertion, because the total of three pages is built into the page labels and the index
    // of the last page below.
    ASSERT_EQ(m.pages.size(), 3u);
    int detailLines = 0;
    for (size_t p = 0; p < m.pages.size(); ++p) {
        const QStringList t = texts(m.pages[p]);
        EXPECT_TRUE(t.contains(QStringLiteral("Encabezado"))) << p;
        EXPECT_TRUE(t.contains(QStringLiteral("Folio FA1001"))) << p;
        EXPECT_TRUE(t.contains(QStringLiteral("Página %1 de 3").arg(p + 1))) << p;
        // The title belongs to the first page and the summary to the last, so presence is compared
        // with the page number both ways: missing where due and present elsewhere both fail.
        EXPECT_EQ(t.contains(QStringLiteral("Listado")), p == 0) << p;
        EXPECT_EQ(t.contains(QStringLiteral("Total")), p == 2) << p;
        for (const QString& s : t)
            if (s.startsWith(QStringLiteral("Artículo número ")))
                ++detailLines;
        // nothing of the body runs into the page footer
        for (const PageItem& it : m.pages[p].items) {
            // Page height less the bottom margin and the footer: 150 - 10 - 6 = 134 mm. The small
            // tolerance absorbs rounding in double.
            if (it.text.startsWith(QStringLiteral("Artículo")))
                EXPECT_LE(it.rectMm.bottom(), 150 - 10 - 6 + 1e-6);
        }
    }
    // Lines are counted over all pages, so one lost or printed twice at a page break shows up
    // here.
    EXPECT_EQ(detailLines, 60);
    const QStringList last = texts(m.pages[2]);
    EXPECT_TRUE(last.contains(QStringLiteral("60")));           // Renglones
    EXPECT_TRUE(last.contains(QStringLiteral("$19,215.00")));   // 10.5 * (1 + ... + 60)
    expectGolden(m, QStringLiteral("lines"));
}

TEST(ReportEngine, FillsAgainWithTheSameResultAndResetsPageSums)
{
    Fixture f;
    f.load(QStringLiteral("lines"));
    const QString first = pageModelText(f.report.fill());
    // Counters, sums and page numbers must start afresh with each fill; anything carried over
    // would change the second text.
    EXPECT_EQ(first, pageModelText(f.report.fill()));
    // the page sums restart on each page: the three add up to the total
    static const QRegularExpression re(QStringLiteral("Suma de la página \\$([\\d,.]+)"));
    double sum = 0;
    auto it = re.globalMatch(first);
    int n = 0;
    while (it.hasNext()) {
        sum += it.next().captured(1).remove(QLatin1Char(',')).toDouble();
        ++n;
    }
    EXPECT_EQ(n, 3);
    EXPECT_DOUBLE_EQ(sum, 19215.0);
}

TEST(ReportEngine, PageSumsCountTheLinesOnTheirPage)
{
    // A title leaves room for one line on the first page, then two a page: a line that does not fit
    // counts on the page it moves to. The report's own sum runs on over the pages, and the running
    // total a footer shows is that of the lines up to its page.
    Fixture f;
    f.report.loadFromData(R"(<report master="Lineas" pageWidth="100" pageHeight="30" margins="5">
  <variable name="C" calc="count" reset="page"/>
  <variable name="S" calc="sum" field="importe" reset="page"/>
  <variable name="T" calc="sum" field="importe"/>
  <title height="6"><label x="0" y="0" width="50" height="5">Titulo</label></title>
  <detail height="6"><field x="0" y="0" width="20" height="5" field="numero"/></detail>
  <summary height="5"><field x="50" y="0" width="40" height="5" variable="T" format="'T='0.00"/></summary>
  <pageFooter height="5">
    <field x="0" y="0" width="10" height="5" variable="C" format="'C='0"/>
    <field x="10" y="0" width="30" height="5" variable="S" format="'S='0.00"/>
    <field x="40" y="0" width="40" height="5" variable="T" format="'A='0.00"/>
  </pageFooter>
</report>)",
                          QStringLiteral("p.rtm"));
    const PageModel m = f.report.fill();
    ASSERT_EQ(m.pages.size(), 31u);
    int seen = 0;
    for (size_t p = 0; p < m.pages.size(); ++p) {
        QList<int> numbers;
        QString pie;
        for (const PageItem& it : m.pages[p].items) {
            // The title and the summary also print in the body, so they are set aside before the
            // rest is read as line numbers.
            if (it.kind != ItemKind::Text || it.text == QLatin1String("Titulo") || it.text.startsWith(QLatin1String("T=")))
                continue;
            // The footer starts at 30 - 5 - 5 = 20 mm. Its three fields are collected in order,
            // with a blank after each one.
            if (it.rectMm.top() >= 30 - 5 - 5 - 1e-6)
                pie += it.text + QLatin1Char(' ');
            else
                numbers << it.text.toInt();
        }
        ASSERT_EQ(numbers.size(), p == 0 || p == 30 ? 1 : 2) << p;
        int sum = 0;
        for (int n : numbers) {
            // The counter runs on over the pages, so this checks both the order and that no line
            // is skipped.
            EXPECT_EQ(n, ++seen);
            sum += n;
        }
        // the running total in the footer counts what the pages so far show
        const double accumulated = 10.5 * seen * (seen + 1) / 2;
        EXPECT_EQ(pie, QStringLiteral("C=%1 S=%2 A=%3 ")
                           .arg(numbers.size())
                           .arg(FormatFloat(QStringLiteral("0.00"), sum * 10.5), FormatFloat(QStringLiteral("0.00"), accumulated)))
            << "page " << p + 1;
    }
    EXPECT_TRUE(texts(m.pages.back()).contains(QStringLiteral("T=19215.00")));
}

TEST(ReportEngine, GroupBreakPrintsHeadersFootersAndGroupSums)
{
    Fixture f;
    // Three customers with three consecutive lines each, so every group has a sum of its own to
    // look for.
    f.setRows(lines(9, {QStringLiteral("C0001"), QStringLiteral("C0002"), QStringLiteral("C0003")}));
    f.load(QStringLiteral("groups"));
    const PageModel m = f.report.fill();
    ASSERT_EQ(m.pages.size(), 1u);
    const QStringList t = texts(m.pages[0]);
    // One heading for each customer: a break inside a block, or a missed one, changes the count.
    EXPECT_EQ(t.filter(QStringLiteral("Cliente: ")).size(), 3);
    EXPECT_TRUE(t.contains(QStringLiteral("$63.00")));  // 10.5 * (1+2+3)
    EXPECT_TRUE(t.contains(QStringLiteral("$157.50"))); // 10.5 * (4+5+6)
    EXPECT_TRUE(t.contains(QStringLiteral("$252.00"))); // 10.5 * (7+8+9)
    // The grand total, 10.5 * 45, shows that resetting the group sums leaves the report's own sum
    // alone.
    EXPECT_TRUE(t.contains(QStringLiteral("$472.50")));
    EXPECT_EQ(t.filter(QStringLiteral("3 líneas")).size(), 3);
    EXPECT_TRUE(t.contains(QStringLiteral("73.50"))); // smallest of the second customer
    EXPECT_TRUE(t.contains(QStringLiteral("94.50"))); // largest of the third
    expectGolden(m, QStringLiteral("groups"));
}

TEST(ReportEngine, LongOriginalStringWrapsAtAnyCharacterAndOverflowsToTheNextPage)
{
    QString string = QStringLiteral("||3.0|FA|1001|2012-01-16T10:25:33|");
    // Filled past the target and cut back to 1998, so that with the closing bars the string has
    // exactly 2000 characters. The filler has no blanks, which leaves a wrap at words nowhere to
    // break.
    while (string.size() < 1998)
        string += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/=");
    string = string.left(1998) + QStringLiteral("||");
    ASSERT_EQ(string.size(), 2000);
    Fixture f;
    f.setDocument(document(string));
    f.load(QStringLiteral("memo"));
    const PageModel m = f.report.fill();
    ASSERT_GE(m.pages.size(), 2u);
    QString joined;
    TextLayout layout;
    for (const Page& p : m.pages)
        for (const PageItem& it : p.items)
            if (it.kind == ItemKind::Text && it.font.sizePt == 6) { // the memo's lines
                joined += it.text;
                EXPECT_LE(layout.widthMm(it.font, it.text), 78 + 1e-6);
                EXPECT_LE(it.rectMm.bottom(), 120 - 10 - 5 + 1e-6);
            }
    // Joining the printed pieces must give the original back, so no character is lost, doubled or
    // replaced at a line or page break.
    EXPECT_EQ(joined, string);
    // the label below the memo follows it on the last page
    EXPECT_TRUE(texts(m.pages.back()).contains(QStringLiteral("Fin de la cadena")));
    // Placed under a memo that grows, the label has to wait for the memo's end and must not print
    // at its design position on the first page.
    EXPECT_FALSE(texts(m.pages.front()).contains(QStringLiteral("Fin de la cadena")));
    expectGolden(m, QStringLiteral("memo"));
}

TEST(ReportEngine, WordWrapBreaksAtBlanksAndKeepsLineBreaks)
{
    TextLayout layout;
    FontSpec font;
    // The text is wider than 25 mm, so the part before the line break takes at least two lines;
    // "ocho" then stands alone because of the break, not the width.
    const QStringList l = layout.wrap(font, QStringLiteral("uno dos tres cuatro cinco seis siete\nocho"), 25);
    ASSERT_GE(l.size(), 3);
    EXPECT_EQ(l.last(), QStringLiteral("ocho"));
    for (const QString& s : l) {
        EXPECT_FALSE(s.startsWith(QLatin1Char(' ')));
        EXPECT_LE(layout.widthMm(font, s), 25 + 1e-6);
        // Each piece must be a whole word of the original. An empty line or a double blank would
        // split into an empty word and fail as well.
        for (const QString& w : s.split(QLatin1Char(' ')))
            EXPECT_TRUE(QStringLiteral("uno dos tres cuatro cinco seis siete ocho").split(QLatin1Char(' ')).contains(w)) << w.toStdString();
    }
}

// An original string fills its lines to the width and keeps every character, blanks included; a
// memo so marked in a template prints it that way.
TEST(ReportEngine, BreakAnywhereFillsEveryLineAndKeepsEveryCharacter)
{
    // The double blank before the number is deliberate: it is what wrapping at words could drop
    // and what this mode must keep.
    QString string = QStringLiteral("||4.0|F|2040|");
    for (int i = 0; i < 12; ++i)
        string += QStringLiteral("31161700|TOR-%1|1|H87|Pieza|Tornillo hexagonal de prueba  %1|12.50|").arg(i);
    TextLayout layout;
    FontSpec font;
    font.sizePt = 6;
    // fill breaks after whichever character still fits, while wrap, used below for comparison,
    // looks for a blank.
    const QStringList filled = layout.fill(font, string, 60);
    EXPECT_EQ(filled.join(QString()), string);
    for (qsizetype i = 0; i < filled.size(); ++i) {
        EXPECT_LE(layout.widthMm(font, filled[i]), 60 + 1e-6);
        // The last line is exempt, since it holds whatever is left over.
        if (i + 1 < filled.size()) // full: the next character would not fit
            EXPECT_GT(layout.widthMm(font, filled[i] + filled[i + 1].at(0)), 60);
    }
    // Breaking early at blanks wastes width, so the same text needs more lines in the other mode.
    EXPECT_LT(filled.size(), layout.wrap(font, string, 60).size());

    Fixture f;
    f.setDocument(document(string));
    f.report.loadFromData(R"(<report master="Doc" pageWidth="100" pageHeight="200" margins="5">
  <detail height="3" stretch="true"><memo x="0" y="0" width="60" height="3" size="6" field="CadenaOriginal" breakAnywhere="true"/></detail>
</report>)",
                          QStringLiteral("c.rtm"));
    // The memo has the same size and width as the direct call above, 6 points and 60 mm, so the
    // printed lines must equal it exactly. The page is tall enough to hold them all.
    EXPECT_EQ(texts(f.report.fill().pages.at(0)), filled);
}

TEST(ReportEngine, NoDataDocumentPrintsTheNoDataBandOnly)
{
    Fixture f;
    // Zero lines: the master has its fields but no rows, which is different from a pipeline that
    // is missing.
    f.setRows(lines(0));
    f.load(QStringLiteral("nodata"));
    const PageModel m = f.report.fill();
    ASSERT_EQ(m.pages.size(), 1u);
    const QStringList t = texts(m.pages[0]);
    EXPECT_TRUE(t.contains(QStringLiteral("Sin datos para este documento")));
    EXPECT_TRUE(t.contains(QStringLiteral("Página 1 de 1")));
    // The clock set by the fixture, in day, month, year order.
    EXPECT_TRUE(t.contains(QStringLiteral("16/01/2012 10:25:33")));
    EXPECT_FALSE(t.contains(QStringLiteral("$0.00"))); // no summary
    expectGolden(m, QStringLiteral("nodata"));
}

TEST(ReportEngine, SubreportScriptParameterAndPrintHandler)
{
    Fixture f;
    addConcept(*f.doc, QStringLiteral("Tornillo"), 125);
    // A zero amount is the case the template's print condition hides. It adds nothing to the sum
    // either, so 125 + 300 gives the 425.00 below.
    addConcept(*f.doc, QStringLiteral("Sin importe"), 0);
    addConcept(*f.doc, QStringLiteral("Martillo"), 300);
    f.load(QStringLiteral("subreport"));
    const PageModel m = f.report.fill();
    ASSERT_EQ(m.pages.size(), 1u);
    const QStringList t = texts(m.pages[0]);
    EXPECT_TRUE(t.contains(QStringLiteral("FA-1001")));
    EXPECT_TRUE(t.contains(QStringLiteral("RAP=True")));
    EXPECT_TRUE(t.contains(QStringLiteral("Tornillo")));
    EXPECT_FALSE(t.contains(QStringLiteral("Sin importe"))); // printWhen
    EXPECT_TRUE(t.contains(QStringLiteral("425.00")));
    // The handler is registered as ppImageCFDIPrint but receives the name of the component. The
    // list also shows that one fill calls it once.
    EXPECT_EQ(f.handlerCalls, QStringList{QStringLiteral("ppImageCFDI")});
    expectGolden(m, QStringLiteral("subreport"));

    // a document without concepts prints the subreport's no-data band
    f.setDocument(document());
    EXPECT_TRUE(texts(f.report.fill().pages[0]).contains(QStringLiteral("Sin conceptos")));
}

TEST(ReportEngine, TemplateErrorsNameTheThingAndTheLine)
{
    // One broken template: the label for messages, the faulty element, and the part of the error
    // text that must name the culprit.
    struct Case {
        const char* name;
        const char* body; // inserted at line 3
        const char* expected;
    };
    const Case cases[] = {
        {"unknown pipeline", "<detail height=\"5\"><field x=\"0\" y=\"0\" width=\"9\" height=\"5\" pipeline=\"DatosNada\" field=\"x\"/></detail>",
         "pipeline desconocido \"DatosNada\""},
        {"unknown field", "<detail height=\"5\"><field x=\"0\" y=\"0\" width=\"9\" height=\"5\" field=\"importeX\"/></detail>",
         "campo desconocido \"Lineas.importeX\""},
        {"unknown field in an expression", "<detail height=\"5\"><expression x=\"0\" y=\"0\" width=\"9\" height=\"5\" expression=\"Doc.serie + Doc.folioX\"/></detail>",
         "campo desconocido \"Doc.folioX\""},
        {"unknown handler", "<detail height=\"5\"><image name=\"ppImageCFDI\" x=\"0\" y=\"0\" width=\"9\" height=\"5\" onPrint=\"ppImageQR\"/></detail>",
         "manejador desconocido \"ppImageQR\""},
        {"unknown variable", "<summary height=\"5\"><field x=\"0\" y=\"0\" width=\"9\" height=\"5\" variable=\"Suma\"/></summary>",
         "variable desconocida \"Suma\""},
        {"bad expression", "<detail height=\"5\"><expression x=\"0\" y=\"0\" width=\"9\" height=\"5\" expression=\"Doc.serie +\"/></detail>",
         "error en la expresión"},
        {"unknown component", "<detail height=\"5\"><barcode x=\"0\" y=\"0\" width=\"9\" height=\"5\"/></detail>", "componente desconocido <barcode>"},
        {"missing height", "<detail><label x=\"0\" y=\"0\" width=\"9\" height=\"5\">a</label></detail>", "falta el atributo \"height\""},
        {"malformed XML", "<detail height=\"5\"><label x=\"0\" y=\"0\" width=\"9\" height=\"5\">a</detail>", "XML mal formado"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that loaded() below cannot be true because of an earlier
        // template.
        Fixture f;
        const QByteArray xml = QByteArray("<?xml version=\"1.0\"?>\n<report master=\"Lineas\">\n") + c.body + "\n</report>\n";
        try {
            // Nothing is filled here: unknown names are found while loading, even those inside an
            // expression. The path is just a name for the messages, as the template comes from
            // memory.
            f.report.loadFromData(xml, QStringLiteral("/plantillas/prueba.rtm"));
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const XmlError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("prueba.rtm, línea 3"))) << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(e.line(), 3) << c.name;
        }
        // A template that fails to load into an empty report must not leave it half loaded.
        EXPECT_FALSE(f.report.loaded()) << c.name;
    }
}

TEST(ReportEngine, FailedLoadKeepsThePreviousLayoutAndMissingFileFails)
{
    Fixture f;
    f.load(QStringLiteral("nodata"));
    // The template is well-formed but names an unknown master, so the failure comes after parsing,
    // when a careless load would already have replaced the old layout.
    EXPECT_THROW(f.report.loadFromData("<report master=\"Nada\"/>", QStringLiteral("x.rtm")), XmlError);
    EXPECT_TRUE(f.report.fileName().endsWith(QStringLiteral("nodata.rtm")));
    // A file that cannot be read raises the general Error, since there is no template line to
    // name.
    EXPECT_THROW(f.report.load(QStringLiteral("/no/existe/formato.rtm")), Error);
    EXPECT_TRUE(f.report.fileName().endsWith(QStringLiteral("nodata.rtm")));
}

TEST(ReportEngine, FieldsRemovedFromAPipelineAfterLoadFailTheFillWithTheLine)
{
    Fixture f;
    f.load(QStringLiteral("lines"));
    // Bound under the same name but with one field left. The template passed its check on load, so
    // the missing fields have to be noticed again when filling.
    MemoryRecordSet other(QStringLiteral("Lineas"), {{QStringLiteral("numero"), FieldKind::Integer}});
    other.appendRow();
    f.report.setPipeline(QStringLiteral("Lineas"), &other);
    try {
        f.report.fill();
        ADD_FAILURE() << "filled";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("campo desconocido \"Lineas."))) << e.message().toStdString();
        EXPECT_GT(e.line(), 0);
    }
}

TEST(ReportEngine, RuntimeScriptErrorNamesTheExpression)
{
    Fixture f;
    // The expression is correct as syntax and its field exists, so loading succeeds; the unknown
    // function shows when the expression is evaluated. It stands on the third line of the text.
    f.report.loadFromData("<report master=\"Lineas\">\n<detail height=\"5\">\n"
                          "<expression x=\"0\" y=\"0\" width=\"9\" height=\"5\" expression=\"noExiste(Lineas.numero)\"/>\n"
                          "</detail></report>",
                          QStringLiteral("rt.rtm"));
    try {
        f.report.fill();
        ADD_FAILURE() << "filled";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("rt.rtm, línea 3"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("noExiste"))) << e.message().toStdString();
    }
}

TEST(ReportEngine, PipelineFollowsItsDataSourceAndAMissingOneIsEmpty)
{
    Fixture f;
    RecordSet* source = nullptr;
    // The report is given the address of the pointer, not the record set, and follows it at each
    // fill. Pointing source elsewhere is enough to change documents; no second bind is needed.
    f.report.bindPipeline(QStringLiteral("Lineas"), &source);
    f.load(QStringLiteral("nodata"));
    // The pointer is still null here, and the report treats that as no data instead of failing.
    EXPECT_TRUE(texts(f.report.fill().pages[0]).contains(QStringLiteral("Sin datos para este documento")));
    MemoryRecordSet notOpened(QStringLiteral("Consulta"), {}); // a query that has not run has no fields yet
    source = &notOpened;
    EXPECT_TRUE(texts(f.report.fill().pages[0]).contains(QStringLiteral("Sin datos para este documento")));
    auto three = lines(3);
    // The local variable keeps ownership, so it must live through the fill that follows. The
    // template loaded while the source was null now prints lines and their sum, 10.5 * (1 + 2 + 3)
    // = 63.00.
    source = three.get(); // re-pointed at the next document's rows
    const QStringList t = texts(f.report.fill().pages[0]);
    EXPECT_TRUE(t.contains(QStringLiteral("Artículo número 3")));
    EXPECT_TRUE(t.contains(QStringLiteral("$63.00")));
}

TEST(ReportEngine, GroupOnNewPagesRepeatsItsHeaderAndTheLastPageHasItsOwnFooter)
{
    Fixture f;
    f.setRows(lines(40, {QStringLiteral("C0001"), QStringLiteral("C0002")}));
    f.report.loadFromData(R"(<report master="Lineas" pageWidth="100" pageHeight="100" margins="5">
  <pageHeader height="5"><label x="0" y="0" width="50" height="5">Encabezado</label></pageHeader>
  <group name="Cliente" breakOn="cliente">
    <header height="5" newPage="true" printOnEveryPage="true">
      <expression x="0" y="0" width="50" height="5" expression="'Cliente ' + Lineas.cliente"/>
    </header>
  </group>
  <detail height="5"><field x="0" y="0" width="50" height="5" field="descripcion"/></detail>
  <pageFooter height="5"><label x="0" y="0" width="50" height="5">Sigue</label>
    <system x="50" y="0" width="40" height="5" text="Hoja [page]/[pages]"/></pageFooter>
  <lastPageFooter height="10"><label x="0" y="0" width="50" height="5">Fin</label></lastPageFooter>
</report>)",
                          QStringLiteral("g.rtm"));
    const PageModel m = f.report.fill();
    // 20 lines per customer, 15 rows of 5 mm fit below header and group header: 2 pages each
    ASSERT_EQ(m.pages.size(), 4u);
    for (size_t p = 0; p < m.pages.size(); ++p) {
        const QStringList t = texts(m.pages[p]);
        EXPECT_TRUE(t.contains(p < 2 ? QStringLiteral("Cliente C0001") : QStringLiteral("Cliente C0002"))) << p;
        EXPECT_EQ(t.contains(QStringLiteral("Fin")), p == 3) << p;
        // The last page's footer replaces the ordinary one as a whole, so the page number printed
        // beside "Sigue" is absent there as well.
        EXPECT_EQ(t.contains(QStringLiteral("Sigue")), p != 3) << p;
        EXPECT_EQ(t.contains(QStringLiteral("Hoja %1/4").arg(p + 1)), p != 3) << p;
    }
    // The second customer's first line, on the page that its group header started.
    EXPECT_TRUE(texts(m.pages[2]).contains(QStringLiteral("Artículo número 21")));
}

// A long document: the first page has its full header, the others a short one, and the column
// titles (a group header printed on every page) head the pages with lines and only those.
TEST(ReportEngine, FirstPageHeaderAndColumnTitlesOnlyAboveLines)
{
    // The group's expression is a constant, so there is one group and its header works purely as
    // column titles.
    const QString tpl = QStringLiteral(R"(<report master="Lineas" pageWidth="100" pageHeight="100" margins="5">
  <firstPageHeader height="20"><label x="0" y="0" width="50" height="5">Primera</label></firstPageHeader>
  <pageHeader height="5"><system x="0" y="0" width="50" height="5" text="Hoja [page]/[pages]"/></pageHeader>
  <group name="Todo" expression="'todo'">
    <header height="5" printOnEveryPage="true" keepWithNext="true"><label x="0" y="0" width="50" height="5">Columnas</label></header>
  </group>
  <detail height="5"><field x="0" y="0" width="50" height="5" field="descripcion"/></detail>
  <summary height="30"><label x="0" y="0" width="50" height="5">Total</label></summary>
</report>)");
    // 13 lines below the first header and the titles, 16 on every other page
    for (const int n : {29, 30}) {
        SCOPED_TRACE(n);
        Fixture f;
        f.setRows(lines(n));
        f.report.loadFromData(tpl.toUtf8(), QStringLiteral("p.rtm"));
        const PageModel m = f.report.fill();
        ASSERT_EQ(m.pages.size(), 3u);
        for (size_t p = 0; p < m.pages.size(); ++p) {
            const QStringList t = texts(m.pages[p]);
            EXPECT_EQ(t.contains(QStringLiteral("Primera")), p == 0) << p;
            EXPECT_EQ(t.contains(QStringLiteral("Hoja %1/3").arg(p + 1)), p > 0) << p;
            const bool hasLines = !t.filter(QStringLiteral("Artículo número")).isEmpty();
            // An exact count, because titles printed both as a group start and as a repeat would
            // come out twice.
            EXPECT_EQ(t.count(QStringLiteral("Columnas")), hasLines ? 1 : 0) << p;
        }
        for (const PageItem& it : m.pages[1].items)
            if (it.text == QLatin1String("Artículo número 14"))
                EXPECT_DOUBLE_EQ(it.rectMm.top(), 15.0); // below the short header and the titles
        // the last line that moves to a page of its own keeps its titles above it
        EXPECT_EQ(texts(m.pages[2]).contains(QStringLiteral("Artículo número 30")), n == 30);
    }

    // A group heading that does not fit at the bottom of a page prints once on the next.
    Fixture f;
    // Each customer has 16 lines. The first one's heading and lines take 85 mm, all that the
    // header leaves of the page, so the second heading has no room.
    f.setRows(lines(32, {QStringLiteral("C0001"), QStringLiteral("C0002")}));
    f.report.loadFromData(R"(<report master="Lineas" pageWidth="100" pageHeight="100" margins="5">
  <pageHeader height="5"><label x="0" y="0" width="50" height="5">Encabezado</label></pageHeader>
  <group name="Cliente" breakOn="cliente">
    <header height="5" printOnEveryPage="true"><expression x="0" y="0" width="50" height="5" expression="'Cliente ' + Lineas.cliente"/></header>
  </group>
  <detail height="5"><field x="0" y="0" width="50" height="5" field="descripcion"/></detail>
</report>)",
                          QStringLiteral("g.rtm"));
    const PageModel m = f.report.fill();
    ASSERT_EQ(m.pages.size(), 2u);
    EXPECT_FALSE(texts(m.pages[0]).contains(QStringLiteral("Cliente C0002")));
    // The heading is both the start of its group and marked for every page; starting a page must
    // not print it twice.
    EXPECT_EQ(texts(m.pages[1]).count(QStringLiteral("Cliente C0002")), 1);
    EXPECT_FALSE(texts(m.pages[1]).contains(QStringLiteral("Cliente C0001")));
}

// A kept-together band taller than a page splits between the lines of its memo, never inside a
// band of its subreports: that goes whole to the next page. The empty space left at the band's end
// starts no page of its own.
TEST(ReportEngine, SplitBandKeepsTheBandsOfItsSubreportsWhole)
{
    Fixture f;
    f.setRows(lines(1));
    // In a memo 20 mm wide, 400 letters without a blank make a column taller than the page, so the
    // band cannot be kept whole.
    f.setDocument(document(QString(400, QLatin1Char('x'))));
    f.report.loadFromData(R"(<report master="Lineas" pageWidth="100" pageHeight="100" margins="5">
  <detail height="5"><field x="0" y="0" width="50" height="5" field="descripcion"/></detail>
  <summary height="25" stretch="true">
    <memo x="0" y="0" width="20" height="5" pipeline="Doc" field="CadenaOriginal"/>
    <subreport x="0" y="5" width="90" height="0" pipeline="Doc">
      <detail height="20">
        <label x="0" y="0" width="50" height="5">Arriba</label>
        <label x="0" y="15" width="50" height="5">Abajo</label>
      </detail>
    </subreport>
  </summary>
</report>)",
                          QStringLiteral("k.rtm"));
    const PageModel m = f.report.fill();
    ASSERT_GE(m.pages.size(), 2u);
    // A label that is not found leaves its -1, which cannot equal the last page's index, so a lost
    // band fails as well.
    int up = -1, down = -1;
    for (size_t p = 0; p < m.pages.size(); ++p) {
        if (texts(m.pages[p]).contains(QStringLiteral("Arriba")))
            up = int(p);
        if (texts(m.pages[p]).contains(QStringLiteral("Abajo")))
            down = int(p);
    }
    // Being on the last page also rules out an empty page after it.
    EXPECT_EQ(up, int(m.pages.size()) - 1);
    // The two labels are at the top and the bottom of one 20 mm band, so equal pages mean that the
    // band was not cut between them.
    EXPECT_EQ(down, up);
}

TEST(ReportEngine, ImagesFromAFileBesideTheTemplateAndFromAField)
{
    QTemporaryDir dir;
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("logo.png"))));
    QByteArray png;
    {
        // The block closes the buffer before png is used. Just the size is compared later, so this
        // picture's content does not matter.
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        QImage(7, 9, QImage::Format_RGB32).save(&b, "PNG");
    }
    Fixture f;
    MemoryRecordSet pics(QStringLiteral("Fotos"), {{QStringLiteral("foto"), FieldKind::Memo}});
    pics.appendRow();
    // The encoded PNG bytes go into the field as they are; the report decodes them.
    pics.setValue(0, png);
    // Bound before the load, since the template names it as master and uses its field.
    f.report.setPipeline(QStringLiteral("Fotos"), &pics);
    const QString tpl = dir.filePath(QStringLiteral("t.rtm"));
    writeFile(tpl, "<report master=\"Fotos\"><detail height=\"30\">"
                   "<image name=\"logo\" x=\"0\" y=\"0\" width=\"40\" height=\"20\" file=\"logo.png\"/>"
                   "<image name=\"foto\" x=\"50\" y=\"0\" width=\"20\" height=\"20\" field=\"foto\" keepAspect=\"false\"/>"
                   "</detail></report>");
    // Loaded from disk on purpose: "logo.png" has no folder and is looked for beside the template.
    f.report.load(tpl);
    const Page p = f.report.fill().pages.at(0);
    ASSERT_EQ(p.items.size(), 2u);
    // These are the pictures' own sizes in pixels, not the millimetres of the components. The two
    // differ, so they also tell the items apart.
    EXPECT_EQ(p.items[0].image.size(), QSize(40, 20));
    EXPECT_EQ(p.items[1].image.size(), QSize(7, 9));
    EXPECT_FALSE(p.items[1].keepAspect);

    writeFile(tpl, "<report master=\"Fotos\">\n<detail height=\"30\"><image x=\"0\" y=\"0\" width=\"4\" height=\"2\" file=\"falta.png\"/></detail></report>");
    try {
        f.report.load(tpl);
        ADD_FAILURE() << "loaded";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("t.rtm, línea 2: no se pudo leer la imagen \"falta.png\""))) << e.message().toStdString();
    }
}

// Keeping bands together: a heading never stays alone at the bottom of a page, a kept-together band
// moves to the next page with every row of its subreport, and a page sum counts what the page shows.
TEST(ReportEngine, BandsKeptTogetherMoveWholeAndPageSumsFollowThem)
{
    // The two markers take attributes for the group header and the summary. The rest of the layout
    // is common to all cases, so a difference in page numbers comes from those attributes.
    const QString head = QString::fromUtf8(R"(
<report name="K" units="mm" master="Lineas" pageWidth="150" pageHeight="150" margins="10">
  <variable name="TotalPagina" calc="sum" field="importe" reset="page"/>
  <pageHeader height="10"><label x="0" y="0" width="60" height="5">Encabezado</label></pageHeader>
  <group name="Cliente" breakOn="cliente"><header height="6" %1>
    <expression x="0" y="0" width="60" height="5" expression="'Cliente ' + Lineas.cliente"/>
  </header></group>
  <detail height="5">
    <field x="0" y="0" width="70" height="5" field="descripcion"/>
    <field x="80" y="0" width="40" height="5" field="importe"/>
  </detail>
  <summary height="10" %2>
    <label x="0" y="0" width="60" height="2">Conceptos</label>
    <subreport x="0" y="2" width="130" height="0" pipeline="Conceptos">
      <detail height="5"><field x="0" y="0" width="70" height="5" field="descripcion"/></detail>
    </subreport>
    <label x="0" y="4" width="60" height="5">Fin</label>
  </summary>
  <pageFooter height="6"><field x="0" y="0" width="60" height="5" variable="TotalPagina"/></pageFooter>
</report>)");
    // The attributes to insert and the pages where the marked texts must appear. A summaryPage of
    // -1 means that the summary is expected to spread over more than one page.
    struct KeepCase {
        const char* header;
        const char* summary;
        int headerPage, firstLinePage, lastLinePage, summaryPage; // 0-based
    };
    // 114 mm of body a page: customer A's 42 lines fill two pages leaving room for B's heading but
    // not for B's first line (line 43); the summary with its ten concepts needs 60 mm.
    const KeepCase cases[] = {
        {"", R"(keepTogether="false")", 1, 2, 3, -1},                          // the summary splits
        {R"(keepWithNext="true")", "", 2, 2, 3, 4},                            // the heading goes with line 43
        {R"(keepWithNext="true")", R"(keepWithPrevious="true")", 2, 2, 4, 4}, // line 84 goes with the summary
    };
    for (const KeepCase& c : cases) {
        Fixture f;
        f.setRows(lines(84, {QStringLiteral("A"), QStringLiteral("B")}));
        for (int i = 1; i <= 10; ++i)
            addConcept(*f.doc, QStringLiteral("Concepto %1").arg(i), i);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("k.rtm"));
        // Both attributes go in with a single call to arg, so neither can be taken for a marker of
        // the other.
        writeFile(file, head.arg(QString::fromLatin1(c.header), QString::fromLatin1(c.summary)).toUtf8());
        f.report.load(file);
        const PageModel m = f.report.fill();
        const std::string name = std::string(c.header) + " " + c.summary;
        // Gives the first page with exactly this text, or -1. Whole texts are compared, so
        // "Concepto 1" does not match "Concepto 10".
        auto pageOf = [&](const QString& text) {
            for (size_t p = 0; p < m.pages.size(); ++p)
                if (texts(m.pages[p]).contains(text))
                    return int(p);
            return -1;
        };
        EXPECT_EQ(pageOf(QStringLiteral("Cliente B")), c.headerPage) << name;
        EXPECT_EQ(pageOf(QStringLiteral("Artículo número 43")), c.firstLinePage) << name;
        EXPECT_EQ(pageOf(QStringLiteral("Artículo número 84")), c.lastLinePage) << name;
        if (c.summaryPage >= 0) {
            // All ten rows are checked one by one, as a split might leave just one of them behind
            // on the earlier page.
            for (int i = 1; i <= 10; ++i)
                EXPECT_EQ(pageOf(QStringLiteral("Concepto %1").arg(i)), c.summaryPage) << name << " " << i;
            EXPECT_EQ(pageOf(QStringLiteral("Fin")), c.summaryPage) << name;
        } else {
            // A split is shown by the first and last concepts being on different pages, in the
            // right order.
            EXPECT_LT(pageOf(QStringLiteral("Concepto 1")), pageOf(QStringLiteral("Concepto 10"))) << name;
        }
        // every footer sums the lines printed on its own page
        for (const Page& p : m.pages) {
            double sum = 0;
            const QStringList t = texts(p);
            // "Artículo número " has 16 characters, so what follows is the line number, and each
            // line is worth 10.5 times it. The sum is rebuilt from what the page really shows.
            for (const QString& s : t)
                if (s.startsWith(QStringLiteral("Artículo número ")))
                    sum += s.mid(16).toInt() * 10.5;
            // The footer is the last text on the page. A line that moved on with its neighbours
            // must be counted in the footer of its new page, and a page without lines must show
            // zero.
            EXPECT_EQ(t.last(), Decimal::fromDouble(sum).toString()) << name;
        }
    }
}
