// Office Open XML workbooks through libxlsxwriter, in its constant-memory mode (each row goes to a
// temporary file as soon as the next one starts).
#include "output/SpreadsheetWriter_p.h"

#include "core/Error.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>

namespace brevant::output {

namespace {

// Writes rows of variants to an .xlsx workbook and starts another sheet whenever the current one
// is full. The captions fix the number of columns and are repeated at the top of each sheet, so
// they must be set before the first row arrives. Rows go out in ascending order while the widest
// cell of each column is remembered, and the column widths are set just before a sheet is left.
// Finishing closes the book and only then commits the temporary target.
constexpr int RowsPerSheet = 1048576; // the caption row and 1,048,575 data rows
constexpr int MaxColumns = 16384;

class XlsxWriter : public SpreadsheetWriter {
public:
    XlsxWriter(const QString& path, platform::PendingGroup* group) : SpreadsheetWriter(path), m_target(path, group)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // The book is written to the temporary path of m_target. A throw below skips the
        // destructor, but with a null book there is nothing to close.
        m_book = workbook_new_opt(QFile::encodeName(m_target.path()).constData(), &options);
        if (!m_book)
            throw Error(writeError(path, QStringLiteral("no se pudo crear el libro")));
        m_header = workbook_add_format(m_book);
        format_set_bold(m_header);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, DateFormat.toUtf8().constData());
        m_dateTime = workbook_add_format(m_book);
        format_set_num_format(m_dateTime, DateTimeFormat.toUtf8().constData());
        m_time = workbook_add_format(m_book);
        format_set_num_format(m_time, TimeFormat.toUtf8().constData());
    }

    // m_book is still set here only if finish() was not called or threw before its close. The body
    // runs before the members are destroyed, so the book is closed before m_target goes.
    ~XlsxWriter() override
    {
        if (m_book)
            workbook_close(m_book); // frees it; the temporary file goes with m_target
    }

    void setHeader(const QStringList& captions) override
    {
        if (captions.size() > MaxColumns)
            throw Error(writeError(m_path, QStringLiteral("el formato .xlsx admite hasta %1 columnas").arg(MaxColumns)));
        m_captions.clear();
        for (const QString& c : captions)
            m_captions.push_back(c.left(MaxCellText).toUtf8());
    }

    void addRow(const std::vector<QVariant>& cells) override
    {
        // m_row counts the caption row too: the last data row goes to index 1048575, and m_row is
        // then 1048576. The next sheet waits for another row, so an exactly full sheet is not
        // followed by an empty one.
        if (!m_sheet || m_row >= RowsPerSheet)
            newSheet();
        const lxw_row_t row = lxw_row_t(m_row++);
        // Cells beyond the captions are dropped, and a short row leaves its last columns blank.
        // This bound also keeps c inside m_widths, which has one entry per caption.
        const int n = std::min(int(cells.size()), int(m_captions.size()));
        for (int c = 0; c < n; ++c) {
            const QVariant& v = cells[size_t(c)];
            const CellKind kind = cellKind(v);
            const lxw_col_t col = lxw_col_t(c);
            lxw_error e = LXW_NO_ERROR;
            int width = 0;
            switch (kind) {
            case CellKind::Blank:
                continue;
            case CellKind::Number:
                e = worksheet_write_number(m_sheet, row, col, cellNumber(v), nullptr);
                break;
            case CellKind::Date:
                e = worksheet_write_number(m_sheet, row, col, dateSerial(v), m_date);
                break;
            case CellKind::DateTime:
                e = worksheet_write_number(m_sheet, row, col, dateSerial(v), m_dateTime);
                break;
            case CellKind::Time:
                e = worksheet_write_number(m_sheet, row, col, dateSerial(v), m_time);
                break;
            case CellKind::Logical:
                e = worksheet_write_boolean(m_sheet, row, col, v.toBool() ? 1 : 0, nullptr);
                break;
            case CellKind::Text: {
                const QString t = v.toString().left(MaxCellText);
                e = worksheet_write_string(m_sheet, row, col, t.toUtf8().constData(), nullptr);
                width = int(t.size());
                break;
            }
            }
            check(e);
            // Text is measured after the cut to MaxCellText, in UTF-16 units; blank cells never
            // get here and leave the width alone.
            m_widths[size_t(c)] = std::max(m_widths[size_t(c)], kind == CellKind::Text ? width : displayWidth(kind, v));
        }
    }

    void finish() override
    {
        // Without any rows the workbook still gets one sheet, holding just the captions.
        if (!m_sheet)
            newSheet();
        fitColumns();
        lxw_workbook* book = m_book;
        // Cleared before the result is checked: workbook_close frees the book even when it fails,
        // and the destructor would otherwise close it again.
        m_book = nullptr;
        check(workbook_close(book));
        m_target.commit();
    }

private:
    void newSheet()
    {
        // Widths can be set after the rows have gone out, because the library writes the column
        // settings when the book is closed.
        if (m_sheet)
            fitColumns();
        m_sheet = workbook_add_worksheet(m_book, sheetName(++m_sheets).toUtf8().constData());
        if (!m_sheet)
            throw Error(writeError(m_path, QStringLiteral("no se pudo agregar la hoja")));
        worksheet_freeze_panes(m_sheet, 1, 0);
        m_widths.assign(m_captions.size(), 0);
        for (size_t c = 0; c < m_captions.size(); ++c) {
            if (!m_captions[c].isEmpty())
                check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), m_captions[c].constData(), m_header));
            // Measured in characters, not UTF-8 bytes: "Año" counts as 3 although it takes 4
            // bytes.
            m_widths[c] = int(QString::fromUtf8(m_captions[c]).size());
        }
        m_row = 1;
    }

    void fitColumns()
    {
        // Two characters of margin, within 4 to 255: a width of 0 gives 4, 10 gives 12 and 300
        // gives 255.
        for (size_t c = 0; c < m_widths.size(); ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(m_widths[c] + 2, 4, 255), nullptr);
    }

    void check(lxw_error e) const
    {
        if (e != LXW_NO_ERROR)
            throw Error(writeError(m_path, QString::fromUtf8(lxw_strerror(e))));
    }

    TempTarget m_target;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    // The formats belong to the workbook and are freed with it.
    lxw_format *m_header = nullptr, *m_date = nullptr, *m_dateTime = nullptr, *m_time = nullptr;
    std::vector<QByteArray> m_captions;
    std::vector<int> m_widths;
    int m_row = 0;
    int m_sheets = 0;
};

} // namespace

std::unique_ptr<SpreadsheetWriter> createXlsxWriter(const QString& path, platform::PendingGroup* group)
{
    return std::make_unique<XlsxWriter>(path, group);
}

} // namespace brevant::output
