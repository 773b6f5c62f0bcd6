#pragma once
// Loads CFDI files through the shipped transformation into a fresh intake.
#include "core/RunLog.h"
#include "cfdi/CfdiIntake.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brevant::test {

inline QString cfdiData(const QString& name) { return sourcePath(QStringLiteral("data/cfdi/") + name); }
inline QString cfdiFixture(const QString& name) { return sourcePath(QStringLiteral("tests/data/cfdi/") + name); }

// The file's concepts replaced by n made ones; each is conceptCode(i).
template <typename F>
QByteArray withConcepts(QByteArray x, int n, F&& conceptCode)
{
    const qsizetype open = x.indexOf("<cfdi:Conceptos>") + 16;
    const qsizetype close = x.indexOf("</cfdi:Conceptos>");
    QByteArray concepts;
    for (int i = 0; i < n; ++i)
        concepts += conceptCode(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
    x.replace(open, close - open, concepts);
    return x;
}

// FA1001 with n concepts of its own; the file grows by about 190 bytes a concept.
inline QString cfdiWithConcepts(const QString& folder, int n)
{
    const QByteArray x = withConcepts(readFile(cfdiData(QStringLiteral("FA1001.xml"))), n, [](const QString& i) {
        return QStringLiteral("\n    <cfdi:Concepto cantidad=\"1\" unidad=\"pieza\" noIdentificacion=\"TOR-%1\" "
                              "descripcion=\"Tornillo hexagonal de prueba %1 con descripción larga\" "
                              "valorUnitario=\"12.50\" importe=\"12.50\"/>")
            .arg(i)
            .toUtf8();
    });
    const QString path = folder + QStringLiteral("/conceptos-%1.xml").arg(n);
    writeFile(path, x);
    return path;
}

// The CFDI 4.0 invoice fixture with n concepts of one transferred tax each, its marks still to be
// sealed (sealCfdi).
inline QByteArray cfdi40WithConcepts(int n)
{
    return withConcepts(readFile(cfdiFixture(QStringLiteral("cfdi40_factura.xml"))), n, [](const QString& i) {
        return QStringLiteral("\n    <cfdi:Concepto ClaveProdServ=\"31161700\" NoIdentificacion=\"TOR-%1\" Cantidad=\"1\" "
                              "ClaveUnidad=\"H87\" Unidad=\"Pieza\" Descripcion=\"Tornillo hexagonal de prueba %1\" "
                              "ValorUnitario=\"12.50\" Importe=\"12.50\" ObjetoImp=\"02\"><cfdi:Impuestos><cfdi:Traslados>"
                              "<cfdi:Traslado Base=\"12.50\" Impuesto=\"002\" TipoFactor=\"Tasa\" TasaOCuota=\"0.160000\" "
                              "Importe=\"2.00\"/></cfdi:Traslados></cfdi:Impuestos></cfdi:Concepto>")
            .arg(i)
            .toUtf8();
    });
}

struct Intake {
    RunLog log;
    cfdi::CfdiIntake cfdi{log};
    Intake() { cfdi.loadTransformation(sourcePath(QStringLiteral("data/Transformation.xtr"))); }
    void load(const QString& path)
    {
        ASSERT_TRUE(cfdi.LeeXML(path)) << cfdi.lastError().toStdString();
    }
    RecordSet& header() { return cfdi.ClientDataSetXML; }
    QString text(const char* field) { return header().text(QLatin1String(field)); }
};

} // namespace brevant::test
