/*
 * Calls the web service's operations as SOAP 1.2 over HTTP POST. An operation such as Registra
 * hands its named values to llama, which has over build the envelope, sends it through
 * HttpClient::post and takes the result text out of the reply. Transport errors, SOAP faults and
 * unexpected replies all surface as Error, so a returned value means that the service answered the
 * operation. ObtenWSSoap settles which address is used, and RegistraPaginaWeb wraps the whole path
 * for a caller that holds the values as a list.
 */
#include "delivery/WSSoap.h"

#include "core/Error.h"
#include "core/Settings.h"
#include "delivery/Curl_p.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QUrl>

namespace brevant::delivery {

namespace {

// The request uses the 1.2 namespace; the 1.1 one is needed to recognise replies of servers that
// answer in the older form.
const char* const Soap12 = "http://www.w3.org/2003/05/soap-envelope";
const char* const Soap11 = "http://schemas.xmlsoap.org/soap/envelope/";

// Text content: markup escaped, characters XML cannot carry dropped, CR kept as a reference.
void escape(QByteArray& out, const QString& v)
{
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v[i].unicode();
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // An XML parser turns a literal CR into a line feed, so only a character reference brings
        // it through.
        case '\r': out += "&#13;"; break;
        default:
            // Tab and line feed are the control characters below 0x20 that pass here.
            if ((c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF)
                break;
            // A character outside the 16-bit range takes two units, which must be converted
            // together to give one UTF-8 sequence. The extra ++i steps over the second unit; a
            // surrogate without its partner is dropped.
            if (QChar::isHighSurrogate(c) && i + 1 < v.size() && v[i + 1].isLowSurrogate()) {
                out += v.mid(i, 2).toUtf8();
                ++i;
            } else if (!QChar::isSurrogate(c)) {
                out += QString(QChar(c)).toUtf8();
            }
        }
    }
}

// Owns the parsed reply, so that each throw in llama frees it. The node pointers die with it,
// which is why text returns a copy.
struct Doc {
    xmlDocPtr d = nullptr;
    ~Doc() { xmlFreeDoc(d); }
};

// Tests for an element of that name; without ns the namespace is ignored. A null node gives false,
// so lookups need no check in between.
bool es(xmlNodePtr n, const char* name, const char* ns = nullptr)
{
    if (!n || n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST name) != 0)
        return false;
    if (!ns)
        return true;
    return n->ns && xmlStrcmp(n->ns->href, BAD_CAST ns) == 0;
}

// Skips the white space and comments that may stand between elements. A null node gives null.
xmlNodePtr firstChild(xmlNodePtr n)
{
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// Ignores the namespace on purpose of use: the parts of a SOAP 1.2 fault are qualified, those of a
// 1.1 fault are not, and both are found this way.
xmlNodePtr child(xmlNodePtr n, const char* name)
{
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (es(c, name))
            return c;
    return nullptr;
}

// Joins the text of the node and its descendants. The buffer from xmlNodeGetContent belongs to the
// caller and has to go back through xmlFree.
QString text(xmlNodePtr n)
{
    if (!n)
        return {};
    xmlChar* t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(t)).trimmed();
    xmlFree(t);
    return s;
}

// Makes a one-line excerpt for an error message: a reply of 250 bytes is cut to its first 200,
// followed by "...".
QString trim(const QByteArray& b)
{
    QString s = QString::fromUtf8(b.left(200)).simplified();
    return b.size() > 200 ? s + QStringLiteral("...") : s;
}

size_t saveBody(char* p, size_t size, size_t n, void* self)
{
    auto* r = static_cast<HttpClient::Reply*>(self);
    // Returning fewer bytes than were offered makes libcurl abort the transfer. The size is tested
    // before appending, so the body may pass 8 MiB by one block; it remains small enough for the
    // int length that llama gives the parser.
    if (r->body.size() > 8 * 1024 * 1024)
        return 0; // no answer of ours is that big
    r->body.append(p, qsizetype(size * n));
    return size * n;
}

