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

struct ColumnaGrid {
    QString campo;
    QString titulo;
    int tipo = 0; // FieldKind as int
};

class GridDatos : public QWidget {
    Q_OBJECT
public:
    explicit GridDatos(QWidget* parent = nullptr);
    ~GridDatos() override;

    // Removes every column, last first, then one per field of the record set in field order; the rows
    // are every record of it (from the first). fields: those to show, in that order (empty: all).
    void cargaRecordSet(RecordSet& rs, const QStringList& fields = {});
    void setSumas(const QStringList& campos, const QString& formato);

    const std::vector<ColumnaGrid>& columnas() const { return m_columnas; }
    int filas() const { return int(m_filas.size()); }

    // Grouping (nested in the order given), sorting, filter row.
    void agrupaPor(int columna);
    void quitaAgrupacion();
    const std::vector<int>& agrupacion() const { return m_grupos; }
    void ordenaPor(int columna, Qt::SortOrder orden);
    void setFiltro(int columna, const QString& texto);

    // The sum of a summed field over the rows the filter lets through, formatted; empty for another field.
    QString sumaPie(const QString& campo) const;
    // The data rows as shown (filtered, grouped, sorted; groups expanded), cell texts as displayed.
    std::vector<std::vector<QVariant>> filasMostradas() const;
    QStringList titulos() const;
    // Text of a cell as shown.
    QString texto(int columna, const QVariant& v) const;

    QTreeView* vista() const { return m_vista; }
    QStandardItemModel* modelo() const { return m_modelo; }

    // The context menu of the rows (mouse, Menu key, Shift+F10) at global: sorting and grouping by
    // the column there (the current one from the keyboard), then what the window adds.
    void abreMenu(const QPoint& global, int columna);

signals:
    // The context menu is about to open: the window adds its own actions.
    void preparaMenu(QMenu* menu);

private:
    void reconstruye();
    std::vector<int> filasFiltradas() const;
    void llenaNivel(QStandardItem* padre, const std::vector<int>& filas, int nivel);
    QList<QStandardItem*> filaItems(int fila) const;
    QString sumaDe(const QString& campo, const std::vector<int>& filas) const;
    void actualizaPanel();
    bool menor(int a, int b) const;
    void agregaAccionesColumna(QMenu& menu, int columna);
    // Summed columns at least as wide as their widest sum.
    void ajustaAnchoSumas(const std::vector<int>& filas);

    std::vector<ColumnaGrid> m_columnas;
    std::vector<std::vector<QVariant>> m_filas;
    QStringList m_sumas;
    QString m_formato;
    std::vector<int> m_grupos;
    std::vector<QString> m_filtros;
    int m_orden = -1;
    Qt::SortOrder m_sentido = Qt::AscendingOrder;
    QCollator m_colacion;

    QWidget* m_panel;
    QHBoxLayout* m_panelLayout;
    QTreeView* m_vista;
    QStandardItemModel* m_modelo;
    GridHeader* m_header;
    GridBar* m_filtroBar;
    GridBar* m_pie;
};

} // namespace brevant
