/*
 * Shows the rows of a record set in a tree view that can be filtered, sorted, grouped and summed.
 * cargaRecordSet copies the values into memory, and from then on the work is done on row indexes
 * into that copy. A change of filter, order, grouping or sums updates its own member and calls
 * reconstruye, which filters and sorts the indexes, refills the model level by level and renews
 * the totals. Two bars, filter boxes above and totals below, follow the header's sections, with
 * cell i standing for column i.
 */
#include "app/gui/GridDatos.h"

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
// Shared by the header, which writes the column number under it, and the panel, which refuses
// drags without it.
const QString MimeColumna = QStringLiteral("application/x-brevant-columna");

// Amounts may come as exact decimals or as doubles.
double aDouble(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toDouble() : v.toDouble();
}

// Takes a FieldKind stored as int, as the columns keep it. Decides both right alignment and
// comparison by value.
bool esNumero(int tipo)
{
    const auto k = FieldKind(tipo);
    return k == FieldKind::Integer || k == FieldKind::Decimal || k == FieldKind::Float || k == FieldKind::Currency;
}

// The group panel: a header dropped here groups by its column.
class PanelGrupos : public QFrame {
public:
    // Called with the logical column of a dropped header. May be left empty, and then a drop does
    // nothing. The range is not checked here; agrupaPor does that.
    std::function<void(int)> alSoltar;
    explicit PanelGrupos(QWidget* parent) : QFrame(parent)
    {
        setAcceptDrops(true);
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setMinimumHeight(34);
        setAutoFillBackground(true);
        QPalette p = palette();
        // The automatic fill paints with the Window colour, so that is the one replaced to set the
        // panel apart.
        p.setColor(QPalette::Window, p.color(QPalette::AlternateBase));
        setPalette(p);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Qt sends the drop only to a widget that accepted the drag on entry.
        if (e->mimeData()->hasFormat(MimeColumna))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        bool ok = false;
        // Reverses the header's QByteArray::number: column 12 travels as "12". Data that is not a
        // number leaves ok false and groups nothing.
        const int col = QString::fromLatin1(e->mimeData()->data(MimeColumna)).toInt(&ok);
        if (ok && alSoltar)
            alSoltar(col);
        e->acceptProposedAction();
    }
};
} // namespace

// The header: a section dragged out of it (upwards, to the group panel) carries its column.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // A header view made by hand ignores clicks by default; without this sectionClicked would
        // not be emitted.
        setSectionsClickable(true);
        setSortIndicatorShown(true);
        // Section -1 means no arrow: the rows start in the order they were loaded.
        setSortIndicator(-1, Qt::AscendingOrder);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        m_inicio = e->position().toPoint();
        // Remembers the section under the press, as the pointer has left it by the time the drag
        // starts. It is -1 beside the last column, which rules out a drag. The base class still
        // gets the press, so clicking and resizing go on working.
        m_seccion = logicalIndexAt(m_inicio);
        QHeaderView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        // Only a pull out over the top edge starts a drag, so sideways moves stay with the base
        // class for resizing. Pressed at y 10 and moved to y -5, it starts if the 15 pixels reach
        // the system's drag distance; at y -3 it does not.
        if ((e->buttons() & Qt::LeftButton) && m_seccion >= 0 && p.y() < -4 &&
            (p - m_inicio).manhattanLength() >= QApplication::startDragDistance()) {
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(MimeColumna, QByteArray::number(m_seccion));
            drag->setMimeData(mime);
            const QRect r(sectionViewportPosition(m_seccion), 0, sectionSize(m_seccion), height());
            drag->setPixmap(viewport()->grab(r));
            // Cleared before exec, which runs its own event loop until the drop. Later moves then
            // cannot start a second drag without a new press.
            m_seccion = -1;
            drag->exec(Qt::MoveAction);
            return;
        }
        QHeaderView::mouseMoveEvent(e);
    }

private:
    QPoint m_inicio;
    int m_seccion = -1;
};

