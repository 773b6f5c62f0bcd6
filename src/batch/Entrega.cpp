// Delivery stages of one document: mail, portal upload, web registration and tracking row.
#include "batch/DataModule.h"

#include "delivery/EnviaFTP.h"
#include "delivery/EnviaMail.h"
#include "delivery/RegistraDocumento.h"
#include "delivery/WSSoap.h"
#include "store/LocalStore.h"

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

// Supplies the delivery functions with what they need from the data module and keeps the mail
// outcome in m_errorMail. Company and type fields are looked up by name at the time of use, so the
// right company and type must be current before a stage is called. Transfers get their options
// from opcionesRed, through which a running one can ask whether to stop. For registration,
// contextoRegistro gathers two flags and three callbacks, and RegistraDocumento forwards them
// together with the document and the log.
delivery::OpcionesRed TDataModuleBrevantInvoice::opcionesRed() const
{
    delivery::OpcionesRed red = delivery::OpcionesRed::desde(m_instalacion);
    red.cancelado = [this] { return m_progreso->cancelado(); };
    return red;
}

void TDataModuleBrevantInvoice::EnviaMail(const QString& pArchivoXML, const QString& pArchivoPDF,
                                          const QString& pDestinatarios, const QString& pIdMensaje)
{
    // pIdMensaje is captured by copy, while the company and type fields are read through this when
    // delivery::EnviaMail invokes the closure.
    const auto config = [this, pIdMensaje] {
        delivery::ConfigCorreo c;
        c.Email = empresaValor(QStringLiteral("Email")).toString();
        c.CCp = empresaValor(QStringLiteral("CCp")).toString();
        c.Usuariomail = empresaValor(QStringLiteral("Usuariomail")).toString();
        c.Passwordmail = empresaValor(QStringLiteral("Passwordmail")).toString();
        c.Servidorpop3 = empresaValor(QStringLiteral("Servidorpop3")).toString();
        c.Puertopop3 = empresaValor(QStringLiteral("Puertopop3")).toInt();
        c.Autentificacion = empresaValor(QStringLiteral("Autentificacion")).toBool();
        c.EnvioEMail = empresaValor(QStringLiteral("EnvioEMail")).toBool();
        c.AsuntoMail = tipoValor(QStringLiteral("AsuntoMail")).toString();
        c.MensajeEmail = tipoValor(QStringLiteral("MensajeEmail")).toString();
        c.IdMensaje = pIdMensaje;
        return c;
    };
    const delivery::ResultadoMail r = delivery::EnviaMail(config, opcionesRed(), m_log,
                                                          pArchivoXML, pArchivoPDF, pDestinatarios);
    // Overwritten on every call, so an earlier failure does not linger after a later success.
    m_errorMail = r.error;
}

// Builds Secretos from the key file on each call; the account is returned to the caller and not
// kept in the module.
delivery::ConfigPortal TDataModuleBrevantInvoice::LeePortal() const
{
    Secretos secretos(Secretos::archivoClave(m_instalacion));
    return delivery::leePortal(m_instalacion, secretos);
}

void TDataModuleBrevantInvoice::EscribePortal(const QMap<QString, QString>& pCambios)
{
    Secretos secretos(Secretos::archivoClave(m_instalacion));
    // With no key, a non-empty password needs a check for values already sealed. An empty or
    // absent password skips it.
    if (!pCambios.value(QStringLiteral("password")).isEmpty() && !secretos.hayClave()) {
        // The store's rule: a second key would leave every value sealed with the first unreadable.
        bool sellados = Secretos::haySelladosEn(m_instalacion);
        // The tables are searched only when the installation settings hold nothing sealed; one hit
        // in either place is enough to refuse. A separate LocalStore does the search, so m_store
        // is only asked for its folder.
        if (!sellados) {
            LocalStore tablas(m_instalacion);
            tablas.setDataDirectory(m_store ? m_store->dataDirectory() : m_settings.LeeRegistro(QStringLiteral("DirectorioDatos")));
            tablas.adjuntaTodas();
            sellados = tablas.haySellados();
        }
        if (sellados)
            throw Error(QStringLiteral("No existe el archivo de clave %1 y ya hay contraseñas selladas con una clave: "
                                       "restaure ese archivo (no se crea una clave nueva)")
                            .arg(secretos.archivo()));
    }
    delivery::escribePortal(m_instalacion, secretos, pCambios);
}

bool TDataModuleBrevantInvoice::EnviaFTP(const QString& pArchivoXML, const QString& pArchivoPDF)
{
    const QString codigo = empresaValor(QStringLiteral("EmpresaFTPC")).toString();
    // The notice callback reports through m_prompts in both modes; the log entry is an addition
    // for headless use, not a replacement.
    return delivery::EnviaFTP([this] { return LeePortal(); }, codigo, opcionesRed(), m_log, pArchivoXML, pArchivoPDF,
                              [this](const QString& mensaje) {
                                  // Headless there is nobody to close a box: the run log keeps the message.
                                  if (dynamic_cast<HeadlessPrompts*>(&m_prompts))
                                      EscribeLog(mensaje);
                                  m_prompts.message(mensaje, MessageKind::Warning);
                              });
}

QString TDataModuleBrevantInvoice::RegistraPaginaWeb(const QStringList& pTextos)
{
    // The service address is that of the company active at the moment of the call, even when the
    // call comes through a context built earlier.
    return delivery::RegistraPaginaWeb(empresaValor(QStringLiteral("WEBService")).toString(), pTextos,
                                       opcionesRed(),
                                       delivery::OpcionesServicio::desde(m_instalacion));
}

delivery::ContextoRegistro TDataModuleBrevantInvoice::contextoRegistro()
{
    delivery::ContextoRegistro ctx;
    try {
        ctx.subeFTP = empresaValor(QStringLiteral("SubeFTP")).toBool();
    } catch (const Error& e) {
        EscribeLog(e.message());
    }
    // Only the exact text T counts: T gives true, while t, 1 or an empty setting gives false.
    ctx.local = m_settings.LeeRegistro(QStringLiteral("Local")) == QLatin1String("T");
    // Read on request, so an Error from either field surfaces where the credentials are used and
    // not while the context is built.
    ctx.credenciales = [this] {
        return std::pair(empresaValor(QStringLiteral("UsuarioWS")).toString(), empresaValor(QStringLiteral("Password")).toString());
    };
    ctx.registraPaginaWeb = [this](const QStringList& t) { return RegistraPaginaWeb(t); };
    // Opens the table on demand before writing. With no store the opening is skipped and
    // registraSeguimiento is still called.
    ctx.guardaFila = [this](const QVariantMap& fila) {
        if (m_store && !m_store->abierta(Tabla::Seguimiento))
            m_store->abre(Tabla::Seguimiento);
        registraSeguimiento(fila);
    };
    return ctx;
}

delivery::ResultadoRegistro TDataModuleBrevantInvoice::RegistraDocumento(const delivery::DocumentoRegistro& d)
{
    return RegistraDocumento(d, contextoRegistro());
}

// Uses ctx as given and reads no settings itself, so a caller can take contextoRegistro's result,
// change a flag or callback and pass it here. The callbacks from contextoRegistro hold this, so
// such a context must not outlive the module.
delivery::ResultadoRegistro TDataModuleBrevantInvoice::RegistraDocumento(const delivery::DocumentoRegistro& d,
                                                                        const delivery::ContextoRegistro& ctx)
{
    return delivery::RegistraDocumento(d, ctx, m_log);
}

} // namespace brevant
