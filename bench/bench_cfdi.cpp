// LeeXML plus the three original strings for a 3.0 CFDI with 20 concepts, and the QR picture.
#include "core/RunLog.h"
#include "cfdi/CfdiIntake.h"
#include "cfdi/ImagenQR.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevant;

namespace {

const QString Xtr = QStringLiteral(BREVANT_SOURCE_DIR "/data/Transformation.xtr");

// FA1002 with its concepts repeated up to 20.
QString makeCfdi20(const QTemporaryDir& dir)
{
    QFile src(QStringLiteral(BREVANT_SOURCE_DIR "/data/cfdi/FA1002.xml"));
    src.open(QIODevice::ReadOnly);
    QByteArray x = src.readAll();
    // 16 is the length of the opening tag, so open is the first byte after it and close the first
    // byte of the closing tag; what lies between is the five concepts without their container.
    const int open = x.indexOf("<cfdi:Conceptos>") + 16;
    const int close = x.indexOf("</cfdi:Conceptos>");
    const QByteArray five = x.mid(open, close - open);
    QByteArray twenty;
    for (int i = 0; i < 4; ++i)
        twenty += five;
    // The five concepts give way to four copies of themselves, 20 in all; the rest of the invoice
    // stays as it was.
    x.replace(open, close - open, twenty);
    const QString path = dir.filePath(QStringLiteral("FA20.xml"));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(x);
    return path;
}

void BM_LeeXML_20Concepts(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = makeCfdi20(dir);
    RunLog log;
    cfdi::CfdiIntake intake(log);
    // Loaded outside the loop, so its cost is not part of the measured time.
    intake.loadTransformation(Xtr); // once per flow
    for (auto _ : state) {
        if (!intake.LeeXML(file))
            state.SkipWithError(intake.lastError().toStdString().c_str());
        benchmark::DoNotOptimize(intake.gCadenaOriginalcomplementoCFDI.size());
        // Keeps the log from growing with the number of iterations. The assignment empties the
        // same object that intake was given.
        if (log.size() > 4000)
            log = RunLog();
    }
    // Checked once after the loop, on the record left by the last load, so the check adds nothing
    // to the timing.
    if (intake.ClientDataSetXML.child(QStringLiteral("Concepto"))->recordCount() != 20)
        state.SkipWithError("expected 20 concepts");
}
BENCHMARK(BM_LeeXML_20Concepts)->Unit(benchmark::kMicrosecond);

void BM_ImagenQR(benchmark::State& state)
{
    RunLog log;
    const QString payload = QStringLiteral("CBD020304K51DL&050622Q152055.060000A3C5E7F9-1B2D-4F60-8A9C-B1D3E5F70812");
    for (auto _ : state) {
        // A new picture each time, so no iteration starts from an earlier result.
        QImage picture;
        cfdi::ImagenQR(payload, log, picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_ImagenQR)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