// A row of cells kept under (or above) the header's sections: the filter boxes, the footer sums.
class GridBar : public QWidget {
public:
    // The view must already have its final header, since the connections are made to that object.
    // View and bar must also share a parent, because coloca measures the view in the parent's
    // coordinates.
    GridBar(QTreeView* vista, QWidget* parent) : QWidget(parent), m_vista(vista)
    {
        connect(vista->header(), &QHeaderView::sectionResized, this, [this] { coloca(); });
        connect(vista->header(), &QHeaderView::geometriesChanged, this, [this] { coloca(); });
        connect(vista->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { coloca(); });
    }
    // Takes ownership of the cells and deletes the previous ones, so pointers taken from celdas()
    // end here. Cells must come in column order. An empty list gives height 0 and the bar
    // disappears.
    void setCeldas(QList<QWidget*> celdas)
    {
        qDeleteAll(m_celdas);
        m_celdas = std::move(celdas);
        int alto = 0;
        for (QWidget* c : m_celdas) {
            c->setParent(this);
            c->show();
            alto = std::max(alto, c->sizeHint().height());
        }
        setFixedHeight(alto ? alto + 2 : 0);
        coloca();
    }
    const QList<QWidget*>& celdas() const { return m_celdas; }
    // While the grid rebuilds, the header passes through states that say nothing of the end result.
    void congela(bool c)
    {
        m_congelado = c;
        if (!c)
            coloca();
    }
    // Places cell i over logical section i. It runs after every change of width, scroll or size,
    // and once more when the bar is unfrozen.
    void coloca()
    {
        if (m_congelado)
            return;
        const QHeaderView* h = m_vista->header();
        // Left edge of the view's viewport in the bar's own coordinates, so frames and margins of
        // the view do not shift the cells.
        const int x0 = m_vista->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - pos().x();
        for (int i = 0; i < m_celdas.size() && i < h->count(); ++i) {
            // The section position already includes scrolling and may be negative. With x0 at 1
            // and a section 100 wide at 70, x is 71 and the cell covers 98 pixels from 72, leaving
            // a gap of one pixel on each side.
            const int x = x0 + h->sectionViewportPosition(i);
            m_celdas[i]->setGeometry(x + 1, 1, std::max(0, h->sectionSize(i) - 2), height() - 2);
            // Hiding the box being typed into would take its focus away.
            const bool visible = !h->isSectionHidden(i) && x + h->sectionSize(i) > 0 && x < width();
            m_celdas[i]->setVisible(visible || m_celdas[i]->hasFocus());
        }
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        coloca();
    }

private:
    // Not owned; it belongs to the grid.
    QTreeView* m_vista;
    QList<QWidget*> m_celdas;
    bool m_congelado = false;
};

GridDatos::GridDatos(QWidget* parent) : QWidget(parent)
{
    auto* panel = new PanelGrupos(this);
    panel->setObjectName(QStringLiteral("PanelGrupos"));
    panel->alSoltar = [this](int col) { agrupaPor(col); };
    m_panel = panel;
    m_panelLayout = new QHBoxLayout(panel);
    m_panelLayout->setContentsMargins(6, 3, 6, 3);

    m_vista = new QTreeView(this);
    m_header = new GridHeader(m_vista);
    m_vista->setHeader(m_header);
    m_modelo = new QStandardItemModel(this);
    m_vista->setModel(m_modelo);
    // The tree view turns header clicks off with its own sorting: ours sorts the rows it builds.
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(true);
    // Spanish order: accents beside their letter, Ñ after N, numbers inside texts by value.
    m_colacion = QCollator(QLocale(QLocale::Spanish, QLocale::Mexico));
    m_colacion.setNumericMode(true);
    m_colacion.setCaseSensitivity(Qt::CaseInsensitive);
    m_vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_vista->setAlternatingRowColors(true);
    m_vista->setUniformRowHeights(true);
    m_vista->setRootIsDecorated(false);
    m_vista->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click below the last row has no cell, so the current column is used. Without a current
    // cell that is -1, and the column actions come out disabled.
    connect(m_vista, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const QModelIndex i = m_vista->indexAt(p);
        abreMenu(m_vista->viewport()->mapToGlobal(p), i.isValid() ? i.column() : m_vista->currentIndex().column());
    });
    // Shift+F10 as the Menu key: at the current cell.
    auto* menuTeclado = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), m_vista, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(menuTeclado, &QShortcut::activated, this, [this] {
        const QModelIndex i = m_vista->currentIndex();
        const QRect r = i.isValid() ? m_vista->visualRect(i) : QRect(QPoint(0, 0), QSize(1, 1));
        abreMenu(m_vista->viewport()->mapToGlobal(r.center()), i.column());
    });
    // A click on the column already sorted upwards turns it round; any other click sorts upwards.
    // Three clicks on one column give ascending, descending, ascending.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int col) {
        ordenaPor(col, m_orden == col && m_sentido == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    // This menu has just the column actions; preparaMenu is not emitted for it.
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        agregaAccionesColumna(menu, m_header->logicalIndexAt(p));
        menu.exec(m_header->mapToGlobal(p));
    });

    // Made after setHeader, because the bars connect to the header the view has at this moment.
    m_filtroBar = new GridBar(m_vista, this);
    m_pie = new GridBar(m_vista, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_panel);
    layout->addWidget(m_filtroBar);
    layout->addWidget(m_vista, 1);
    layout->addWidget(m_pie);
    actualizaPanel();
}

