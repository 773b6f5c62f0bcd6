#pragma once
// The PNG exporter: one image per page of the filled page model, for template authors to look at.
#include "report/PageModel.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace brevant::report {

class PngExporter {
public:
    static constexpr int DefaultDpi = 150;

    // One page as an image on white, at dpi dots per inch (the image records that resolution).
    static QImage renderPage(const Page& page, int dpi = DefaultDpi);

    // Writes page-001.png, page-002.png, ... into folder (created when missing), each atomically.
    // Gives back the paths written. Throws Error when the model has no page or a file cannot be written.
    static QStringList write(const PageModel& model, const QString& folder, int dpi = DefaultDpi);

    static QString pageFileName(int pageNumber);
};

} // namespace brevant::report
