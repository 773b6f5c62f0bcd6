// The PDF and PNG exporters, read back with the poppler tools and zbarimg.
#include "cfdi/ImagenQR.h"
#include "report/PdfExporter.h"
#include "report/PngExporter.h"
#include "core/Error.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::report;
using brevant::test::pdfText;

// Builds small page models in memory, exports them to PDF and PNG, and judges the written files
// from outside, by the text and pixels that command-line readers get from them. The helpers make
// page items, run a tool and turn its output into strings, maps or images. Later tests draw the
// same model a second time through renderWithPainter and compare the two renderings by their dark
// pixels. Tests that write files do so in a temporary folder of their own, so they share no state
// and need no order. The printer declared here lets gtest show QString values as readable text
// when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The default of -1 stands for a run that gave no result, so a check for exit code 0 also fails
// when the program could not be started.
struct Tool {
    int exitCode = -1;
    QString out;
};

Tool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // False here means the program did not start or was still running after 60 seconds. The caller
    // then gets exit code -1 and empty text, so the comparisons that follow fail instead of the
    // helper itself.
    if (!p.waitForFinished(60000))
        return {};
    // Only standard output is returned. A tool's complaints go to standard error and are not part
    // of the text compared.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// pdfinfo "Key:   value" lines.
QMap<QString, QString> pdfInfo(const QString& path)
{
    QMap<QString, QString> info;
    const Tool t = runTool(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : t.out.split(QLatin1Char('\n'))) {
        // The split is at the first colon only, so a value that holds colons itself, such as a
        // time of day, stays whole.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Lines without a colon give -1 and are skipped, as are lines that begin with one. If the
        // tool failed, the map stays empty and each lookup gives an empty string.
        if (colon > 0)
            info.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return info;
}

// The QR code as the CFDI intake draws it (200 x 200, level L).
QImage qrImage(const QByteArray& payload)
{
    return brevant::cfdi::PideQR(200, 200, 0, QString::fromLatin1(payload));
}

// The box is 5 mm high whatever the point size; a test that needs another height changes rectMm
// afterwards, as the layout test does. The font family is left at the item's default.
PageItem text(double x, double y, double w, const QString& s, HAlign a = HAlign::Left, double pt = 9, bool bold = false)
{
    PageItem it;
    it.kind = ItemKind::Text;
    it.rectMm = QRectF(x, y, w, 5);
    it.text = s;
    it.hAlign = a;
    it.font.sizePt = pt;
    it.font.bold = bold;
    return it;
}

// Without a fill argument the item gets a default QColor, which Qt counts as invalid, not as
// black. The line in sampleModel is made this way.
PageItem shape(ItemKind kind, QRectF r, QColor fill = {})
{
    PageItem it;
    it.kind = kind;
    it.rectMm = r;
    it.fillColor = fill;
    return it;
}

// Both QR tests compare this text whole with what zbarimg reads, after trimming the tool's output,
// so it must not begin or end with white space. It must also stay within Latin-1, because it is
// converted that way for drawing and for comparing.
const QByteArray QrPayload = "?re=AAA010101AAA&rr=XAXX010101000&tt=0000001160.000000&id=6F1A2B3C-0000-4D5E-8F90-ABCDEF012345";

// Two letter pages and one half-letter page: text in three fonts and alignments, a shaded box, lines
// and the QR code.
PageModel sampleModel()
{
    PageModel m;
    // The fields are filled by position: title, creator, author, subject. The property test reads
    // each one back under its own name, so swapping two here makes it fail.
    m.info = {QStringLiteral("Factura FA-1021"), QStringLiteral("BrevantSys"), QStringLiteral("BrevantInvoice AdminPaq"),
              QStringLiteral("Documento Formateado con BrevantInvoice")};
    // No size is set on this page or the second, so they rely on the default of Page. The tests
    // expect that to be letter: 612 x 792 points, or 1275 x 1650 pixels at 150 dpi.
    Page p1;
    p1.items.push_back(shape(ItemKind::Rect, QRectF(6.35, 6.35, 203.2, 30), QColor(230, 230, 230)));
    p1.items.push_back(text(10, 10, 100, QStringLiteral("Serie y folio FA1021"), HAlign::Left, 12, true));
    p1.items.push_back(text(110, 10, 95, QStringLiteral("Lugar y Fecha Querétaro, Qro."), HAlign::Right));
    p1.items.push_back(text(6.35, 40, 203.2, QStringLiteral("ESTE DOCUMENTO ES UNA REPRESENTACION IMPRESA DE UN CFD"), HAlign::Center));
    // This QRectF is built from two corner points, not from a position and a size: the line runs
    // from x 6.35 to 209.55 at y 50, which makes a rectangle of zero height.
    p1.items.push_back(shape(ItemKind::Line, QRectF(QPointF(6.35, 50), QPointF(209.55, 50))));
    PageItem just = text(10, 60, 150, QStringLiteral("Descripción del primer concepto, una línea completa que se justifica: añejo"), HAlign::Justify);
    // Italic adds a third face next to the regular and bold ones, so the font checks cover more
    // than one embedded subset.
    just.font.italic = true;
    p1.items.push_back(just);
    PageItem qr;
    qr.kind = ItemKind::Image;
    qr.rectMm = QRectF(10, 80, 35, 35);
    qr.image = qrImage(QrPayload);
    qr.name = QStringLiteral("ppImageCFDI");
    p1.items.push_back(qr);
    // The page is copied into the model, so its items have to be complete before this point.
    m.pages.push_back(p1);

    Page p2;
    p2.items.push_back(text(10, 10, 100, QStringLiteral("Pagina 2 de 3")));
    p2.items.push_back(text(10, 20, 100, QStringLiteral("Total con Letra MIL CIENTO SESENTA PESOS 00/100 M.N.")));
    m.pages.push_back(p2);

    Page p3;
    // 139.7 x 215.9 mm is 5.5 x 8.5 inches: 396 x 612 points in the PDF and 825 x 1275 pixels in
    // the PNG. A size unlike the other two shows that page sizes are not taken from the first
    // page.
    p3.sizeMm = QSizeF(139.7, 215.9);
    p3.items.push_back(text(10, 10, 100, QStringLiteral("PAGARE"), HAlign::Left, 14, true));
    m.pages.push_back(p3);
    return m;
}

} // namespace

