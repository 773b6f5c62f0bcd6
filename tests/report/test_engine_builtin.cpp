// The layouts shipped with the program, filled with an invoice like the demo's FA 1001.
#include "InvoiceFixture.h"

#include "report/PageModelText.h"
#include "report/Report.h"
#include "support/TestSupport.h"
#include "support/TestPages.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::report;
using brevant::test::allText;

namespace {

// Ties one invoice to one report so that a test can change the data, load a layout and call
// fill(). The data is declared before the report and is therefore destroyed after it, so what the
// report was bound to outlives it. The handler captures this, so the object has to stay where it
// was built: a copy's handler would still count on the first one.
struct Builtin {
    explicit Builtin(int lines, const QString& string = {}) : data(test::makeInvoice(lines, string))
    {
        test::bindInvoice(report, data);
        report.registerHandler(QStringLiteral("ppImageCFDIPrint"), [this](const QString& name, QImage& picture) {
            if (name != QLatin1String("ppImageCFDI"))
                return;
            // Counted after the name check, so the tests can tell a picture that was never asked
            // for from one that was asked for and lost.
            ++qrCalls;
            picture = QImage(200, 200, QImage::Format_Mono);
            // A new QImage holds uninitialised pixels; filling it makes the picture the same in
            // each run.
            picture.fill(1);
        });
    }
    test::InvoiceFixture data;
    Report report;
    int qrCalls = 0;
};

// The products of the invoice's lines, as the fixture names them.
const QStringList& productNames()
{
    // Built once, on the first call. The tests compare these with the whole text of an item, so a
    // name that was wrapped over two items would not count as a document line.
    static const QStringList names{QStringLiteral("Tornillo hexagonal 1/2\""), QStringLiteral("Llave española 3/4\""),
                                   QStringLiteral("Martillo de uña"), QStringLiteral("Agua purificada 1 L"),
                                   QStringLiteral("Cinta aislante 19 mm")};
    return names;
}

} // namespace