GridDatos::~GridDatos() = default;

// Adds the sort and group entries for one column. An index outside the columns keeps the entries
// visible but disabled, so the menu has the same shape everywhere.
void GridDatos::agregaAccionesColumna(QMenu& menu, int col)
{
    const bool hay = col >= 0 && col < int(m_columnas.size());
    const QString titulo = hay ? m_columnas[col].titulo : QString();
    QAction* asc = menu.addAction(QStringLiteral("Ordenar ascendente por ") + titulo);
    QAction* desc = menu.addAction(QStringLiteral("Ordenar descendente por ") + titulo);
    menu.addSeparator();
    QAction* agrupa = menu.addAction(hay ? QStringLiteral("Agrupar por ") + titulo : QStringLiteral("Agrupar por esta columna"));
    QAction* quita = menu.addAction(QStringLiteral("Quitar agrupación"));
    asc->setEnabled(hay);
    desc->setEnabled(hay);
    // A column can be a group level only once.
    agrupa->setEnabled(hay && std::find(m_grupos.begin(), m_grupos.end(), col) == m_grupos.end());
    quita->setEnabled(!m_grupos.empty());
    connect(asc, &QAction::triggered, this, [this, col] { ordenaPor(col, Qt::AscendingOrder); });
    connect(desc, &QAction::triggered, this, [this, col] { ordenaPor(col, Qt::DescendingOrder); });
    connect(agrupa, &QAction::triggered, this, [this, col] { agrupaPor(col); });
    connect(quita, &QAction::triggered, this, [this] { quitaAgrupacion(); });
}

void GridDatos::abreMenu(const QPoint& global, int columna)
{
    QMenu menu(this);
    agregaAccionesColumna(menu, columna);
    menu.addSeparator();
    // Listeners add their own entries here, before the menu opens. The menu is a local object, so
    // its pointer must not be kept after exec.
    emit preparaMenu(&menu);
    menu.exec(global);
}