size_t saveHeader(char* p, size_t size, size_t n, void* self)
{
    auto* r = static_cast<HttpClient::Reply*>(self);
    const QByteArray l = QByteArray(p, qsizetype(size * n)).trimmed();
    // Keeps the words after the status code: "HTTP/1.1 404 Not Found" gives "Not Found". HTTP/2
    // sends no such words, which leaves the text empty. If several status lines arrive, the last
    // one counts.
    if (l.startsWith("HTTP/")) {
        const QList<QByteArray> parts = l.split(' ');
        r->businessName = QString::fromLatin1(parts.mid(2).join(' '));
    }
    // libcurl expects the full count for each header line, including those that are not used.
    return size * n;
}

} // namespace

// A full Servicio/URL wins over Servicio/Host, which just fills in the host of a fixed https path.
// With neither, the default address stays empty, and llama refuses to call unless the caller
// supplied an address.
ServiceOptions ServiceOptions::from(const InstallationSettings& inst)
{
    ServiceOptions s;
    s.defaultAddress = inst.value(QStringLiteral("Servicio/URL")).trimmed();
    if (s.defaultAddress.isEmpty()) {
        const QString host = inst.value(QStringLiteral("Servicio/Host")).trimmed();
        if (!host.isEmpty())
            s.defaultAddress = QStringLiteral("https://%1/servicios/ws.asmx").arg(host);
    }
    const QString ns = inst.value(QStringLiteral("Servicio/EspacioNombres")).trimmed();
    if (!ns.isEmpty())
        s.namespaceUri = ns;
    return s;
}

// Returns the reply whatever HTTP status it reports, leaving the verdict to llama, because a SOAP
// fault usually comes with status 500 and a body worth reading.
HttpClient::Reply HttpClient::post(const QString& url, const QByteArray& type, const QByteArray& body) const
{
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) || u.host().isEmpty())
        throw Error(QString::fromUtf8("Dirección del servicio web no válida: ") + url);
    Curl curl;
    CURL* h = curl.h();
    curl.apply(m_red);
    // The whole exchange, not only one reply, is bounded by the reply time-out.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(m_red.connectionMs) + long(m_red.waitMs));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    const QByteArray burl = u.toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, burl.constData());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the data, so body must live until execute
    // returns. The explicit size below spares it from looking for a terminating zero.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_slist* hdrs = curl_slist_append(nullptr, ("Content-Type: " + type).constData());
    // An empty Expect line stops libcurl from announcing larger bodies with "Expect: 100-continue"
    // and waiting for the server's go-ahead.
    hdrs = curl_slist_append(hdrs, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdrs);
    Reply r;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &saveBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &saveHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
    try {
        curl.execute(QStringLiteral("No se pudo llamar al servicio web %1").arg(url));
    } catch (...) {
        // libcurl does not take over the header list, so it is freed here as well as on the normal
        // path, and in both cases after the transfer has ended.
        curl_slist_free_all(hdrs);
        throw;
    }
    curl_slist_free_all(hdrs);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.state);
    return r;
}

WSSoap::WSSoap(QString address, std::shared_ptr<HttpClient> http, QString namespaceUri)
    : m_address(std::move(address)), m_http(std::move(http)), m_ns(std::move(namespaceUri))
{
    // A null client is replaced by a default one, so m_http can be used without a check.
    if (!m_http)
        m_http = std::make_shared<HttpClient>();
}

// Writes the entries in the order given, as children of the operation element and in the service's
// namespace. Values are escaped, but the operation and entry names go out as they are and must be
// valid XML names.
QByteArray WSSoap::over(const QString& operation, const QList<QPair<QString, QString>>& entries) const
{
    QByteArray b;
    b.reserve(512);
    b += "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><";
    b += operation.toUtf8();
    b += " xmlns=\"";
    escape(b, m_ns);
    b += "\">";
    for (const auto& [name, value] : entries) {
        const QByteArray n = name.toUtf8();
        b += '<' + n + '>';
        escape(b, value);
        b += "</" + n + '>';
    }
    b += "</" + operation.toUtf8() + "></soap12:Body></soap12:Envelope>";
    return b;
}

