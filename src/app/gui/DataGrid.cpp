/*
 * Turns rows copied from a record set into a tree that can be filtered, sorted and grouped, with
 * totals per group and below the grid. Filters, sort order and group columns are plain state, and
 * each change to them ends in a rebuild that filters and sorts row numbers, then refills the item
 * model from them. The stored rows are not altered by this, so removing a filter brings its rows
 * back. Two bars of widgets follow the header's sections, and a header section can be dragged to a
 * panel that asks for grouping. Group and sort columns are indices into the column list, so
 * loading new data clears them first.
 */
#include "app/gui/DataGrid.h"

#include "core/Decimal.h"
#include "core/NumberFormat.h"
#include "core/RecordSet.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QFontMetrics>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace brevant {

namespace {
// Private format shared by the header, which writes it, and the group panel, which accepts no
// other. The payload is the column's logical index as decimal text.
const QString MimeColumn = QStringLiteral("application/x-brevant-columna");

// Amounts may come as exact decimals or as doubles.
double aDouble(const QVariant& v)
{
    // The type is checked first because QVariant has no built-in conversion from a custom type
    // such as Decimal to double.
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toDouble() : v.toDouble();
}

// Decides both right alignment and numeric comparison, so 9 sorts before 10. Booleans are not
// counted as numbers and sort by their text form.
bool isNumber(int type)
{
    const auto k = FieldKind(type);
    return k == FieldKind::Integer || k == FieldKind::Decimal || k == FieldKind::Float || k == FieldKind::Currency;
}

// The group panel: a header dropped here groups by its column.
class GroupPanel : public QFrame {
public:
    // Called with the dropped column's logical index. It may be empty, which dropEvent checks
    // before calling.
    std::function<void(int)> onRelease;
    explicit GroupPanel(QWidget* parent) : QFrame(parent)
    {
        setAcceptDrops(true);
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setMinimumHeight(34);
        // A child widget does not paint its own background by default; without this the Window
        // colour set below would not show.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, p.color(QPalette::AlternateBase));
        setPalette(p);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Qt delivers the drop only to a widget that accepted the drag on entry, so this test
        // keeps foreign drags such as files or text away from dropEvent.
        if (e->mimeData()->hasFormat(MimeColumn))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        bool ok = false;
        const int col = QString::fromLatin1(e->mimeData()->data(MimeColumn)).toInt(&ok);
        // A payload that is not a number is dropped silently. The range is not checked here
        // because groupBy() ignores indices outside the columns.
        if (ok && onRelease)
            onRelease(col);
        e->acceptProposedAction();
    }
};
} // namespace

// The header: a section dragged out of it (upwards, to the group panel) carries its column.
class GridHeader : public QHeaderView {
public:
    // The indicator starts at section -1, which shows no arrow until a column is sorted.
    explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setSortIndicatorShown(true);
        setSortIndicator(-1, Qt::AscendingOrder);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Remember where the press began and on which section; logicalIndexAt gives -1 beyond the
        // last section, and no drag starts from there. The base class still gets the press, so
        // clicks and resizing keep working.
        m_start = e->position().toPoint();
        m_section = logicalIndexAt(m_start);
        QHeaderView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        // A drag begins when the pointer is more than 4 pixels above the header and past the
        // system's drag distance. Sideways moves stay with the base class, so resizing a section
        // does not turn into a drag.
        if ((e->buttons() & Qt::LeftButton) && m_section >= 0 && p.y() < -4 &&
            (p - m_start).manhattanLength() >= QApplication::startDragDistance()) {
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(MimeColumn, QByteArray::number(m_section));
            drag->setMimeData(mime);
            // The picture under the pointer is a snapshot of the section itself, cut out at its
            // present scroll position.
            const QRect r(sectionViewportPosition(m_section), 0, sectionSize(m_section), height());
            drag->setPixmap(viewport()->grab(r));
            // Cleared before exec(), which runs its own event loop until the drop: later moves of
            // the same press must not start a second drag.
            m_section = -1;
            drag->exec(Qt::MoveAction);
            return;
        }
        QHeaderView::mouseMoveEvent(e);
    }

