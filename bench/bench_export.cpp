// The exporters on a one-page invoice-like page model, and the same page through an HTML-to-PDF
// converter (wkhtmltopdf) for comparison, timed in the same run.
#include "report/PdfGenerator.h"
#include "cfdi/ImagenQR.h"
#include "report/PdfExporter.h"
#include "report/PngExporter.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace brevant::report;

namespace {

// Builds one invoice page by hand as a PageModel and times the PDF exporter, in memory and to a
// file, and the PNG exporter on it. The helpers text() and shape() create the items, and invoice()
// holds the finished model as a static shared by the benchmarks. invoiceHtml() walks the same
// items and writes each as positioned HTML, so that the external converter gets equivalent
// content; its time is measured by hand around the process.
PageItem text(double x, double y, double w, const QString& s, HAlign a = HAlign::Left, double pt = 8, bool bold = false)
{
    PageItem it;
    // The box height follows the font size: 8 pt gives 3.6 mm and 6 pt gives 2.7 mm. The row steps
    // used in invoice() are chosen against these heights.
    it.rectMm = QRectF(x, y, w, pt * 0.45);
    it.text = s;
    it.hAlign = a;
    it.font.sizePt = pt;
    it.font.bold = bold;
    return it;
}

// A default QColor is invalid and stands for no fill, which invoiceHtml tests with isValid(). For
// a line, the rectangle carries the two end points as its corners.
PageItem shape(ItemKind kind, QRectF r, QColor fill = {})
{
    PageItem it;
    it.kind = kind;
    it.rectMm = r;
    it.fillColor = fill;
    return it;
}

// The QR code as the CFDI intake draws it (200 x 200, level L).
QImage qrImage(const QByteArray& payload)
{
    return brevant::cfdi::PideQR(200, 200, 0, QString::fromLatin1(payload));
}

// About 150 text items, framing boxes, rules and the QR code: what a filled invoice page holds.
const PageModel& invoice()
{
    // The lambda runs on the first call only, and later calls return the same object, so callers
    // share one model and must not change it.
    static const PageModel model = [] {
        PageModel m;
        m.info = {QStringLiteral("Factura FA1021"), PdfCreator, PdfAuthor, PdfSubject};
        Page p;
        auto& it = p.items;
        // The frame leaves 6.35 mm on both sides of a Letter page: 6.35 + 203.2 = 209.55, and
        // 215.9 - 209.55 = 6.35.
        it.push_back(shape(ItemKind::Rect, QRectF(6.35, 6.35, 203.2, 38)));
        it.push_back(shape(ItemKind::Rect, QRectF(140, 8, 67, 34), QColor(235, 235, 235)));
        it.push_back(text(10, 10, 120, QStringLiteral("COMERCIALIZADORA DEL BAJIO SA DE CV"), HAlign::Left, 12, true));
        it.push_back(text(10, 17, 120, QStringLiteral("CBA010101AB1")));
        it.push_back(text(10, 21, 120, QStringLiteral("Av. Constituyentes No. 100")));
        it.push_back(text(10, 25, 120, QStringLiteral(" Col. Centro C.P. 76000")));
        it.push_back(text(10, 29, 120, QStringLiteral("Querétaro, Querétaro, México")));
        const char* captions[] = {"Serie y folio", "No y año de Aprobación", "No. de Certificado", "Lugar y Fecha"};
        const char* values[] = {"FA1021", "12345 2026", "00001000000504465028", "Querétaro, Qro. 2026-12-30T10:15:00"};
        // Each pair takes 8 mm, with the value 4 mm below its caption. The last value starts at 13
        // + 3 * 8 = 37 and ends at 40.6, inside the grey box that reaches down to 42.
        for (int i = 0; i < 4; ++i) {
            it.push_back(text(142, 9 + i * 8, 63, QString::fromUtf8(captions[i]), HAlign::Center, 7, true));
            it.push_back(text(142, 13 + i * 8, 63, QString::fromUtf8(values[i]), HAlign::Center, 8));
        }
        it.push_back(shape(ItemKind::Rect, QRectF(6.35, 47, 203.2, 28)));
        const char* cust[] = {"Cliente", "Razon Social:", "Direccion:", "Ciudad:", "Telefono:", "R.F.C.:", "C.P.:"};
        const char* custv[] = {"C0042", "FERRETERIA LA ESPERANZA SA DE CV", "Calle Hidalgo No. 12 - 3 Col. Norte",
                               "León, Guanajuato", "477 123 4567", "FES020202CD3", "37000"};
        // Seven rows of 3.6 mm start at 49; the last one starts at 70.6 and still ends above the
        // frame's lower edge at 75.
        for (int i = 0; i < 7; ++i) {
            it.push_back(text(8, 49 + i * 3.6, 25, QString::fromUtf8(cust[i]), HAlign::Left, 7, true));
            it.push_back(text(34, 49 + i * 3.6, 120, QString::fromUtf8(custv[i]), HAlign::Left, 7.5));
        }
        it.push_back(shape(ItemKind::Rect, QRectF(6.35, 78, 203.2, 5), QColor(220, 220, 220)));
        const char* cols[] = {"Cantidad", "Descripción", "Precio Unit.", "Importe 0%", "Importe 16%"};
        // Left edges and widths in mm, indexed alike and used for both the headings and the rows,
        // so changing a column here moves both.
        const double cx[] = {8, 28, 120, 150, 180}, cw[] = {18, 90, 28, 28, 28};
        for (int c = 0; c < 5; ++c)
            it.push_back(text(cx[c], 79, cw[c], QString::fromUtf8(cols[c]), c == 1 ? HAlign::Left : HAlign::Right, 7.5, true));
        // Rows are 4.2 mm apart with a rule 4 mm below each top. The last rule lies at 85 + 11 *
        // 4.2 + 4 = 135.2, just above the totals at 138.
        for (int r = 0; r < 12; ++r) {
            const double y = 85 + r * 4.2;
            it.push_back(text(cx[0], y, cw[0], QString::number(r + 1) + QStringLiteral(".00"), HAlign::Right));
            it.push_back(text(cx[1], y, cw[1], QStringLiteral("TORNILLO HEXAGONAL GALVANIZADO 3/8 X %1 PULG").arg(r + 1)));
            it.push_back(text(cx[2], y, cw[2], QStringLiteral("$1,%1.50").arg(100 + r * 7), HAlign::Right));
            // Every third row has its amount in the 0% column and the others in the 16% column: r
            // = 3 gives $33.00 here, r = 4 gives $2,304.75 in the next. The unused cell is still
            // added as an empty text, so each row counts five text items.
            it.push_back(text(cx[3], y, cw[3], r % 3 == 0 ? QStringLiteral("$%1.00").arg(r * 11) : QString(), HAlign::Right));
            it.push_back(text(cx[4], y, cw[4], r % 3 ? QStringLiteral("$2,%1.75").arg(300 + r) : QString(), HAlign::Right));
            it.push_back(shape(ItemKind::Line, QRectF(QPointF(6.35, y + 4), QPointF(209.55, y + 4))));
        }
        const char* tot[] = {"Subtotal", "Iva ", "Descuento", "Total"};
        // The cents are 10 + i, so Total shows $12,345.13, which agrees with the amount in words
        // and with the chain text below.
        for (int i = 0; i < 4; ++i) {
            it.push_back(text(150, 138 + i * 4.5, 28, QString::fromUtf8(tot[i]), HAlign::Right, 8, true));
            it.push_back(text(180, 138 + i * 4.5, 28, QStringLiteral("$12,345.%1").arg(10 + i), HAlign::Right));
        }
        it.push_back(text(8, 138, 135, QStringLiteral("Total con Letra"), HAlign::Left, 7, true));
        it.push_back(text(8, 142, 135, QStringLiteral("DOCE MIL TRESCIENTOS CUARENTA Y CINCO PESOS 13/100 M.N.")));
        it.push_back(text(8, 147, 135, QStringLiteral("ESTE DOCUMENTO ES UNA REPRESENTACION IMPRESA DE UN CFD"), HAlign::Left, 7));
        it.push_back(text(8, 151, 40, QStringLiteral("CREDITO:"), HAlign::Left, 7, true));
        it.push_back(text(30, 151, 30, QStringLiteral("30 DIAS")));
        it.push_back(text(8, 155, 80, QStringLiteral("PAGO EN UNA SOLA EXHIBICION")));
        it.push_back(text(50, 170, 155, QStringLiteral("Cadena Original"), HAlign::Left, 7, true));
        const QString chunk = QStringLiteral("||3.3|FA|1021|2026-12-30T10:15:00|01|00001000000504465028|12345.13|MXN|");
        for (int i = 0; i < 10; ++i)
            it.push_back(text(50, 174 + i * 3, 155, chunk + QString::number(i), HAlign::Left, 6));
        it.push_back(text(50, 206, 155, QStringLiteral("Sello Digital"), HAlign::Left, 7, true));
        for (int i = 0; i < 5; ++i)
            it.push_back(text(50, 210 + i * 3, 155, QStringLiteral("kX9fA2mQ7rT1vB8nZ4cL6wE3yH5jU0pS%1dG2kX9fA2mQ7rT1vB8nZ4cL6wE3yH5jU0pS=").arg(i), HAlign::Left, 6));
        PageItem qr;
        qr.kind = ItemKind::Image;
        qr.rectMm = QRectF(8, 170, 38, 38);
        qr.image = qrImage("?re=CBA010101AB1&rr=FES020202CD3&tt=0000012345.130000&id=6F1A2B3C-0000-4D5E-8F90-ABCDEF012345");
        qr.name = QStringLiteral("ppImageCFDI");
        it.push_back(qr);
        it.push_back(shape(ItemKind::Rect, QRectF(6.35, 230, 203.2, 40)));
        it.push_back(text(8, 232, 200, QStringLiteral("PAGARE"), HAlign::Center, 10, true));
        const QString note = QStringLiteral("Debo y pagaré incondicionalmente por este pagaré a la orden de COMERCIALIZADORA DEL BAJIO SA DE CV");
        for (int i = 0; i < 6; ++i)
            it.push_back(text(10, 238 + i * 3.5, 195, note, HAlign::Justify, 7));
        // 148 items exist at this point, so 24 fillers are added, and the line and FIRMA below
        // bring the page to 174. The fillers cycle through x = 8, 58, 108 and 158 on one y, six on
        // top of each other at each place: they add load, not legible content.
        while (it.size() < 172)
            it.push_back(text(8 + (it.size() % 4) * 50, 259, 48, QStringLiteral("DEPOSITOS Y TRANSFERENCIAS"), HAlign::Left, 6));
        it.push_back(shape(ItemKind::Line, QRectF(QPointF(140, 266), QPointF(200, 266))));
        it.push_back(text(140, 267, 60, QStringLiteral("FIRMA"), HAlign::Center, 7));
        // The page is copied into the model, so items pushed through it after this line would not
        // reach the result.
        m.pages.push_back(p);
        return m;
    }();
    return model;
}

// The same page as absolutely positioned HTML, for the HTML-to-PDF converter.
QByteArray invoiceHtml()
{
    const Page& page = invoice().pages.front();
    QString h = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                               "body{margin:0;font-family:'DejaVu Sans'} div{position:absolute;white-space:nowrap}"
                               "</style></head><body>");
    // QString::number writes a decimal point whatever the locale, as CSS needs: 6.35 becomes
    // 6.35mm.
    auto mm = [](double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); };
    for (const PageItem& it : page.items) {
        const QRectF r = it.rectMm;
        switch (it.kind) {
        case ItemKind::Text: {
            // Only Right and Center are told apart, so the justified PAGARE lines come out
            // left-aligned.
            const char* align = it.hAlign == HAlign::Right ? "right" : it.hAlign == HAlign::Center ? "center" : "left";
            // All seven markers are replaced in one call, so a percent sign with a digit inside an
            // item's text is not taken for a marker.
            h += QStringLiteral("<div style=\"left:%1;top:%2;width:%3;font-size:%4pt;text-align:%5;%6\">%7</div>")
                     .arg(mm(r.x()), mm(r.y()), mm(r.width()), QString::number(it.font.sizePt), QLatin1String(align),
                          it.font.bold ? QStringLiteral("font-weight:bold") : QString(), it.text.toHtmlEscaped());
            break;
        }
        case ItemKind::Rect:
            h += QStringLiteral("<div style=\"left:%1;top:%2;width:%3;height:%4;border:0.25mm solid black;%5\"></div>")
                     .arg(mm(r.x()), mm(r.y()), mm(r.width()), mm(r.height()),
                          it.fillColor.isValid() ? QStringLiteral("background:") + it.fillColor.name() : QString());
            break;
        case ItemKind::Line:
            // Only the left end, the top and the width are used, which suits the horizontal rules
            // on this page; a sloping line would be drawn flat.
            h += QStringLiteral("<div style=\"left:%1;top:%2;width:%3;border-top:0.25mm solid black\"></div>")
                     .arg(mm(r.left()), mm(r.top()), mm(r.width()));
            break;
        case ItemKind::Image: {
            // The picture is embedded as base64 PNG, so the HTML needs no second file beside it.
            QByteArray png;
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            it.image.save(&b, "PNG");
            h += QStringLiteral("<div style=\"left:%1;top:%2\"><img style=\"width:%3;height:%4\" src=\"data:image/png;base64,%5\"></div>")
                     .arg(mm(r.x()), mm(r.y()), mm(r.width()), mm(r.height()), QString::fromLatin1(png.toBase64()));
            break;
        }
        }
    }
    h += QStringLiteral("</body></html>");
    return h.toUtf8();
}

