#pragma once
// The last stage of one document: web registration (when due) and its tracking row.
#include "delivery/DocumentoRegistro.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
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
    // The status of a registration made by an earlier run: the service is not called again.
    std::optional<QString> estatusPrevio;
    // Told how the service call went, before the row is written (not called when the service was not).
    std::function<void(const struct ResultadoRegistro&)> alRegistrar;
};

struct ResultadoRegistro {
    bool registro = false;   // the service was called
    bool registrado = false; // and answered
    QString estatus;         // what the row holds
    QString errorRegistro;   // why the call failed
    bool fila = false;       // the tracking row was written
    QString errorFila;       // why it was not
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
ResultadoRegistro RegistraDocumento(const DocumentoRegistro& d, const ContextoRegistro& ctx, RunLog& log);

} // namespace brevant::delivery
