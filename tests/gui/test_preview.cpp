// The template preview: rendered again when the template file changes on disk, printed as shown.
#include "app/gui/PreviewForm.h"
#include "app/gui/WidgetPrompts.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "gui/GuiTestSupport.h"
#include "support/CupsServer.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

using namespace brevant;

namespace {
// On the document query's pipeline with no document read: the no-data band.
QByteArray templateName()
{
    // The tests depend on these texts: the report name Vista is used to find the printed PDF, and
    // the no-data sentence is both replaced and searched for. A change here has to be made there
    // too.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Vista" units="mm" master="DatosCompaqW" pageWidth="150" pageHeight="100" margins="10">
  <pageHeader height="6">
    <label x="0" y="0" width="60" height="5" bold="true">Encabezado</label>
  </pageHeader>
  <noData height="10">
    <label x="0" y="0" width="130" height="5" align="center">Sin datos para este documento</label>
  </noData>
</report>
)";
}
} // namespace

// Takes the preview through three kinds of change on disk: the file rewritten in place, a broken
// version, and a new file renamed over it.
TEST(TemplatePreview, RendersAgainWhenTheTemplateFileChanges)
{
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    const QString rtm = dir.filePath(QStringLiteral("nodata.rtm"));
    const QByteArray original = templateName();
    test::writeFile(rtm, original);

    PreviewForm w(dm);
    w.setLayout(rtm);
    ASSERT_TRUE(w.showPreview()) << w.error().toStdString();
    EXPECT_EQ(w.pages(), 1);
    const QImage before = w.pageImage();
    w.setZoom(2.0);
    // Zoom scales the page image in proportion: at 2.0 it is exactly twice as wide as before.
    EXPECT_EQ(w.pageImage().width(), before.width() * 2);

    // Created after the first render, so it records only those that follow from changes to the
    // file.
    QSignalSpy spy(&w, &PreviewForm::rendered);
    QByteArray changed = original;
    changed.replace("Sin datos para este documento", "Documento sin renglones");
    test::writeFile(rtm, changed);
    // Five seconds is the upper limit; the wait ends as soon as the signal arrives.
    ASSERT_TRUE(spy.wait(5000));
    // The first showPreview() is one render and the file change the second, so the zoom in between
    // must not count.
    EXPECT_EQ(w.renderedCount(), 2);
    EXPECT_TRUE(w.error().isEmpty());

    // A broken save shows the reason and keeps the last pages; the fix renders again.
    test::writeFile(rtm, "<report");
    // A fixed pause gives the change time to be noticed. What follows checks the error and the
    // pages, without relying on a rendered signal for a failed attempt.
    QTest::qWait(800);
    EXPECT_FALSE(w.error().isEmpty());
    EXPECT_EQ(w.pages(), 1);
    test::writeFile(rtm, original);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(w.error().isEmpty());

    // Saved the way many editors save: a new file renamed over the old one, twice.
    for (int time = 0; time < 2; ++time) {
        // The count is read afresh in each round, so every replacement must lead to exactly one
        // more render.
        const int before = w.renderedCount();
        test::writeFile(rtm + QStringLiteral(".tmp"), changed);
        // rename() puts a different file under the same path. A watch tied to the old file would
        // be lost after the first round, which only the second can reveal. That round also writes
        // the same bytes again, so a render is expected even when the content is unchanged.
        ASSERT_EQ(std::rename((rtm + QStringLiteral(".tmp")).toLocal8Bit().constData(), rtm.toLocal8Bit().constData()), 0);
        ASSERT_TRUE(spy.wait(5000)) << time;
        EXPECT_EQ(w.renderedCount(), before + 1);
    }
}

// A path typed (or pasted) into the template box is watched as well as one chosen with "…".
TEST(TemplatePreview, ATypedPathIsWatchedToo)
{
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    const QString rtm = dir.filePath(QStringLiteral("tecleado.rtm"));
    test::writeFile(rtm, templateName());

    PreviewForm w(dm);
    w.show();
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("Formato"));
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, rtm);
    QTest::keyClick(box, Qt::Key_Return); // "Mostrar" is the default button
    // The count is 1 after the whole path has been typed, so the incomplete paths along the way
    // must not render anything.
    ASSERT_EQ(w.renderedCount(), 1) << w.error().toStdString();

    QSignalSpy spy(&w, &PreviewForm::rendered);
    QByteArray changed = templateName();
    changed.replace("Sin datos para este documento", "Documento sin renglones");
    test::writeFile(rtm, changed);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(w.renderedCount(), 2);
}

// The preview wants 980 by 760 but opens no larger than the screen leaves room for.
TEST(TemplatePreview, OpensWithinTheScreen)
{
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    PreviewForm w(dm);
    // The available geometry leaves out areas reserved by the desktop, such as panels. The window
    // is measured as constructed, without being shown.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.width(), free.width());
    EXPECT_LE(w.height(), free.height());
}

TEST(TemplatePreview, PrintsWhatItShowsOnThePrinterChosenInTheDialog)
{
    test::CupsServer cups;
    ASSERT_TRUE(cups.error().isEmpty()) << cups.error().toStdString();
    // The process is pointed at the test's print server before any queue is added or anything
    // printed.
    cups.applyToProcess();
    // The extra argument makes this queue the default, which the dialog is expected to preselect.
    ASSERT_EQ(cups.addPdfQueue(QStringLiteral("PDF_Oficina"), true), QString());
    ASSERT_EQ(cups.addPdfQueue(QStringLiteral("PDF_Bodega")), QString());
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    WidgetPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    const QString rtm = dir.filePath(QStringLiteral("vista.rtm"));
    test::writeFile(rtm, templateName());
    PreviewForm w(dm);
    w.setLayout(rtm);
    ASSERT_TRUE(w.showPreview()) << w.error().toStdString();

    // Cancelled: nothing is sent.
    test::whenOpens<QDialog>([](QDialog& d) { d.reject(); });
    // The handler is registered beforehand because print() is held by the dialog until it is
    // answered; the job count can be checked as soon as it returns.
    w.print();
    EXPECT_EQ(cups.jobCount(), 0);

    // The operator picks the queue that is not the default and two copies, so the job attributes
    // checked later can only come from the dialog.
    test::whenOpens<QDialog>([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Imprimir"));
        auto* printer = d.findChild<QComboBox*>();
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->currentText(), QStringLiteral("PDF_Oficina")); // the default
        printer->setCurrentText(QStringLiteral("PDF_Bodega"));
        d.findChild<QSpinBox*>()->setValue(2);
        d.accept();
    });
    w.print();
    ASSERT_EQ(cups.jobCount(), 1);
    // The output is looked for under the report's name, Vista, taken from the template.
    const test::RemoveOnExit pdf{cups.waitForPdf(1, QStringLiteral("Vista"))};
    const QMap<QString, QString> attrs = cups.jobAttributes(1);
    EXPECT_EQ(attrs.value(QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_TRUE(attrs.value(QStringLiteral("job-printer-uri")).endsWith(QStringLiteral("/printers/PDF_Bodega")));
    // The "-" makes pdftotext write to standard output, so the text of the spooled document can be
    // compared with what the preview showed.
    const QString text = test::toolOutput(QStringLiteral("pdftotext"), {cups.spooledDocument(1), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Sin datos para este documento"))) << text.toStdString();
}