void BM_PdfInvoicePage(benchmark::State& state)
{
    // Fetching the model here keeps its construction out of the timed loop.
    const PageModel& m = invoice();
    for (auto _ : state) {
        QByteArray pdf = PdfExporter::render(m);
        benchmark::DoNotOptimize(pdf.data());
    }
    // Counts 155 of the 174 items; the other 19 are five boxes, thirteen lines and the QR image.
    // Changing the filler limit in invoice() changes this figure.
    state.counters["text_items"] = double(std::count_if(m.pages[0].items.begin(), m.pages[0].items.end(),
                                                        [](const PageItem& i) { return i.kind == ItemKind::Text; }));
}
// Ten repetitions are run, and only their statistics, such as mean and deviation, are printed.
BENCHMARK(BM_PdfInvoicePage)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// Render plus the atomic write into a folder: what GeneraPDF pays per document.
void BM_PdfInvoicePageToFile(benchmark::State& state)
{
    QTemporaryDir dir;
    // The path stays the same, so every pass after the first replaces an existing file.
    const QString path = dir.filePath(QStringLiteral("FA1021.pdf"));
    for (auto _ : state)
        PdfExporter::write(invoice(), path);
}
BENCHMARK(BM_PdfInvoicePageToFile)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_PngInvoicePage150Dpi(benchmark::State& state)
{
    for (auto _ : state) {
        QImage img = PngExporter::renderPage(invoice().pages.front());
        // constBits() gives the pixel pointer without detaching the image, so no copy is added to
        // the timing.
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_PngInvoicePage150Dpi)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The converter as a separate process on the equivalent HTML page, timed around the whole process.
void BM_WkhtmltopdfInvoicePage(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("wkhtmltopdf"));
    if (program.isEmpty()) {
        state.SkipWithError("wkhtmltopdf not installed");
        return;
    }
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("factura.html"));
    const QString pdf = dir.filePath(QStringLiteral("factura.pdf"));
    {
        // The inner block destroys f, which flushes and closes the file before the converter reads
        // it.
        QFile f(html);
        f.open(QIODevice::WriteOnly);
        f.write(invoiceHtml());
    }
    // The four margins are set to 0 because the items' positions already count from the page edge;
    // a margin would shift the whole layout.
    const QStringList args{QStringLiteral("--quiet"), QStringLiteral("--page-size"), QStringLiteral("Letter"),
                           QStringLiteral("-T"), QStringLiteral("0"), QStringLiteral("-B"), QStringLiteral("0"),
                           QStringLiteral("-L"), QStringLiteral("0"), QStringLiteral("-R"), QStringLiteral("0"),
                           html, pdf};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.start(program, args);
        // exitCode() means something only after a normal exit, so a crash is checked for
        // separately. The wait is also false when the program did not start or ran past 120 s.
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("wkhtmltopdf failed");
            return;
        }
        // The benchmark is registered with UseManualTime, so each pass has to report its own
        // duration in seconds: 850 ms is passed as 0.85.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
// Three passes in each of five repetitions make 15 converter launches.
BENCHMARK(BM_WkhtmltopdfInvoicePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Lets the run work without a display; it has to precede QGuiApplication, which reads the
    // variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so what remains, such as a mistyped
    // option, ends the program with 1 before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
