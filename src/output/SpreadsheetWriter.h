#pragma once
// Writes one table (a header row of captions, then rows of values) to a spreadsheet file. The format
// follows the file's extension: ".xls" an Excel 97-2003 workbook (BIFF8 in an OLE2 compound file),
// ".xlsx" an Office Open XML workbook. Rows are streamed: nothing holds the whole sheet in memory.
// The file appears only when finish() succeeds (written to a temporary name, then renamed).
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace brevant {
class RecordSet;
}

namespace brevant::platform {
class PendingGroup;
}

namespace brevant::output {

// How a value is written: numbers as numbers, dates and times as dates with a date format, text as
// text, logicals as TRUE/FALSE, null or empty values as blank cells.
enum class CellKind { Blank, Number, Date, DateTime, Time, Text, Logical };
CellKind cellKind(const QVariant& v);
// The value of a Number cell (Decimal amounts included).
double cellNumber(const QVariant& v);
// Days since 1899-12-30 with the time of day as the fraction (the spreadsheets' date serial).
double dateSerial(const QVariant& v);

// Display patterns of the date cells.
inline const QString DateFormat = QStringLiteral("dd/mm/yyyy");
inline const QString DateTimeFormat = QStringLiteral("dd/mm/yyyy hh:mm:ss");
inline const QString TimeFormat = QStringLiteral("hh:mm:ss");

class SpreadsheetWriter {
public:
    virtual ~SpreadsheetWriter() = default;

    // A writer for `path` by its extension (case-insensitive). Error for another extension, or when
    // the folder does not exist or cannot be written (the message names the path). With a group,
    // finish() leaves the file to the group's commit.
    static std::unique_ptr<SpreadsheetWriter> create(const QString& path, platform::PendingGroup* group = nullptr);

    // The caption row; it starts every sheet and stays frozen on screen. Call once, before any row.
    virtual void setHeader(const QStringList& captions) = 0;
    // One row in display order; a row longer than the header is cut to it. Rows that do not fit one
    // sheet continue on further sheets ("Hoja2", ...), each with the caption row.
    virtual void addRow(const std::vector<QVariant>& cells) = 0;
    // Writes the file and renames it into place. Error on failure (nothing is left at `path`, and an
    // earlier file of that name stays as it was).
    virtual void finish() = 0;

    QString path() const { return m_path; }

protected:
    explicit SpreadsheetWriter(QString path) : m_path(std::move(path)) {}
    QString m_path;
};

// The name of sheet n (1-based): "Hoja1", "Hoja2", ...
QString sheetName(int n);

// Every record of `records` (from the first), the given fields in that order under the given
// captions (the field names when captions is empty), to `path`. The record set's current record is
// kept. Error for an unknown field or a failed write.
void writeRecordSet(RecordSet& records, const QStringList& fields, const QStringList& captions, const QString& path,
                    platform::PendingGroup* group = nullptr);

} // namespace brevant::output
