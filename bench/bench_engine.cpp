// Filling the built-in invoice layout (template parsed once, warm process): a 5-line invoice and
// a 500-line multi-page document, fill only and fill + PDF.
#include "../tests/report/InvoiceFixture.h"

#include "report/Report.h"
#if __has_include("report/PdfExporter.h")
#include "report/PdfExporter.h"
#define BREVANT_HAVE_PDF 1
#endif

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace brevant;

namespace {

struct Prepared {
    explicit Prepared(int lines) : data(test::makeInvoice(lines))
    {
        report.setPipeline(QStringLiteral("DatosCompaqW"), data.compaq.get());
        report.setPipeline(QStringLiteral("DatosFactura"), data.factura.get());
        report.setParameter(QStringLiteral("RAP"), QStringLiteral("True"));
        report.registerHandler(QStringLiteral("ppImageCFDIPrint"), [](const QString&, QImage& picture) {
            static const QImage qr = [] {
                QImage i(200, 200, QImage::Format_Mono);
                i.fill(1);
                return i;
            }();
            picture = qr;
        });
        report.loadBuiltIn(QStringLiteral("factura"));
    }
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

} // namespace

BENCHMARK(fill)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);
#ifdef BREVANT_HAVE_PDF
BENCHMARK(fillAndPdf)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