TEST(ExportPdf, PropertiesPagesTextAndFonts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FA-1021.pdf"));
    PdfExporter::write(sampleModel(), path);

    const auto info = pdfInfo(path);
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Factura FA-1021"));
    EXPECT_EQ(info.value(QStringLiteral("Creator")), QStringLiteral("BrevantSys"));
    EXPECT_EQ(info.value(QStringLiteral("Author")), QStringLiteral("BrevantInvoice AdminPaq"));
    EXPECT_EQ(info.value(QStringLiteral("Subject")), QStringLiteral("Documento Formateado con BrevantInvoice"));
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(info.value(QStringLiteral("Encrypted")), QStringLiteral("no"));
    // Without a page range pdfinfo reports the first page only, hence the second call below with
    // -f and -l for the half-letter page.
    EXPECT_TRUE(info.value(QStringLiteral("Page size")).startsWith(QStringLiteral("612 x 792 pts")))
        << info.value(QStringLiteral("Page size")).toStdString();
    // Each page keeps its own size.
    const Tool sizes = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                           QStringLiteral("3"), path});
    EXPECT_TRUE(sizes.out.contains(QRegularExpression(QStringLiteral("Page +3 size: +396 x 612 pts"))))
        << sizes.out.toStdString();

    // The file is sound for a strict reader too (the appended update included).
    const Tool strict = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
    EXPECT_EQ(strict.exitCode, 0);

    const QString t = pdfText(path, {QStringLiteral("-layout")});
    // These strings are listed in reading order across the three pages. Only the last word of the
    // justified line is here, since -layout may show its stretched gaps as several spaces; the
    // full sentence is checked further down on text with the spaces collapsed.
    const QStringList order{QStringLiteral("Serie y folio FA1021"), QStringLiteral("Lugar y Fecha Querétaro, Qro."),
                            QStringLiteral("ESTE DOCUMENTO ES UNA REPRESENTACION IMPRESA DE UN CFD"),
                            QStringLiteral("añejo"), QStringLiteral("Pagina 2 de 3"),
                            QStringLiteral("MIL CIENTO SESENTA PESOS 00/100 M.N."), QStringLiteral("PAGARE")};
    qsizetype at = 0;
    for (const QString& s : order) {
        // The search starts where the last match ended, so a string that is present but too early
        // counts as not found. That gives -1, which is below any value of at.
        const qsizetype found = t.indexOf(s, at);
        EXPECT_GE(found, at) << "missing or out of order: " << s.toStdString() << "\n" << t.toStdString();
        // After a miss the position stays put, so one lost string does not make the later ones
        // fail too.
        if (found >= 0)
            at = found + s.size();
    }
    // Page breaks land where the model puts them.
    EXPECT_EQ(t.count(QLatin1Char('\f')), 3);
    // Sections count from zero and pdftotext ends each page with a form feed, so section 1 is the
    // second page.
    EXPECT_TRUE(t.section(QLatin1Char('\f'), 1, 1).contains(QStringLiteral("Pagina 2 de 3")));
    // Justified words keep their order and stay on one line.
    EXPECT_TRUE(pdfText(path).simplified().contains(
        QStringLiteral("Descripción del primer concepto, una línea completa que se justifica: añejo")));

    // The outline: a node for the report and one per page below it.
    const Tool outline = runTool(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"),
                                                               QStringLiteral("-q"), path});
    // White space between the elements is left open, but the nesting is not: the page entries must
    // sit in an outline inside the report's. Page 1 is the target twice, once for the report and
    // once for its own entry.
    EXPECT_TRUE(outline.out.contains(QRegularExpression(QStringLiteral(
        "<outline>\\s*<item page=\"1\">Factura FA-1021</item>\\s*<outline>\\s*<item page=\"1\">Página 1</item>\\s*"
        "<item page=\"2\">Página 2</item>\\s*<item page=\"3\">Página 3</item>\\s*</outline>"))))
        << outline.out.toStdString();

    // Subsets, not whole font files: three DejaVu faces whole would weigh well over a megabyte.
    EXPECT_LT(QFileInfo(path).size(), 100 * 1024);
    const Tool fonts = runTool(QStringLiteral("pdffonts"), {path});
    const QStringList lines = fonts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are the column titles and a row of dashes. Requiring more than two keeps
    // the loop below from passing on a file in which no font was found.
    ASSERT_GT(lines.size(), 2) << fonts.out.toStdString();
    for (const QString& line : lines.mid(2)) {
        // Fields are counted from the end because the type can be two words, as in "CID TrueType".
        // A row ending in "yes yes yes 5 0" has emb, sub and uni, then the object ID as two
        // numbers, which puts emb at size - 5 and sub at size - 4.
        const QStringList cols = line.simplified().split(QLatin1Char(' '));
        // name type... encoding emb sub uni object ID: emb is the fifth field from the end.
        ASSERT_GE(cols.size(), 6);
        EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << line.toStdString();
        EXPECT_EQ(cols[cols.size() - 4], QStringLiteral("yes")) << "subset: " << line.toStdString();
    }
}

