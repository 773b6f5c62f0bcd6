/*
 * Presents a RecordSet as a read-only Qt table, with columns that map to field positions in the
 * records. Cells are not copied: each read moves the record set's own cursor to the row and then
 * puts it back. After setDataSource, the columns must be bound by llenagrid or setColumns before
 * cells are read. Totals and the spreadsheet export use the same column list.
 */
#include "output/GridModel.h"

#include "core/Decimal.h"
#include "core/Error.h"
#include "output/SpreadsheetWriter.h"

#include <QDate>
#include <QDateTime>

namespace brevant::output {

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Columns survive a change to another non-null record set, still holding the field positions of
// the former one, so llenagrid or setColumns has to follow. The model keeps the bare pointer and
// does not delete it; the records must outlive their use here.
void GridModel::setDataSource(RecordSet* records)
{
    beginResetModel();
    m_records = records;
    if (!m_records)
        m_columns.clear();
    endResetModel();
}

void GridModel::llenagrid()
{
    beginResetModel();
    m_columns.clear();
    if (m_records) {
        const std::vector<FieldDef>& fields = m_records->fields();
        // Table fields are left out, so grid and field positions can differ: if field 1 of three
        // is a table, grid column 1 holds index 2.
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].kind != FieldKind::Table)
                m_columns.push_back(GridColumn{fields[i].name, fields[i].name, int(i)});
    }
    endResetModel();
}

void GridModel::setColumns(const std::vector<GridColumn>& columns)
{
    if (!m_records)
        throw Error(QStringLiteral("La rejilla no tiene datos"));
    // Bound into a local list first, so an exception over a field leaves the present columns
    // intact and no model reset open.
    std::vector<GridColumn> bound;
    for (GridColumn c : columns) {
        c.index = m_records->indexOrThrow(c.field);
        if (c.caption.isEmpty()) {
            const FieldDef& f = m_records->fields()[size_t(c.index)];
            c.caption = f.label.isEmpty() ? f.name : f.label;
        }
        bound.push_back(c);
    }
    beginResetModel();
    m_columns = std::move(bound);
    endResetModel();
}

void GridModel::EnviaEcxel(const QString& pFile, platform::PendingGroup* group) const
{
    // The two lists run in parallel, each caption at the position of its field, in the grid's
    // column order.
    QStringList fields, captions;
    for (const GridColumn& c : m_columns) {
        fields << c.field;
        captions << c.caption;
    }
    if (!m_records)
        throw Error(QStringLiteral("La rejilla no tiene datos que exportar a %1").arg(pFile));
    writeRecordSet(*m_records, fields, captions, pFile, group);
}

QVariant GridModel::value(int row, int column) const
{
    if (!m_records || column < 0 || column >= int(m_columns.size()))
        return {};
    // The cursor is shared with whoever else uses the record set, so its position is noted before
    // seeking. A negative position means there is none to go back to, and the cursor then stays
    // where the read left it.
    const int keep = m_records->recNo();
    QVariant v;
    if (m_records->seek(row))
        v = m_records->value(m_columns[size_t(column)].index);
    if (keep >= 0)
        m_records->seek(keep);
    return v;
}

// An empty rows list means every record, not none, so a caller with an empty selection gets the
// grand total. A row listed twice is added twice, and rows that cannot be reached or hold null are
// skipped.
QVariant GridModel::sum(int column, const std::vector<int>& rows) const
{
    if (!m_records || column < 0 || column >= int(m_columns.size()))
        return {};
    const int field = m_columns[size_t(column)].index;
    const FieldKind kind = m_records->fields()[size_t(field)].kind;
    // Currency and Decimal columns are added up as Decimal and returned as such, so binary
    // rounding does not build up over many rows; other kinds return a double.
    const bool exact = kind == FieldKind::Currency || kind == FieldKind::Decimal;
    Decimal exactSum;
    double total = 0;
    const int keep = m_records->recNo();
    auto add = [&](int row) {
        if (!m_records->seek(row))
            return;
        const QVariant v = m_records->value(field);
        if (v.isNull())
            return;
        if (v.metaType() == QMetaType::fromType<Decimal>())
            exactSum = exactSum + v.value<Decimal>();
        else if (exact)
            exactSum = exactSum + Decimal::fromDouble(v.toDouble());
        else
            total += v.toDouble();
    };
    if (rows.empty())
        for (int r = 0; r < m_records->recordCount(); ++r)
            add(r);
    else
        for (int r : rows)
            add(r);
    if (keep >= 0)
        m_records->seek(keep);
    return exact ? QVariant::fromValue(exactSum) : QVariant(total);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells in a flat table have no children, so Qt expects 0 there.
    return parent.isValid() || !m_records ? 0 : m_records->recordCount();
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant v = value(index.row(), index.column());
    // The edit role hands out the typed value, and a null stays null in both roles instead of
    // becoming formatted text.
    if (role == Qt::EditRole || v.isNull())
        return v;
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    // Tested outside the switch because the id of a custom metatype is assigned at run time and
    // cannot be a case label.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    return v.toString();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 for the user, while seek and value count from 0.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= int(m_columns.size()))
        return {};
    return m_columns[size_t(section)].caption;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    // Without Qt::ItemIsEditable views offer no editor, even though data answers the edit role.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace brevant::output