private:
    QPoint m_start;
    // Logical index of the pressed section, or -1 when no drag may start.
    int m_section = -1;
};

// A row of cells kept under (or above) the header's sections: the filter boxes, the footer sums.
class GridBar : public QWidget {
public:
    // The bar has no scrolling of its own. It follows the view by placing its cells again whenever
    // a section is resized, the header's geometry changes or the view scrolls sideways.
    GridBar(QTreeView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        connect(view->header(), &QHeaderView::sectionResized, this, [this] { place(); });
        connect(view->header(), &QHeaderView::geometriesChanged, this, [this] { place(); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    }
    void setCells(QList<QWidget*> cells)
    {
        // The bar owns its cells and deletes the old ones at once, so a cell must not be replaced
        // from within its own signal. Typing in a filter box is fine, since rebuild() replaces the
        // footer's cells and leaves the filter boxes alone.
        qDeleteAll(m_cells);
        m_cells = std::move(cells);
        int heightPx = 0;
        for (QWidget* c : m_cells) {
            c->setParent(this);
            c->show();
            heightPx = std::max(heightPx, c->sizeHint().height());
        }
        // Without cells the bar shrinks to nothing, which is how the footer disappears when no
        // sums are set. place() is still called after this, because an unchanged height brings no
        // resize event.
        setFixedHeight(heightPx ? heightPx + 2 : 0);
        place();
    }
    const QList<QWidget*>& cells() const { return m_cells; }
    // While the grid rebuilds, the header passes through states that say nothing of the end result.
    void freeze(bool c)
    {
        // Calls to place() while frozen are dropped, not queued; the one made on release catches
        // up with the final widths.
        m_frozen = c;
        if (!c)
            place();
    }
    void place()
    {
        if (m_frozen)
            return;
        const QHeaderView* h = m_view->header();
        // Left edge of the view's viewport in the bar's own coordinates. This needs the view to be
        // a descendant of the bar's parent, as it is in DataGrid.
        const int x0 = m_view->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - pos().x();
        for (int i = 0; i < m_cells.size() && i < h->count(); ++i) {
            const int x = x0 + h->sectionViewportPosition(i);
            // One pixel is left free on either side. With x0 = 1, a section at 100 that is 80 wide
            // gets a cell at x = 102, 78 wide. The max() stops a very narrow section from giving a
            // negative width.
            m_cells[i]->setGeometry(x + 1, 1, std::max(0, h->sectionSize(i) - 2), height() - 2);
            // Hiding the box being typed into would take its focus away.
            const bool visible = !h->isSectionHidden(i) && x + h->sectionSize(i) > 0 && x < width();
            m_cells[i]->setVisible(visible || m_cells[i]->hasFocus());
        }
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        place();
    }

private:
    QTreeView* m_view;
    QList<QWidget*> m_cells;
    bool m_frozen = false;
};

// The view, model and header must exist before the bars, which connect to the header and scroll
// bar as they are built. updatePanel() comes last and fills the panel with its hint, as there are
// no groups yet.
DataGrid::DataGrid(QWidget* parent) : QWidget(parent)
{
    auto* panel = new GroupPanel(this);
    panel->setObjectName(QStringLiteral("PanelGrupos"));
    panel->onRelease = [this](int col) { groupBy(col); };
    m_panel = panel;
    m_panelLayout = new QHBoxLayout(panel);
    m_panelLayout->setContentsMargins(6, 3, 6, 3);

    m_view = new QTreeView(this);
    m_header = new GridHeader(m_view);
    m_view->setHeader(m_header);
    m_model = new QStandardItemModel(this);
    m_view->setModel(m_model);
    // The tree view turns header clicks off with its own sorting: ours sorts the rows it builds.
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(true);
    // Spanish order: accents beside their letter, Ñ after N, numbers inside texts by value.
    m_collation = QCollator(QLocale(QLocale::Spanish, QLocale::Mexico));
    m_collation.setNumericMode(true);
    m_collation.setCaseSensitivity(Qt::CaseInsensitive);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setAlternatingRowColors(true);
    // Rows hold one line of text, so the view may measure a single row and use that height for the
    // rest.
    m_view->setUniformRowHeights(true);
    m_view->setRootIsDecorated(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // A click below the last row hits no cell; the menu then takes the current cell's column,
        // which is -1 if there is none.
        const QModelIndex i = m_view->indexAt(p);
        openMenu(m_view->viewport()->mapToGlobal(p), i.isValid() ? i.column() : m_view->currentIndex().column());
    });
    // Shift+F10 as the Menu key: at the current cell.
    auto* keyboardMenu = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), m_view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(keyboardMenu, &QShortcut::activated, this, [this] {
        const QModelIndex i = m_view->currentIndex();
        // With no current cell the menu opens at the viewport's top left corner, and column -1
        // leaves its column actions disabled.
        const QRect r = i.isValid() ? m_view->visualRect(i) : QRect(QPoint(0, 0), QSize(1, 1));
        openMenu(m_view->viewport()->mapToGlobal(r.center()), i.column());
    });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int col) {
        // A first click on a column sorts ascending and further clicks alternate. Clicking never
        // returns to the unsorted order.
        sortBy(col, m_order == col && m_direction == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header's menu has the column actions alone: prepareMenu is emitted only for the menu of
    // the rows.
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        addActionsColumn(menu, m_header->logicalIndexAt(p));
        menu.exec(m_header->mapToGlobal(p));
    });

    m_filterBar = new GridBar(m_view, this);
    m_footer = new GridBar(m_view, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_panel);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    updatePanel();
}

