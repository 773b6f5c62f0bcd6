/*
 * Turns the counters and texts gathered during a run into a one-line summary, a multi-line report
 * for the operator and a list with the failures in detail. The formatting methods only read the
 * fields, so they can be called in any order and show the figures of that moment. anotaMotivo is
 * the one that changes state: it fills the reasons that informe prints.
 */
#include "batch/Progreso.h"

namespace brevant {

QString ResumenProceso::linea() const
{
    return QStringLiteral("Documentos %1, procesados %2, PDF %3, correos %4, cargas %5, registros %6, fallas %7")
        .arg(encontrados)
        .arg(procesados)
        .arg(pdfs)
        .arg(correos)
        .arg(cargas)
        .arg(registros)
        .arg(fallas);
}

void ResumenProceso::anotaMotivo(const QString& motivo)
{
    constexpr int Primeros = 3;
    // Empty and repeated texts take no place: A, A, B, C, D keeps A, B, C and drops D.
    if (!motivo.isEmpty() && motivos.size() < Primeros && !motivos.contains(motivo))
        motivos << motivo;
}

QString ResumenProceso::informe() const
{
    QStringList l;
    // The empty string becomes a blank line in the join, so it is added only after a count line.
    if (!conteo.isEmpty())
        l << conteo << QString();
    l << QStringLiteral("Documentos revisados: %1").arg(encontrados);
    l << QStringLiteral("PDF generados: %1").arg(pdfs);
    l << QStringLiteral("Enviados por correo: %1").arg(correos);
    l << QStringLiteral("Cargados al portal: %1").arg(cargas);
    l << QStringLiteral("Registrados: %1").arg(registros);
    l << QStringLiteral("Fallas: %1").arg(fallas);
    for (const QString& m : motivos)
        l << QStringLiteral("  • ") + m;
    if (desconocidos > 0)
        l << QStringLiteral("Folios sin documento en AdminPAQ: %1").arg(desconocidos);
    if (detenido)
        l << QStringLiteral("Cancelado por el operador: %1 documentos quedan pendientes").arg(cancelados);
    if (!error.isEmpty())
        l << QStringLiteral("Error que detuvo el proceso: ") + error;
    return l.join(QLatin1Char('\n'));
}

QStringList ResumenProceso::detalle() const
{
    QStringList out;
    out << QStringLiteral("generados %1, enviados %2, cargados %3, registrados %4, fallidos %5, en espera %6")
               .arg(pdfs)
               .arg(correos)
               .arg(cargas)
               .arg(registrados)
               .arg(fallasEtapa.size())
               .arg(esperando);
    // One arg call with the three texts replaces them together, so a "%1" inside an error stays as
    // written.
    for (const FallaEtapa& f : fallasEtapa)
        out << QStringLiteral("falla %1 %2: %3").arg(f.documento, f.etapa, f.error);
    return out;
}

} // namespace brevant
