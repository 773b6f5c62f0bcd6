/*
 * Holds what the spreadsheet formats share: sorting a value into a cell kind, turning it into the
 * number stored, estimating its width, and getting a finished file into place. The factory checks
 * the destination and picks the format from the extension. writeRecordSet drives a whole export
 * through it: header, one row per record, then finish. Until the temporary file is committed, the
 * final name is not touched.
 */
#include "output/SpreadsheetWriter_p.h"

#include "core/Decimal.h"
#include "core/Error.h"
#include "core/RecordSet.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <cmath>

namespace brevant::output {

// Nulls, invalid dates and empty strings end up as Blank, so the later conversions receive usable
// values. Decimal is not a built-in meta type and has no constant id for the switch, so it is
// compared afterwards; other types count as text if they convert to any.
CellKind cellKind(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return CellKind::Blank;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return CellKind::Logical;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return CellKind::Number;
    case QMetaType::QDate:
        return v.toDate().isValid() ? CellKind::Date : CellKind::Blank;
    case QMetaType::QDateTime:
        return v.toDateTime().isValid() ? CellKind::DateTime : CellKind::Blank;
    case QMetaType::QTime:
        return v.toTime().isValid() ? CellKind::Time : CellKind::Blank;
    case QMetaType::QString:
        return v.toString().isEmpty() ? CellKind::Blank : CellKind::Text;
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return CellKind::Number;
    return v.toString().isEmpty() ? CellKind::Blank : CellKind::Text;
}

double cellNumber(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toDouble();
    return v.toDouble();
}

double dateSerial(const QVariant& v)
{
    // With this epoch 1900-03-01 is day 61, as in Excel, which counts a 29 February 1900. The time
    // is a share of the day: 18:00 is 0.75, so that date at 18:00 gives 61.75.
    static const QDate epoch(1899, 12, 30);
    auto fraction = [](const QTime& t) { return t.msecsSinceStartOfDay() / 86400000.0; };
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return double(epoch.daysTo(v.toDate()));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return double(epoch.daysTo(dt.date())) + fraction(dt.time());
    }
    case QMetaType::QTime:
        return fraction(v.toTime());
    default:
        return 0;
    }
}

QString sheetName(int n) { return QStringLiteral("Hoja%1").arg(n); }

int displayWidth(CellKind kind, const QVariant& v, const QString* text)
{
    switch (kind) {
    case CellKind::Blank:
        return 0;
    case CellKind::Logical:
        return 5;
    case CellKind::Date:
        return 10;
    case CellKind::DateTime:
        return 19;
    case CellKind::Time:
        return 8;
    case CellKind::Number: {
        // Digits of the whole part, a sign and up to two decimals: close enough, and cheap.
        const double d = std::fabs(cellNumber(v));
        // Values below 1 skip the logarithm, which has no finite result for zero. 1234.56 has 4
        // whole digits and gives 8, the length of "-1234.56".
        const int digits = d < 1 ? 1 : int(std::log10(d)) + 1;
        return digits + 4;
    }
    case CellKind::Text:
        // A caller that has already converted or cut the text passes it, and its length counts
        // instead of the value's.
        return text ? int(text->size()) : int(v.toString().size());
    }
    return 0;
}

QString writeError(const QString& path, const QString& why)
{
    return QStringLiteral("No se pudo escribir la hoja de cálculo %1: %2").arg(QDir::toNativeSeparators(path), why);
}

TempTarget::TempTarget(const QString& finalPath, platform::PendingGroup* group)
    : m_final(finalPath), m_group(group), m_file(std::make_unique<platform::PendingFile>(finalPath))
{
    if (!m_file->isOpen())
        throw Error(writeError(finalPath, m_file->errorString()));
    m_file->release();
    // Kept as a copy, so path() does not depend on m_file, which commit() may give away.
    m_path = m_file->tempPath();
}

// Call once: with a group the pending file moves to it and m_file is left null. Without one, a
// failed sync skips the rename, so unsynced content does not replace an earlier file.
void TempTarget::commit()
{
    if (m_group) {
        m_group->adopt(std::move(m_file));
        return;
    }
    if (!m_file->sync() || !m_file->commit())
        throw Error(writeError(m_final, m_file->errorString()));
}

// The destination is checked before any row is read, so a long export does not run only to fail on
// a bad path. The suffix is what follows the last dot, in any case: "ventas.enero.XLS" gives an
// .xls writer.
std::unique_ptr<SpreadsheetWriter> SpreadsheetWriter::create(const QString& path, platform::PendingGroup* group)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QFileInfo folder(dir);
    if (!folder.isDir())
        throw Error(writeError(path, QStringLiteral("la carpeta %1 no existe").arg(QDir::toNativeSeparators(dir))));
    if (!folder.isWritable())
        throw Error(writeError(path, QStringLiteral("no se puede escribir en la carpeta %1").arg(QDir::toNativeSeparators(dir))));
    if (info.isDir())
        throw Error(writeError(path, QStringLiteral("es una carpeta")));
    const QString ext = info.suffix().toLower();
    if (ext == QLatin1String("xls"))
        return createXlsWriter(path, group);
    if (ext == QLatin1String("xlsx"))
        return createXlsxWriter(path, group);
    throw Error(writeError(path, QStringLiteral("la extensión debe ser .xls o .xlsx")));
}

void writeRecordSet(RecordSet& records, const QStringList& fields, const QStringList& captions, const QString& path,
                    platform::PendingGroup* group)
{
    std::vector<int> index;
    // Names are resolved once, before the writer exists; an unknown field throws here with the
    // record set still where it was.
    index.reserve(fields.size());
    for (const QString& f : fields)
        index.push_back(records.indexOrThrow(f));
    auto writer = SpreadsheetWriter::create(path, group);
    writer->setHeader(captions.isEmpty() ? fields : captions);
    const int keep = records.recNo();
    // One buffer is reused for every record; each pass overwrites all its cells.
    std::vector<QVariant> row(index.size());
    try {
        for (bool ok = records.first(); ok; ok = records.next()) {
            for (size_t i = 0; i < index.size(); ++i)
                row[i] = records.value(index[i]);
            writer->addRow(row);
        }
    } catch (...) {
        // A failing row must not leave the caller's record set in mid-scan.
        records.seek(keep);
        throw;
    }
    // Restored before finish(), so a failed write also leaves the caller on its record.
    records.seek(keep);
    writer->finish();
}

} // namespace brevant::output