DataGrid::~DataGrid() = default;

void DataGrid::addActionsColumn(QMenu& menu, int col)
{
    // Outside the columns, such as -1 for an empty area, the entries still appear but are
    // disabled, so the menu keeps its shape.
    const bool has = col >= 0 && col < int(m_columns.size());
    const QString title = has ? m_columns[col].title : QString();
    QAction* asc = menu.addAction(QStringLiteral("Ordenar ascendente por ") + title);
    QAction* desc = menu.addAction(QStringLiteral("Ordenar descendente por ") + title);
    menu.addSeparator();
    QAction* groupAction = menu.addAction(has ? QStringLiteral("Agrupar por ") + title : QStringLiteral("Agrupar por esta columna"));
    QAction* removeItem = menu.addAction(QStringLiteral("Quitar agrupación"));
    asc->setEnabled(has);
    desc->setEnabled(has);
    // A column can be a group only once. The entry below removes all groups together, while a
    // button in the panel removes one.
    groupAction->setEnabled(has && std::find(m_groups.begin(), m_groups.end(), col) == m_groups.end());
    removeItem->setEnabled(!m_groups.empty());
    connect(asc, &QAction::triggered, this, [this, col] { sortBy(col, Qt::AscendingOrder); });
    connect(desc, &QAction::triggered, this, [this, col] { sortBy(col, Qt::DescendingOrder); });
    connect(groupAction, &QAction::triggered, this, [this, col] { groupBy(col); });
    connect(removeItem, &QAction::triggered, this, [this] { removeGrouping(); });
}

void DataGrid::openMenu(const QPoint& global, int column)
{
    QMenu menu(this);
    addActionsColumn(menu, column);
    menu.addSeparator();
    // Emitted after the grid's own actions, so what the window adds comes last. The menu lives on
    // the stack and is gone once exec() returns, so receivers must not keep it.
    emit prepareMenu(&menu);
    menu.exec(global);
}

