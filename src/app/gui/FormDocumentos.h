#pragma once
// "Documentos": the tracking table, read only, with grouping, sorting, a filter row and the sums of
// Importe, Impuesto and Total; its context menu saves the grid as a spreadsheet. Below it, the
// documents with a failed or waiting stage, as `pendientes` lists them.
#include <QDialog>

class QTableWidget;

namespace brevant {

class GridDatos;
class TDataModuleBrevantInvoice;

class TFormDocumentos : public QDialog {
    Q_OBJECT
public:
    explicit TFormDocumentos(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);
    GridDatos* grid() const { return m_grid; }
    QTableWidget* pendientes() const { return m_pendientes; }
    // "Excel": the save dialog, then the whole grid to the chosen file.
    void Excel();

private:
    TDataModuleBrevantInvoice& m_dm;
    GridDatos* m_grid;
    QTableWidget* m_pendientes;
};

// Writes what a grid shows (every row, groups expanded, in display order) to a spreadsheet file.
void EnviaEcxel(const GridDatos& grid, const QString& pFile);

} // namespace brevant
