// Excel 97-2003 workbooks: BIFF8 records in the "Workbook" stream of a compound file.
// Each sheet's cell records are spooled to a temporary file while the rows come in (the sheet's
// dimensions and column widths precede its cells, and the shared string table precedes every
// sheet), then the workbook stream is written in order: globals, sheet by sheet.
#include "output/CompoundFile_p.h"
#include "output/LittleEndian_p.h"
#include "output/SpreadsheetWriter_p.h"

#include "core/Error.h"

#include <QFile>
#include <QHash>
#include <QTemporaryFile>


#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace brevant::output {

namespace {

constexpr int RowsPerSheet = 65536; // the caption row and 65,535 data rows
constexpr int MaxColumns = 256;
// The most body bytes in one BIFF8 record, not counting its 4-byte header; sharedStrings splits
// the string table at this size.
constexpr size_t MaxRecordData = 8224;
// 256 KiB: the amount of pending cell data that triggers a write to the spool, and the block size
// for copying the spool back.
constexpr size_t SpoolChunk = 1 << 18;

// Cell formats (XF indices): 0-14 the style formats every workbook carries, 15 the default cell.
constexpr uint16_t XfGeneral = 15, XfDate = 16, XfDateTime = 17, XfTime = 18, XfHeader = 19;
// Numbers below 164 belong to the built-in formats, so custom patterns start there.
constexpr uint16_t FmtDate = 164, FmtDateTime = 165, FmtTime = 166;

using le::u8;
using le::u16;
using le::u32;
void f64(std::string& b, double v)
{
    static_assert(sizeof(double) == 8);
    char x[8];
    std::memcpy(x, &v, 8); // little-endian hosts only, as the record layout
    b.append(x, 8);
}
// The length field counts the body alone: a 14-byte body takes 18 bytes in the stream. Offsets
// computed elsewhere add those 4 header bytes.
void record(std::string& out, uint16_t type, const std::string& body)
{
    u16(out, type);
    u16(out, uint16_t(body.size()));
    out += body;
}
// Latin-1 ("compressed") when every character fits one byte, else UTF-16LE.
bool needsWide(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}
// With wide false only the low byte of each character is kept, so the caller must first have
// checked the whole string with needsWide.
void chars(std::string& b, const QString& s, qsizetype from, qsizetype n, bool wide)
{
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = s.at(i).unicode();
        if (wide)
            u16(b, c);
        else
            u8(b, uint8_t(c));
    }
}
// A string with a 16-bit (XLUnicodeString) or 8-bit (ShortXLUnicodeString) length, never split.
void unicodeString(std::string& b, const QString& s, bool shortLength)
{
    // The length written is in UTF-16 units, not bytes, whichever encoding follows. The short form
    // has one byte for it and suits only strings up to 255 units, such as a font or sheet name.
    const bool wide = needsWide(s);
    if (shortLength)
        u8(b, uint8_t(s.size()));
    else
        u16(b, uint16_t(s.size()));
    u8(b, wide ? 1 : 0);
    chars(b, s, 0, s.size(), wide);
}

// The kind is 0x0005 for the workbook globals and 0x0010 for a worksheet.
std::string bof(uint16_t kind)
{
    std::string b;
    u16(b, 0x0600); // BIFF8
    u16(b, kind);
    u16(b, 0x0DBB); // build
    u16(b, 0x07CC); // year
    u32(b, 0);      // file history
    u32(b, 0x06);   // lowest version that can read it
    return b;
}

std::string font(bool bold)
{
    std::string b;
    // Heights are in twentieths of a point, hence 200 for 10 pt; the weight further down is 700
    // for bold and 400 for normal.
    u16(b, 200);    // 10 pt
    u16(b, 0);
    u16(b, 0x7FFF); // automatic colour
    u16(b, bold ? 700 : 400);
    u16(b, 0);
    u8(b, 0);
    u8(b, 0);
    u8(b, 0);
    u8(b, 0);
    unicodeString(b, QStringLiteral("Arial"), true);
    return b;
}

// The body is 20 bytes. The last argument flags the attribute groups this format sets for itself:
// zero for the styles and the default cell, 0xFC for the date and caption formats.
std::string xf(uint16_t fontIndex, uint16_t format, bool style, uint8_t used)
{
    std::string b;
    u16(b, fontIndex);
    u16(b, format);
    u16(b, style ? 0xFFF5 : 0x0001); // locked; a style has no parent, a cell the Normal style
    u8(b, 0x20);                     // bottom aligned
    u8(b, 0);
    u8(b, 0);
    u8(b, used);
    u32(b, 0);
    u32(b, 0);
    u16(b, 0x20C0); // automatic pattern colours
    return b;
}

