#pragma once
// The last stage of one document: web registration (when due) and its tracking row.
#include "delivery/RegistrationDocument.h"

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

struct RegistrationContext {
    bool subeFTP = false; // the active company's SubeFTP
    bool local = false;   // the setting "Local" is "T"
    // UsuarioWS and Password of the active company, read only when the service is called.
    std::function<std::pair<QString, QString>()> credentials;
    // RegistraPaginaWeb at the company's address: the service's answer as decimal text; throws Error.
    std::function<QString(const QStringList&)> registerWebPage;
    // Finds (Emprasidiv, Tipodoc, Documento) and updates it, or appends; all or nothing; throws Error.
    std::function<void(const QVariantMap&)> saveRow;
    // The status of a registration made by an earlier run: the service is not called again.
    std::optional<QString> previousStatus;
    // Told how the service call went, before the row is written (not called when the service was not).
    std::function<void(const struct RegistrationResult&)> onRegister;
};

struct RegistrationResult {
    bool registration = false; // the service was called
    bool registered = false;   // and answered
    QString status;            // what the row holds
    QString registrationError; // why the call failed
    bool row = false;          // the tracking row was written
    QString rowError;          // why it was not
};

// The RFC without blanks and hyphens.
QString normalizeRfc(const QString& rfc);
// A number as the workstation writes it in general format: shortest form, 15 significant digits.
QString generalText(double v);
// The fourteen texts of Registra, in the contract's order.
QStringList registraTexts(const RegistrationDocument& d, const QString& usuario, const QString& clave);
// The tracking row's fields, in the order they are set; the two times only when not zero.
QVariantMap trackingRow(const RegistrationDocument& d, const QString& status);

// Never throws: every failure is logged with its message text.
RegistrationResult RegistraDocumento(const RegistrationDocument& d, const RegistrationContext& ctx, RunLog& log);

} // namespace brevant::delivery
