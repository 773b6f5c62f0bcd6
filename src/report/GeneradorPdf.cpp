/*
 * Builds the names and paths of stored documents and writes a document's PDF and, on request, its
 * spreadsheet. GeneraPDF derives both paths from the same source, takes the page model from the
 * renderer it holds, adds the document information and hands it to the exporter. An empty result
 * means the document had no rows; a path is also returned when no PDF was asked for, so it does
 * not prove that a file was written.
 */
#include "report/GeneradorPdf.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "core/RunLog.h"
#include "report/PdfExporter.h"

namespace brevant::report {

QString RutaAlmacen(const QString& almacen, const QString& source, const QString& extension, QChar separator)
{
    QString path = almacen;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += separator;
    path += NombreSinExtension(source) + extension;
    // Drops ".xml" in any case wherever it stands in the path: "A.XML.pdf" becomes "A.pdf".
    path.replace(QStringLiteral(".xml"), QString(), Qt::CaseInsensitive);
    return path;
}

QString SerieSegura(const QString& serie)
{
    QString safe = serie;
    // Double dots go first, then the single characters: "../A" becomes "_/A" and then "__A". A
    // lone dot stays.
    safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar& c : safe) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QChar(0))
            c = QLatin1Char('_');
    }
    return safe;
}

// The id is padded to four hexadecimal digits: id 26, series "A" and folio 15 give "001AA15". Ids
// above FFFF keep their extra digits.
QString NombreNoFiscal(int id, const QString& serie, qint64 folio)
{
    return QString::number(id, 16).toUpper().rightJustified(4, QLatin1Char('0')) + SerieSegura(serie)
        + QString::number(folio);
}

QString FuenteNoFiscal(const QString& almacen, int id, const QString& serie, qint64 folio, QChar separator)
{
    QString path = almacen;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += separator;
    return path + NombreNoFiscal(id, serie, folio) + QStringLiteral(".PDF");
}

QString GeneradorPdf::GeneraPDF(const QString& pSource, const DatosGeneraPdf& datos, QChar separator)
{
    const QString pdfPath = RutaAlmacen(datos.almacenDigital, pSource, QStringLiteral(".pdf"), separator);
    if (datos.filasDocumento <= 0) {
        m_log.EscribeLog(QStringLiteral("No se genero ") + pdfPath + QStringLiteral(" no se encontraron datos en adminpaq"));
        return QString();
    }

    if (datos.pdf) {
        m_log.EscribeLog(QStringLiteral("Inicia Generacion PDF"));
        // A missing renderer is an error only when a PDF is requested. The exception also skips
        // the spreadsheet step below.
        if (!m_renderer)
            throw Error(QStringLiteral("No hay un reporte con que generar ") + pdfPath);
        PageModel model = m_renderer();
        model.info.title = datos.documento + QLatin1Char(' ') + NombreSinExtension(pdfPath);
        model.info.creator = PdfCreator;
        model.info.author = PdfAuthor;
        model.info.subject = PdfSubject;
        PdfExporter::write(model, pdfPath, datos.grupo);
        m_log.EscribeLog(QStringLiteral("Termina Generacion PDF"));
    }

    if (datos.excel) {
        m_log.EscribeLog(QStringLiteral("Inicia envio excel"));
        const QString xlsPath = RutaAlmacen(datos.almacenDigital, pSource, QStringLiteral(".xls"), separator);
        if (!m_excelWriter) {
            // The spreadsheet writer is not part of this build yet: say so instead of claiming it was sent.
            m_log.EscribeLog(QStringLiteral("No se genero ") + xlsPath
                             + QStringLiteral(": la exportacion a hoja de calculo no esta disponible"));
        } else {
            m_excelWriter(xlsPath, datos.grupo);
            m_log.EscribeLog(QStringLiteral("Termina envio excel"));
        }
    }
    return pdfPath;
}

} // namespace brevant::report
