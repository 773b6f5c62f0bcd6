/*
 * Paints each page into an image in memory, encodes it there as PNG and only then writes the file,
 * page by page until the model ends or a step throws, in which case the pages already written stay
 * on disk.
 */
#include "report/PngExporter.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "report/PagePainter.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>

#include <cmath>

namespace brevant::report {

QImage PngExporter::renderPage(const Page& page, int dpi)
{
    const double dotsPerMm = dpi / 25.4;
    // An A4 page, 210 x 297 mm, at 150 dpi gives 1240 x 1754 pixels; a side is at least one pixel,
    // as an image without area is null.
    const QSize px(std::max(1, int(std::lround(page.sizeMm.width() * dotsPerMm))),
                   std::max(1, int(std::lround(page.sizeMm.height() * dotsPerMm))));
    QImage image(px, QImage::Format_RGB32);
    if (image.isNull())
        throw Error(QStringLiteral("No hay memoria para una pagina de %1 x %2 puntos").arg(px.width()).arg(px.height()));
    // The resolution also sizes the type: point sizes follow the image's dots per inch.
    const int dpm = int(std::lround(dpi / 0.0254));
    // 5906 at 150 dpi; set before the painter opens, since it takes its font resolution from the
    // image.
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintPage(painter, page, dotsPerMm);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

QString PngExporter::pageFileName(int pageNumber)
{
    // Three digits are a minimum: 7 gives page-007.png and 1000 gives page-1000.png.
    return QStringLiteral("page-%1.png").arg(pageNumber, 3, 10, QLatin1Char('0'));
}

QStringList PngExporter::write(const PageModel& model, const QString& folder, int dpi)
{
    if (model.pages.empty())
        throw Error(QStringLiteral("El documento no tiene paginas que generar"));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("No se pudo crear la carpeta ") + folder);
    QStringList written;
    const QDir dir(folder);
    for (size_t i = 0; i < model.pages.size(); ++i) {
        const QImage image = renderPage(model.pages[i], dpi);
        const QString path = dir.filePath(pageFileName(int(i) + 1));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw Error(QStringLiteral("No se pudo escribir la imagen ") + path + QStringLiteral(": no se pudo codificar el PNG"));
        writeWholeFile(path, png, QStringLiteral("la imagen"));
        written << path;
    }
    return written;
}

} // namespace brevant::report
