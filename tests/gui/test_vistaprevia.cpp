// The template preview renders the template file again when it changes on disk.
#include "app/gui/FormVistaPrevia.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include <QTest>

#include <cstdio>
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevant;

TEST(TemplatePreview, RendersAgainWhenTheTemplateFileChanges)
{
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    const QString rtm = dir.filePath(QStringLiteral("nodata.rtm"));
    // The document query's pipeline, with no document read: the no-data band.
    const QByteArray original = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Vista" units="mm" master="DatosCompaqW" pageWidth="150" pageHeight="100" margins="10">
  <pageHeader height="6">
    <label x="0" y="0" width="60" height="5" bold="true">Encabezado</label>
  </pageHeader>
  <noData height="10">
    <label x="0" y="0" width="130" height="5" align="center">Sin datos para este documento</label>
  </noData>
</report>
)";
    test::writeFile(rtm, original);

    TFormVistaPrevia w(dm);
    w.setFormato(rtm);
    ASSERT_TRUE(w.muestra()) << w.error().toStdString();
    EXPECT_EQ(w.paginas(), 1);
    const QImage antes = w.imagenPagina();
    w.setZoom(2.0);
    EXPECT_EQ(w.imagenPagina().width(), antes.width() * 2);

    QSignalSpy spy(&w, &TFormVistaPrevia::renderizado);
    QByteArray cambiado = original;
    cambiado.replace("Sin datos para este documento", "Documento sin renglones");
    test::writeFile(rtm, cambiado);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(w.renderizados(), 2);
    EXPECT_TRUE(w.error().isEmpty());

    // A broken save shows the reason and keeps the last pages; the fix renders again.
    test::writeFile(rtm, "<report");
    QTest::qWait(800);
    EXPECT_FALSE(w.error().isEmpty());
    EXPECT_EQ(w.paginas(), 1);
    test::writeFile(rtm, original);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(w.error().isEmpty());

    // Saved the way many editors save: a new file renamed over the old one, twice.
    for (int vez = 0; vez < 2; ++vez) {
        const int antes = w.renderizados();
        test::writeFile(rtm + QStringLiteral(".tmp"), cambiado);
        ASSERT_EQ(std::rename((rtm + QStringLiteral(".tmp")).toLocal8Bit().constData(), rtm.toLocal8Bit().constData()), 0);
        ASSERT_TRUE(spy.wait(5000)) << vez;
        EXPECT_EQ(w.renderizados(), antes + 1);
    }
}
