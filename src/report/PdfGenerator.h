#pragma once
// The PDF of the current document in the company's digital store, and the names of the files the
// system writes there.
#include "report/PageModel.h"

#include <QDir>
#include <QString>

#include <functional>

namespace brevant {
class RunLog;
}

namespace brevant::platform {
class PendingGroup;
}

namespace brevant::report {

inline const QString PdfCreator = QStringLiteral("BrevantSys");
inline const QString PdfAuthor = QStringLiteral("BrevantInvoice AdminPaq");
inline const QString PdfSubject = QStringLiteral("Documento Formateado con BrevantInvoice");

// almacen + separator + the source's file name without directory and extension + extension, with
// every ".xml" (any case) then removed from the whole path. No second separator is added when the
// folder already ends with one.
QString storePath(const QString& storeDir, const QString& source, const QString& extension,
                    QChar separator = QDir::separator());

// A series made safe for a file name: path separators, drive colons and ".." become "_", so that a
// series read from the ERP can never move a file out of the digital store.
QString safeSeries(const QString& serie);

// File name (no extension) of a non-fiscal document: the type's ID in upper-case hexadecimal with
// at least four digits, the (safe) series and the folio in decimal. ID 26, "B", 7 gives "001AB7".
QString nonFiscalName(int id, const QString& serie, qint64 folio);

// The source path GeneraPDF takes for a non-fiscal document: almacen + separator + nonFiscalName + ".PDF".
QString nonFiscalSource(const QString& storeDir, int id, const QString& serie, qint64 folio,
                       QChar separator = QDir::separator());

// What GeneraPDF reads of the current rows: the document query, the company and the document type.
struct GeneraPdfData {
    int documentRows = 0;   // rows of the document query for the current document
    QString digitalStore;   // company ALmacenDIgital
    bool excel = false;     // company excel
    QString document;       // document type Documento
    bool pdf = true;        // false: the PDF was made before, only the spreadsheet is due
    // Where the files go before they are put in place together; null: each is put in place at once.
    platform::PendingGroup* group = nullptr;
};

class PdfGenerator {
public:
    // Produces the filled page model of the current document (the report engine).
    using Renderer = std::function<PageModel()>;
    // Writes the document query rows to a spreadsheet at the given path (into the group, when given).
    using ExcelWriter = std::function<void(const QString& path, platform::PendingGroup* group)>;

    explicit PdfGenerator(RunLog& log) : m_log(log) {}

    void setRenderer(Renderer renderer) { m_renderer = std::move(renderer); }
    void setExcelWriter(ExcelWriter writer) { m_excelWriter = std::move(writer); }

    // Renders the current document to its PDF in the digital store (replacing any previous one,
    // atomically) and, when the company asks for it, the spreadsheet beside it. Gives back the PDF
    // path, or an empty path when the document query has no row. Render and write failures are
    // not caught: they go to the caller.
    QString GeneraPDF(const QString& pSource, const GeneraPdfData& data, QChar separator = QDir::separator());

private:
    RunLog& m_log;
    Renderer m_renderer;
    ExcelWriter m_excelWriter;
};

} // namespace brevant::report