void DataGrid::loadRecordSet(RecordSet& rs, const QStringList& fields)
{
    // The grid always mirrors the columns of the last result.
    m_columns.clear();
    // The rows are copied, so the record set is not needed after this call. Groups and sort order
    // hold column indices of the old result and have to go with it.
    m_rows.clear();
    m_groups.clear();
    m_order = -1;
    std::vector<int> indices;
    const auto& defs = rs.fields();
    // Without a field list, nested tables are left out because they have no single cell value.
    // Fields named by the caller are taken whatever their kind.
    if (fields.isEmpty()) {
        for (int i = 0; i < int(defs.size()); ++i)
            if (defs[i].kind != FieldKind::Table) {
                indices.push_back(i);
            }
    } else {
        for (const QString& f : fields)
            indices.push_back(rs.indexOrThrow(f));
    }
    for (int i : indices)
        m_columns.push_back({defs[i].name, defs[i].label.isEmpty() ? defs[i].name : defs[i].label, int(defs[i].kind)});
    // Reading moves the record set's cursor; its place is kept and restored below if it had one.
    const int keep = rs.recNo();
    for (bool ok = rs.first(); ok; ok = rs.next()) {
        std::vector<QVariant> row;
        row.reserve(indices.size());
        for (int i : indices)
            row.push_back(rs.value(i));
        m_rows.push_back(std::move(row));
    }
    if (keep >= 0)
        rs.seek(keep);
    // One empty filter per column, which lets everything through. The size must match before
    // rebuild(), because filteredRows() indexes each row by filter number.
    m_filters.assign(m_columns.size(), QString());

    QList<QWidget*> boxes;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        auto* e = new QLineEdit;
        e->setPlaceholderText(QStringLiteral("Filtro"));
        e->setClearButtonEnabled(true);
        e->setObjectName(QStringLiteral("Filtro") + m_columns[c].field);
        // The captured index stays right because the boxes are made anew with each load.
        connect(e, &QLineEdit::textChanged, this, [this, c](const QString& t) { setFilter(c, t); });
        boxes << e;
    }
    m_filterBar->setCells(boxes);
    // The model gets its columns here, so the widths can only be set afterwards.
    rebuild();
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->header()->resizeSections(QHeaderView::ResizeToContents);
    // Content width plus 12, held between 70 and 320: 40 becomes 70, 100 becomes 112, and 400
    // becomes 320.
    for (int c = 0; c < int(m_columns.size()); ++c)
        m_view->header()->resizeSection(c, std::clamp(m_view->header()->sectionSize(c) + 12, 70, 320));
    // rebuild() has already fitted the sums, but the limits just applied may have narrowed a
    // column again.
    fitSumWidths(filteredRows());
    updatePanel();
}

// The sums survive a later loadRecordSet(), so they can be set before there is data. Names are
// matched to columns without regard to case, and one that matches no column shows nothing.
void DataGrid::setSums(const QStringList& campos, const QString& layout)
{
    m_sums = campos;
    m_layout = layout;
    rebuild();
}

// The new group goes innermost: with {2} in place, adding 0 gives {2, 0}, so column 0 divides each
// group of column 2. An index out of range or already grouped changes nothing.
void DataGrid::groupBy(int column)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    if (std::find(m_groups.begin(), m_groups.end(), column) != m_groups.end())
        return;
    m_groups.push_back(column);
    updatePanel();
    rebuild();
}

void DataGrid::removeGrouping()
{
    m_groups.clear();
    updatePanel();
    rebuild();
}

// Sets the arrow itself, so sorting from a menu shows it as a click does. With groups, the order
// applies inside them.
void DataGrid::sortBy(int column, Qt::SortOrder order)
{
    m_order = column;
    m_direction = order;
    m_header->setSortIndicator(column, order);
    rebuild();
}

void DataGrid::setFilter(int column, const QString& text)
{
    if (column < 0 || column >= int(m_filters.size()))
        return;
    m_filters[column] = text;
    // Typing arrives here with the box already showing the text, while a call from code has to
    // update the box. The blocker keeps that update from coming back through textChanged and
    // rebuilding twice.
    if (auto* e = qobject_cast<QLineEdit*>(m_filterBar->cells().value(column)); e && e->text() != text) {
        const QSignalBlocker b(e);
        e->setText(text);
    }
    rebuild();
}

