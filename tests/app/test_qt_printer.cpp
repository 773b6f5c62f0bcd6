// The Qt Print Support backend: into a PDF at a high-resolution printer's dots (paper, copies, the
// QR code one to one), and by name on a private CUPS scheduler through Qt's own CUPS driver.
#include "app/print/QtPrinterBackend.h"
#include "cfdi/ImagenQR.h"
#include "core/Error.h"
#include "support/CupsServer.h"
#include "support/TestPages.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

const QString Payload = QStringLiteral("CBD020304K51FNH920315T47887.4000006F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// The two pages with a QR code on the first.
report::PageModel withQr(QSizeF paper)
{
    report::PageModel m = twoTextPages(paper);
    report::PageItem qr;
    qr.kind = report::ItemKind::Image;
    qr.rectMm = QRectF(20, 40, 30, 30);
    qr.keepAspect = true;
    qr.image = cfdi::PideQR(cfdi::QrWidth, cfdi::QrHeight, 1, Payload);
    m.pages.front().items.push_back(qr);
    return m;
}

} // namespace

// libcups reads CUPS_SERVER once per process, at the first printer Qt looks up: this test comes first.
TEST(QtPrinter, PrintersByNameThroughTheSystemDriver)
{
    CupsServer cups;
    ASSERT_TRUE(cups.error().isEmpty()) << cups.error().toStdString();
    cups.applyToProcess();
    ASSERT_EQ(cups.addPdfQueue(QStringLiteral("PDF_Oficina"), true), QString());
    ASSERT_EQ(cups.addPdfQueue(QStringLiteral("PDF_Almacen")), QString());
    auto backend = createQtPrinterBackend();

    const std::vector<output::Printer> all = backend->installed();
    ASSERT_EQ(all.size(), 2u);
    for (const output::Printer& p : all)
        EXPECT_EQ(p.isDefault, p.name == QLatin1String("PDF_Oficina")) << p.name.toStdString();

    const int before = cups.jobCount();
    backend->print(withQr({215.9, 279.4}), QStringLiteral("PDF_Almacen"), 3, QStringLiteral("por-nombre"));
    ASSERT_EQ(cups.jobCount(), before + 1);
    const QMap<QString, QString> attrs = cups.jobAttributes(before + 1);
    EXPECT_EQ(attrs.value(QStringLiteral("copies")), QStringLiteral("3"));
    EXPECT_TRUE(attrs.value(QStringLiteral("job-printer-uri")).endsWith(QStringLiteral("/printers/PDF_Almacen")))
        << attrs.value(QStringLiteral("job-printer-uri")).toStdString();
    const RemoveOnExit removePdf{cups.waitForPdf(before + 1, attrs.value(QStringLiteral("job-name")))};
    const QString spooled = cups.spooledDocument(before + 1);
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {spooled});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts"))) << info.toStdString();

    try {
        backend->print(withQr({215.9, 279.4}), QStringLiteral("Falta"), 1, QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No se pudo imprimir en \"Falta\" (la impresora no está instalada)"));
    }
    EXPECT_EQ(cups.jobCount(), before + 1);
}

TEST(QtPrinter, PagesAtPrinterResolutionOnTheDocumentsPaperWithTheCopies)
{
    struct Case {
        const char* name;
        QSizeF paper;
        int copies;
        const char* pageSize; // as pdfinfo says it
    } cases[] = {
        {"carta", {215.9, 279.4}, 2, "612 x 792 pts (letter)"},
        {"apaisado", {279.4, 215.9}, 1, "792 x 612 pts (letter)"},
        {"propio", {100, 150}, 1, "283 x 425 pts"}, // Qt keeps whole points
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(QLatin1String(c.name) + QStringLiteral(".pdf"));
        createQtPrinterBackend(pdf)->print(withQr(c.paper), QString(), c.copies, QStringLiteral("prueba"));

        const QString info = toolOutput(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(2 * c.copies)))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+") + QRegularExpression::escape(QLatin1String(c.pageSize)))))
            << info.toStdString();
        const QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        EXPECT_EQ(text.count(QStringLiteral("Primera hoja: Pérez Núñez")), c.copies) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("Segunda hoja: A&B")), c.copies);
        EXPECT_LT(text.indexOf(QStringLiteral("Primera")), text.indexOf(QStringLiteral("Segunda")));

        // The QR code went to the device at its dots: 30 mm at 1200 dpi, nothing but black and white,
        // and it still decodes.
        const QString list = toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QStringLiteral("-f"), QStringLiteral("1"),
                                                                      QStringLiteral("-l"), QStringLiteral("1"), pdf});
        EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\\s1417\\s+1417\\s.*\\s1200\\s+1200\\s")))) << list.toStdString();
        const QString prefix = dir.filePath(QLatin1String(c.name));
        toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                 QStringLiteral("1"), pdf, prefix});
        const QImage img = QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(img.isNull());
        int gray = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                gray += img.constScanLine(y)[x] != 0 && img.constScanLine(y)[x] != 255;
        EXPECT_EQ(gray, 0) << list.toStdString();
        EXPECT_EQ(toolOutput(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), prefix + QStringLiteral("-000.png")}).trimmed(),
                  Payload);
    }
}