TEST(ExportPdf, QrCodeDecodesFromThePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.pdf"));
    PdfExporter::write(sampleModel(), path);
    // This is a prefix, not a file name: pdftoppm adds the page number and the extension. The
    // number's width depends on the page count, so the result is looked up by pattern.
    const QString png = dir.filePath(QStringLiteral("p"));
    ASSERT_EQ(runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"),
                                                   QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                   QStringLiteral("-png"), path, png}).exitCode, 0);
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("p*.png")});
    // One page was asked for, so one image must exist; the assertion also guards the pngs[0]
    // below.
    ASSERT_EQ(pngs.size(), 1);
    // At 150 dpi the 35 mm code is about 207 pixels wide. The raw option leaves out the symbol
    // type in front of the data, and trimming drops the final line break.
    const Tool z = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), dir.filePath(pngs[0])});
    EXPECT_EQ(z.out.trimmed(), QString::fromLatin1(QrPayload));
}

TEST(ExportPdf, WriteReplacesAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    // An older file must be in place first, so that the write has something to replace.
    test::writeFile(path, "previous contents");

    PdfExporter::write(sampleModel(), path);
    EXPECT_TRUE(test::readFile(path).startsWith("%PDF-"));
    // The listing must hold the target alone, so a working file left beside it would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.pdf")}) << "temporary file left";

    // A render that fails leaves the file standing as it was.
    const QByteArray good = test::readFile(path);
    // A model without pages is refused with an Error. The bytes read just before are compared
    // afterwards, which proves that the failed export did not touch the earlier result.
    EXPECT_THROW(PdfExporter::write(PageModel{}, path), Error);
    EXPECT_EQ(test::readFile(path), good);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.pdf")});

    // A folder that does not exist is a failure, not a silent success.
    EXPECT_THROW(PdfExporter::write(sampleModel(), dir.filePath(QStringLiteral("missing/doc.pdf"))), Error);
}

