/*
 * Holds the text side of a run's totals: noteReason gathers a few failure reasons while the run
 * goes on, and the const methods format the totals as a line, a report or a detailed list. Nothing
 * is cached, so text taken before the run ends shows partial figures.
 */
#include "batch/Progress.h"

namespace brevant {

QString PassSummary::line() const
{
    return QStringLiteral("Documentos %1, procesados %2, PDF %3, correos %4, cargas %5, registros %6, fallas %7")
        .arg(found)
        .arg(processed)
        .arg(pdfs)
        .arg(mails)
        .arg(loads)
        .arg(records)
        .arg(failures);
}

void PassSummary::noteReason(const QString& reason)
{
    constexpr int First = 3;
    // The comparison is on the whole text. Run::failStage puts the document's key in front, so one
    // error on two documents takes two of the three places.
    if (!reason.isEmpty() && reasons.size() < First && !reasons.contains(reason))
        reasons << reason;
}

QString PassSummary::report() const
{
    QStringList l;
    if (!count.isEmpty())
        l << count << QString();
    l << QStringLiteral("Documentos revisados: %1").arg(found);
    l << QStringLiteral("PDF generados: %1").arg(pdfs);
    l << QStringLiteral("Enviados por correo: %1").arg(mails);
    l << QStringLiteral("Cargados al portal: %1").arg(loads);
    l << QStringLiteral("Registrados: %1").arg(records);
    l << QStringLiteral("Fallas: %1").arg(failures);
    for (const QString& m : reasons)
        l << QStringLiteral("  • ") + m;
    if (unknown > 0)
        l << QStringLiteral("Folios sin documento en AdminPAQ: %1").arg(unknown);
    // Tests the flag and not the number, so a stop that left nothing pending is still reported,
    // with 0.
    if (stopped)
        l << QStringLiteral("Cancelado por el operador: %1 documentos quedan pendientes").arg(cancelledCount);
    if (!error.isEmpty())
        l << QStringLiteral("Error que detuvo el proceso: ") + error;
    return l.join(QLatin1Char('\n'));
}

QStringList PassSummary::detail() const
{
    QStringList out;
    // These are not all the figures of line(): a failed print in Run::makePdf raises failures
    // without adding to stageFailures, so 3 there can stand beside 2 here.
    out << QStringLiteral("generados %1, enviados %2, cargados %3, registrados %4, fallidos %5, en espera %6")
               .arg(pdfs)
               .arg(mails)
               .arg(loads)
               .arg(registeredCount)
               .arg(stageFailures.size())
               .arg(waiting);
    for (const StageFailure& f : stageFailures)
        out << QStringLiteral("falla %1 %2: %3").arg(f.document, f.stage, f.error);
    return out;
}

} // namespace brevant