// Replaces columns, rows, groups, order and filters, while the sums set by setSumas stay for the
// next result. Without field names it takes every field except nested tables; with names it takes
// them in the given order and throws on an unknown one.
void GridDatos::cargaRecordSet(RecordSet& rs, const QStringList& fields)
{
    // The grid always mirrors the columns of the last result.
    m_columnas.clear();
    m_filas.clear();
    m_grupos.clear();
    m_orden = -1;
    std::vector<int> indices;
    const auto& defs = rs.fields();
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
        m_columnas.push_back({defs[i].name, defs[i].label.isEmpty() ? defs[i].name : defs[i].label, int(defs[i].kind)});
    // Reading moves the record set's cursor, so its position is noted and sought again afterwards.
    // A negative position is not restored.
    const int keep = rs.recNo();
    for (bool ok = rs.first(); ok; ok = rs.next()) {
        std::vector<QVariant> fila;
        fila.reserve(indices.size());
        for (int i : indices)
            fila.push_back(rs.value(i));
        m_filas.push_back(std::move(fila));
    }
    if (keep >= 0)
        rs.seek(keep);
    // One empty filter per column, sized before the boxes exist: setFiltro ignores columns beyond
    // this list.
    m_filtros.assign(m_columnas.size(), QString());

    QList<QWidget*> cajas;
    for (int c = 0; c < int(m_columnas.size()); ++c) {
        auto* e = new QLineEdit;
        e->setPlaceholderText(QStringLiteral("Filtro"));
        e->setClearButtonEnabled(true);
        e->setObjectName(QStringLiteral("Filtro") + m_columnas[c].campo);
        // The column is captured by value, tying each box to its own filter.
        connect(e, &QLineEdit::textChanged, this, [this, c](const QString& t) { setFiltro(c, t); });
        cajas << e;
    }
    m_filtroBar->setCeldas(cajas);
    // Must come before the sizing below, which measures the rows just put in the model.
    reconstruye();
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_vista->header()->resizeSections(QHeaderView::ResizeToContents);
    // Adds 12 pixels of air and keeps widths between 70 and 320: contents of 50 give 70, contents
    // of 400 give 320.
    for (int c = 0; c < int(m_columnas.size()); ++c)
        m_vista->header()->resizeSection(c, std::clamp(m_vista->header()->sectionSize(c) + 12, 70, 320));
    // Runs after the clamp, so a long total may go beyond 320 rather than be cut.
    ajustaAnchoSumas(filasFiltradas());
    actualizaPanel();
}

// Field names are matched without regard to case, and names the result lacks are passed over. The
// format is the one FormatFloat gets for every sum.
void GridDatos::setSumas(const QStringList& campos, const QString& formato)
{
    m_sumas = campos;
    m_formato = formato;
    reconstruye();
}

// The order of calls is the nesting: grouping by column 2 and then by 0 puts the groups of 0
// inside those of 2. Unknown or repeated columns are ignored.
void GridDatos::agrupaPor(int columna)
{
    if (columna < 0 || columna >= int(m_columnas.size()))
        return;
    if (std::find(m_grupos.begin(), m_grupos.end(), columna) != m_grupos.end())
        return;
    m_grupos.push_back(columna);
    actualizaPanel();
    reconstruye();
}

void GridDatos::quitaAgrupacion()
{
    m_grupos.clear();
    actualizaPanel();
    reconstruye();
}

// The column must exist or be negative, since menor uses it as an index without checking. A
// negative one returns to loading order.
void GridDatos::ordenaPor(int columna, Qt::SortOrder orden)
{
    m_orden = columna;
    m_sentido = orden;
    m_header->setSortIndicator(columna, orden);
    reconstruye();
}

void GridDatos::setFiltro(int columna, const QString& texto)
{
    if (columna < 0 || columna >= int(m_filtros.size()))
        return;
    m_filtros[columna] = texto;
    // Calls from code must show in the box, while calls from the box itself find the text equal
    // and leave it alone, cursor included. The blocker stops setText from coming back here and
    // rebuilding twice.
    if (auto* e = qobject_cast<QLineEdit*>(m_filtroBar->celdas().value(columna)); e && e->text() != texto) {
        const QSignalBlocker b(e);
        e->setText(texto);
    }
    reconstruye();
}

// The text the user sees, which filters and grouping also work on. Changing a format here
// therefore changes what a filter finds and which rows share a group.
QString GridDatos::texto(int columna, const QVariant& v) const
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (FieldKind(m_columnas[columna].tipo)) {
    case FieldKind::Boolean: return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case FieldKind::Currency: return FormatFloat(QStringLiteral("#,##0.00"), aDouble(v));
    case FieldKind::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldKind::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldKind::Float:
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
    case FieldKind::Decimal: return QString::number(aDouble(v), 'g', 15);
    default: return v.toString();
    }
}

QStringList GridDatos::titulos() const
{
    QStringList t;
    for (const ColumnaGrid& c : m_columnas)
        t << c.titulo;
    return t;
}