TEST(BuiltinLayouts, InvoiceShowsEveryPartOfTheDocument)
{
    Builtin b(5);
    b.report.loadBuiltIn(QStringLiteral("factura"));
    const PageModel m = b.report.fill();
    // Stops the test here on a wrong page count, because pages[0] is read further down.
    ASSERT_EQ(m.pages.size(), 1u);
    const QString t = allText(m);
    // The entries with a line break on both sides must stand alone on a line of the text:
    // "\n1001\n" is not satisfied by "Documento FA1001". The strings go through fromUtf8 because
    // of their accented letters.
    for (const char* s : {"FACTURA", "Serie y folio", "\nFA\n", "\n1001\n", "Ferretería Núñez y Hermanos, S.A. de C.V.",
                          "Comercializadora Brevant Demo, S.A. de C.V.", "Av. Constitución No. 1500", " Col. Centro C.P. 64000",
                          "Monterrey, Nuevo León, México", "Monterrey,Nuevo León", "Calle Hidalgo No. 45 - B Col. Centro",
                          "Tornillo hexagonal 1/2\"", "Cinta aislante 19 mm", "Cantidad", "Descripción", "Precio Unit.",
                          "Importe 0%", "Importe 16%", "Subtotal", "Iva ", "Descuento", "Total", "Total con Letra",
                          "OCHOCIENTOS CINCUENTA Y TRES PESOS 80/100 M.N.\n", "Cadena Original", "Sello Digital", "PAGARE",
                          "FIRMA", "CREDITO:", "DIAS", "PAGO EN UNA SOLA EXHIBICION", "C0001", "DEPOSITOS Y TRANSFERENCIAS",
                          "ESTE DOCUMENTO ES UNA REPRESENTACION IMPRESA DE UN CFD", "81 8340 1200", "Documento FA1001",
                          "Página 1 de 1", "16/01/2012", "No. de Certificado", "Lugar y Fecha", "Folio Fiscal",
                          "Cliente", "Razon Social:", "Direccion:", "Ciudad:", "Telefono:", "R.F.C.:", "C.P.:",
                          "en Monterrey, Nuevo León el día"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    // lines: 1 x 12.50, 2 x 85.00, 3 x 150.00, 4 x 9.00 (0 %), 5 x 14.50
    for (const char* s : {"\n$12.50\n", "\n$170.00\n", "\n$450.00\n", "\n$36.00\n", "\n$72.50\n"})
        EXPECT_TRUE(t.contains(QString::fromLatin1(s))) << s;
    // 12.50 + 170.00 + 450.00 + 72.50 = 705.00; the 36.00 of the fourth line is at 0 % and stays
    // out. The amount in words agrees with these lines: 741.00 in all plus 16 % of 705.00, which
    // is 112.80, gives 853.80.
    EXPECT_TRUE(t.contains(QStringLiteral("\n$705.00\n"))); // 16 % column sum
    // the original string, wrapped, is all there
    // (blanks where a line was broken are not kept)
    QString joined = t, string = b.data.invoice->text(QStringLiteral("CadenaOriginalCFDI"));
    // Blanks are taken out of both sides, since wrapping may drop them. What remains must be one
    // unbroken run, so the pieces of the string have to follow each other in the page text with no
    // other item between them.
    joined.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    EXPECT_TRUE(joined.contains(string.remove(QLatin1Char(' '))));
    EXPECT_EQ(b.qrCalls, 1);
    bool qr = false;
    // The width of 200 ties the item to the picture made by the handler; an image item of that
    // name with no picture, or with another one, does not pass.
    for (const PageItem& it : m.pages[0].items)
        qr = qr || (it.kind == ItemKind::Image && it.name == QLatin1String("ppImageCFDI") && it.image.width() == 200);
    EXPECT_TRUE(qr);
    const QString golden = test::sourcePath(QStringLiteral("tests/data/report/factura5.txt"));
    // With the variable set, the file is rewritten from the current output and nothing is
    // compared, so such a run says nothing about the golden text. Without it, the stored text must
    // match exactly.
    if (qEnvironmentVariableIsSet("BREVANT_UPDATE_GOLDEN")) {
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pageModelText(m).toUtf8());
    } else {
        EXPECT_EQ(QString::fromUtf8(test::readFile(golden)).toStdString(), pageModelText(m).toStdString());
    }
}

// The header of a CFD 2.x (approval, no stamp) or of a stamped CFDI 3.2.
void comoVersion(MemoryRecordSet& h, bool stamped)
{
    h.setValue(QStringLiteral("version"), stamped ? QStringLiteral("3.2") : QStringLiteral("2.0"));
    // A stamped header keeps the UUID and the SAT seal that the fixture gave it; only its version
    // and the string of the stamp are replaced.
    if (stamped) {
        h.setValue(QStringLiteral("CadenaOriginalCCDS"),
                   QStringLiteral("||1.0|6F3A2B1C-0D4E-4F5A-8B9C-112233445566|2012-01-16T10:26:02|sello|00001000000102345678||"));
        return;
    }
    h.setValue(QStringLiteral("UUID"), QVariant());
    h.setValue(QStringLiteral("selloSAT"), QVariant());
    // Separators with nothing between them: the field is not empty, yet there is no stamp to show.
    // The test using this header expects that "|||" does not reach the page.
    h.setValue(QStringLiteral("CadenaOriginalCCDS"), QStringLiteral("|||"));
    h.setValue(QStringLiteral("noAprobacion"), 12345);
    h.setValue(QStringLiteral("anoAprobacion"), 2011);
}

TEST(BuiltinLayouts, StampItemsPrintOnlyForAStampedDocument)
{
    for (const char* layout : {"factura", "notacredito"}) {
        for (const bool stamped : {false, true}) {
            const std::string testCase = std::string(layout) + (stamped ? " CFDI 3.2" : " CFD 2.0");
            Builtin b(2);
            // The header is changed after the constructor has bound it but before fill(), which
            // has to read the values as they are by then.
            comoVersion(*b.data.invoice, stamped);
            b.report.loadBuiltIn(QString::fromLatin1(layout));
            const PageModel m = b.report.fill();
            const QString t = allText(m);
            // Comparing with the flag checks both directions at once: the text must be there with
            // a stamp and must be missing without one.
            EXPECT_EQ(t.contains(QStringLiteral("Folio Fiscal")), stamped) << testCase;
            EXPECT_EQ(t.contains(QStringLiteral("6F3A2B1C-0D4E-4F5A-8B9C-112233445566")), stamped) << testCase;
            EXPECT_EQ(t.contains(QStringLiteral("Sello del SAT")), stamped) << testCase;
            EXPECT_EQ(t.contains(QStringLiteral("Cadena Original del complemento")), stamped) << testCase;
            EXPECT_FALSE(t.contains(QStringLiteral("|||"))) << testCase;
            EXPECT_EQ(t.contains(QStringLiteral("No y año de Aprobación")), !stamped) << testCase;
            EXPECT_EQ(t.contains(QStringLiteral("\n12345\n")), !stamped) << testCase;
            EXPECT_TRUE(t.contains(QStringLiteral("Sello Digital"))) << testCase;
            // the QR code carries the stamp's UUID: none without it, and no request for one
            EXPECT_EQ(b.qrCalls, stamped ? 1 : 0) << testCase;
            // The golden files cover the invoice layout alone; for the credit note the checks
            // above are the whole test.
            if (QLatin1String(layout) != QLatin1String("factura"))
                continue;
            const QString golden = test::sourcePath(QStringLiteral("tests/data/report/factura-%1.txt")
                                                        .arg(stamped ? QStringLiteral("cfdi32") : QStringLiteral("cfd20")));
            if (qEnvironmentVariableIsSet("BREVANT_UPDATE_GOLDEN")) {
                QFile f(golden);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(pageModelText(m).toUtf8());
            } else {
                EXPECT_EQ(QString::fromUtf8(test::readFile(golden)).toStdString(), pageModelText(m).toStdString()) << testCase;
            }
        }
    }
}

TEST(BuiltinLayouts, TotalClearOfItsBoxBandsUnderTheirFramesAndTheCurrencyNamed)
{
    for (const char* layout : {"factura", "notacredito", "remision"}) {
        Builtin b(2);
        MemoryRecordSet& c = *b.data.compaq;
        // Each row gets the same currency, so the result does not depend on the row the layout
        // reads it from. On an empty set first() gives false and the body is skipped.
        for (bool ok = c.first(); ok; ok = c.next()) {
            c.setValue(QStringLiteral("mgw10034_cnombrem01"), QStringLiteral("Dólar Americano"));
            c.setValue(QStringLiteral("mgw10034_cdescrip01"), QStringLiteral("USD"));
        }
        // The loop ends when next() fails, so the cursor is put back on the first row before the
        // report is filled.
        c.first();
        b.report.loadBuiltIn(QString::fromLatin1(layout));
        const PageModel m = b.report.fill();
        ASSERT_EQ(m.pages.size(), 1u) << layout;
        const std::vector<PageItem>& items = m.pages[0].items;
        EXPECT_TRUE(allText(m).contains(QStringLiteral("Dólar Americano (USD)"))) << layout;
        // the shaded box of the total and its caption, a clear gap between them
        const PageItem* caption = nullptr;
        // The text must match whole, which leaves out "Subtotal" and "Total con Letra". If several
        // items match, the last one is kept. The pointer leads into the page model and is good as
        // long as m is left unchanged.
        for (const PageItem& it : items)
            if (it.kind == ItemKind::Text && it.text == QLatin1String("Total"))
                caption = &it;
        ASSERT_TRUE(caption) << layout;
        bool box = false;
        for (const PageItem& it : items) {
            // Normalised so that top is not below bottom and left is not right of right, even for
            // a rectangle stored with a negative size; the comparisons below rely on that.
            const QRectF r = it.rectMm.normalized();
            // Picks the filled rectangles that cross the middle height of the caption. Each of
            // them must start at least 1 mm to the right of it: with a caption ending at 150 mm, a
            // box at 151 mm passes and one at 150.5 mm fails.
            if (it.kind == ItemKind::Rect && it.fillColor.isValid() && r.top() <= caption->rectMm.center().y()
                && r.bottom() >= caption->rectMm.center().y()) {
                box = true;
                EXPECT_GE(r.left() - caption->rectMm.right(), 1.0) << layout;
            }
        }
        EXPECT_TRUE(box) << layout;
        // a grey band along the top of a frame is painted before the frame, which stays whole
        for (size_t i = 0; i < items.size(); ++i) {
            const PageItem& band = items[i];
            // A band is filled and has no pen, a frame has a pen and no fill, so no item can be
            // both and i never equals j in the check below.
            if (band.kind != ItemKind::Rect || !band.fillColor.isValid() || band.penWidthMm > 0)
                continue;
            for (size_t j = 0; j < items.size(); ++j) {
                const PageItem& frame = items[j];
                // A frame belongs to the band when their top left corners agree to within 0.01 mm;
                // widths are not compared. The band needs the lower index, because items are
                // painted in order and a later band would cover part of the frame's line.
                if (frame.kind == ItemKind::Rect && frame.penWidthMm > 0 && !frame.fillColor.isValid()
                    && qAbs(frame.rectMm.top() - band.rectMm.top()) < 0.01 && qAbs(frame.rectMm.left() - band.rectMm.left()) < 0.01)
                    EXPECT_LT(i, j) << layout << " band at y " << band.rectMm.top();
            }
        }
    }
}

TEST(BuiltinLayouts, LongInvoiceRepeatsTheHeaderAndTotalsOnlyOnTheLastPage)
{
    Builtin b(120);
    b.report.loadBuiltIn(QStringLiteral("factura"));
    const PageModel m = b.report.fill();
    // At least three pages, so that there is a middle page, neither first nor last, among those
    // checked.
    ASSERT_GE(m.pages.size(), 3u);
    for (size_t p = 0; p < m.pages.size(); ++p) {
        // A list of whole item texts, not one joined string, so contains() finds an item only when
        // its full text is equal.
        QStringList t;
        for (const PageItem& it : m.pages[p].items)
            t << it.text;
        EXPECT_TRUE(t.contains(QStringLiteral("Importe 16%"))) << p;
        EXPECT_TRUE(t.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(m.pages.size()))) << p;
        // An equality of two conditions: the note must be on the last page and must be absent from
        // each page before it.
        EXPECT_EQ(t.contains(QStringLiteral("PAGARE")), p + 1 == m.pages.size()) << p;
    }
}

