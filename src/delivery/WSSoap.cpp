#include "delivery/WSSoap.h"

#include "core/Error.h"
#include "core/Settings.h"
#include "delivery/Curl_p.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QUrl>

namespace brevant::delivery {

namespace {

const char* const Soap12 = "http://www.w3.org/2003/05/soap-envelope";
const char* const Soap11 = "http://schemas.xmlsoap.org/soap/envelope/";

// Text content: markup escaped, characters XML cannot carry dropped, CR kept as a reference.
void escapa(QByteArray& out, const QString& v)
{
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v[i].unicode();
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if ((c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF)
                break;
            if (QChar::isHighSurrogate(c) && i + 1 < v.size() && v[i + 1].isLowSurrogate()) {
                out += v.mid(i, 2).toUtf8();
                ++i;
            } else if (!QChar::isSurrogate(c)) {
                out += QString(QChar(c)).toUtf8();
            }
        }
    }
}

struct Doc {
    xmlDocPtr d = nullptr;
    ~Doc() { xmlFreeDoc(d); }
};

bool es(xmlNodePtr n, const char* nombre, const char* ns = nullptr)
{
    if (!n || n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST nombre) != 0)
        return false;
    if (!ns)
        return true;
    return n->ns && xmlStrcmp(n->ns->href, BAD_CAST ns) == 0;
}

xmlNodePtr primerHijo(xmlNodePtr n)
{
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

xmlNodePtr hijo(xmlNodePtr n, const char* nombre)
{
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (es(c, nombre))
            return c;
    return nullptr;
}

QString texto(xmlNodePtr n)
{
    if (!n)
        return {};
    xmlChar* t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(t)).trimmed();
    xmlFree(t);
    return s;
}

QString recorta(const QByteArray& b)
{
    QString s = QString::fromUtf8(b.left(200)).simplified();
    return b.size() > 200 ? s + QStringLiteral("...") : s;
}

size_t guardaCuerpo(char* p, size_t size, size_t n, void* self)
{
    auto* r = static_cast<ClienteHTTP::Respuesta*>(self);
    if (r->cuerpo.size() > 8 * 1024 * 1024)
        return 0; // no answer of ours is that big
    r->cuerpo.append(p, qsizetype(size * n));
    return size * n;
}

size_t guardaEncabezado(char* p, size_t size, size_t n, void* self)
{
    auto* r = static_cast<ClienteHTTP::Respuesta*>(self);
    const QByteArray l = QByteArray(p, qsizetype(size * n)).trimmed();
    if (l.startsWith("HTTP/")) {
        const QList<QByteArray> partes = l.split(' ');
        r->razon = QString::fromLatin1(partes.mid(2).join(' '));
    }
    return size * n;
}

} // namespace

OpcionesServicio OpcionesServicio::desde(const InstallationSettings& inst)
{
    OpcionesServicio s;
    s.direccionPorOmision = inst.value(QStringLiteral("Servicio/URL")).trimmed();
    if (s.direccionPorOmision.isEmpty()) {
        const QString host = inst.value(QStringLiteral("Servicio/Host")).trimmed();
        if (!host.isEmpty())
            s.direccionPorOmision = QStringLiteral("https://%1/servicios/ws.asmx").arg(host);
    }
    const QString ns = inst.value(QStringLiteral("Servicio/EspacioNombres")).trimmed();
    if (!ns.isEmpty())
        s.espacioNombres = ns;
    return s;
}

