#pragma once
// Loads CFDI files through the shipped transformation into a fresh intake.
#include "core/RunLog.h"
#include "cfdi/CfdiIntake.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brevant::test {

inline QString cfdiData(const QString& name) { return sourcePath(QStringLiteral("data/cfdi/") + name); }
inline QString cfdiFixture(const QString& name) { return sourcePath(QStringLiteral("tests/data/cfdi/") + name); }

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