TEST(BuiltinLayouts, EveryShippedLayoutLoadsAndFills)
{
    for (const char* name : {"factura", "notacredito", "remision"}) {
        Builtin b(3);
        b.report.loadBuiltIn(QString::fromLatin1(name));
        const PageModel m = b.report.fill();
        ASSERT_EQ(m.pages.size(), 1u) << name;
        const QString t = allText(m);
        EXPECT_TRUE(t.contains(QStringLiteral("Ferretería Núñez y Hermanos"))) << name;
        EXPECT_TRUE(t.contains(QStringLiteral("Llave española 3/4\""))) << name;
        EXPECT_TRUE(t.contains(QStringLiteral("Total con Letra"))) << name;
    }
    // A delivery note prints its observations under their heading, and no heading without them.
    Builtin b(2);
    b.report.loadBuiltIn(QStringLiteral("remision"));
    // The same report is filled again below after the data has changed, so this also checks that a
    // second fill() takes the new values and keeps nothing of the first.
    EXPECT_FALSE(allText(b.report.fill()).contains(QStringLiteral("Observaciones:")));
    for (bool ok = b.data.compaq->first(); ok; ok = b.data.compaq->next())
        b.data.compaq->setValue(QStringLiteral("mgw10008_cobserva01"), QStringLiteral("Entregar en el almacén 3"));
    const QString t = allText(b.report.fill());
    EXPECT_TRUE(t.contains(QStringLiteral("Observaciones:\nEntregar en el almacén 3\n")));
}

