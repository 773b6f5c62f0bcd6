// The progress window over a real pass of the automatic process: it counts the documents and its
// "Cancelar" stops the pass before the next one.
#include "app/gui/FormProgreso.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "support/BatchEnv.h"

#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brevant;

TEST(ProgressWindow, CancelStopsThePassBetweenDocuments)
{
    test::BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    ASSERT_EQ(env.generaFacturas(4), QString());
    const QProcessEnvironment e = env.demo.env();
    for (const QString& k : e.keys())
        qputenv(k.toLocal8Bit().constData(), e.value(k).toLocal8Bit());

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    TFormProgreso ventana;
    dm.setProgreso(&ventana);
    // The operator clicks "Cancelar" while the first document is under way.
    QString alCancelar;
    bool visible = false;
    QTimer vigia;
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (alCancelar.isEmpty() && ventana.textoDocumento().startsWith(QStringLiteral("Documento 1 de "))) {
            alCancelar = ventana.textoDocumento() + QLatin1Char(' ') + ventana.textoArchivo();
            visible = ventana.isVisible();
            ventana.botonCancelar()->click();
        }
    });
    vigia.start();
    dm.ProcesoAutomatico();
    dm.setProgreso(nullptr);

    EXPECT_TRUE(visible);
    EXPECT_TRUE(alCancelar.endsWith(QStringLiteral(".xml"))) << alCancelar.toStdString();
    EXPECT_TRUE(dm.resumen().detenido);
    EXPECT_EQ(dm.resumen().procesados, 1);
    EXPECT_FALSE(ventana.isVisible());
    EXPECT_EQ(env.enAlmacen().filter(QStringLiteral(".pdf")).size(), dm.resumen().pdfs);
}
