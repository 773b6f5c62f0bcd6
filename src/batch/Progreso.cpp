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

} // namespace brevant
