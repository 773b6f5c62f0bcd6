// The printer and spreadsheet outputs of the current document.
#include "batch/DataModule.h"

#include "views/GridModel.h"
#include "views/Impresoras.h"

namespace brevant {

void TDataModuleBrevantInvoice::EnviaImpresora(bool pMuestraDialogo)
{
    EscribeLog(QStringLiteral("Inicia Salida a impresora"));
    // Always the printer itself (never a file), with no cancel dialog: the job goes straight to CUPS.
    PrintRequest request;
    const QString impresora = tipoValor(QStringLiteral("Impresora")).toString().trimmed();
    if (!ppReport().loaded())
        CargaFormato(QString());
    request.printer = impresora.isEmpty() ? ppReport().layoutPrinter() : impresora;
    request.copies = std::max(1, tipoValor(QStringLiteral("Paginas")).toInt());
    if (pMuestraDialogo && !m_prompts.printDialog(request)) {
        EscribeLog(QStringLiteral("Termina Salida a impresora"));
        return;
    }
    const QString printer = views::Impresoras::resuelve(request.printer);
    report::PageModel model = LlenaReporte();
    QString title = tipoValor(QStringLiteral("Documento")).toString().trimmed();
    if (title.isEmpty())
        title = ppReport().layoutName();
    model.info.title = title;
    views::Impresoras::imprime(model, printer, request.copies, title);
    EscribeLog(QStringLiteral("Termina Salida a impresora"));
}

void TDataModuleBrevantInvoice::ExportaExcel(const QString& path, platform::PendingGroup* grupo)
{
    // The query window's grid, never shown: every visible column of the document query, all rows.
    views::GridModel grid;
    grid.setDataSource(&DataSourceDatosCompaq());
    grid.llenagrid();
    grid.EnviaEcxel(path, grupo);
}

} // namespace brevant