// One sheet's cell records, spooled to a temporary file.
struct Sheet {
    // Held by pointer because a QTemporaryFile cannot be moved, while Sheet has to move into the
    // vector.
    std::unique_ptr<QTemporaryFile> spool;
    // Cell records not yet in the spool file; spool() empties it.
    std::string pending;
    // Bytes already in the spool. Pending bytes are not included, so this is the sheet's full cell
    // size only after a last spool().
    quint64 size = 0;
    // Rows used, the caption row included, which makes it the index of the next row as well.
    int rows = 0;
    // Widest content so far per column, in characters.
    std::vector<int> widths;
};

// Call setHeader, then addRow for each row, then finish. Sheets are created on demand and only the
// last one receives rows. Cells go to the sheet's spool, while distinct strings stay in memory
// until finish, because their table is written ahead of the sheets.
class XlsWriter : public SpreadsheetWriter {
public:
    XlsWriter(const QString& path, platform::PendingGroup* group) : SpreadsheetWriter(path), m_group(group) {}

    void setHeader(const QStringList& captions) override
    {
        // Too many columns are refused here, before any row is taken, rather than cut silently.
        if (captions.size() > MaxColumns)
            throw Error(writeError(m_path, QStringLiteral("el formato .xls admite hasta %1 columnas y la consulta tiene %2")
                                               .arg(MaxColumns)
                                               .arg(captions.size())));
        // Kept for the whole export, since newSheet repeats the captions on each sheet and sizes
        // the widths from m_columns.
        m_header = captions;
        m_columns = int(captions.size());
        for (QString& c : m_header)
            c.truncate(MaxCellText);
    }

    void addRow(const std::vector<QVariant>& cells) override
    {
        Sheet& s = sheetForRow();
        // The index fits 16 bits because sheetForRow opens a new sheet once 65,536 rows are used.
        // The 65,535th data row gets index 65535; the next one starts at index 1 of the following
        // sheet.
        const uint16_t row = uint16_t(s.rows++);
        // Cells beyond the header are dropped; a shorter row simply leaves its last columns
        // without records.
        const int n = std::min(int(cells.size()), m_columns);
        for (int c = 0; c < n; ++c) {
            const QVariant& v = cells[size_t(c)];
            const CellKind kind = cellKind(v);
            switch (kind) {
            case CellKind::Blank:
                // A blank cell needs no record and does not affect the width.
                continue;
            case CellKind::Number:
                number(s, row, c, XfGeneral, cellNumber(v));
                break;
            case CellKind::Date:
                number(s, row, c, XfDate, dateSerial(v));
                break;
            case CellKind::DateTime:
                number(s, row, c, XfDateTime, dateSerial(v));
                break;
            case CellKind::Time:
                number(s, row, c, XfTime, dateSerial(v));
                break;
            case CellKind::Logical: {
                // The body is 8 bytes: row, column, format, the value, and a final 0 that marks
                // the value as a logical and not an error code.
                std::string& b = s.pending;
                u16(b, 0x0205);
                u16(b, 8);
                u16(b, row);
                u16(b, uint16_t(c));
                u16(b, XfGeneral);
                u8(b, v.toBool() ? 1 : 0);
                u8(b, 0);
                break;
            }
            case CellKind::Text: {
                QString t = v.toString();
                // Cut before it is stored, so the string table and the width both work with the
                // text that is really written.
                t.truncate(MaxCellText);
                text(s, row, c, XfGeneral, t);
                s.widths[size_t(c)] = std::max(s.widths[size_t(c)], int(t.size()));
                continue;
            }
            }
            s.widths[size_t(c)] = std::max(s.widths[size_t(c)], displayWidth(kind, v));
        }
        // Checked once per row, so the buffer may pass the threshold by up to a row's records.
        if (s.pending.size() >= SpoolChunk)
            spool(s);
    }