// The one source of displayed text. Filters and groups work on it too, so they match what the user
// sees and not the stored value.
QString DataGrid::text(int column, const QVariant& v) const
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (FieldKind(m_columns[column].type)) {
    case FieldKind::Boolean: return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case FieldKind::Currency: return FormatFloat(QStringLiteral("#,##0.00"), aDouble(v));
    case FieldKind::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldKind::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldKind::Float:
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 reads 0.3. Trailing zeros go:
    // 12.50 reads 12.5.
    case FieldKind::Decimal: return QString::number(aDouble(v), 'g', 15);
    default: return v.toString();
    }
}

QStringList DataGrid::titles() const
{
    QStringList t;
    for (const GridColumn& c : m_columns)
        t << c.title;
    return t;
}

// Orders two row numbers, not values. Nulls come before any value, so they lead an ascending sort
// and end a descending one.
bool DataGrid::less(int a, int b) const
{
    auto compare = [this](int col, const QVariant& x, const QVariant& y) {
        if (x.isNull() != y.isNull())
            return x.isNull() ? -1 : 1;
        if (x.isNull())
            return 0;
        if (isNumber(m_columns[col].type)) {
            const double dx = aDouble(x), dy = aDouble(y);
            return dx < dy ? -1 : (dx > dy ? 1 : 0);
        }
        const auto k = FieldKind(m_columns[col].type);
        if (k == FieldKind::Date || k == FieldKind::DateTime) {
            const QDateTime dx = x.toDateTime(), dy = y.toDateTime();
            return dx < dy ? -1 : (dx > dy ? 1 : 0);
        }
        // Texts follow the collator, so "Lote 9" comes before "Lote 10" and case makes no
        // difference.
        return m_collation.compare(x.toString(), y.toString());
    };
    // Groups first (ascending), then the sort column.
    for (int g : m_groups) {
        const int c = compare(g, m_rows[a][g], m_rows[b][g]);
        if (c != 0)
            return c < 0;
    }
    // Only this step heeds the direction. If the sort column is also a group, both rows are
    // already equal in it here, so the groups stay ascending.
    if (m_order >= 0) {
        const int c = compare(m_order, m_rows[a][m_order], m_rows[b][m_order]);
        if (c != 0)
            return m_direction == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    // Ties fall back to load order, so the result is the same on each rebuild.
    return a < b;
}

// Gives indices into m_rows. A row must pass all filters, each a case-insensitive search in the
// displayed text: "05/20" finds 12/05/2024, and "1,2" finds a currency of 1,234.50. Nothing is
// cached; each call filters and sorts again.
std::vector<int> DataGrid::filteredRows() const
{
    std::vector<int> r;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        bool pass = true;
        for (int c = 0; pass && c < int(m_filters.size()); ++c)
            if (!m_filters[c].isEmpty() && !text(c, m_rows[i][c]).contains(m_filters[c], Qt::CaseInsensitive))
                pass = false;
        if (pass)
            r.push_back(i);
    }
    std::stable_sort(r.begin(), r.end(), [this](int a, int b) { return less(a, b); });
    return r;
}

// An unknown field or one without a sum gives an empty text, so callers can ask for every column
// and get blanks where nothing is summed.
QString DataGrid::sumOf(const QString& field, const std::vector<int>& rows) const
{
    int col = -1;
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            col = c;
    if (col < 0 || !m_sums.contains(m_columns[col].field, Qt::CaseInsensitive))
        return {};
    // Cents added as whole numbers: no drift over many rows.
    long long cents = 0;
    // Each value is rounded to cents before it is added: 10.10 and 0.20 become 1010 + 20 = 1030,
    // which is 10.3 before the layout is applied.
    for (int f : rows)
        cents += llround(aDouble(m_rows[f][col]) * 100.0);
    return FormatFloat(m_layout, double(cents) / 100.0);
}

QString DataGrid::sumFooter(const QString& field) const
{
    return sumOf(field, filteredRows());
}

// The stored values with their types, not the display strings. Group headings and sum rows are not
// part of it.
std::vector<std::vector<QVariant>> DataGrid::shownRows() const
{
    std::vector<std::vector<QVariant>> r;
    for (int f : filteredRows())
        r.push_back(m_rows[f]);
    return r;
}

