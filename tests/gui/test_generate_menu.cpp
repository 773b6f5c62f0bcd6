// "Documentos / Generar" from the menu, answered the way an operator answers the windows: the
// document-type picker, then the folio dialog; the PDF lands in the digital store.
#include "app/gui/PickerForm.h"
#include "app/gui/FormFolios.h"
#include "app/gui/MainWindow.h"
#include "app/gui/WidgetPrompts.h"
#include "batch/DataModule.h"
#include "core/Settings.h"
#include "gui/GuiTestSupport.h"
#include "support/BatchEnv.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevant;
using brevant::test::whenOpens;

// Triggers the generate command on a shown main window, answers the chain of windows it opens,
// then checks the run's summary and the PDF in the store. The answers are nested: the handler for
// each window registers the one for the next before sending the key that moves on, so control
// passes from picker to folio dialog to message box. The local `warning` is captured by reference
// through all three handlers and brings the final text back to the assertions.
TEST(GenerateMenu, PickerAndFolioDialogDriveAManualRun)
{
    test::BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    const QProcessEnvironment e = env.demo.env();
    for (const QString& k : e.keys())
        qputenv(k.toLocal8Bit().constData(), e.value(k).toLocal8Bit());
    // 3600000 ms is one hour, so the automatic run does not come due while the manual one is
    // tested.
    SettingsStore().EscribeRegistro(QStringLiteral("Milisegundos para proceso automatico"), QStringLiteral("3600000"));

    WidgetPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    TFormBrevantInvoicePrincipal w(dm);
    prompts.setParentWindow(&w);
    w.show();

    QString warning;
    whenOpens<PickerForm>([&warning](PickerForm& picker) {
        EXPECT_EQ(picker.etiqueta1()->text(), QStringLiteral("Tipo"));
        picker.combo1()->setCurrentIndex(picker.combo1()->findText(QStringLiteral("REM")));
        whenOpens<TFormFolios>([&warning](TFormFolios& folios) {
            // The run ends with its count in a message box.
            whenOpens<QMessageBox>([&warning](QMessageBox& box) {
                warning = box.text();
                box.accept();
            });
            folios.editSeries()->setText(QStringLiteral("RE"));
            folios.editFrom()->setText(QStringLiteral("7"));
            // From and to are both 7, a range of one folio, hence "1 de 1" and a file ending in
            // RE7.pdf.
            folios.editTo()->setText(QStringLiteral("7"));
            QTest::keyClick(folios.editTo(), Qt::Key_Return);
        });
        QTest::keyClick(picker.combo1(), Qt::Key_F12);
    });
    w.command(QStringLiteral("ActionGeneraDocumentos"))->trigger();

    EXPECT_TRUE(dm.summary().error.isEmpty()) << dm.summary().error.toStdString();
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Proceso finalizado exitosamente se generaron 1 de 1\n"))) << warning.toStdString();
    EXPECT_EQ(dm.summary().pdfs, 1);
    const QStringList pdfs = env.inStore().filter(QStringLiteral(".pdf"));
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_TRUE(pdfs.front().endsWith(QStringLiteral("RE7.pdf")));
    EXPECT_TRUE(w.menuBar()->isEnabled());
    // prompts is declared before w and so outlives it; the pointer is cleared before the window is
    // destroyed.
    prompts.setParentWindow(nullptr);
}
