#pragma once
// The last stage of one document: web registration (when due) and its tracking row.
#include "delivery/DocumentoRegistro.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace brevant {
class RunLog;
}

namespace brevant::delivery {

struct ContextoRegistro {
    bool subeFTP = false; // the active company's SubeFTP
    bool local = false;   // the setting "Local" is "T"
    // UsuarioWS and Password of the active company, read only when the service is called.
    std::function<std::pair<QString, QString>()> credenciales;
    // RegistraPaginaWeb at the company's address: the service's answer as decimal text; throws Error.
    std::function<QString(const QStringList&)> registraPaginaWeb;
    // Finds (Emprasidiv, Tipodoc, Documento) and updates it, or appends; all or nothing; throws Error.
    std::function<void(const QVariantMap&)> guardaFila;
};

// The RFC without blanks and hyphens.
QString NormalizaRFC(const QString& rfc);
// A number as the workstation writes it in general format: shortest form, 15 significant digits.
QString TextoGeneral(double v);
// The fourteen texts of Registra, in the contract's order.
QStringList TextosRegistra(const DocumentoRegistro& d, const QString& usuario, const QString& clave);
// The tracking row's fields, in the order they are set; the two times only when not zero.
QVariantMap FilaSeguimiento(const DocumentoRegistro& d, const QString& estatus);

// Never throws: every failure is logged with its message text.
void RegistraDocumento(const DocumentoRegistro& d, const ContextoRegistro& ctx, RunLog& log);

} // namespace brevant::delivery