// Builds one item per column with no parent; appendRow() in fillLevel() hands them to the model.
QList<QStandardItem*> DataGrid::rowItems(int row) const
{
    QList<QStandardItem*> items;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        auto* it = new QStandardItem(text(c, m_rows[row][c]));
        if (isNumber(m_columns[c].type))
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items << it;
    }
    return items;
}

// Recursive, one call per group level; past the last level the data rows themselves are added. The
// rows must come in the order of filteredRows(), since only neighbours are gathered into a group.
void DataGrid::fillLevel(QStandardItem* padre, const std::vector<int>& rows, int level)
{
    if (level >= int(m_groups.size())) {
        for (int f : rows)
            padre->appendRow(rowItems(f));
        return;
    }
    const int col = m_groups[level];
    QFont bold = m_view->font();
    bold.setBold(true);
    // The loop has no step because the inner while advances i. Texts A, A, B give a group of two
    // and then one of one. A row always equals its own text, so each pass takes at least one.
    for (size_t i = 0; i < rows.size();) {
        const QString value = text(col, m_rows[rows[i]][col]);
        std::vector<int> group;
        while (i < rows.size() && text(col, m_rows[rows[i]][col]) == value)
            group.push_back(rows[i++]);
        // Group row: the value, its count and its sums; group footer: the sums under their columns.
        QStringList sums;
        // Field names become column titles here, for example "Total: 150.00" after the group's
        // value and count.
        for (const QString& s : m_sums) {
            const QString t = sumOf(s, group);
            if (!t.isEmpty()) {
                QString title = s;
                for (const GridColumn& c : m_columns)
                    if (c.field.compare(s, Qt::CaseInsensitive) == 0)
                        title = c.title;
                sums << title + QStringLiteral(": ") + t;
            }
        }
        QString label = QStringLiteral("%1: %2 (%3)").arg(m_columns[col].title, value.isEmpty() ? QStringLiteral("(vacío)") : value).arg(group.size());
        if (!sums.isEmpty())
            label += QStringLiteral("    ") + sums.join(QStringLiteral("   "));
        auto* head = new QStandardItem(label);
        head->setFont(bold);
        // Marks the row as a heading. rebuild() looks for this flag to span the row and to go down
        // into its children.
        head->setData(true, Qt::UserRole + 1);
        QList<QStandardItem*> headRow{head};
        for (int c = 1; c < int(m_columns.size()); ++c)
            headRow << new QStandardItem;
        padre->appendRow(headRow);
        // The children go in before the sums, so the footer ends up as the last row inside its
        // group.
        fillLevel(head, group, level + 1);
        if (!m_sums.isEmpty()) {
            QList<QStandardItem*> pie;
            for (int c = 0; c < int(m_columns.size()); ++c) {
                auto* it = new QStandardItem(sumOf(m_columns[c].field, group));
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                it->setFont(bold);
                it->setBackground(m_view->palette().color(QPalette::Midlight));
                pie << it;
            }
            head->appendRow(pie);
        }
    }
}

