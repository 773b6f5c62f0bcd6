// The printer and spreadsheet outputs of the current document.
#include "batch/DataModule.h"

#include "views/GridModel.h"

namespace brevant {

void TDataModuleBrevantInvoice::ExportaExcel(const QString& path)
{
    // The query window's grid, never shown: every visible column of the document query, all rows.
    views::GridModel grid;
    grid.setDataSource(&DataSourceDatosCompaq());
    grid.llenagrid();
    grid.EnviaEcxel(path);
}

} // namespace brevant
