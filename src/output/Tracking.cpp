/*
 * Sets up a grid for the tracking rows from one fixed list of fields, and formats the sums shown
 * under it.
 */
#include "output/Tracking.h"

#include "core/Decimal.h"
#include "core/NumberFormat.h"

namespace brevant::output {

QStringList trackingFields()
{
    return {QStringLiteral("Emprasidiv"), QStringLiteral("Tipodoc"),  QStringLiteral("CLIENTE"),  QStringLiteral("RFC"),
            QStringLiteral("RAZON"),      QStringLiteral("Documento"), QStringLiteral("Importe"),  QStringLiteral("Impuesto"),
            QStringLiteral("Total"),      QStringLiteral("Pagado"),    QStringLiteral("Estatus"),  QStringLiteral("Axml"),
            QStringLiteral("Apdf"),       QStringLiteral("Enviomail"), QStringLiteral("Enviadoamail"),
            QStringLiteral("HoraEnvioMail"), QStringLiteral("CargaFTP"), QStringLiteral("HoraCarga")};
}

QStringList trackingSumFields() { return {QStringLiteral("Importe"), QStringLiteral("Impuesto"), QStringLiteral("Total")}; }

void trackingColumns(GridModel& grid, RecordSet* tracking)
{
    // The record set goes in first because setColumns looks the fields up in it and fails for one
    // it lacks.
    grid.setDataSource(tracking);
    std::vector<GridColumn> columns;
    // The empty caption leaves the heading to the field's display label.
    for (const QString& f : trackingFields())
        columns.push_back(GridColumn{f, QString()});
    grid.setColumns(columns);
}

QString sumFormat(const QVariant& sum)
{
    // A sum arrives as a Decimal for amounts or as a double otherwise; both are reduced to a
    // double for formatting.
    const double v = sum.metaType() == QMetaType::fromType<Decimal>() ? sum.value<Decimal>().toDouble() : sum.toDouble();
    return FormatFloat(QStringLiteral("$ #,##0.00"), v);
}

} // namespace brevant::output
