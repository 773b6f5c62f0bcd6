// LeeXML of a sealed CFDI 4.0 invoice with 10 concepts, and of a freight invoice with its Carta
// Porte (the flat record and every original string, the authority's included), and the check of
// its seal and stamp.
#include "core/RunLog.h"
#include "cfdi/CfdiIntake.h"
#include "cfdi/VerificaCfdi.h"
#include "cfdi/XmlSafe.h"
#include "support/SelloPrueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevant;

namespace {

const QString Xtr = QStringLiteral(BREVANT_SOURCE_DIR "/data/Transformation.xtr");

QByteArray leer(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void escribir(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

QString sellada(const QTemporaryDir& dir, const QString& name, const QByteArray& xml, QString& carpetaSat)
{
    const QString path = dir.filePath(name);
    escribir(path, test::sellaCfdi(xml));
    carpetaSat = dir.filePath(QStringLiteral("sat"));
    QDir().mkpath(carpetaSat);
    escribir(carpetaSat + QStringLiteral("/") + test::llaveSat().numero() + QStringLiteral(".cer"), test::llaveSat().der());
    return path;
}

// What lies between the two marks, five times.
void porCinco(QByteArray& x, const char* desde, const char* hasta)
{
    const int open = x.indexOf(desde);
    const int close = x.indexOf(hasta);
    x.replace(open, close - open, x.mid(open, close - open).repeated(5));
}

// The test invoice with its two concepts repeated up to ten, its totals to match, sealed.
QString factura10(const QTemporaryDir& dir, QString& carpetaSat)
{
    QByteArray x = leer(QStringLiteral(BREVANT_SOURCE_DIR "/tests/data/cfdi/cfdi40_factura.xml"));
    porCinco(x, "<cfdi:Concepto ", "</cfdi:Conceptos>");
    x.replace("SubTotal=\"1500.00\" Descuento=\"50.00\"", "SubTotal=\"7500.00\" Descuento=\"250.00\"");
    x.replace("Total=\"1587.00\"", "Total=\"7935.00\"");
    x.replace("TotalImpuestosRetenidos=\"95.00\" TotalImpuestosTrasladados=\"232.00\"",
              "TotalImpuestosRetenidos=\"475.00\" TotalImpuestosTrasladados=\"1160.00\"");
    x.replace("<cfdi:Retencion Impuesto=\"001\" Importe=\"95.00\"/>", "<cfdi:Retencion Impuesto=\"001\" Importe=\"475.00\"/>");
    x.replace("Base=\"1450.00\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"232.00\"",
              "Base=\"7250.00\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" Importe=\"1160.00\"");
    return sellada(dir, QStringLiteral("F10.xml"), x, carpetaSat);
}

// The transport test invoice (Carta Porte 3.1) with its goods repeated up to ten, sealed.
QString cartaPorte10(const QTemporaryDir& dir, QString& carpetaSat)
{
    QByteArray x = leer(QStringLiteral(BREVANT_SOURCE_DIR "/tests/data/cfdi/cfdi40_cartaporte31.xml"));
    porCinco(x, "<cartaporte31:Mercancia ", "<cartaporte31:Autotransporte");
    x.replace("NumTotalMercancias=\"2\"", "NumTotalMercancias=\"10\"");
    return sellada(dir, QStringLiteral("CP10.xml"), x, carpetaSat);
}

// Load, strings and both seals of one file, as a run that prints and checks it.
void cargaYVerifica(benchmark::State& state, QString (*archivo)(const QTemporaryDir&, QString&), int conceptos)
{
    QTemporaryDir dir;
    QString carpeta;
    const QString file = archivo(dir, carpeta);
    RunLog log;
    cfdi::CfdiIntake intake(log);
    intake.CargaTransformacion(Xtr); // once per flow
    for (auto _ : state) {
        if (!intake.LeeXML(file))
            state.SkipWithError(intake.ultimoError().toStdString().c_str());
        const cfdi::XmlDoc doc = cfdi::readXmlFileSafe(file);
        const cfdi::VerificacionCfdi v = cfdi::VerificaCfdi(doc.get(), carpeta);
        if (v.sello != cfdi::Veredicto::Valido || v.selloSat != cfdi::Veredicto::Valido || !v.avisos.isEmpty())
            state.SkipWithError("the seals did not verify");
        benchmark::DoNotOptimize(intake.gCadenaOriginalSAT.size());
        if (log.size() > 4000)
            log = RunLog();
    }
    if (intake.ClientDataSetXML.child(QStringLiteral("Concepto"))->recordCount() != conceptos)
        state.SkipWithError("unexpected number of concepts");
}

void BM_LeeXML40_10Conceptos_Verifica(benchmark::State& state)
{
    cargaYVerifica(state, factura10, 10);
}
BENCHMARK(BM_LeeXML40_10Conceptos_Verifica)->Unit(benchmark::kMicrosecond);

// A freight invoice: one concept, its Carta Porte 3.1 with ten goods, two locations and two figures.
void BM_LeeXML40_CartaPorte10Mercancias_Verifica(benchmark::State& state)
{
    cargaYVerifica(state, cartaPorte10, 1);
}
BENCHMARK(BM_LeeXML40_CartaPorte10Mercancias_Verifica)->Unit(benchmark::kMicrosecond);

// The two halves apart: the load with every string, and the check of a file already parsed.
void BM_LeeXML40_10Conceptos(benchmark::State& state)
{
    QTemporaryDir dir;
    QString carpeta;
    const QString file = factura10(dir, carpeta);
    RunLog log;
    cfdi::CfdiIntake intake(log);
    intake.CargaTransformacion(Xtr);
    for (auto _ : state) {
        if (!intake.LeeXML(file))
            state.SkipWithError(intake.ultimoError().toStdString().c_str());
        if (log.size() > 4000)
            log = RunLog();
    }
}
BENCHMARK(BM_LeeXML40_10Conceptos)->Unit(benchmark::kMicrosecond);

void BM_Verifica40_10Conceptos(benchmark::State& state)
{
    QTemporaryDir dir;
    QString carpeta;
    const QString file = factura10(dir, carpeta);
    const cfdi::XmlDoc doc = cfdi::readXmlFileSafe(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(cfdi::VerificaCfdi(doc.get(), carpeta).sello);
}
BENCHMARK(BM_Verifica40_10Conceptos)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
