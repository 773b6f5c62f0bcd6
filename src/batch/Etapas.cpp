// Output and delivery stages whose subsystems have not landed yet: each says so plainly.
#include "batch/DataModule.h"

namespace brevant {

namespace {
QString noDisponible(const char* etapa)
{
    return QStringLiteral("%1 no está disponible todavía").arg(QLatin1String(etapa));
}
} // namespace

void TDataModuleBrevantInvoice::EnviaImpresora(bool) { throw Error(noDisponible("EnviaImpresora")); }

} // namespace brevant