    void finish() override
    {
        if (m_sheets.empty())
            newSheet(); // the caption row alone
        // Must come before the sizes are added up, because Sheet::size leaves out pending bytes.
        for (Sheet& s : m_sheets)
            spool(s);

        // Built after the last row, when all strings and sheets are known. The sheet offsets in it
        // are still zero and are filled in below.
        std::string globals = globalRecords();
        // Sheet offsets in the stream: after the globals, one sheet after the other.
        std::vector<std::string> heads, tails;
        // The first sheet starts where the globals end. With 5,000 bytes of globals and a first
        // sheet of 2,000 in all, the sheets start at 5000 and 7000.
        quint64 offset = globals.size();
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            heads.push_back(sheetHead(m_sheets[i]));
            tails.push_back(sheetTail(i == 0));
            const uint32_t at = uint32_t(offset);
            // Overwrites four bytes in place, so the globals keep their length and the offsets
            // already computed stay right.
            std::memcpy(&globals[m_sheetOffsetAt[i]], &at, 4);
            offset += heads.back().size() + m_sheets[i].size + tails.back().size();
        }
        // Sheet offsets have only 32 bits. One that wrapped in the loop does not reach a file,
        // because the total is tested before anything is opened.
        if (offset > 0xFFFFFFFFull)
            throw Error(writeError(m_path, QStringLiteral("el libro pasa de 4 GB")));

        // Opened only now, with all sizes known. If a later step throws, the target goes out of
        // scope uncommitted and the temporary file is removed.
        TempTarget target(m_path, m_group);
        QFile out(target.path());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(writeError(m_path, out.errorString()));
        try {
            // The stream's size is given before its first byte, so the writes below have to add up
            // to exactly this offset.
            CompoundFileWriter book(out, {{QStringLiteral("Workbook"), offset}});
            book.write(globals.data(), globals.size());
            std::string chunk(SpoolChunk, '\0');
            for (size_t i = 0; i < m_sheets.size(); ++i) {
                book.write(heads[i].data(), heads[i].size());
                QTemporaryFile& f = *m_sheets[i].spool;
                // Writing left the spool positioned at its end.
                if (!f.seek(0))
                    throw Error(QStringLiteral("no se pudo leer el archivo temporal: ") + f.errorString());
                for (quint64 left = m_sheets[i].size; left > 0;) {
                    const qint64 got = f.read(chunk.data(), qint64(std::min<quint64>(left, chunk.size())));
                    // Zero counts as a failure too: a spool shorter than its recorded size would
                    // otherwise keep this loop running forever.
                    if (got <= 0)
                        throw Error(QStringLiteral("no se pudo leer el archivo temporal: ") + f.errorString());
                    book.write(chunk.data(), size_t(got));
                    left -= quint64(got);
                }
                book.write(tails[i].data(), tails[i].size());
            }
            book.finish();
            if (!out.flush())
                throw Error(out.errorString());
        } catch (const Error& e) {
            // The errors thrown inside carry only the reason; the path is added once, here.
            throw Error(writeError(m_path, e.message()));
        }
        out.close();
        // Closing can still report a failed write, so the state is checked before the commit puts
        // the file in place.
        if (out.error() != QFileDevice::NoError)
            throw Error(writeError(m_path, out.errorString()));
        target.commit();
        // Destroys the spools, which deletes their temporary files.
        m_sheets.clear();
    }