// Checks the reply from the outside in: XML, envelope, fault, HTTP status, operation, result. The
// fault comes before the status because its text tells more than "HTTP 500" does.
QString WSSoap::llama(const QString& operation, const QList<QPair<QString, QString>>& entries)
{
    if (m_address.trimmed().isEmpty())
        throw Error(QString::fromUtf8("No está configurada la dirección del servicio web"));
    const QString action = m_ns + QLatin1Char('/') + operation;
    const QByteArray type = "application/soap+xml; charset=utf-8; action=\"" + action.toUtf8() + '"';
    const HttpClient::Reply r = m_http->post(m_address, type, over(operation, entries));
    const QString http = QStringLiteral("HTTP %1 %2").arg(r.state).arg(r.businessName).trimmed();

    Doc doc;
    // The parser may not fetch anything from the network, and its own messages are kept off the
    // error output; failure shows as a null document.
    doc.d = xmlReadMemory(r.body.constData(), int(r.body.size()), "respuesta.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A reply with a DOCTYPE, such as an XHTML error page, is treated like one that is not XML.
    // With a status other than 200 the status is reported, otherwise an excerpt of the body.
    if (!doc.d || doc.d->intSubset) {
        if (r.state != 200)
            throw Error(QString::fromUtf8("El servicio web respondió %1").arg(http));
        throw Error(QString::fromUtf8("La respuesta del servicio web no es XML: ") + trim(r.body));
    }
    xmlNodePtr env = xmlDocGetRootElement(doc.d);
    // The version found here also governs the Body and Fault lookups, so the envelope's parts must
    // agree with it. As ns points to one of the two constants, comparing pointers further down is
    // enough.
    const char* ns = es(env, "Envelope", Soap12) ? Soap12 : es(env, "Envelope", Soap11) ? Soap11 : nullptr;
    if (!ns)
        throw Error(QString::fromUtf8("La respuesta del servicio web no es un mensaje SOAP (%1)").arg(http));
    xmlNodePtr body = nullptr;
    for (xmlNodePtr c = env->children; c; c = c->next)
        if (es(c, "Body", ns))
            body = c;
    // Without a Body this is null, which passes the fault test as false and is rejected below as
    // not being the operation's answer.
    xmlNodePtr first = firstChild(body);
    if (es(first, "Fault", ns)) {
        QString code, businessName;
        if (ns == Soap12) {
            code = text(child(child(first, "Code"), "Value"));
            businessName = text(child(child(first, "Reason"), "Text"));
        } else {
            code = text(child(first, "faultcode"));
            businessName = text(child(first, "faultstring"));
        }
        // Without a reason the fault's whole text is shown. Both texts go into one arg call, so a
        // "%2" inside the server's message is not taken for a placeholder.
        throw Error(QString::fromUtf8("El servicio web respondió con un error SOAP: %1%2")
                        .arg(businessName.isEmpty() ? text(first) : businessName, code.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(code)));
    }
    if (r.state != 200)
        throw Error(QString::fromUtf8("El servicio web respondió %1").arg(http));
    // The answer to Registra must be an element named RegistraResponse; its namespace is not
    // compared.
    if (!first || xmlStrcmp(first->name, BAD_CAST(operation + QStringLiteral("Response")).toUtf8().constData()) != 0)
        throw Error(QString::fromUtf8("La respuesta del servicio web no es la de %1").arg(operation));
    // The first child element is the result, whatever its name. An empty one gives an empty text,
    // which is no error here but is one for integer.
    xmlNodePtr result = firstChild(first);
    if (!result)
        throw Error(QString::fromUtf8("La respuesta del servicio web a %1 no trae resultado").arg(operation));
    return text(result);
}

namespace {
// Accepts a whole number within int range: "7" passes, while an empty text, "1.0" and "2147483648"
// throw. The quoted answer is limited to 100 characters.
int integer(const QString& operation, const QString& t)
{
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        throw Error(QString::fromUtf8("El servicio web respondió a %1 algo que no es un número entero: %2").arg(operation, t.left(100)));
    return v;
}
} // namespace

int WSSoap::Registra(const QString& usuario, const QString& clave, const QString& Empresa, const QString& RFCCliente,
                     const QString& Documento, const QString& XML, const QString& PDF, const QString& pagado,
                     const QString& State, const QString& TipoDoc, const QString& Fecha, const QString& Vencimiento,
                     const QString& Total, const QString& NoCliente)
{
    const QString op = QStringLiteral("Registra");
    // The literal names are what the service sees and differ from the parameters in places, as
    // with State, sent as Estado. All fourteen parameters are strings, so the compiler does not
    // notice two swapped arguments.
    return integer(op, llama(op, {{QStringLiteral("usuario"), usuario},
                                 {QStringLiteral("clave"), clave},
                                 {QStringLiteral("Empresa"), Empresa},
                                 {QStringLiteral("RFCCliente"), RFCCliente},
                                 {QStringLiteral("Documento"), Documento},
                                 {QStringLiteral("XML"), XML},
                                 {QStringLiteral("PDF"), PDF},
                                 {QStringLiteral("pagado"), pagado},
                                 {QStringLiteral("Estado"), State},
                                 {QStringLiteral("TipoDoc"), TipoDoc},
                                 {QStringLiteral("Fecha"), Fecha},
                                 {QStringLiteral("Vencimiento"), Vencimiento},
                                 {QStringLiteral("Total"), Total},
                                 {QStringLiteral("NoCliente"), NoCliente}}));
}

int WSSoap::ValidaEmpresaWeb(const QString& clave)
{
    const QString op = QStringLiteral("ValidaEmpresaWeb");
    return integer(op, llama(op, {{QStringLiteral("clave"), clave}}));
}

// Unlike ValidaEmpresaWeb, hands back the result text as received, without requiring a number.
QString WSSoap::ValidaEmpresaWeb2(const QString& clave)
{
    return llama(QStringLiteral("ValidaEmpresaWeb2"), {{QStringLiteral("clave"), clave}});
}

// An address given by the caller wins over the configured default. If both are blank the object is
// still created, and the error comes with the first call.
std::unique_ptr<WSSoap> ObtenWSSoap(bool pUsaWSDL, const QString& pDireccion, std::shared_ptr<HttpClient> pClienteHTTP,
                                    const ServiceOptions& service)
{
    QString address = pDireccion.trimmed();
    if (address.isEmpty()) {
        address = service.defaultAddress;
        if (pUsaWSDL && !address.isEmpty())
            address += QStringLiteral("?WSDL");
    }
    // The description lives at the service address with "?WSDL"; requests go to the address itself.
    if (address.endsWith(QLatin1String("?WSDL"), Qt::CaseInsensitive))
        address.chop(5);
    return std::make_unique<WSSoap>(address, std::move(pClienteHTTP), service.namespaceUri);
}

QString RegistraPaginaWeb(const QString& pDireccion, const QStringList& t, const NetworkOptions& red,
                          const ServiceOptions& service)
{
    // Must come before the indexing below, which needs exactly the fourteen texts that
    // registraTexts builds.
    if (t.size() != 14)
        throw Error(QStringLiteral("Registra lleva 14 valores, no %1").arg(t.size()));
    auto ws = ObtenWSSoap(false, pDireccion, std::make_shared<HttpClient>(red), service);
    try {
        // The answer passes through int, so it leaves here in plain decimal form: "007" becomes
        // "7". RegistraDocumento's use of the first character depends on that.
        return QString::number(ws->Registra(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13]));
    } catch (const Error& e) {
        // A service that echoes the request must not put the password into the log.
        throw Error(noSecrets(e.message(), {t[1]}));
    }
}

} // namespace brevant::delivery
