#pragma once
// The tracking report's grid over DocumentosIdIv: its columns, captions and footer sums.
#include "output/GridModel.h"

#include <QStringList>

namespace brevant::output {

// The report's columns, in order.
QStringList trackingFields();
// Binds the grid to the tracking rows with the report's columns, captioned with the fields'
// display labels. Error when the record set lacks one of them.
void trackingColumns(GridModel& grid, RecordSet* tracking);
// The summed columns: Importe, Impuesto and Total.
QStringList trackingSumFields();
// A sum as the footer shows it: "$ #,##0.00".
QString sumFormat(const QVariant& sum);

} // namespace brevant::output