TEST(BuiltinLayouts, FillUsesTheBuiltInInvoiceWhenNoTemplateIsLoaded)
{
    Builtin b(2);
    // Makes sure that the constructor loaded no layout; otherwise the file name checked below
    // would not show that fill() chose it.
    EXPECT_FALSE(b.report.loaded());
    const PageModel m = b.report.fill();
    EXPECT_TRUE(b.report.fileName().endsWith(QStringLiteral("factura.rtm")));
    EXPECT_TRUE(allText(m).contains(QStringLiteral("FACTURA")));
}

TEST(BuiltinLayouts, TheDocumentedExampleLoadsAndFills)
{
    const QString doc = QString::fromUtf8(test::readFile(test::sourcePath(QStringLiteral("docs/templates.md"))));
    const qsizetype from = doc.indexOf(QStringLiteral("    <?xml"));
    // Both marks include the four blanks by which the example is indented in the document. indexOf
    // gives -1 for a mark that is missing, and the two assertions then stop the test before the
    // text is cut.
    const qsizetype to = doc.indexOf(QStringLiteral("    </report>"), from);
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    QString xml;
    // 13 is the length of the closing mark, four blanks and the nine characters of the tag, so the
    // cut includes it. mid(4) takes the indentation off each line; this matters most for the
    // first, as an XML declaration may have nothing before it. A line shorter than four characters
    // becomes an empty one.
    for (const QString& l : doc.mid(from, to - from + 13).split(QLatin1Char('\n')))
        xml += l.mid(4) + QLatin1Char('\n');
    Builtin b(4);
    b.report.loadFromData(xml.toUtf8(), QStringLiteral("ejemplo.rtm"));
    const QString t = allText(b.report.fill());
    EXPECT_TRUE(t.contains(QStringLiteral("Factura FA1001")));
    EXPECT_TRUE(t.contains(QStringLiteral("Página 1 de 1")));
    // Four lines here give the same words as five lines in the first test, so the amount comes
    // from the fixture's header and does not follow the number of lines.
    EXPECT_TRUE(t.contains(QStringLiteral("OCHOCIENTOS CINCUENTA Y TRES PESOS 80/100 M.N.\n")));
    // The words already end in "M.N.", so a template that adds it again would print it twice.
    EXPECT_FALSE(t.contains(QStringLiteral("M.N. M.N.")));
    EXPECT_EQ(b.qrCalls, 1);
}

