#include "app/gui/FormDocumentos.h"

#include "app/gui/GridDatos.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/RecordSet.h"

#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

#include <exception>

namespace brevant {

TFormDocumentos::TFormDocumentos(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Documentos"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_grid = new GridDatos(this);
    m_grid->setSumas({QStringLiteral("Importe"), QStringLiteral("Impuesto"), QStringLiteral("Total")},
                     QStringLiteral("$ #,##0.00"));
    const std::unique_ptr<MemoryRecordSet> rows = dm.seguimientoRecordSet();
    m_grid->cargaRecordSet(*rows, {QStringLiteral("Emprasidiv"), QStringLiteral("Tipodoc"), QStringLiteral("CLIENTE"),
                                   QStringLiteral("RFC"), QStringLiteral("RAZON"), QStringLiteral("Documento"),
                                   QStringLiteral("Importe"), QStringLiteral("Impuesto"), QStringLiteral("Total"),
                                   QStringLiteral("Pagado"), QStringLiteral("Estatus"), QStringLiteral("Axml"),
                                   QStringLiteral("Apdf"), QStringLiteral("Enviomail"), QStringLiteral("Enviadoamail"),
                                   QStringLiteral("HoraEnvioMail"), QStringLiteral("CargaFTP"), QStringLiteral("HoraCarga")});
    connect(m_grid, &GridDatos::menuContextual, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* excel = menu.addAction(QStringLiteral("Excel"));
        if (menu.exec(at) == excel)
            Excel();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    setWindowState(Qt::WindowMaximized);
}

void TFormDocumentos::Excel()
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

void EnviaEcxel(const GridDatos&, const QString&)
{
    throw Error(QStringLiteral("EnviaEcxel no está disponible todavía"));
}

} // namespace brevant
