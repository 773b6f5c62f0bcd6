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
void TDataModuleBrevantInvoice::EnviaMail(const QString&, const QString&, const QString&)
{
    EscribeLog(noDisponible("EnviaMail"));
}
bool TDataModuleBrevantInvoice::EnviaFTP(const QString&, const QString&) { throw Error(noDisponible("EnviaFTP")); }
void TDataModuleBrevantInvoice::RegistraDocumento(const delivery::DocumentoRegistro&)
{
    EscribeLog(noDisponible("RegistraDocumento"));
}

} // namespace brevant