// Long documents print as a person would: every line and the summary whole, the summary with the
// last lines, and no page with only its header and a fragment.
TEST(BuiltinLayouts, BandsStayWholeAndTheTotalsStayWithTheLastLines)
{
    struct Case {
        const char* layout;
        int lines;
        size_t pages;
    };
    // The page counts depend on the heights in the layouts and must be adjusted when those change.
    // The values around 30 lie near a page's capacity: 500 lines on 17 pages are about 29 a page,
    // and about 36 on the 14 pages of the delivery note.
    const Case cases[] = {
        {"factura", 1, 1},     {"factura", 29, 2},     {"factura", 30, 2},     {"factura", 31, 2},
        {"factura", 60, 3},    {"factura", 500, 17},   {"notacredito", 1, 1},  {"notacredito", 29, 2},
        {"notacredito", 30, 2}, {"notacredito", 31, 2}, {"notacredito", 60, 3}, {"notacredito", 500, 17},
        {"remision", 1, 1},    {"remision", 29, 1},    {"remision", 30, 1},    {"remision", 31, 1},
        {"remision", 60, 2},   {"remision", 500, 14},
    };
    const QStringList& products = productNames();
    for (const Case& c : cases) {
        const std::string name = std::string(c.layout) + " " + std::to_string(c.lines);
        Builtin b(c.lines);
        b.report.loadBuiltIn(QString::fromLatin1(c.layout));
        const PageModel m = b.report.fill();
        EXPECT_EQ(m.pages.size(), c.pages) << name;
        if (c.lines < 100)
            test::keepPages(m, QStringLiteral("%1-%2").arg(QString::fromLatin1(c.layout)).arg(c.lines));
        // The text that closes the summary; the delivery note ends with an acknowledgement of
        // receipt instead of a signature caption.
        const QString last = QString::fromLatin1(c.layout) == QLatin1String("remision") ? QStringLiteral("Recibí de conformidad")
                                                                                          : QStringLiteral("FIRMA");
        int lines = 0;
        // Lists of pages instead of single numbers, so that a summary printed twice, or not at
        // all, shows up as a size other than one.
        std::vector<size_t> summaryStart, summaryEnd;
        for (size_t p = 0; p < m.pages.size(); ++p) {
            int here = 0;
            for (const PageItem& it : m.pages[p].items) {
                if (products.contains(it.text))
                    ++here;
                if (it.text == QLatin1String("Subtotal"))
                    summaryStart.push_back(p);
                if (it.text == last)
                    summaryEnd.push_back(p);
            }
            EXPECT_GT(here, 0) << name << ", page " << p + 1 << " holds no document line";
            lines += here;
        }
        // The sum over the pages finds a line that was lost at a page break as well as one printed
        // on both sides of it.
        EXPECT_EQ(lines, c.lines) << name;
        ASSERT_EQ(summaryStart.size(), 1u) << name;
        ASSERT_EQ(summaryEnd.size(), 1u) << name;
        // Together with the check that each page holds a document line, this means the summary
        // shares the last page with at least one of them.
        EXPECT_EQ(summaryStart[0], m.pages.size() - 1) << name;
        EXPECT_EQ(summaryEnd[0], summaryStart[0]) << name << ": the summary is split";
    }
}

