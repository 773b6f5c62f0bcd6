// Filling the built-in invoice layout (template parsed once, warm process): a 5-line invoice and
// a 500-line multi-page document, fill only and fill + PDF.
#include "../tests/report/InvoiceFixture.h"

#include "report/Report.h"
#if __has_include("report/PdfExporter.h")
#include "report/PdfExporter.h"
// Defined only when the exporter header is found; without it fillAndPdf and its registration drop
// out and the rest still builds.
#define BREVANT_HAVE_PDF 1
#endif

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevant;

namespace {

// Times the report engine on generated invoices whose number of lines is the benchmark argument.
// Prepared binds the invoice data, registers the picture handler and loads the layout once, so the
// loops in fill and fillAndPdf pay only for filling and, in the latter, for rendering the PDF. The
// wkhtmltopdf benchmark builds its own HTML from the same kind of fixture and times one converter
// process per pass.
struct Prepared {
    explicit Prepared(int lines) : data(test::makeInvoice(lines))
    {
        test::bindInvoice(report, data);
        report.registerHandler(QStringLiteral("ppImageCFDIPrint"), [](const QString&, QImage& picture) {
            // The static picture is made on the first call and then shared by later ones, so the
            // timings hold no QR encoding, only the placing of a 200 x 200 image.
            static const QImage qr = [] {
                QImage i(200, 200, QImage::Format_Mono);
                i.fill(1);
                return i;
            }();
            picture = qr;
        });
        report.loadBuiltIn(QStringLiteral("factura"));
    }
    // Declared before report, so the data is built first and destroyed last, and outlives the
    // report bound to it.
    test::InvoiceFixture data;
    report::Report report;
};

void fill(benchmark::State& state)
{
    Prepared p(int(state.range(0)));
    size_t pages = 0;
    for (auto _ : state) {
        report::PageModel m = p.report.fill();
        pages = m.pages.size();
        benchmark::DoNotOptimize(m);
    }
    // The count comes from the last pass; it shows whether the 500-line case really ran over
    // several pages.
    state.counters["pages"] = double(pages);
}

#ifdef BREVANT_HAVE_PDF
void fillAndPdf(benchmark::State& state)
{
    Prepared p(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = report::PdfExporter::render(p.report.fill());
        bytes = size_t(pdf.size());
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["bytes"] = double(bytes);
}
#endif

// The same one-page invoice as HTML through an HTML-to-PDF converter, for comparison.
void wkhtmltopdf(benchmark::State& state)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("wkhtmltopdf"));
    if (exe.isEmpty()) {
        state.SkipWithError("wkhtmltopdf is not installed");
        return;
    }
    test::InvoiceFixture d = test::makeInvoice(5);
    QImage qr(200, 200, QImage::Format_Mono);
    qr.fill(1);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    qr.save(&buf, "PNG");
    QString rows;
    // first() returning false leaves the table without rows. The empty cell is the 0% column, so
    // the net amount lands under 16%.
    for (bool ok = d.compaq->first(); ok; ok = d.compaq->next())
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td></td><td>%4</td></tr>")
                    .arg(d.compaq->text(QStringLiteral("mgw10010_cunidades")), d.compaq->text(QStringLiteral("mgw10005_cnombrep01")),
                         d.compaq->text(QStringLiteral("mgw10010_cprecio")), d.compaq->text(QStringLiteral("mgw10010_cneto")));
    const auto f = [&](const char* n) { return d.invoice->text(QString::fromLatin1(n)).toHtmlEscaped(); };
    // The first arg() call fills %1 to %9 in one go, including the second %1 in the PAGARE text;
    // the next call fills the lowest markers left, %10 to %13, so the argument order must follow
    // the numbering.
    const QString html = QStringLiteral(
        "<html><head><meta charset='utf-8'><style>body{font-family:'DejaVu Sans';font-size:8pt} td{padding:1px 4px}"
        " .m{font-size:6pt;word-break:break-all}</style></head><body>"
        "<h2>%1</h2><p>R.F.C. %2<br>%3 No. %4</p><h3>FACTURA %5 %6</h3><p>Cliente: %7<br>R.F.C.: %8</p>"
        "<table width='100%'><tr><th>Cantidad</th><th>Descripción</th><th>Precio Unit.</th><th>Importe 0%</th><th>Importe 16%</th></tr>%9</table>"
        "<p>Total con Letra: %10 M.N.</p><img width='130' src='data:image/png;base64,%11'>"
        "<p><b>Cadena Original</b></p><p class='m'>%12</p><p><b>Sello Digital</b></p><p class='m'>%13</p>"
        "<h3>PAGARE</h3><p>Debo(emos) y pagaré(mos) incondicionalmente a la orden de %1 ...</p><p>FIRMA</p></body></html>")
        .arg(f("Emisor_nombre"), f("Emisor_rfc"), f("DomicilioFiscal_calle"), f("DomicilioFiscal_noExterior"), f("serie"), f("folio"),
             f("Receptor_nombre"), f("Receptor_rfc"), rows)
        .arg(d.compaq->text(QStringLiteral("ImporteconLetra")), QString::fromLatin1(png.toBase64()), f("CadenaOriginalCFDI"), f("sello"));
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("factura.html")), out = dir.filePath(QStringLiteral("factura.pdf"));
    QFile h(in);
    h.open(QIODevice::WriteOnly);
    h.write(html.toUtf8());
    // Closing flushes the HTML to disk before the converter opens it.
    h.close();
    for (auto _ : state) {
        QProcess p;
        p.start(exe, {QStringLiteral("-q"), QStringLiteral("--page-size"), QStringLiteral("Letter"), in, out});
        // waitForFinished is false after 60 s and also when the process could not start, so both
        // end the benchmark like a non-zero exit code.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("wkhtmltopdf failed");
            break;
        }
    }
}

} // namespace

// A fixed count of five keeps the run short, as each pass launches a whole process.
BENCHMARK(wkhtmltopdf)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(fill)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);
#ifdef BREVANT_HAVE_PDF
BENCHMARK(fillAndPdf)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first;
    // a value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
