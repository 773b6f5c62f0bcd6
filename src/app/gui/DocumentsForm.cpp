/*
 * Shows the tracked documents in a grid with sums and, below it, those still to be sent or failed,
 * and exports the grid to a spreadsheet. Both lists are read once, while the dialog is built, and
 * do not follow later changes. The export takes its rows from the grid as it stands, so the user's
 * filters, groups and sorting shape the result.
 */
#include "app/gui/DocumentsForm.h"

#include "app/gui/DataGrid.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/RecordSet.h"
#include "output/Tracking.h"
#include "output/SpreadsheetWriter.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QMessageBox>
#include <QVBoxLayout>

#include <exception>

namespace brevant {

DocumentsForm::DocumentsForm(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Documentos"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_grid = new DataGrid(this);
    m_grid->setSums(output::trackingSumFields(), QStringLiteral("$ #,##0.00"));
    // Needed only during loading, as the grid copies the rows; it is freed when the constructor
    // ends.
    const std::unique_ptr<MemoryRecordSet> rows = dm.trackingRecordSet();
    m_grid->loadRecordSet(*rows, output::trackingFields());
    // Runs each time the menu opens, since the grid builds a new menu every time. The action
    // belongs to that menu and goes with it.
    connect(m_grid, &DataGrid::prepareMenu, this, [this](QMenu* menu) {
        connect(menu->addAction(QStringLiteral("Excel")), &QAction::triggered, this, [this] { Excel(); });
    });
    m_pending = new QTableWidget(0, 8, this);
    m_pending->setHorizontalHeaderLabels({QStringLiteral("Empresa"), QStringLiteral("Tipo"), QStringLiteral("Documento"),
                                             QStringLiteral("Etapa"), QStringLiteral("Estado"), QStringLiteral("Intentos"),
                                             QStringLiteral("Error"), QStringLiteral("Próximo intento")});
    m_pending->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pending->horizontalHeader()->setStretchLastSection(true);
    try {
        for (const store::LedgerDocument& d : dm.pending()) {
            // A document can take several rows, one for each entry pendingRows() returns for it.
            for (const store::PendingRow& p : store::pendingRows(d)) {
                const int r = m_pending->rowCount();
                m_pending->insertRow(r);
                // The order must match the column headings set above.
                const QStringList t = {QString::number(d.company), QString::number(d.type), d.clave, p.stage, p.state,
                                       QString::number(p.attempts), p.error, p.next};
                for (int c = 0; c < t.size(); ++c)
                    m_pending->setItem(r, c, new QTableWidgetItem(t[c]));
            }
        }
    } catch (const Error&) {
        // No tracking file open: nothing is pending that could be listed.
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 3);
    layout->addWidget(new QLabel(QStringLiteral("Pendientes de enviar o con fallas"), this));
    layout->addWidget(m_pending, 1);
    setWindowState(Qt::WindowMaximized);
}

// An empty result from the prompt ends the export without a message. Failures while choosing or
// writing are shown here, so no such exception leaves the slot.
void DocumentsForm::Excel()
{
    try {
        const std::optional<QString> file =
            m_dm.prompts().saveFile(QStringLiteral("Excel"), QStringLiteral("Libro de Excel 97-2003 (*.xls)"), QStringLiteral("xls"));
        if (file)
            EnviaEcxel(*m_grid, *file);
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), QString::fromLocal8Bit(e.what()));
    }
}

// Writes titles first, then the rows that pass the filters, in display order and as stored values.
// Errors go to the caller, and the writer is released either way.
void EnviaEcxel(const DataGrid& grid, const QString& pFile)
{
    const std::unique_ptr<output::SpreadsheetWriter> w = output::SpreadsheetWriter::create(pFile);
    w->setHeader(grid.titles());
    for (const std::vector<QVariant>& row : grid.shownRows())
        w->addRow(row);
    w->finish();
}

} // namespace brevant
