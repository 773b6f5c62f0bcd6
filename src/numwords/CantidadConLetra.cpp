#include "numwords/CantidadConLetra.h"

#include "app/core/Error.h"

namespace brevant {

QString CantidadConLetra(int, const QString&, const QString&, long double, const QString&, const QString&)
{
    throw ConversionError(QStringLiteral("NumWords - not built yet"));
}

} // namespace brevant