TEST(ExportPdf, InfoUpdateRejectsWhatIsNotAPdf)
{
    EXPECT_THROW(PdfExporter::setDocumentInfo("not a pdf", DocumentInfo{}), Error);
    // This one has the header and the closing lines but no cross-reference table: offset 9 is
    // right after the nine bytes of the first line, where "trailer" stands, and the trailer
    // dictionary is empty. It must be rejected on its structure, not on its first bytes.
    EXPECT_THROW(PdfExporter::setDocumentInfo("%PDF-1.4\ntrailer\n<< >>\nstartxref\n9\n%%EOF\n", DocumentInfo{}), Error);
}

TEST(ExportPng, OnePagePerFileAt150Dpi)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("pages"));
    // The test does not create this folder, so the exporter has to. The returned paths are in page
    // order, which the indexes below depend on.
    const QStringList files = PngExporter::write(sampleModel(), out);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("page-001.png"));
    EXPECT_EQ(QFileInfo(files[2]).fileName(), QStringLiteral("page-003.png"));

    const QImage letter(files[0]);
    EXPECT_EQ(letter.size(), QSize(1275, 1650)); // 8.5 x 11 in at 150 dpi
    // PNG stores whole pixels per metre, so 150 dpi cannot be kept exactly: 5905.5 has to be
    // rounded. The tolerance of 0.1 allows for that.
    EXPECT_NEAR(letter.dotsPerMeterX() * 0.0254, 150, 0.1);
    EXPECT_EQ(QImage(files[2]).size(), QSize(825, 1275));

    // The shaded box and the QR code are drawn where the model puts them.
    const double k = 150 / 25.4;
    // The point at 100 mm, 8 mm is pixel (590, 47), inside the shaded box and above the text that
    // starts at 10 mm, so it must have the plain fill colour.
    EXPECT_EQ(letter.pixelColor(int(100 * k), int(8 * k)), QColor(230, 230, 230));
    // Nothing in the model covers this point, so it shows the page background, which has to be
    // painted white.
    EXPECT_EQ(letter.pixelColor(int(150 * k), int(150 * k)), QColor(Qt::white));
    const Tool z = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), files[0]});
    EXPECT_EQ(z.out.trimmed(), QString::fromLatin1(QrPayload));

    // The text shows up: some dark pixels in the title's box.
    int dark = 0;
    for (int y = int(10 * k); y < int(15 * k); ++y)
        for (int x = int(10 * k); x < int(60 * k); ++x)
            dark += qGray(letter.pixel(x, y)) < 128;
    EXPECT_GT(dark, 50);

    EXPECT_THROW(PngExporter::write(PageModel{}, out), Error);
}

namespace {

// At 72 dpi one pixel is one point. With -singlefile and no output name, pdftoppm sends the first
// page to standard output, so no image file is needed. If the run fails the image is null, which
// the caller must check.
QImage renderGray(const QString& pdf, QString* err)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), pdf});
    p.waitForFinished(60000);
    *err = QString::fromUtf8(p.readAllStandardError());
    QImage img;
    img.loadFromData(p.readAllStandardOutput(), "PGM");
    return img;
}

// Box around the dark pixels between rows y0 and y1.
QRect inkBox(const QImage& img, int y0, int y1)
{
    // The box starts empty and uniting an empty QRect with a pixel gives that pixel, so the first
    // dark one needs no special case. With no ink the result stays empty. Only y1 is limited to
    // the image; y0 must not be negative.
    QRect box;
    for (int y = y0; y < std::min(y1, img.height()); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Dark pixels of page 1 rendered at 72 dpi in grey; poppler's complaints come back in err.
int darkPixels(const QString& pdf, QString* err)
{
    // An image that could not be loaded has height 0, so the count comes out as 0 and not as an
    // error.
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), pdf});
    p.waitForFinished(60000);
    *err = QString::fromUtf8(p.readAllStandardError());
    QImage img;
    img.loadFromData(p.readAllStandardOutput(), "PGM");
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    return dark;
}

