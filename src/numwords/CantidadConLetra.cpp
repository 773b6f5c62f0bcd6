#include "numwords/CantidadConLetra.h"

namespace brevant {

// Placeholder until the number-words drivers land: no words.
QString CantidadConLetra(int, const QString&, const QString&, long double, const QString&, const QString&)
{
    return {};
}

} // namespace brevant
