// LeeXML of a sealed CFDI 4.0 invoice with 10 concepts, and of a freight invoice with its Carta
// Porte (the flat record and every original string, the authority's included), and the check of
// its seal and stamp.
#include "core/RunLog.h"
#include "cfdi/CfdiIntake.h"
#include "cfdi/CfdiVerification.h"
#include "cfdi/XmlSafe.h"
#include "support/TestSeal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevant;

namespace {

const QString Xtr = QStringLiteral(BREVANT_SOURCE_DIR "/data/Transformation.xtr");

QByteArray read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

QString sealed(const QTemporaryDir& dir, const QString& name, const QByteArray& xml, QString& satFolder)
{
    const QString path = dir.filePath(name);
    write(path, test::sealCfdi(xml));
    satFolder = dir.filePath(QStringLiteral("sat"));
    QDir().mkpath(satFolder);
    write(satFolder + QStringLiteral("/") + test::satKey().numero() + QStringLiteral(".cer"), test::satKey().der());
    return path;
}

// What lies between the two marks, five times.
void timesFive(QByteArray& x, const char* from, const char* to)
{
    const int open = x.indexOf(from);
    const int close = x.indexOf(to);
    x.replace(open, close - open, x.mid(open, close - open).repeated(5));
}

// The test invoice with its two concepts repeated up to ten, its totals to match, sealed.
QString invoice10(const QTemporaryDir& dir, QString& satFolder)
{
    QByteArray x = read(QStringLiteral(BREVANT_SOURCE_DIR "/tests/data/cfdi/cfdi40_factura.xml"));
    timesFive(x, "<cfdi:Concepto ", "</cfdi:Conceptos>");
    x.replace("SubTotal=\"1500.00\" Descuento=\"50.00\"", "SubTotal=\"7500.00\" Descuento=\"250.00\"");
    x.replace("Total=\"1587.00\"", "Total=\"7935.00\"");
    x.replace("TotalImpuestosRetenidos=\"95.00\" TotalImpuestosTrasladados=\"232.00\"",
              "TotalImpuestosRetenidos=\"475.00\" TotalImpuestosTrasladados=\"1160.00\"");
    x.replace("<cfdi:Retencion Impuesto=\"001\" Importe=\"95.00\"/>", "<cfdi:Retencion Impuesto=\"001\" Importe=\"475.00\"/>");
    x.replace("Base=\"1450.00\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"232.00\"",
              "Base=\"7250.00\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"1160.00\"");
    return sealed(dir, QStringLiteral("F10.xml"), x, satFolder);
}

// The transport test invoice (Carta Porte 3.1) with its goods repeated up to ten, sealed.
QString cartaPorte10(const QTemporaryDir& dir, QString& satFolder)
{
    QByteArray x = read(QStringLiteral(BREVANT_SOURCE_DIR "/tests/data/cfdi/cfdi40_cartaporte31.xml"));
    timesFive(x, "<cartaporte31:Mercancia ", "<cartaporte31:Autotransporte");
    x.replace("NumTotalMercancias=\"2\"", "NumTotalMercancias=\"10\"");
    return sealed(dir, QStringLiteral("CP10.xml"), x, satFolder);
}

// Load, strings and both seals of one file, as a run that prints and checks it.
void loadAndVerify(benchmark::State& state, QString (*makeFile)(const QTemporaryDir&, QString&), int concepts)
{
    QTemporaryDir dir;
    QString folder;
    const QString file = makeFile(dir, folder);
    RunLog log;
    cfdi::CfdiIntake intake(log);
    intake.loadTransformation(Xtr); // once per flow
    for (auto _ : state) {
        if (!intake.LeeXML(file))
            state.SkipWithError(intake.lastError().toStdString().c_str());
        const cfdi::XmlDoc doc = cfdi::readXmlFileSafe(file);
        const cfdi::CfdiVerification v = cfdi::verifyCfdi(doc.get(), folder);
        if (v.sello != cfdi::Verdict::Valid || v.satSeal != cfdi::Verdict::Valid || !v.warnings.isEmpty())
            state.SkipWithError("the seals did not verify");
        benchmark::DoNotOptimize(intake.gCadenaOriginalSAT.size());
        if (log.size() > 4000)
            log = RunLog();
    }
    if (intake.ClientDataSetXML.child(QStringLiteral("Concepto"))->recordCount() != concepts)
        state.SkipWithError("unexpected number of concepts");
}

void BM_LeeXML40_10Concepts_Verify(benchmark::State& state)
{
    loadAndVerify(state, invoice10, 10);
}
BENCHMARK(BM_LeeXML40_10Concepts_Verify)->Unit(benchmark::kMicrosecond);

// A freight invoice: one concept, its Carta Porte 3.1 with ten goods, two locations and two figures.
void BM_LeeXML40_CartaPorte10Goods_Verify(benchmark::State& state)
{
    loadAndVerify(state, cartaPorte10, 1);
}
BENCHMARK(BM_LeeXML40_CartaPorte10Goods_Verify)->Unit(benchmark::kMicrosecond);

// The two halves apart: the load with every string, and the check of a file already parsed.
void BM_LeeXML40_10Concepts(benchmark::State& state)
{
    QTemporaryDir dir;
    QString folder;
    const QString file = invoice10(dir, folder);
    RunLog log;
    cfdi::CfdiIntake intake(log);
    intake.loadTransformation(Xtr);
    for (auto _ : state) {
        if (!intake.LeeXML(file))
            state.SkipWithError(intake.lastError().toStdString().c_str());
        if (log.size() > 4000)
            log = RunLog();
    }
}
BENCHMARK(BM_LeeXML40_10Concepts)->Unit(benchmark::kMicrosecond);

void BM_Verify40_10Concepts(benchmark::State& state)
{
    QTemporaryDir dir;
    QString folder;
    const QString file = invoice10(dir, folder);
    const cfdi::XmlDoc doc = cfdi::readXmlFileSafe(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(cfdi::verifyCfdi(doc.get(), folder).sello);
}
BENCHMARK(BM_Verify40_10Concepts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
