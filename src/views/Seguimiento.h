#pragma once
// The tracking report's grid over DocumentosIdIv: its columns, captions and footer sums.
#include "views/GridModel.h"

#include <QStringList>

namespace brevant::views {

// The report's columns, in order.
QStringList camposSeguimiento();
// Binds the grid to the tracking rows with the report's columns, captioned with the fields'
// display labels. Error when the record set lacks one of them.
void columnasSeguimiento(GridModel& grid, RecordSet* seguimiento);
// The summed columns: Importe, Impuesto and Total.
QStringList camposSumaSeguimiento();
// A sum as the footer shows it: "$ #,##0.00".
QString formatoSuma(const QVariant& sum);

} // namespace brevant::views
