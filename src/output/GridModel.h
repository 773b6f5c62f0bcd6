#pragma once
// A table grid's data over any record set, as a Qt item model: the columns the grid shows, each
// bound to a field by name, one row per record. The windows only put it on screen; the spreadsheet
// export and the sums work without a window.
#include "core/RecordSet.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <vector>

namespace brevant::platform {
class PendingGroup;
}

namespace brevant::output {

struct GridColumn {
    QString field;
    QString caption;
    int index = -1; // the field's index in the record set
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);

    // The record set the grid shows (not owned); the columns stay until llenagrid or setColumns.
    void setDataSource(RecordSet* records);
    RecordSet* dataSource() const { return m_records; }

    // Rebuilds the columns: every visible field of the record set (nested tables are not shown), in
    // field order, captioned with the field's name. No record set: no columns.
    void llenagrid();
    // Fixed columns, captioned with the fields' display labels (their names when a field has none)
    // unless a caption is given. Error for a field the record set does not have.
    void setColumns(const std::vector<GridColumn>& columns);
    const std::vector<GridColumn>& columns() const { return m_columns; }

    // The whole grid (every row, in display order) to pFile, .xls or .xlsx. Error on failure. With a
    // group, the file goes into place with the group's commit.
    void EnviaEcxel(const QString& pFile, platform::PendingGroup* group = nullptr) const;

    // The sum of a column over the given rows (every row when empty): a Decimal for amounts, a double
    // otherwise; empty cells count as zero.
    QVariant sum(int column, const std::vector<int>& rows = {}) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: the value as text (dates as dd/MM/yyyy); EditRole: the value itself.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override; // read only

    // The value of a cell (the record set's current record is kept).
    QVariant value(int row, int column) const;

private:
    RecordSet* m_records = nullptr;
    std::vector<GridColumn> m_columns;
};

} // namespace brevant::output
