// The progress window over a real pass of the automatic process: it counts the documents and its
// "Cancelar" stops the pass before the next one.
#include "app/gui/ProgressForm.h"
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
    ASSERT_EQ(env.generateInvoices(4), QString());
    const QProcessEnvironment e = env.demo.env();
    for (const QString& k : e.keys())
        qputenv(k.toLocal8Bit().constData(), e.value(k).toLocal8Bit());

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    ProgressForm window;
    dm.setProgress(&window);
    // The operator clicks "Cancelar" while the first document is under way.
    QString onCancel;
    bool visible = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (onCancel.isEmpty() && window.documentText().startsWith(QStringLiteral("Documento 1 de "))) {
            onCancel = window.documentText() + QLatin1Char(' ') + window.fileText();
            visible = window.isVisible();
            window.cancelButton()->click();
        }
    });
    watch.start();
    dm.automaticProcess();
    dm.setProgress(nullptr);

    EXPECT_TRUE(visible);
    EXPECT_TRUE(onCancel.endsWith(QStringLiteral(".xml"))) << onCancel.toStdString();
    EXPECT_TRUE(dm.summary().stopped);
    EXPECT_EQ(dm.summary().processed, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(env.inStore().filter(QStringLiteral(".pdf")).size(), dm.summary().pdfs);
}
