/*
 * Produces the PDF bytes for a page model and writes them to a file. render() first tries
 * writePdfDirect() and, when that gives nothing, draws the pages through QPdfWriter and
 * paintPage(). The painter route ends in setDocumentInfo(), which appends the document's
 * properties to the finished bytes. Failures on this route are thrown as Error.
 */
#include "report/PdfExporter.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "report/PagePainter.h"
#include "report/PdfSyntax_p.h"
#include "report/PdfWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace brevant::report {

namespace {

constexpr int Resolution = 1200; // device units per inch; fine enough for hairlines and small type

QPageLayout layoutFor(const Page& page)
{
    const QPageSize size(page.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // With no margins the model's top-left origin falls on the page corner. Portrait keeps width
    // and height as given, even for a page wider than tall.
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

[[noreturn]] void malformed()
{
    throw Error(QStringLiteral("El PDF generado no tiene la estructura esperada"));
}

} // namespace

QByteArray PdfExporter::render(const PageModel& model)
{
    if (model.pages.empty())
        throw Error(QStringLiteral("El documento no tiene paginas que generar"));
    if (auto direct = writePdfDirect(model))
        return *direct;
    return renderWithPainter(model);
}

QByteArray PdfExporter::renderWithPainter(const PageModel& model)
{
    // Checked here as well as in render(), because front() below needs at least one page.
    if (model.pages.empty())
        throw Error(QStringLiteral("El documento no tiene paginas que generar"));

    QByteArray pdf;
    {
        // The inner block destroys the painter, the writer and the buffer, in that order, before
        // the bytes are used; the painter must go before the device it draws on.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(Resolution);
        writer.setTitle(model.info.title);
        writer.setCreator(model.info.creator);
        writer.setPageLayout(layoutFor(model.pages.front()));

        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(QStringLiteral("No se pudo iniciar el PDF"));
        const double dotsPerMm = Resolution / 25.4;
        for (size_t i = 0; i < model.pages.size(); ++i) {
            if (i > 0) {
                // The layout has to be set before newPage() to apply to the page being started, so
                // pages may differ in size.
                writer.setPageLayout(layoutFor(model.pages[i]));
                if (!writer.newPage())
                    throw Error(QStringLiteral("No se pudo agregar la pagina %1 al PDF").arg(i + 1));
            }
            paintPage(painter, model.pages[i], dotsPerMm);
        }
        if (!painter.end())
            throw Error(QStringLiteral("No se pudo terminar el PDF"));
    }
    if (pdf.isEmpty())
        throw Error(QStringLiteral("No se pudo generar el PDF"));
    return setDocumentInfo(pdf, model.info);
}

// Works as a PDF incremental update: the existing bytes stay as they are, so their recorded
// offsets remain valid, and a new object, cross-reference section and trailer follow them.
QByteArray PdfExporter::setDocumentInfo(const QByteArray& pdf, const DocumentInfo& info)
{
    // The previous cross-reference section and trailer: /Size, /Root and the offset for /Prev.
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0)
        malformed();
    bool ok = false;
    // Skips the 9 characters of the keyword and takes the next line, so a line break, 4321 and the
    // end marker give 4321. The offset must point before the keyword itself.
    const QByteArray prevText = pdf.mid(sx + 9, 32).trimmed().split('\n').value(0).trimmed();
    const qint64 prevXref = prevText.toLongLong(&ok);
    if (!ok || prevXref <= 0 || prevXref >= sx)
        malformed();
    const qsizetype tr = pdf.lastIndexOf("trailer", sx);
    if (tr < 0)
        malformed();
    const QString trailer = QString::fromLatin1(pdf.mid(tr, sx - tr));
    const auto size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(trailer);
    const auto root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(trailer);
    if (!size.hasMatch() || !root.hasMatch())
        malformed();
    // Object numbers run from 0 to /Size minus 1, so the old size is the first free number: with
    // /Size 12 the new object is 12 and the new size 13. toInt() gives 0 on overflow, which is
    // refused below.
    const int objectNumber = size.captured(1).toInt();
    if (objectNumber <= 0)
        malformed();

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    // Offsets count from the start of the file, so each is taken just before its part is appended.
    const qint64 objectOffset = out.size();
    out += QByteArray::number(objectNumber) + " 0 obj\n<<\n";
    out += "/Title " + pdfText(info.title) + "\n";
    out += "/Creator " + pdfText(info.creator) + "\n";
    out += "/Author " + pdfText(info.author) + "\n";
    out += "/Subject " + pdfText(info.subject) + "\n";
    out += "/Producer " + pdfText(QStringLiteral("Qt " QT_VERSION_STR)) + "\n";
    out += "/CreationDate " + pdfDate(QDateTime::currentDateTime()) + "\n";
    out += ">>\nendobj\n";

    const qint64 xrefOffset = out.size();
    out += "xref\n" + QByteArray::number(objectNumber) + " 1\n";
    out += QByteArray::number(objectOffset).rightJustified(10, '0') + " 00000 n\r\n"; // 20 bytes per entry
    // /Prev links to the earlier section, where readers find the other objects. /Root is repeated
    // because the last trailer is the one they start from.
    out += "trailer\n<<\n/Size " + QByteArray::number(objectNumber + 1) + "\n/Root " + root.captured(1).toLatin1()
        + "\n/Info " + QByteArray::number(objectNumber) + " 0 R\n/Prev " + QByteArray::number(prevXref) + "\n>>\n";
    out += "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return out;
}

// With a group, the lambda holds its own copy of the model, so the caller may change or drop the
// original while the work is pending. Without one, the PDF is rendered and written before
// returning, and an Error from render() reaches the caller directly.
void PdfExporter::write(const PageModel& model, const QString& path, platform::PendingGroup* group)
{
    if (group) {
        // Drawn and written on the group's thread while the run goes on with the next document.
        writeWholeFileLater(*group, path, [model] { return render(model); }, QStringLiteral("No se pudo escribir el PDF "));
        return;
    }
    const QByteArray pdf = render(model);
    writeWholeFile(path, pdf, QStringLiteral("el PDF"));
}

} // namespace brevant::report