QString fontsOf(const QString& pdf) { return runTool(QStringLiteral("pdffonts"), {pdf}).out; }

// One line at 28 points, large enough to leave plenty of dark pixels even at 72 dpi. Only the
// title is set; a test that checks the other properties replaces info.
PageModel textPage(const QString& family, const QString& s)
{
    PageModel m;
    m.info.title = QStringLiteral("t");
    Page p;
    PageItem it = text(10, 10, 190, s, HAlign::Left, 28);
    it.font.family = family;
    p.items.push_back(it);
    m.pages.push_back(p);
    return m;
}

} // namespace

// Accented capitals are composite glyphs (base letter + accent): the subset must carry their parts.
// The page must look like the one the platform's writer produces, and poppler must not complain.
TEST(ExportPdf, SubsetGlyphsDrawLikeThePlatformWriter)
{
    QTemporaryDir dir;
    const PageModel m = textPage(QStringLiteral("DejaVu Sans"), QStringLiteral("ÁÀÂÄÃÅÉÈÊËÍÌÎÏ ÓÒÔÖÕÚÙÛÜÑÇ ¿¡ñü"));
    const QString direct = dir.filePath(QStringLiteral("d.pdf")), qt = dir.filePath(QStringLiteral("q.pdf"));
    PdfExporter::write(m, direct);
    // The reference is rendered from the same model, so a difference in ink comes from how the two
    // writers draw and not from the content.
    test::writeFile(qt, PdfExporter::renderWithPainter(m));
    QString errDirect, errQt;
    const int a = darkPixels(direct, &errDirect), b = darkPixels(qt, &errQt);
    EXPECT_TRUE(errDirect.isEmpty()) << errDirect.toStdString();
    // The reference must hold real ink before it is used as the divisor below; two blank pages
    // would otherwise not be noticed as such.
    ASSERT_GT(b, 500);
    // The ink may differ by a tenth, which leaves room for small differences in rasterizing but
    // not for lost accents or letters.
    EXPECT_NEAR(double(a) / b, 1.0, 0.1) << a << " vs " << b;
    // Drawing right is not enough: the text must also be read back character for character, so the
    // subset's glyphs need a correct mapping to Unicode.
    EXPECT_EQ(pdfText(direct).trimmed(), m.pages[0].items[0].text);
}

// A font that cannot be subset here (PostScript outlines) or a character missing from the font goes
// through the platform's writer: still the four properties, embedded fonts and the text.
TEST(ExportPdf, FontsTheDirectWriterCannotTake)
{
    QTemporaryDir dir;
    // Each case names a font that must appear in the finished file. In the second that is not the
    // requested family: U+F015 is a private-use character, expected to come from FontAwesome.
    struct Case {
        QString family, text, fontShown;
    } cases[] = {
        {QStringLiteral("Nimbus Sans"), QStringLiteral("Total con Letra"), QStringLiteral("Nimbus")},
        {QStringLiteral("DejaVu Sans"), QStringLiteral("Casa \uF015"), QStringLiteral("FontAwesome")},
    };
    for (const Case& c : cases) {
        PageModel m = textPage(c.family, c.text);
        m.info = sampleModel().info;
        const QString path = dir.filePath(QStringLiteral("f.pdf"));
        PdfExporter::write(m, path);
        const auto info = pdfInfo(path);
        EXPECT_EQ(info.value(QStringLiteral("Author")), QStringLiteral("BrevantInvoice AdminPaq"));
        EXPECT_EQ(info.value(QStringLiteral("Subject")), QStringLiteral("Documento Formateado con BrevantInvoice"));
        EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Factura FA-1021"));
        EXPECT_TRUE(fontsOf(path).contains(c.fontShown)) << fontsOf(path).toStdString();
        // Four letters, "Tota" and "Casa", are enough to show that the text can be extracted, and
        // they leave the private-use character out of the comparison.
        EXPECT_TRUE(pdfText(path).contains(c.text.left(4)));
    }
}

