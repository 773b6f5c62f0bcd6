#pragma once
// "FormConsultas": SQL typed by the operator run on the active company's AdminPAQ database.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace brevant {

class DataGrid;
class RecordSet;
class TDataModuleBrevantInvoice;

class QueriesForm : public QDialog {
    Q_OBJECT
public:
    explicit QueriesForm(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);

    // "Ejecutar": the text as a statement without a result set. "Consultar": the text as a query, its
    // result in the grid. Errors go to the error box; the grid keeps its last content.
    void runStatement();
    void runQuery();
    // Rebuilds the grid's columns from the bound record set.
    void llenagrid();
    // The blank panel: the grid to the export file.
    void exportPanel();
    static QString exportFile();

    QPlainTextEdit* MemoSQL() const { return m_memo; }
    DataGrid* grid() const { return m_grid; }
    // Says what an action did when nothing else shows it (an export, a statement).
    QStatusBar* state() const { return m_state; }

private:
    TDataModuleBrevantInvoice& m_dm;
    RecordSet* m_dataSource = nullptr;
    QPlainTextEdit* m_memo;
    DataGrid* m_grid;
    QStatusBar* m_state;
};

} // namespace brevant
