#pragma once
// Loads CFDI files through the shipped transformation into a fresh intake.
#include "core/RunLog.h"
#include "cfdi/CfdiIntake.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brevant::test {

inline QString cfdiData(const QString& name) { return sourcePath(QStringLiteral("data/cfdi/") + name); }
inline QString cfdiFixture(const QString& name) { return sourcePath(QStringLiteral("tests/data/cfdi/") + name); }

// FA1001 with n concepts of its own; the file grows by about 190 bytes a concept.
inline QString cfdiWithConcepts(const QString& folder, int n)
{
    QByteArray x = readFile(cfdiData(QStringLiteral("FA1001.xml")));
    const qsizetype open = x.indexOf("<cfdi:Conceptos>") + 16;
    const qsizetype close = x.indexOf("</cfdi:Conceptos>");
    QByteArray conceptos;
    for (int i = 0; i < n; ++i)
        conceptos += QStringLiteral("\n    <cfdi:Concepto cantidad=\"1\" unidad=\"pieza\" noIdentificacion=\"TOR-%1\" "
                                    "descripcion=\"Tornillo hexagonal de prueba %1 con descripción larga\" "
                                    "valorUnitario=\"12.50\" importe=\"12.50\"/>")
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .toUtf8();
    x.replace(open, close - open, conceptos);
    const QString path = folder + QStringLiteral("/conceptos-%1.xml").arg(n);
    writeFile(path, x);
    return path;
}

struct Intake {
    RunLog log;
    cfdi::CfdiIntake cfdi{log};
    Intake() { cfdi.CargaTransformacion(sourcePath(QStringLiteral("data/Transformation.xtr"))); }
    void load(const QString& path)
    {
        ASSERT_TRUE(cfdi.LeeXML(path)) << cfdi.ultimoError().toStdString();
    }
    RecordSet& header() { return cfdi.ClientDataSetXML; }
    QString text(const char* field) { return header().text(QLatin1String(field)); }
};

} // namespace brevant::test
