/*
 * Prints a page model through Qt, either on an installed printer or into a PDF file when the
 * backend was created with a file name. A job selects and checks its output, sets copies and
 * paper, and then paints page after page with a single painter. Before painting, the images of
 * each page are fitted to whole device dots on a copy, so the model is never changed. Failures are
 * thrown as errors that name the printer.
 */
#include "app/print/QtPrinterBackend.h"

#include "core/Error.h"
#include "report/PagePainter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace brevant {

namespace {

// Portrait paper of the page's size; landscape when it is wider than tall.
QPageLayout layoutFor(const QSizeF& mm)
{
    // The layout wants the portrait size plus an orientation. A page of 279 by 216 mm becomes 216
    // by 279 with landscape; passing the wide size would turn it twice.
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// True only for an opaque image whose pixels are all pure black or pure white. A single grey
// pixel, say 128, makes it false, because a one-bit image could not hold it.
bool blackAndWhite(const QImage& img)
{
    if (img.hasAlphaChannel() || !img.allGray())
        return false;
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < g.height(); ++y) {
        const uchar* line = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            if (line[x] != 0 && line[x] != 255)
                return false;
    }
    return true;
}

// The page with its images scaled to the device pixels they cover, so that the driver draws them
// one to one: a QR code enlarged without smoothing keeps its modules sharp, and as a one-bit
// image no driver compresses it into grey.
report::Page atDevicePixels(const report::Page& page, double dotsPerMm)
{
    report::Page out = page;
    for (report::PageItem& item : out.items) {
        if (item.kind != report::ItemKind::Image || item.image.isNull())
            continue;
        const QRectF at = report::imageRect(item, dotsPerMm);
        // At 600 dpi there are 23.622 dots per mm, so an image 30 mm wide covers 708.66 dots and
        // is drawn on 709.
        const QRect px(qRound(at.x()), qRound(at.y()), qRound(at.width()), qRound(at.height()));
        // An image that rounds to no dots in either direction keeps its original form.
        if (px.isEmpty())
            continue;
        // Both sides must be at least as large as the source. If either one shrinks, smoothing is
        // used so that detail is averaged and not dropped.
        const bool enlarge = px.width() >= item.image.width() && px.height() >= item.image.height();
        if (enlarge && blackAndWhite(item.image))
            item.image = item.image.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, Qt::ThresholdDither);
        item.image = item.image.scaled(px.size(), Qt::IgnoreAspectRatio, enlarge ? Qt::FastTransformation : Qt::SmoothTransformation);
        // Converts the rounded dots back to millimetres, so that painting lands on the same dots
        // as the scaled image.
        item.rectMm = QRectF(px.x() / dotsPerMm, px.y() / dotsPerMm, px.width() / dotsPerMm, px.height() / dotsPerMm);
        // The rectangle already has its final proportions; fitting it again could shift it off the
        // dots.
        item.keepAspect = false;
    }
    return out;
}

class QtPrinterBackend : public output::PrinterBackend {
public:
    explicit QtPrinterBackend(QString pdfFile) : m_pdfFile(std::move(pdfFile)) {}

    std::vector<output::Printer> installed() override
    {
        // Lists the system's printers even when the output goes to a PDF file.
        const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
        std::vector<output::Printer> all;
        for (const QPrinterInfo& p : QPrinterInfo::availablePrinters())
            all.push_back({p.printerName(), p.printerName() == defaultPrinter, p.description()});
        return all;
    }

    int print(const report::PageModel& model, const QString& name, int copies, const QString& title) override
    {
        auto fail = [&](const QString& what) { return Error(QStringLiteral("No se pudo imprimir en \"%1\" (%2)").arg(name, what)); };
        if (model.pages.empty())
            throw fail(QStringLiteral("el documento no tiene páginas"));
        QPrinter printer(QPrinter::HighResolution);
        if (m_pdfFile.isEmpty()) {
            const QPrinterInfo info = QPrinterInfo::printerInfo(name);
            if (info.isNull())
                throw fail(QStringLiteral("la impresora no está instalada"));
            printer.setPrinterName(info.printerName());
        } else {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdfFile);
        }
        // The output has to be chosen before this check, since validity depends on it.
        if (!printer.isValid())
            throw fail(QStringLiteral("la impresora no está disponible"));
        printer.setDocName(title.isEmpty() ? QStringLiteral("BrevantInvoice") : title);
        printer.setFullPage(true); // the model's origin is the paper's corner, not the printable area's
        // Drivers that cannot make copies themselves get the pages again.
        const int repeat = printer.supportsMultipleCopies() ? 1 : copies;
        printer.setCopyCount(repeat == 1 ? copies : 1);
        printer.setCollateCopies(true);
        QSizeF paper = model.pages.front().sizeMm;
        // Set before the painter begins, because beginning opens the first page.
        if (!printer.setPageLayout(layoutFor(paper)))
            throw fail(QStringLiteral("el papel de %1 x %2 mm no se puede usar").arg(paper.width()).arg(paper.height()));

        QPainter painter;
        if (!painter.begin(&printer))
            throw fail(QStringLiteral("iniciar el trabajo"));
        const double dotsPerMm = printer.logicalDpiX() / 25.4;
        bool first = true;
        for (int c = 0; c < repeat; ++c) {
            for (const report::Page& page : model.pages) {
                if (!first) {
                    // The new size must be set before newPage(), as it applies from the next page
                    // on. With repeated copies this also restores the first page's size after a
                    // different last one.
                    if (page.sizeMm != paper) {
                        paper = page.sizeMm;
                        printer.setPageLayout(layoutFor(paper));
                    }
                    if (!printer.newPage()) {
                        painter.end();
                        throw fail(QStringLiteral("empezar una página"));
                    }
                }
                first = false;
                painter.save();
                // Positions are computed with the horizontal resolution. At 600 by 300 dpi the
                // vertical factor is 0.5, which keeps heights true on paper.
                painter.scale(1.0, double(printer.logicalDpiY()) / printer.logicalDpiX()); // a printer of unequal resolutions
                report::paintPage(painter, atDevicePixels(page, dotsPerMm), dotsPerMm);
                painter.restore();
            }
        }
        // Closing the job can fail as well, so it is checked before success is reported.
        if (!painter.end())
            throw fail(QStringLiteral("terminar el trabajo"));
        return 0; // the spooler gives the job no number Qt can see
    }

private:
    // Empty means a real printer, looked up by name for each job.
    QString m_pdfFile;
};

} // namespace

std::unique_ptr<output::PrinterBackend> createQtPrinterBackend(const QString& pdfFile)
{
    return std::make_unique<QtPrinterBackend>(pdfFile);
}

} // namespace brevant
