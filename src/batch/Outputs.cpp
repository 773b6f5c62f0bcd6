// The printer and spreadsheet outputs of the current document.
#include "batch/DataModule.h"

#include "output/GridModel.h"
#include "output/Printers.h"

namespace brevant {

void TDataModuleBrevantInvoice::EnviaImpresora(bool showDialog)
{
    EscribeLog(QStringLiteral("Inicia Salida a impresora"));
    // Always the printer itself (never a file), with no cancel dialog: the job goes straight to CUPS.
    PrintRequest request;
    const QString configuredPrinter = typeValue(QStringLiteral("Impresora")).toString().trimmed();
    if (!ppReport().loaded())
        loadLayout(QString());
    request.printer = configuredPrinter.isEmpty() ? ppReport().layoutPrinter() : configuredPrinter;
    request.copies = std::max(1, typeValue(QStringLiteral("Paginas")).toInt());
    if (showDialog && !m_prompts.printDialog(request)) {
        EscribeLog(QStringLiteral("Termina Salida a impresora"));
        return;
    }
    const QString printer = output::Printers::resolve(request.printer);
    report::PageModel model = fillReport();
    QString title = typeValue(QStringLiteral("Documento")).toString().trimmed();
    if (title.isEmpty())
        title = ppReport().layoutName();
    model.info.title = title;
    output::Printers::print(model, printer, request.copies, title);
    EscribeLog(QStringLiteral("Termina Salida a impresora"));
}

void TDataModuleBrevantInvoice::ExportaExcel(const QString& path, platform::PendingGroup* group)
{
    // The query window's grid, never shown: every visible column of the document query, all rows.
    output::GridModel grid;
    grid.setDataSource(&DataSourceDatosCompaq());
    grid.llenagrid();
    grid.EnviaEcxel(path, group);
}

} // namespace brevant
