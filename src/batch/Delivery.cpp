// Delivery stages of one document: mail, portal upload, web registration and tracking row.
#include "batch/DataModule.h"

#include "delivery/EnviaFTP.h"
#include "delivery/EnviaMail.h"
#include "delivery/RegistraDocumento.h"
#include "delivery/WSSoap.h"
#include "store/LocalStore.h"

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

// Binds the senders of the delivery namespace to the data module: company, document type and
// installation values are gathered here and handed over with the run log. Mail settings, the
// portal account and the web credentials travel as callbacks, so they are read when the sender
// asks for them. Mail, portal and web service calls share the network options built here, which
// carry the run's stop request. registrationContext packs the web registration and the tracking
// write into one object for RegistraDocumento.
delivery::NetworkOptions TDataModuleBrevantInvoice::networkOptions() const
{
    delivery::NetworkOptions red = delivery::NetworkOptions::from(m_installation);
    // Looks up m_progress at each call instead of keeping the watcher, so one set later through
    // setProgress is the one asked. The options hold this and must not outlive the module.
    red.cancelled = [this] { return m_progress->cancelled(); };
    return red;
}

void TDataModuleBrevantInvoice::EnviaMail(const QString& pArchivoXML, const QString& pArchivoPDF,
                                          const QString& pDestinatarios, const QString& messageId)
{
    // A closure and not a filled struct: companyValue throws Error when a secret cannot be
    // decrypted, and this way that happens inside delivery::EnviaMail instead of before it is
    // entered.
    const auto config = [this, messageId] {
        delivery::MailConfig c;
        c.Email = companyValue(QStringLiteral("Email")).toString();
        c.CCp = companyValue(QStringLiteral("CCp")).toString();
        c.Usuariomail = companyValue(QStringLiteral("Usuariomail")).toString();
        c.Passwordmail = companyValue(QStringLiteral("Passwordmail")).toString();
        c.Servidorpop3 = companyValue(QStringLiteral("Servidorpop3")).toString();
        // A null or non-numeric port becomes 0 without an error.
        c.Puertopop3 = companyValue(QStringLiteral("Puertopop3")).toInt();
        c.Autentificacion = companyValue(QStringLiteral("Autentificacion")).toBool();
        c.EnvioEMail = companyValue(QStringLiteral("EnvioEMail")).toBool();
        c.AsuntoMail = typeValue(QStringLiteral("AsuntoMail")).toString();
        c.MensajeEmail = typeValue(QStringLiteral("MensajeEmail")).toString();
        c.MessageId = messageId;
        return c;
    };
    const delivery::MailResult r = delivery::EnviaMail(config, networkOptions(), m_log,
                                                          pArchivoXML, pArchivoPDF, pDestinatarios);
    m_errorMail = r.error;
}

delivery::ConfigPortal TDataModuleBrevantInvoice::readPortal() const
{
    Secrets secrets(Secrets::keyFile(m_installation));
    return delivery::loadPortal(m_installation, secrets);
}

// The key check runs only for a non-empty password: changes holding just host go straight to
// savePortal. The save comes last, so a throw leaves the account as it was.
void TDataModuleBrevantInvoice::writePortal(const QMap<QString, QString>& changes)
{
    Secrets secrets(Secrets::keyFile(m_installation));
    if (!changes.value(QStringLiteral("password")).isEmpty() && !secrets.hasKey()) {
        // The store's rule: a second key would leave every value sealed with the first unreadable.
        bool sealed = Secrets::hasSealedIn(m_installation);
        if (!sealed) {
            LocalStore tables(m_installation);
            // Before start() there is no store, so the folder comes from the setting.
            tables.setDataDirectory(m_store ? m_store->dataDirectory() : m_settings.LeeRegistro(QStringLiteral("DirectorioDatos")));
            tables.attachAll();
            sealed = tables.hasSealed();
        }
        if (sealed)
            throw Error(QStringLiteral("No existe el archivo de clave %1 y ya hay contraseñas selladas con una clave: "
                                       "restaure ese archivo (no se crea una clave nueva)")
                            .arg(secrets.file()));
    }
    delivery::savePortal(m_installation, secrets, changes);
}

bool TDataModuleBrevantInvoice::EnviaFTP(const QString& pArchivoXML, const QString& pArchivoPDF)
{
    const QString code = companyValue(QStringLiteral("EmpresaFTPC")).toString();
    // readPortal runs only when the upload calls for it, whereas code was read above, so an Error
    // from that read leaves this method directly.
    return delivery::EnviaFTP([this] { return readPortal(); }, code, networkOptions(), m_log, pArchivoXML, pArchivoPDF,
                              [this](const QString& message) {
                                  // Headless there is nobody to close a box: the run log keeps the message.
                                  if (dynamic_cast<HeadlessPrompts*>(&m_prompts))
                                      EscribeLog(message);
                                  m_prompts.message(message, MessageKind::Warning);
                              });
}

QString TDataModuleBrevantInvoice::RegistraPaginaWeb(const QStringList& texts)
{
    return delivery::RegistraPaginaWeb(companyValue(QStringLiteral("WEBService")).toString(), texts,
                                       networkOptions(),
                                       delivery::ServiceOptions::from(m_installation));
}

delivery::RegistrationContext TDataModuleBrevantInvoice::registrationContext()
{
    delivery::RegistrationContext ctx;
    // An unreadable SubeFTP is logged and ctx.subeFTP keeps its default, so building the context
    // goes on.
    try {
        ctx.subeFTP = companyValue(QStringLiteral("SubeFTP")).toBool();
    } catch (const Error& e) {
        EscribeLog(e.message());
    }
    ctx.local = m_settings.LeeRegistro(QStringLiteral("Local")) == QLatin1String("T");
    ctx.credentials = [this] {
        return std::pair(companyValue(QStringLiteral("UsuarioWS")).toString(), companyValue(QStringLiteral("Password")).toString());
    };
    ctx.registerWebPage = [this](const QStringList& t) { return RegistraPaginaWeb(t); };
    // registerTracking fails with DbError on a closed table, hence the opening first. The row ID
    // it returns is dropped.
    ctx.saveRow = [this](const QVariantMap& row) {
        if (m_store && !m_store->isOpen(Table::Tracking))
            m_store->open(Table::Tracking);
        registerTracking(row);
    };
    return ctx;
}

// Builds a new context for each document, so SubeFTP and Local are read again every time.
delivery::RegistrationResult TDataModuleBrevantInvoice::RegistraDocumento(const delivery::RegistrationDocument& d)
{
    return RegistraDocumento(d, registrationContext());
}

delivery::RegistrationResult TDataModuleBrevantInvoice::RegistraDocumento(const delivery::RegistrationDocument& d,
                                                                        const delivery::RegistrationContext& ctx)
{
    return delivery::RegistraDocumento(d, ctx, m_log);
}

} // namespace brevant