// The item tree is thrown away and built again from m_rows, so any selection or collapsed group is
// lost. The filter boxes are not touched, which lets the user go on typing.
void DataGrid::rebuild()
{
    m_filterBar->freeze(true);
    QList<int> widths;
    // Widths are noted before the model changes, so that columns resized by the user can be put
    // back.
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths << m_view->header()->sectionSize(c);
    // Rows go, the columns stay while they are the same: the header keeps its sections.
    m_model->removeRows(0, m_model->rowCount());
    if (m_model->columnCount() != int(m_columns.size()))
        m_model->setColumnCount(int(m_columns.size()));
    m_model->setHorizontalHeaderLabels(titles());
    // Worked out once and used for the tree, the widths and the footer, so all three agree on the
    // rows.
    const std::vector<int> rows = filteredRows();
    fillLevel(m_model->invisibleRootItem(), rows, 0);
    m_view->setRootIsDecorated(!m_groups.empty());
    // Group rows show their text across the row.
    std::function<void(const QModelIndex&)> mark = [&](const QModelIndex& padre) {
        for (int r = 0; r < m_model->rowCount(padre); ++r) {
            const QModelIndex i = m_model->index(r, 0, padre);
            if (i.data(Qt::UserRole + 1).toBool()) {
                // Spanning belongs to the view and not to the items, so it is set again once the
                // new rows exist. Sum rows lack the flag and keep their separate cells.
                m_view->setFirstColumnSpanned(r, padre, true);
                mark(i);
            }
        }
    };
    mark(QModelIndex());
    m_view->expandAll();
    // With another number of columns the old widths mean nothing and are dropped.
    if (widths.size() == m_model->columnCount())
        for (int c = 0; c < widths.size(); ++c)
            m_view->header()->resizeSection(c, widths[c]);

    // Comes after the widths are restored, or the old ones would undo the widening.
    fitSumWidths(rows);

    QList<QWidget*> pies;
    if (!m_sums.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        for (const GridColumn& c : m_columns) {
            auto* l = new QLabel(sumOf(c.field, rows));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setFont(bold);
            l->setObjectName(QStringLiteral("Suma") + c.field);
            pies << l;
        }
    }
    m_footer->setCells(pies);
    // Released last, so the filter boxes move once, to the final widths.
    m_filterBar->freeze(false);
}

// Only widens: a column already wide enough keeps its width, including one set by the user.
void DataGrid::fitSumWidths(const std::vector<int>& rows)
{
    if (m_sums.isEmpty())
        return;
    {
        // Sums are drawn in bold, so the plain font would measure them too narrow.
        QFont bold = m_view->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        std::vector<int> widthPx(m_columns.size(), 0);
        std::function<void(const QModelIndex&)> measure = [&](const QModelIndex& padre) {
            for (int r = 0; r < m_model->rowCount(padre); ++r) {
                for (int c = 0; c < int(m_columns.size()); ++c)
                    if (m_sums.contains(m_columns[c].field, Qt::CaseInsensitive))
                        widthPx[c] = std::max(widthPx[c], fm.horizontalAdvance(m_model->index(r, c, padre).data().toString()));
                measure(m_model->index(r, 0, padre));
            }
        };
        measure(QModelIndex());
        // The grand total is in a label of the footer and not in the model, so it is measured
        // separately.
        for (int c = 0; c < int(m_columns.size()); ++c)
            if (m_sums.contains(m_columns[c].field, Qt::CaseInsensitive))
                widthPx[c] = std::max(widthPx[c], fm.horizontalAdvance(sumOf(m_columns[c].field, rows)));
        // With 18 pixels to spare, a sum 100 wide in a section of 110 makes it 118; a section of
        // 120 stays.
        for (int c = 0; c < int(m_columns.size()); ++c)
            if (widthPx[c] + 18 > m_view->header()->sectionSize(c))
                m_view->header()->resizeSection(c, widthPx[c] + 18);
    }
}

void DataGrid::updatePanel()
{
    // A layout item does not own its widget, so both are deleted. The stretch at the end has no
    // widget, and deleting null does nothing.
    while (QLayoutItem* it = m_panelLayout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    if (m_groups.empty()) {
        auto* l = new QLabel(QStringLiteral("Arrastre aquí el encabezado de una columna para agrupar por ella"), m_panel);
        l->setEnabled(false);
        m_panelLayout->addWidget(l);
    } else {
        m_panelLayout->addWidget(new QLabel(QStringLiteral("Agrupado por:"), m_panel));
        for (int g : m_groups) {
            auto* b = new QPushButton(m_columns[g].title + QStringLiteral("  ✕"), m_panel);
            b->setToolTip(QStringLiteral("Quitar agrupación"));
            b->setFlat(false);
            // updatePanel() deletes the very button that was clicked. The queued connection lets
            // its click handling finish first. The group is found by column and not by position,
            // which may have shifted.
            connect(b, &QPushButton::clicked, this, [this, g] {
                m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), g), m_groups.end());
                updatePanel();
                rebuild();
            }, Qt::QueuedConnection);
            m_panelLayout->addWidget(b);
        }
    }
    m_panelLayout->addStretch(1);
}

} // namespace brevant