// Alignments, underline, several lines: each item lands where the platform's writer puts it
// (within about a millimetre at 72 dpi).
TEST(ExportPdf, LayoutMatchesThePlatformWriter)
{
    PageModel m;
    Page p;
    // Boxes are 170 mm wide from x = 20, and callers space them at least 10 mm apart vertically.
    // That gap matters: ink is later measured in horizontal bands, and two items in one band would
    // be measured as one.
    auto add = [&](double y, double h, const QString& s, HAlign ha, VAlign va, bool underline = false) {
        PageItem it = text(20, y, 170, s, ha, 12);
        // Middle and bottom alignment only differ visibly from top when the box is higher than the
        // line, so the 5 mm from text() is replaced.
        it.rectMm.setHeight(h);
        it.vAlign = va;
        it.font.underline = underline;
        p.items.push_back(it);
    };
    add(10, 20, QStringLiteral("Izquierda arriba"), HAlign::Left, VAlign::Top);
    add(40, 20, QStringLiteral("Derecha en medio"), HAlign::Right, VAlign::Middle);
    add(70, 20, QStringLiteral("Centro abajo"), HAlign::Center, VAlign::Bottom);
    add(100, 20, QStringLiteral("Subrayado"), HAlign::Left, VAlign::Top, true);
    add(130, 30, QStringLiteral("Primera linea\nSegunda linea mas larga"), HAlign::Left, VAlign::Top);
    add(170, 20, QStringLiteral("Una linea justificada que llena la caja de lado a lado"), HAlign::Justify, VAlign::Top);
    m.pages.push_back(p);

    QTemporaryDir dir;
    const QString direct = dir.filePath(QStringLiteral("d.pdf")), qt = dir.filePath(QStringLiteral("q.pdf"));
    PdfExporter::write(m, direct);
    test::writeFile(qt, PdfExporter::renderWithPainter(m));
    QString err1, err2;
    const QImage a = renderGray(direct, &err1), b = renderGray(qt, &err2);
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(err1.isEmpty()) << err1.toStdString();
    // Millimetres to pixels at 72 dpi, about 2.83 per mm.
    const double k = 72 / 25.4;
    for (const PageItem& it : p.items) {
        // Two pixels are added at both ends for ink that reaches slightly over the box. For the
        // first item, 10 to 30 mm becomes rows 26 up to 87.
        const int y0 = int(it.rectMm.top() * k) - 2, y1 = int(it.rectMm.bottom() * k) + 2;
        const QRect ra = inkBox(a, y0, y1), rb = inkBox(b, y0, y1);
        // Only the reference needs this check. An empty box for the direct writer has its left
        // edge at 0, while the reference begins at about pixel 57 or beyond, so the next
        // comparison fails by itself.
        ASSERT_FALSE(rb.isEmpty()) << it.text.toStdString();
        // Three pixels at 72 dpi are 1.06 mm.
        EXPECT_LE(std::abs(ra.left() - rb.left()), 3) << it.text.toStdString();
        EXPECT_LE(std::abs(ra.right() - rb.right()), 3) << it.text.toStdString();
        EXPECT_LE(std::abs(ra.top() - rb.top()), 3) << it.text.toStdString();
        EXPECT_LE(std::abs(ra.bottom() - rb.bottom()), 3) << it.text.toStdString();
    }
}

// A logo on every page is stored once and drawn from that one copy.
TEST(ExportPdf, RepeatedImageStoredOnce)
{
    PageModel m;
    // One QImage is put into three separate items, so the exporter has to recognise the repetition
    // by itself; nothing in the model marks it.
    const QImage logo = qrImage("logo");
    for (int i = 0; i < 3; ++i) {
        Page p;
        PageItem it;
        it.kind = ItemKind::Image;
        it.rectMm = QRectF(10, 10, 30, 30);
        it.image = logo;
        p.items.push_back(it);
        m.pages.push_back(p);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.pdf"));
    PdfExporter::write(m, path);
    const QStringList rows = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})
                                 .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // The tool lists each use of an image, so three pages give three rows even when the data is
    // stored once. The object numbers tell the two apart.
    ASSERT_EQ(rows.size(), 3);
    QSet<QString> objects;
    for (const QString& r : rows)
        objects.insert(r.simplified().split(QLatin1Char(' ')).value(10)); // the object number column
    // Equal object numbers collapse in the set: one entry means that the three pages refer to the
    // same stored image.
    EXPECT_EQ(objects.size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
}