ClienteHTTP::Respuesta ClienteHTTP::post(const QString& url, const QByteArray& tipo, const QByteArray& cuerpo) const
{
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) || u.host().isEmpty())
        throw Error(QString::fromUtf8("Dirección del servicio web no válida: ") + url);
    Curl curl;
    CURL* h = curl.h();
    curl.aplica(m_red);
    // The whole exchange, not only one reply, is bounded by the reply time-out.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(m_red.conexionMs) + long(m_red.esperaMs));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    const QByteArray burl = u.toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, burl.constData());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, cuerpo.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(cuerpo.size()));
    curl_slist* hdrs = curl_slist_append(nullptr, ("Content-Type: " + tipo).constData());
    hdrs = curl_slist_append(hdrs, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdrs);
    Respuesta r;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &guardaCuerpo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &guardaEncabezado);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
    try {
        curl.ejecuta(QStringLiteral("No se pudo llamar al servicio web %1").arg(url));
    } catch (...) {
        curl_slist_free_all(hdrs);
        throw;
    }
    curl_slist_free_all(hdrs);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.estado);
    return r;
}

WSSoap::WSSoap(QString direccion, std::shared_ptr<ClienteHTTP> http, QString espacioNombres)
    : m_direccion(std::move(direccion)), m_http(std::move(http)), m_ns(std::move(espacioNombres))
{
    if (!m_http)
        m_http = std::make_shared<ClienteHTTP>();
}

QByteArray WSSoap::sobre(const QString& operacion, const QList<QPair<QString, QString>>& entradas) const
{
    QByteArray b;
    b.reserve(512);
    b += "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><";
    b += operacion.toUtf8();
    b += " xmlns=\"";
    escapa(b, m_ns);
    b += "\">";
    for (const auto& [nombre, valor] : entradas) {
        const QByteArray n = nombre.toUtf8();
        b += '<' + n + '>';
        escapa(b, valor);
        b += "</" + n + '>';
    }
    b += "</" + operacion.toUtf8() + "></soap12:Body></soap12:Envelope>";
    return b;
}

QString WSSoap::llama(const QString& operacion, const QList<QPair<QString, QString>>& entradas)
{
    if (m_direccion.trimmed().isEmpty())
        throw Error(QString::fromUtf8("No está configurada la dirección del servicio web"));
    const QString accion = m_ns + QLatin1Char('/') + operacion;
    const QByteArray tipo = "application/soap+xml; charset=utf-8; action=\"" + accion.toUtf8() + '"';
    const ClienteHTTP::Respuesta r = m_http->post(m_direccion, tipo, sobre(operacion, entradas));
    const QString http = QStringLiteral("HTTP %1 %2").arg(r.estado).arg(r.razon).trimmed();

    Doc doc;
    doc.d = xmlReadMemory(r.cuerpo.constData(), int(r.cuerpo.size()), "respuesta.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc.d || doc.d->intSubset) {
        if (r.estado != 200)
            throw Error(QString::fromUtf8("El servicio web respondió %1").arg(http));
        throw Error(QString::fromUtf8("La respuesta del servicio web no es XML: ") + recorta(r.cuerpo));
    }
    xmlNodePtr env = xmlDocGetRootElement(doc.d);
    const char* ns = es(env, "Envelope", Soap12) ? Soap12 : es(env, "Envelope", Soap11) ? Soap11 : nullptr;
    if (!ns)
        throw Error(QString::fromUtf8("La respuesta del servicio web no es un mensaje SOAP (%1)").arg(http));
    xmlNodePtr body = nullptr;
    for (xmlNodePtr c = env->children; c; c = c->next)
        if (es(c, "Body", ns))
            body = c;
    xmlNodePtr primero = primerHijo(body);
    if (es(primero, "Fault", ns)) {
        QString codigo, razon;
        if (ns == Soap12) {
            codigo = texto(hijo(hijo(primero, "Code"), "Value"));
            razon = texto(hijo(hijo(primero, "Reason"), "Text"));
        } else {
            codigo = texto(hijo(primero, "faultcode"));
            razon = texto(hijo(primero, "faultstring"));
        }
        throw Error(QString::fromUtf8("El servicio web respondió con un error SOAP: %1%2")
                        .arg(razon.isEmpty() ? texto(primero) : razon, codigo.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(codigo)));
    }
    if (r.estado != 200)
        throw Error(QString::fromUtf8("El servicio web respondió %1").arg(http));
    if (!primero || xmlStrcmp(primero->name, BAD_CAST(operacion + QStringLiteral("Response")).toUtf8().constData()) != 0)
        throw Error(QString::fromUtf8("La respuesta del servicio web no es la de %1").arg(operacion));
    xmlNodePtr resultado = primerHijo(primero);
    if (!resultado)
        throw Error(QString::fromUtf8("La respuesta del servicio web a %1 no trae resultado").arg(operacion));
    return texto(resultado);
}

