/*
 * Works out where a document's files go in the digital store and drives their production.
 * GeneraPDF derives the PDF and spreadsheet paths from one source name through storePath, takes
 * the page model from the renderer callback, fills in its document properties and hands it to
 * PdfExporter::write. The renderer must be set before a PDF is asked for, or GeneraPDF throws;
 * without a spreadsheet writer it just logs that none was made.
 */
#include "report/PdfGenerator.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "core/RunLog.h"
#include "report/PdfExporter.h"

namespace brevant::report {

QString storePath(const QString& storeDir, const QString& source, const QString& extension, QChar separator)
{
    QString path = storeDir;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += separator;
    path += NombreSinExtension(source) + extension;
    path.replace(QStringLiteral(".xml"), QString(), Qt::CaseInsensitive);
    return path;
}

QString safeSeries(const QString& serie)
{
    QString safe = serie;
    // Pairs of dots go first, then the single characters: "../A" becomes "_/A" and then "__A". A
    // lone dot stays.
    safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar& c : safe) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QChar(0))
            c = QLatin1Char('_');
    }
    return safe;
}

QString nonFiscalName(int id, const QString& serie, qint64 folio)
{
    // The padding never cuts, so an ID above FFFF simply takes more digits: 65536 gives "10000".
    return QString::number(id, 16).toUpper().rightJustified(4, QLatin1Char('0')) + safeSeries(serie)
        + QString::number(folio);
}

QString nonFiscalSource(const QString& storeDir, int id, const QString& serie, qint64 folio, QChar separator)
{
    QString path = storeDir;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += separator;
    return path + nonFiscalName(id, serie, folio) + QStringLiteral(".PDF");
}

QString PdfGenerator::GeneraPDF(const QString& pSource, const GeneraPdfData& data, QChar separator)
{
    const QString pdfPath = storePath(data.digitalStore, pSource, QStringLiteral(".pdf"), separator);
    // No rows is an ordinary outcome, not an error: neither callback runs and the caller sees the
    // empty path.
    if (data.documentRows <= 0) {
        m_log.EscribeLog(QStringLiteral("No se genero ") + pdfPath + QStringLiteral(" no se encontraron datos en adminpaq"));
        return QString();
    }

    if (data.pdf) {
        m_log.EscribeLog(QStringLiteral("Inicia Generacion PDF"));
        if (!m_renderer)
            throw Error(QStringLiteral("No hay un reporte con que generar ") + pdfPath);
        PageModel model = m_renderer();
        model.info.title = data.document + QLatin1Char(' ') + NombreSinExtension(pdfPath);
        model.info.creator = PdfCreator;
        model.info.author = PdfAuthor;
        model.info.subject = PdfSubject;
        PdfExporter::write(model, pdfPath, data.group);
        m_log.EscribeLog(QStringLiteral("Termina Generacion PDF"));
    }

    // This comes after the PDF, so an exception from rendering or writing it means no spreadsheet
    // either.
    if (data.excel) {
        m_log.EscribeLog(QStringLiteral("Inicia envio excel"));
        const QString xlsPath = storePath(data.digitalStore, pSource, QStringLiteral(".xls"), separator);
        if (!m_excelWriter) {
            // The spreadsheet writer is not part of this build yet: say so instead of claiming it was sent.
            m_log.EscribeLog(QStringLiteral("No se genero ") + xlsPath
                             + QStringLiteral(": la exportacion a hoja de calculo no esta disponible"));
        } else {
            m_excelWriter(xlsPath, data.group);
            m_log.EscribeLog(QStringLiteral("Termina envio excel"));
        }
    }
    return pdfPath;
}

} // namespace brevant::report
