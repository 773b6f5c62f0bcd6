#pragma once
// "Documentos": the tracking table, read only, with grouping, sorting, a filter row and the sums of
// Importe, Impuesto and Total; its context menu saves the grid as a spreadsheet. Below it, the
// documents with a failed or waiting stage, as `pendientes` lists them.
#include <QDialog>

class QTableWidget;

namespace brevant {

class DataGrid;
class TDataModuleBrevantInvoice;

class DocumentsForm : public QDialog {
    Q_OBJECT
public:
    explicit DocumentsForm(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);
    DataGrid* grid() const { return m_grid; }
    QTableWidget* pending() const { return m_pending; }
    // "Excel": the save dialog, then the whole grid to the chosen file.
    void Excel();

private:
    TDataModuleBrevantInvoice& m_dm;
    DataGrid* m_grid;
    QTableWidget* m_pending;
};

// Writes what a grid shows (every row, groups expanded, in display order) to a spreadsheet file.
void EnviaEcxel(const DataGrid& grid, const QString& pFile);

} // namespace brevant