// The original string of a document of many lines is long: the summary then runs over more than a
// page, and breaks between the lines of the string, never inside the promissory note or the
// signature; a page without document lines has no column titles.
TEST(BuiltinLayouts, PromissoryNoteAndSignatureStayWholeBelowALongOriginalString)
{
    struct Case {
        const char* layout;
        const char* first; // the block's first and last texts
        const char* last;
        size_t pages[2];   // with 60 and with 75 lines: the block stands right below the seals
    };
    const Case cases[] = {{"factura", "PAGARE", "FIRMA", {3, 5}},
                          {"notacredito", "Documento que ampara la devolución o bonificación", "FIRMA", {3, 4}}};
    for (const Case& c : cases) {
        for (const int lines : {60, 75}) {
            SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(lines));
            QString string = QStringLiteral("||3.0|FA|1001|2012-01-16T10:25:33|ingreso|PAGO EN UNA SOLA EXHIBICION|");
            // Quantities run from 1 to 10 and start again: i = 12 gives 3 and an amount of 37.50.
            // Each line adds its own stretch of text, so the string grows with the document and
            // pushes the closing block down.
            for (int i = 0; i < lines; ++i)
                string += QStringLiteral("%1|pieza|Tornillo hexagonal 1/2\"|12.50|%2|").arg(1 + i % 10).arg((1 + i % 10) * 12.5, 0, 'f', 2);
            string += QStringLiteral("IVA|16.00|122.40|122.40||");
            Builtin b(lines, string);
            b.report.loadBuiltIn(QString::fromLatin1(c.layout));
            const PageModel m = b.report.fill();
            test::keepPages(m, QStringLiteral("%1-largo-%2").arg(QString::fromLatin1(c.layout)).arg(lines));
            // -1 stands for a text that was not found. It cannot pass below, where the first text
            // must be on the last page.
            int first = -1, last = -1;
            for (size_t p = 0; p < m.pages.size(); ++p) {
                bool titles = false, documentLines = false;
                for (const PageItem& it : m.pages[p].items) {
                    titles = titles || it.text == QStringLiteral("Descripción");
                    documentLines = documentLines || productNames().contains(it.text);
                    if (it.text == QString::fromUtf8(c.first))
                        first = int(p);
                    if (it.text == QString::fromUtf8(c.last))
                        last = int(p);
                }
                // Works both ways: titles above no lines fail, and so do lines without titles.
                EXPECT_EQ(titles, documentLines) << "page " << p + 1;
            }
            // The comparison serves as the index: false, for 60 lines, takes the first count and
            // true, for 75, the second. For the invoice that is 3 and 5 pages.
            EXPECT_EQ(m.pages.size(), c.pages[lines == 75]);
            EXPECT_EQ(first, int(m.pages.size()) - 1);
            EXPECT_EQ(last, first);
        }
    }
}