// Strict order of two row indexes, used by the sort. Nulls come before values, so they lead when
// ascending and trail when descending.
bool GridDatos::menor(int a, int b) const
{
    auto compara = [this](int col, const QVariant& x, const QVariant& y) {
        if (x.isNull() != y.isNull())
            return x.isNull() ? -1 : 1;
        if (x.isNull())
            return 0;
        if (esNumero(m_columnas[col].tipo)) {
            const double dx = aDouble(x), dy = aDouble(y);
            return dx < dy ? -1 : (dx > dy ? 1 : 0);
        }
        const auto k = FieldKind(m_columnas[col].tipo);
        if (k == FieldKind::Date || k == FieldKind::DateTime) {
            const QDateTime dx = x.toDateTime(), dy = y.toDateTime();
            return dx < dy ? -1 : (dx > dy ? 1 : 0);
        }
        // With the collator's numeric mode "A2" comes before "A10", and case makes no difference.
        return m_colacion.compare(x.toString(), y.toString());
    };
    // Groups first (ascending), then the sort column.
    for (int g : m_grupos) {
        const int c = compara(g, m_filas[a][g], m_filas[b][g]);
        if (c != 0)
            return c < 0;
    }
    if (m_orden >= 0) {
        const int c = compara(m_orden, m_filas[a][m_orden], m_filas[b][m_orden]);
        if (c != 0)
            return m_sentido == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    // Ties keep the loading order in both directions, as this comparison does not turn with
    // m_sentido.
    return a < b;
}

// Returns indexes into m_filas, sorted and ready for llenaNivel. A row must pass all filters, each
// a search inside the displayed text ignoring case: "no" in a yes/no column keeps the false rows.
// An empty filter passes everything.
std::vector<int> GridDatos::filasFiltradas() const
{
    std::vector<int> r;
    for (int i = 0; i < int(m_filas.size()); ++i) {
        bool pasa = true;
        for (int c = 0; pasa && c < int(m_filtros.size()); ++c)
            if (!m_filtros[c].isEmpty() && !texto(c, m_filas[i][c]).contains(m_filtros[c], Qt::CaseInsensitive))
                pasa = false;
        if (pasa)
            r.push_back(i);
    }
    std::stable_sort(r.begin(), r.end(), [this](int a, int b) { return menor(a, b); });
    return r;
}

// Gives an empty string for a field that is absent or not among the sums. Callers count on that to
// leave such cells blank, so they can ask for any column.
QString GridDatos::sumaDe(const QString& campo, const std::vector<int>& filas) const
{
    int col = -1;
    for (int c = 0; c < int(m_columnas.size()); ++c)
        if (m_columnas[c].campo.compare(campo, Qt::CaseInsensitive) == 0)
            col = c;
    if (col < 0 || !m_sumas.contains(m_columnas[col].campo, Qt::CaseInsensitive))
        return {};
    // Cents added as whole numbers: no drift over many rows.
    long long centavos = 0;
    // Each row is rounded to cents before it is added: three rows of 0.333 add 33 each and give
    // 0.99. A null counts as 0.
    for (int f : filas)
        centavos += llround(aDouble(m_filas[f][col]) * 100.0);
    return FormatFloat(m_formato, double(centavos) / 100.0);
}

// Totals the rows that pass the filters, whatever the grouping. It filters again on each call.
QString GridDatos::sumaPie(const QString& campo) const
{
    return sumaDe(campo, filasFiltradas());
}

// Copies of the raw values, not the displayed text, in the order shown and without group or sum
// rows.
std::vector<std::vector<QVariant>> GridDatos::filasMostradas() const
{
    std::vector<std::vector<QVariant>> r;
    for (int f : filasFiltradas())
        r.push_back(m_filas[f]);
    return r;
}

// The items belong to nobody until the caller appends them to the model.
QList<QStandardItem*> GridDatos::filaItems(int fila) const
{
    QList<QStandardItem*> items;
    for (int c = 0; c < int(m_columnas.size()); ++c) {
        auto* it = new QStandardItem(texto(c, m_filas[fila][c]));
        if (esNumero(m_columnas[c].tipo))
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items << it;
    }
    return items;
}

// Splits the rows by the group column of this level and calls itself for the next one; past the
// last level it appends the rows themselves. With groups {2, 0} level 0 splits by column 2, level
// 1 by column 0 and level 2 writes rows. Without groups the rows go straight under the root.
void GridDatos::llenaNivel(QStandardItem* padre, const std::vector<int>& filas, int nivel)
{
    if (nivel >= int(m_grupos.size())) {
        for (int f : filas)
            padre->appendRow(filaItems(f));
        return;
    }
    const int col = m_grupos[nivel];
    QFont negrita = m_vista->font();
    negrita.setBold(true);
    for (size_t i = 0; i < filas.size();) {
        const QString valor = texto(col, m_filas[filas[i]][col]);
        std::vector<int> grupo;
        // Takes the run of neighbours with the same displayed text. It joins only adjacent rows,
        // which is why menor compares the group columns before the sort column.
        while (i < filas.size() && texto(col, m_filas[filas[i]][col]) == valor)
            grupo.push_back(filas[i++]);
        // Group row: the value, its count and its sums; group footer: the sums under their columns.
        QStringList sumas;
        for (const QString& s : m_sumas) {
            const QString t = sumaDe(s, grupo);
            if (!t.isEmpty()) {
                QString titulo = s;
                for (const ColumnaGrid& c : m_columnas)
                    if (c.campo.compare(s, Qt::CaseInsensitive) == 0)
                        titulo = c.titulo;
                sumas << titulo + QStringLiteral(": ") + t;
            }
        }
        // For example "Serie: A (12)", followed by the sums if there are some.
        QString etiqueta = QStringLiteral("%1: %2 (%3)").arg(m_columnas[col].titulo, valor.isEmpty() ? QStringLiteral("(vacío)") : valor).arg(grupo.size());
        if (!sumas.isEmpty())
            etiqueta += QStringLiteral("    ") + sumas.join(QStringLiteral("   "));
        auto* cabeza = new QStandardItem(etiqueta);
        cabeza->setFont(negrita);
        // Marks the row as a group heading; reconstruye looks for this mark to stretch it across
        // the columns.
        cabeza->setData(true, Qt::UserRole + 1);
        QList<QStandardItem*> filaCabeza{cabeza};
        for (int c = 1; c < int(m_columnas.size()); ++c)
            filaCabeza << new QStandardItem;
        padre->appendRow(filaCabeza);
        llenaNivel(cabeza, grupo, nivel + 1);
        // Added after the recursion so that it closes the group, below any inner groups and their
        // own footers. It carries no mark, so its cells stay under their columns.
        if (!m_sumas.isEmpty()) {
            QList<QStandardItem*> pie;
            for (int c = 0; c < int(m_columnas.size()); ++c) {
                auto* it = new QStandardItem(sumaDe(m_columnas[c].campo, grupo));
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                it->setFont(negrita);
                it->setBackground(m_vista->palette().color(QPalette::Midlight));
                pie << it;
            }
            cabeza->appendRow(pie);
        }
    }
}

// Rebuilds the view from the members, in a fixed order: rows first, then spans and expansion,
// which apply to existing rows, then widths, and last the totals. The filter boxes are not
// recreated, so the one being typed into keeps its focus.
void GridDatos::reconstruye()
{
    m_filtroBar->congela(true);
    QList<int> anchos;
    for (int c = 0; c < m_modelo->columnCount(); ++c)
        anchos << m_vista->header()->sectionSize(c);
    // Rows go, the columns stay while they are the same: the header keeps its sections.
    m_modelo->removeRows(0, m_modelo->rowCount());
    if (m_modelo->columnCount() != int(m_columnas.size()))
        m_modelo->setColumnCount(int(m_columnas.size()));
    m_modelo->setHorizontalHeaderLabels(titulos());
    const std::vector<int> filas = filasFiltradas();
    llenaNivel(m_modelo->invisibleRootItem(), filas, 0);
    m_vista->setRootIsDecorated(!m_grupos.empty());
    // Group rows show their text across the row.
    std::function<void(const QModelIndex&)> marca = [&](const QModelIndex& padre) {
        for (int r = 0; r < m_modelo->rowCount(padre); ++r) {
            const QModelIndex i = m_modelo->index(r, 0, padre);
            // Only headings can have children here, so the walk goes down through marked rows
            // alone.
            if (i.data(Qt::UserRole + 1).toBool()) {
                m_vista->setFirstColumnSpanned(r, padre, true);
                marca(i);
            }
        }
    };
    marca(QModelIndex());
    m_vista->expandAll();
    // Puts back the widths the user chose. On the first load the model had no columns, so the
    // counts differ and nothing is restored.
    if (anchos.size() == m_modelo->columnCount())
        for (int c = 0; c < anchos.size(); ++c)
            m_vista->header()->resizeSection(c, anchos[c]);

    // After the widths are back, since it only widens what is still too narrow.
    ajustaAnchoSumas(filas);

    QList<QWidget*> pies;
    // Every column gets a label, blank where there is no sum, to keep label i over column i.
    // Without sums the list stays empty and the footer closes up.
    if (!m_sumas.isEmpty()) {
        QFont negrita = font();
        negrita.setBold(true);
        for (const ColumnaGrid& c : m_columnas) {
            auto* l = new QLabel(sumaDe(c.campo, filas));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setFont(negrita);
            l->setObjectName(QStringLiteral("Suma") + c.campo);
            pies << l;
        }
    }
    m_pie->setCeldas(pies);
    m_filtroBar->congela(false);
}

// Widens the summed columns until their bold texts fit and never narrows one, so a width set by
// hand holds while it is enough.
void GridDatos::ajustaAnchoSumas(const std::vector<int>& filas)
{
    if (m_sumas.isEmpty())
        return;
    {
        QFont negrita = m_vista->font();
        negrita.setBold(true);
        const QFontMetrics fm(negrita);
        std::vector<int> ancho(m_columnas.size(), 0);
        std::function<void(const QModelIndex&)> mide = [&](const QModelIndex& padre) {
            for (int r = 0; r < m_modelo->rowCount(padre); ++r) {
                for (int c = 0; c < int(m_columnas.size()); ++c)
                    if (m_sumas.contains(m_columnas[c].campo, Qt::CaseInsensitive))
                        ancho[c] = std::max(ancho[c], fm.horizontalAdvance(m_modelo->index(r, c, padre).data().toString()));
                // Children hang from the first cell of a row, so the descent goes through column
                // 0.
                mide(m_modelo->index(r, 0, padre));
            }
        };
        mide(QModelIndex());
        // The grand total is not in the model but in the footer bar, so the walk above cannot have
        // measured it.
        for (int c = 0; c < int(m_columnas.size()); ++c)
            if (m_sumas.contains(m_columnas[c].campo, Qt::CaseInsensitive))
                ancho[c] = std::max(ancho[c], fm.horizontalAdvance(sumaDe(m_columnas[c].campo, filas)));
        // With 18 pixels of margin, a sum 95 wide needs 113: a column of 90 grows to 113, one of
        // 120 stays.
        for (int c = 0; c < int(m_columnas.size()); ++c)
            if (ancho[c] + 18 > m_vista->header()->sectionSize(c))
                m_vista->header()->resizeSection(c, ancho[c] + 18);
    }
}

void GridDatos::actualizaPanel()
{
    // Empties the layout of widgets and of the closing stretch, whose widget is null and harmless
    // to delete.
    while (QLayoutItem* it = m_panelLayout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    if (m_grupos.empty()) {
        auto* l = new QLabel(QStringLiteral("Arrastre aquí el encabezado de una columna para agrupar por ella"), m_panel);
        l->setEnabled(false);
        m_panelLayout->addWidget(l);
    } else {
        m_panelLayout->addWidget(new QLabel(QStringLiteral("Agrupado por:"), m_panel));
        // One button per level, outermost first, as in m_grupos.
        for (int g : m_grupos) {
            auto* b = new QPushButton(m_columnas[g].titulo + QStringLiteral("  ✕"), m_panel);
            b->setToolTip(QStringLiteral("Quitar agrupación"));
            b->setFlat(false);
            // Removes just this level: {2, 0} without 2 leaves {0}. The captured value is the
            // column, not its place in the list, so it holds when other levels go. The connection
            // is queued because actualizaPanel deletes the clicked button, which must first finish
            // its click.
            connect(b, &QPushButton::clicked, this, [this, g] {
                m_grupos.erase(std::remove(m_grupos.begin(), m_grupos.end(), g), m_grupos.end());
                actualizaPanel();
                reconstruye();
            }, Qt::QueuedConnection);
            m_panelLayout->addWidget(b);
        }
    }
    // Takes up the spare width so the label and buttons stay at the left.
    m_panelLayout->addStretch(1);
}

} // namespace brevant
