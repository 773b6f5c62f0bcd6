/*
 * Lays out the tracking report's grid from one fixed list of field names and turns a footer sum
 * into text. It keeps no state between calls.
 */
#include "views/Seguimiento.h"

#include "core/Decimal.h"
#include "core/NumberFormat.h"

namespace brevant::views {

QStringList camposSeguimiento()
{
    return {QStringLiteral("Emprasidiv"), QStringLiteral("Tipodoc"),  QStringLiteral("CLIENTE"),  QStringLiteral("RFC"),
            QStringLiteral("RAZON"),      QStringLiteral("Documento"), QStringLiteral("Importe"),  QStringLiteral("Impuesto"),
            QStringLiteral("Total"),      QStringLiteral("Pagado"),    QStringLiteral("Estatus"),  QStringLiteral("Axml"),
            QStringLiteral("Apdf"),       QStringLiteral("Enviomail"), QStringLiteral("Enviadoamail"),
            QStringLiteral("HoraEnvioMail"), QStringLiteral("CargaFTP"), QStringLiteral("HoraCarga")};
}

QStringList camposSumaSeguimiento() { return {QStringLiteral("Importe"), QStringLiteral("Impuesto"), QStringLiteral("Total")}; }

void columnasSeguimiento(GridModel& grid, RecordSet* seguimiento)
{
    grid.setDataSource(seguimiento);
    std::vector<GridColumn> columns;
    // The caption stays empty here; the header promises the field's display label in its place.
    for (const QString& f : camposSeguimiento())
        columns.push_back(GridColumn{f, QString()});
    grid.setColumns(columns);
}

QString formatoSuma(const QVariant& sum)
{
    // A Decimal is unwrapped by its own type first; other values go through QVariant's conversion,
    // where an invalid variant counts as 0.
    const double v = sum.metaType() == QMetaType::fromType<Decimal>() ? sum.value<Decimal>().toDouble() : sum.toDouble();
    return FormatFloat(QStringLiteral("$ #,##0.00"), v);
}

} // namespace brevant::views
