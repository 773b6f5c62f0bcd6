#pragma once
// The PDF exporter: draws a filled page model into a PDF, page by page, with the model's document
// properties in the PDF's information dictionary and its fonts embedded as subsets.
#include "report/PageModel.h"

#include <QByteArray>
#include <QString>

namespace brevant::platform {
class PendingGroup;
}

namespace brevant::report {

class PdfExporter {
public:
    // The whole PDF in memory. Throws Error when the model has no page or the PDF cannot be produced.
    static QByteArray render(const PageModel& model);

    // The same through the platform's PDF writer (QPdfWriter). render() uses it for models whose
    // fonts are not TrueType; it is several times slower, mostly in the font embedding.
    static QByteArray renderWithPainter(const PageModel& model);

    // Renders, then writes the file atomically: a temporary file in the same folder is renamed over
    // the final name, so a half-written PDF never stands under it and a failed render leaves any
    // previous file untouched. An existing file is replaced. Throws Error on failure. With a group,
    // the file goes into place with the group's commit.
    static void write(const PageModel& model, const QString& path, platform::PendingGroup* group = nullptr);

    // Appends an incremental update to a finished PDF whose information dictionary replaces the
    // one the writer put there (title, creator, author, subject, producer, creation date).
    static QByteArray setDocumentInfo(const QByteArray& pdf, const DocumentInfo& info);
};

} // namespace brevant::report