namespace {
int entero(const QString& operacion, const QString& t)
{
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        throw Error(QString::fromUtf8("El servicio web respondió a %1 algo que no es un número entero: %2").arg(operacion, t.left(100)));
    return v;
}
} // namespace

int WSSoap::Registra(const QString& usuario, const QString& clave, const QString& Empresa, const QString& RFCCliente,
                     const QString& Documento, const QString& XML, const QString& PDF, const QString& pagado,
                     const QString& Estado, const QString& TipoDoc, const QString& Fecha, const QString& Vencimiento,
                     const QString& Total, const QString& NoCliente)
{
    const QString op = QStringLiteral("Registra");
    return entero(op, llama(op, {{QStringLiteral("usuario"), usuario},
                                 {QStringLiteral("clave"), clave},
                                 {QStringLiteral("Empresa"), Empresa},
                                 {QStringLiteral("RFCCliente"), RFCCliente},
                                 {QStringLiteral("Documento"), Documento},
                                 {QStringLiteral("XML"), XML},
                                 {QStringLiteral("PDF"), PDF},
                                 {QStringLiteral("pagado"), pagado},
                                 {QStringLiteral("Estado"), Estado},
                                 {QStringLiteral("TipoDoc"), TipoDoc},
                                 {QStringLiteral("Fecha"), Fecha},
                                 {QStringLiteral("Vencimiento"), Vencimiento},
                                 {QStringLiteral("Total"), Total},
                                 {QStringLiteral("NoCliente"), NoCliente}}));
}

int WSSoap::ValidaEmpresaWeb(const QString& clave)
{
    const QString op = QStringLiteral("ValidaEmpresaWeb");
    return entero(op, llama(op, {{QStringLiteral("clave"), clave}}));
}

QString WSSoap::ValidaEmpresaWeb2(const QString& clave)
{
    return llama(QStringLiteral("ValidaEmpresaWeb2"), {{QStringLiteral("clave"), clave}});
}

std::unique_ptr<WSSoap> ObtenWSSoap(bool pUsaWSDL, const QString& pDireccion, std::shared_ptr<ClienteHTTP> pClienteHTTP,
                                    const OpcionesServicio& servicio)
{
    QString direccion = pDireccion.trimmed();
    if (direccion.isEmpty()) {
        direccion = servicio.direccionPorOmision;
        if (pUsaWSDL && !direccion.isEmpty())
            direccion += QStringLiteral("?WSDL");
    }
    // The description lives at the service address with "?WSDL"; requests go to the address itself.
    if (direccion.endsWith(QLatin1String("?WSDL"), Qt::CaseInsensitive))
        direccion.chop(5);
    return std::make_unique<WSSoap>(direccion, std::move(pClienteHTTP), servicio.espacioNombres);
}

QString RegistraPaginaWeb(const QString& pDireccion, const QStringList& t, const OpcionesRed& red,
                          const OpcionesServicio& servicio)
{
    if (t.size() != 14)
        throw Error(QStringLiteral("Registra lleva 14 valores, no %1").arg(t.size()));
    auto ws = ObtenWSSoap(false, pDireccion, std::make_shared<ClienteHTTP>(red), servicio);
    try {
        return QString::number(ws->Registra(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13]));
    } catch (const Error& e) {
        // A service that echoes the request must not put the password into the log.
        throw Error(sinSecretos(e.message(), {t[1]}));
    }
}

} // namespace brevant::delivery
