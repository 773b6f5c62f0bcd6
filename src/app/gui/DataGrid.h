#pragma once
// A read-only data grid: columns from a record set, a group panel (drag a column header onto it, or
// use the header's menu), sorting by a header click, a filter row under the header, and sums of
// chosen columns in the footer and in every group. What it shows can be taken back in display order.
#include <QCollator>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace brevant {

class RecordSet;
class GridHeader;
class GridBar;

struct GridColumn {
    QString field;
    QString title;
    int type = 0; // FieldKind as int
};

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Removes every column, last first, then one per field of the record set in field order; the rows
    // are every record of it (from the first). fields: those to show, in that order (empty: all).
    void loadRecordSet(RecordSet& rs, const QStringList& fields = {});
    void setSums(const QStringList& campos, const QString& layout);

    const std::vector<GridColumn>& columns() const { return m_columns; }
    int rows() const { return int(m_rows.size()); }

    // Grouping (nested in the order given), sorting, filter row.
    void groupBy(int column);
    void removeGrouping();
    const std::vector<int>& grouping() const { return m_groups; }
    void sortBy(int column, Qt::SortOrder order);
    void setFilter(int column, const QString& text);

    // The sum of a summed field over the rows the filter lets through, formatted; empty for another field.
    QString sumFooter(const QString& field) const;
    // The data rows as shown (filtered, grouped, sorted; groups expanded), cell texts as displayed.
    std::vector<std::vector<QVariant>> shownRows() const;
    QStringList titles() const;
    // Text of a cell as shown.
    QString text(int column, const QVariant& v) const;

    QTreeView* view() const { return m_view; }
    QStandardItemModel* model() const { return m_model; }

    // The context menu of the rows (mouse, Menu key, Shift+F10) at global: sorting and grouping by
    // the column there (the current one from the keyboard), then what the window adds.
    void openMenu(const QPoint& global, int column);

signals:
    // The context menu is about to open: the window adds its own actions.
    void prepareMenu(QMenu* menu);

private:
    void rebuild();
    std::vector<int> filteredRows() const;
    void fillLevel(QStandardItem* padre, const std::vector<int>& rows, int level);
    QList<QStandardItem*> rowItems(int row) const;
    QString sumOf(const QString& field, const std::vector<int>& rows) const;
    void updatePanel();
    bool less(int a, int b) const;
    void addActionsColumn(QMenu& menu, int column);
    // Summed columns at least as wide as their widest sum.
    void fitSumWidths(const std::vector<int>& rows);

    std::vector<GridColumn> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    QStringList m_sums;
    QString m_layout;
    std::vector<int> m_groups;
    std::vector<QString> m_filters;
    int m_order = -1;
    Qt::SortOrder m_direction = Qt::AscendingOrder;
    QCollator m_collation;

    QWidget* m_panel;
    QHBoxLayout* m_panelLayout;
    QTreeView* m_view;
    QStandardItemModel* m_model;
    GridHeader* m_header;
    GridBar* m_filterBar;
    GridBar* m_footer;
};

} // namespace brevant