private:
    Sheet& sheetForRow()
    {
        if (m_sheets.empty() || m_sheets.back().rows >= RowsPerSheet)
            newSheet();
        return m_sheets.back();
    }

    void newSheet()
    {
        Sheet s;
        s.spool = std::make_unique<QTemporaryFile>();
        if (!s.spool->open())
            throw Error(writeError(m_path, QStringLiteral("no se pudo crear un archivo temporal: ") + s.spool->errorString()));
        s.widths.assign(size_t(m_columns), 0);
        for (int c = 0; c < m_columns; ++c) {
            // An empty caption gets no cell, but its row is still taken: data starts at index 1 on
            // every sheet.
            if (!m_header[c].isEmpty())
                text(s, 0, c, XfHeader, m_header[c]);
            // The caption sets the starting width and the data can only widen it.
            s.widths[size_t(c)] = int(m_header[c].size());
        }
        s.rows = 1;
        m_sheets.push_back(std::move(s));
    }

    void number(Sheet& s, uint16_t row, int col, uint16_t xfIndex, double v)
    {
        std::string& b = s.pending;
        u16(b, 0x0203);
        // 14 bytes: row, column and format at 2 each, then the 8-byte double. Dates and times use
        // the same record and differ only by their format index.
        u16(b, 14);
        u16(b, row);
        u16(b, uint16_t(col));
        u16(b, xfIndex);
        f64(b, v);
    }

    void text(Sheet& s, uint16_t row, int col, uint16_t xfIndex, const QString& t)
    {
        // Counts every use, while m_sst keeps each distinct string once. For "A", "B", "A" the
        // total is 3, the table has 2 entries and the third cell refers to index 0.
        ++m_sstTotal;
        auto it = m_sstIndex.constFind(t);
        uint32_t index;
        if (it == m_sstIndex.constEnd()) {
            index = uint32_t(m_sst.size());
            m_sstIndex.insert(t, index);
            // Added together with the hash entry, so a string's position here equals the index
            // stored in its cells; the hash itself keeps no order.
            m_sst.push_back(t);
        } else {
            index = *it;
        }
        std::string& b = s.pending;
        u16(b, 0x00FD);
        u16(b, 10);
        u16(b, row);
        u16(b, uint16_t(col));
        u16(b, xfIndex);
        u32(b, index);
    }

    void spool(Sheet& s)
    {
        if (s.pending.empty())
            return;
        // A short write counts as failure, since size must match what is in the file when finish
        // reads it back.
        if (s.spool->write(s.pending.data(), qint64(s.pending.size())) != qint64(s.pending.size()))
            throw Error(writeError(m_path, QStringLiteral("no se pudo escribir el archivo temporal: ") + s.spool->errorString()));
        s.size += s.pending.size();
        s.pending.clear();
    }

    // Builds everything that precedes the first sheet. Records refer to one another by position,
    // so the order of fonts and cell formats is part of the data, and the result must start the
    // stream for the offsets taken from g.size() to hold.
    std::string globalRecords()
    {
        std::string g;
        record(g, 0x0809, bof(0x0005));
        std::string b;
        u16(b, 1200); // text is UTF-16
        record(g, 0x0042, b);
        b.clear();
        u16(b, 0);
        u16(b, 0);
        u16(b, 0x4000);
        u16(b, 0x2000);
        u16(b, 0x0038);
        u16(b, 0); // active sheet
        u16(b, 0);
        u16(b, 1);
        u16(b, 0x0258);
        record(g, 0x003D, b); // WINDOW1
        record(g, 0x0031, font(false));
        // Second in the list, so it is font 1, the one the caption format uses.
        record(g, 0x0031, font(true));
        record(g, 0x0031, font(false));
        record(g, 0x0031, font(false));
        for (auto [index, pattern] : {std::pair{FmtDate, DateFormat}, std::pair{FmtDateTime, DateTimeFormat},
                                      std::pair{FmtTime, TimeFormat}}) {
            b.clear();
            u16(b, index);
            unicodeString(b, pattern, false);
            record(g, 0x041E, b);
        }
        // These take indices 0 to 14, so the five formats after them land on 15 to 19. Their order
        // has to match the Xf constants that the cells already carry.
        for (int i = 0; i < 15; ++i)
            record(g, 0x00E0, xf(0, 0, true, 0));
        record(g, 0x00E0, xf(0, 0, false, 0));
        record(g, 0x00E0, xf(0, FmtDate, false, 0xFC));
        record(g, 0x00E0, xf(0, FmtDateTime, false, 0xFC));
        record(g, 0x00E0, xf(0, FmtTime, false, 0xFC));
        record(g, 0x00E0, xf(1, 0, false, 0xFC));
        b.clear();
        u16(b, 0x8000); // built-in style "Normal" on XF 0
        u8(b, 0);
        u8(b, 0xFF);
        record(g, 0x0293, b);
        m_sheetOffsetAt.clear();
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            b.clear();
            u32(b, 0); // offset of the sheet's BOF, set once the globals are complete
            u8(b, 0);
            u8(b, 0);
            unicodeString(b, sheetName(int(i) + 1), true);
            // Position of the offset field inside the globals: past the 4-byte record header. If g
            // holds 900 bytes, finish will patch bytes 904 to 907. It is taken before the record
            // is appended.
            m_sheetOffsetAt.push_back(g.size() + 4);
            record(g, 0x0085, b);
        }
        sharedStrings(g);
        record(g, 0x000A, {});
        return g;
    }

    // SST with its CONTINUE records (a string may run on into the next one, which then starts with
    // the string's option byte), and EXTSST pointing at every eighth string.
    void sharedStrings(std::string& g)
    {
        std::string rec;
        bool firstRecord = true;
        auto flush = [&] {
            record(g, firstRecord ? 0x00FC : 0x003C, rec);
            firstRecord = false;
            rec.clear();
        };
        // Total uses first, then distinct strings; these 8 bytes open the table, so the first
        // string starts at byte 8 of the body.
        u32(rec, m_sstTotal);
        u32(rec, uint32_t(m_sst.size()));
        constexpr int perBucket = 8;
        std::string ext;
        u16(ext, perBucket);
        for (size_t i = 0; i < m_sst.size(); ++i) {
            const QString& s = m_sst[i];
            const bool wide = needsWide(s);
            const size_t unit = wide ? 2 : 1;
            // A string's 3-byte header must stay in one piece with at least one character. With 4
            // bytes left a one-byte string may still start here, while a wide one needs 5 and
            // moves to the next record.
            if (MaxRecordData - rec.size() < 3 + unit)
                flush();
            if (i % perBucket == 0) {
                // Two positions for the same string: from the start of the stream, and from the
                // start of its record, header included. For the first string the second value is 4
                // + 8 = 12.
                u32(ext, uint32_t(g.size() + 4 + rec.size()));
                u16(ext, uint16_t(4 + rec.size()));
                u16(ext, 0);
            }
            u16(rec, uint16_t(s.size()));
            u8(rec, wide ? 1 : 0);
            qsizetype done = 0;
            while (done < s.size()) {
                // Counted in characters, so a wide character is not split: a single spare byte
                // gives 0 and starts a new record. A first string of 10,000 one-byte characters
                // puts 8,213 here (8224 less 8 and 3) and the other 1,787 in the next record.
                qsizetype room = qsizetype((MaxRecordData - rec.size()) / unit);
                if (room == 0) {
                    flush();
                    u8(rec, wide ? 1 : 0);
                    room = qsizetype((MaxRecordData - rec.size()) / unit);
                }
                const qsizetype n = std::min(room, s.size() - done);
                chars(rec, s, done, n, wide);
                done += n;
            }
        }
        // Writes the last part. With no strings at all it still writes a table holding just the
        // two counts.
        flush();
        record(g, 0x00FF, ext);
    }

    std::string sheetHead(const Sheet& s) const
    {
        std::string h;
        record(h, 0x0809, bof(0x0010));
        std::string b;
        for (int c = 0; c < m_columns; ++c) {
            b.clear();
            // Two characters of margin, kept between 4 and 255. Widths are stored in 1/256 of a
            // character, so 10 characters become 12 * 256 = 3072, and the upper limit, 65280,
            // still fits 16 bits.
            const int chars = std::clamp(s.widths[size_t(c)] + 2, 4, 255);
            u16(b, uint16_t(c));
            u16(b, uint16_t(c));
            u16(b, uint16_t(chars * 256));
            u16(b, XfGeneral);
            u16(b, 0);
            u16(b, 0);
            record(h, 0x007D, b); // COLINFO
        }
        b.clear();
        u32(b, 0);
        // Both limits are one past the last used index, which is what the row and column counts
        // already are.
        u32(b, uint32_t(s.rows));
        u16(b, 0);
        u16(b, uint16_t(m_columns));
        u16(b, 0);
        record(h, 0x0200, b); // DIMENSIONS
        return h;
    }

    // Closes a sheet after its cells: the window settings, the frozen caption row and the end
    // record. Only the first sheet is marked selected and shown, to agree with active sheet 0 in
    // the globals.
    static std::string sheetTail(bool active)
    {
        std::string t, b;
        // Grid, headers, zeros, outline symbols, frozen without split; the first sheet selected.
        u16(b, uint16_t(0x01BE | (active ? 0x0600 : 0)));
        u16(b, 0);
        u16(b, 0);
        u32(b, 64);
        u16(b, 0);
        u16(b, 0);
        u32(b, 0);
        record(t, 0x023E, b); // WINDOW2
        b.clear();
        u16(b, 0); // no vertical split
        u16(b, 1); // below the caption row
        u16(b, 1);
        u16(b, 0);
        u16(b, 2); // the lower pane is active
        record(t, 0x0041, b); // PANE
        record(t, 0x000A, {});
        return t;
    }

    QStringList m_header;
    int m_columns = 0;
    std::vector<Sheet> m_sheets;
    QHash<QString, uint32_t> m_sstIndex;
    std::vector<QString> m_sst;
    uint32_t m_sstTotal = 0;
    // Where each sheet's offset field lies within the globals, by sheet index; globalRecords fills
    // it and finish uses it.
    std::vector<size_t> m_sheetOffsetAt;
    platform::PendingGroup* m_group;
};

} // namespace

std::unique_ptr<SpreadsheetWriter> createXlsWriter(const QString& path, platform::PendingGroup* group)
{
    return std::make_unique<XlsWriter>(path, group);
}

} // namespace brevant::output
