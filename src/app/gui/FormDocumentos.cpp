/*
 * Shows the tracking rows in a grid and, below it, one line per failed or waiting stage of a
 * document. Both are filled once in the constructor, so the window shows the state at the time it
 * was opened. The grid can be written to a spreadsheet from its context menu: Excel asks for the
 * file and reports errors, while EnviaEcxel does the writing and lets exceptions out, which lets
 * other windows use it with their own error handling.
 */
#include "app/gui/FormDocumentos.h"

#include "app/gui/GridDatos.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/RecordSet.h"
#include "views/Seguimiento.h"
#include "views/SpreadsheetWriter.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QMessageBox>
#include <QVBoxLayout>

#include <exception>

namespace brevant {

TFormDocumentos::TFormDocumentos(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Documentos"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_grid = new GridDatos(this);
    m_grid->setSumas(views::camposSumaSeguimiento(), QStringLiteral("$ #,##0.00"));
    // This record set is destroyed when the constructor ends, so the grid must not depend on it
    // after cargaRecordSet returns.
    const std::unique_ptr<MemoryRecordSet> rows = dm.seguimientoRecordSet();
    m_grid->cargaRecordSet(*rows, views::camposSeguimiento());
    // The action is added each time the grid announces a menu through preparaMenu, to the menu
    // passed with the signal.
    connect(m_grid, &GridDatos::preparaMenu, this, [this](QMenu* menu) {
        connect(menu->addAction(QStringLiteral("Excel")), &QAction::triggered, this, [this] { Excel(); });
    });
    // The eight columns must stay in the order of the list t below, which fills them by position.
    m_pendientes = new QTableWidget(0, 8, this);
    m_pendientes->setHorizontalHeaderLabels({QStringLiteral("Empresa"), QStringLiteral("Tipo"), QStringLiteral("Documento"),
                                             QStringLiteral("Etapa"), QStringLiteral("Estado"), QStringLiteral("Intentos"),
                                             QStringLiteral("Error"), QStringLiteral("Próximo intento")});
    m_pendientes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pendientes->horizontalHeader()->setStretchLastSection(true);
    // A document gives as many lines as filasPendientes returns for it: with two such stages it
    // appears twice, repeating company, type and key.
    try {
        for (const store::DocumentoBitacora& d : dm.pendientes()) {
            for (const store::FilaPendiente& p : store::filasPendientes(d)) {
                // The count before inserting is the index of the new row: with 3 rows present, r
                // is 3 and the fourth row is filled.
                const int r = m_pendientes->rowCount();
                m_pendientes->insertRow(r);
                const QStringList t = {QString::number(d.empresa), QString::number(d.tipo), d.clave, p.etapa, p.estado,
                                       QString::number(p.intentos), p.error, p.proximo};
                for (int c = 0; c < t.size(); ++c)
                    m_pendientes->setItem(r, c, new QTableWidgetItem(t[c]));
            }
        }
    } catch (const Error&) {
        // No tracking file open: nothing is pending that could be listed.
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 3);
    layout->addWidget(new QLabel(QStringLiteral("Pendientes de enviar o con fallas"), this));
    layout->addWidget(m_pendientes, 1);
    setWindowState(Qt::WindowMaximized);
}

void TFormDocumentos::Excel()
{
    try {
        // An empty result means that no file was chosen, and nothing is written.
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

void EnviaEcxel(const GridDatos& grid, const QString& pFile)
{
    // The header goes first, then the rows in display order, and finish() last. An exception on
    // the way skips finish() and reaches the caller; the unique_ptr still releases the writer.
    const std::unique_ptr<views::SpreadsheetWriter> w = views::SpreadsheetWriter::create(pFile);
    w->setHeader(grid.titulos());
    for (const std::vector<QVariant>& fila : grid.filasMostradas())
        w->addRow(fila);
    w->finish();
}

} // namespace brevant
