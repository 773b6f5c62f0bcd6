/*
 * Verifies the seals, certificate and sums of a CFD or CFDI with OpenSSL and libxml2. VerificaCfdi
 * drives the work: it forms the original string, reads the embedded certificate, verifies the
 * comprobante's seal, then the stamp's seal with a certificate from a folder, and adds up the
 * totals last. Verdicts and their reasons gather in one VerificacionCfdi, where wrong sums and
 * validity dates are only warnings. Certificates pass through a one-entry cache per thread, so a
 * pointer taken from it lasts only until other bytes are read there.
 */
#include "cfdi/VerificaCfdi.h"

#include "core/Error.h"

#include <libxml/tree.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThreadStorage>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

namespace brevant::cfdi {
namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Certificado = std::unique_ptr<X509, X509Free>;

// DER (the authority's .cer files and the base64 inside a comprobante) or PEM.
Certificado leeCertificado(const QByteArray& bytes)
{
    // d2i_X509 advances the pointer it is given, hence the separate p; the PEM attempt starts
    // again from the first byte.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    X509* x = d2i_X509(nullptr, &p, long(bytes.size()));
    if (!x) {
        BIO* b = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
        BIO_free(b);
    }
    // A failed attempt leaves entries in OpenSSL's error queue, cleared here so that they are not
    // taken for errors of a later call.
    ERR_clear_error();
    return Certificado(x);
}

// Serial bytes 0x33 0x30 0x31 are all ASCII digits and give "301"; bytes 0x01 0x02 are not, and
// give the decimal value "258".
QString numeroDe(X509* x)
{
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(x), nullptr);
    if (!bn)
        return {};
    QByteArray bytes(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    // A serial of zero has no bytes, so it starts as false and comes out as the decimal "0".
    bool digitos = !bytes.isEmpty();
    for (char c : bytes)
        digitos = digitos && c >= '0' && c <= '9';
    QString n;
    if (digitos) {
        n = QString::fromLatin1(bytes);
    } else {
        char* dec = BN_bn2dec(bn);
        n = QString::fromLatin1(dec);
        OPENSSL_free(dec);
    }
    BN_free(bn);
    return n;
}

QDateTime fechaDe(const ASN1_TIME* t)
{
    std::tm tm{};
    // The null test matters: ASN1_TIME_to_tm takes a null time to mean the current one. An
    // unreadable time gives an invalid QDateTime.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

// A seal as written in the file: base64, blanks and line breaks allowed.
bool decodifica(const QString& texto, QByteArray& out)
{
    // One pass: blanks out, the rest as Latin-1 ('?' past it, which base64 refuses).
    QByteArray b(texto.size(), Qt::Uninitialized);
    // Each character writes at most one byte, so the buffer of texto.size() bytes cannot overflow;
    // truncate() then drops the room the blanks left over.
    char* o = b.data();
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\n' && u != '\r' && u != '\t')
            *o++ = u < 256 ? char(u) : '?';
    }
    b.truncate(o - b.constData());
    auto r = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
    // Blank text decodes without error to nothing, so an empty result is refused as well. out is
    // left untouched on failure.
    if (!r || r.decoded.isEmpty())
        return false;
    out = std::move(r.decoded);
    return true;
}

// The digests fetched once: an implicit fetch on every check costs more than the check itself.
const EVP_MD* digest(const char* name)
{
    struct Fetched {
        EVP_MD* md;
        explicit Fetched(const char* n) : md(EVP_MD_fetch(nullptr, n, nullptr)) {}
        ~Fetched() { EVP_MD_free(md); }
    };
    // Function-local statics are built once even when several threads arrive together, and are
    // freed at program exit; callers must not free what they get.
    static const Fetched md5("MD5"), sha1("SHA1"), sha256("SHA256");
    if (std::strcmp(name, "MD5") == 0)
        return md5.md;
    return std::strcmp(name, "SHA1") == 0 ? sha1.md : sha256.md;
}

// The last certificate read, kept: a run checks many files of the same issuer and stamp authority.
class CertificadoReciente {
public:
    // The cache keeps ownership of the returned certificate, which is freed by the next call with
    // different bytes. Null means the bytes could not be read.
    X509* lee(const QByteArray& bytes)
    {
        if (!m_cert || bytes != m_bytes) {
            m_cert = leeCertificado(bytes);
            // Unreadable bytes are not remembered, so they are parsed again the next time they
            // come.
            m_bytes = m_cert ? bytes : QByteArray();
        }
        return m_cert.get();
    }

private:
    QByteArray m_bytes;
    Certificado m_cert;
};

// Per thread through Qt: a C++ thread-local with a destructor breaks when a thread ends on 32-bit
// Windows.
CertificadoReciente& certificadoReciente()
{
    static QThreadStorage<CertificadoReciente> porHilo;
    // localData() creates the cache on a thread's first use; as no two threads share one, it needs
    // no lock.
    return porHilo.localData();
}

const char* const Digestos[] = {"MD5", "SHA1", "SHA256"};

QString nombreDigesto(const char* name)
{
    if (std::strcmp(name, "SHA1") == 0)
        return QStringLiteral("SHA-1");
    if (std::strcmp(name, "SHA256") == 0)
        return QStringLiteral("SHA-256");
    return QString::fromLatin1(name);
}

// 1: verifies; 0: does not; -1: the key cannot be used with that digest.
int verificaCon(EVP_PKEY* key, const EVP_MD* md, const QByteArray& datos, const QByteArray& sello)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    int r = -1;
    // r stays -1 when there is no key or context, or when the key refuses the digest. Once
    // verification runs, any answer but 1, errors over a malformed seal included, counts as 0.
    if (key && ctx && EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key) == 1)
        r = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sello.constData()), size_t(sello.size()),
                             reinterpret_cast<const unsigned char*>(datos.constData()), size_t(datos.size()))
                    == 1
                ? 1
                : 0;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    return r;
}

// The seal under the digest the rule asks (regla, "de la versión 3.0"); a seal that verifies only
// under another digest is still invalid, and says which digest it was made with.
template <typename Regla, typename NoCorresponde>
Veredicto firma(X509* cert, const char* md, Regla regla, const QByteArray& datos, const QByteArray& sello,
                NoCorresponde noCorresponde, QString& motivo)
{
    // Borrowed from the certificate, so it is not freed here; verificaCon copes with a null key.
    EVP_PKEY* key = X509_get0_pubkey(cert);
    const int r = verificaCon(key, digest(md), datos, sello);
    if (r == 1)
        return Veredicto::Valido;
    if (r < 0) {
        motivo = QStringLiteral("la llave del certificado no admite %1").arg(nombreDigesto(md));
        return Veredicto::SinVerificar;
    }
    // Example: a 3.3 seal made with SHA-1 fails under SHA256, then under MD5, and verifies under
    // SHA1, so the reason names SHA-1. The regla and noCorresponde texts are passed as callables
    // and are built only when a reason needs them.
    for (const char* otro : Digestos)
        if (std::strcmp(otro, md) != 0 && verificaCon(key, digest(otro), datos, sello) == 1) {
            motivo = QStringLiteral("el sello se hizo con %1; la regla %2 pide %3")
                         .arg(nombreDigesto(otro), regla(), nombreDigesto(md));
            return Veredicto::Invalido;
        }
    motivo = noCorresponde();
    return Veredicto::Invalido;
}

QString attr(const xmlNode* n, const char* name)
{
    if (!n)
        return {};
    // Attributes in a namespace are not found by this call. It returns a copy that has to be
    // freed, and a missing attribute ends up as an empty string.
    xmlChar* v = xmlGetNoNsProp(n, BAD_CAST name);
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
    xmlFree(v);
    return s;
}

// The attribute under the name of the version: lower camel case up to 3.2, upper from 3.3.
QString attr(const xmlNode* n, const char* viejo, const char* nuevo, bool mayusculas)
{
    return attr(n, mayusculas ? nuevo : viejo);
}

bool is(const xmlNode* n, const char* name)
{
    // Compares the local name alone, whatever the prefix or namespace; timbre() adds a namespace
    // test of its own.
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name);
}

const xmlNode* hijo(const xmlNode* n, const char* name)
{
    // A null parent gives null back, so lookups can be chained without testing for a missing
    // Impuestos in between.
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (is(c, name))
            return c;
    return nullptr;
}

double numero(const QString& s)
{
    // Missing or non-numeric text counts as 0, which lets optional attributes enter the sums
    // directly.
    return s.trimmed().toDouble();
}

QString importe(double v)
{
    return QString::number(v, 'f', 2);
}

bool distinto(double a, double b)
{
    // One cent of difference is accepted. The extra 1e-9 absorbs binary rounding: 100.01 - 100.00
    // comes out slightly above 0.01 and must still pass.
    return std::fabs(a - b) > 0.01 + 1e-9;
}

// Adds warnings only and changes no verdict. The mayusculas argument of attr() picks the attribute
// spelling of the version throughout.
void revisaTotales(const xmlNode* r, bool may, QStringList& avisos)
{
    const xmlNode* conceptos = hijo(r, "Conceptos");
    double suma = 0, descuentos = 0;
    for (const xmlNode* c = conceptos ? conceptos->children : nullptr; c; c = c->next)
        if (is(c, "Concepto")) {
            suma += numero(attr(c, "importe", "Importe", may));
            descuentos += numero(attr(c, "Descuento"));
        }
    const double subTotal = numero(attr(r, "subTotal", "SubTotal", may));
    const double descuento = numero(attr(r, "descuento", "Descuento", may));
    const double total = numero(attr(r, "total", "Total", may));
    if (distinto(suma, subTotal))
        avisos << QStringLiteral("La suma de los importes de los conceptos (%1) no es el SubTotal (%2)").arg(importe(suma), importe(subTotal));
    // Compared only from 3.3, where each concept carries its own Descuento; earlier the sum would
    // stay 0 and any overall discount would raise a false warning.
    if (may && distinto(descuentos, descuento))
        avisos << QStringLiteral("La suma de los descuentos de los conceptos (%1) no es el Descuento (%2)")
                      .arg(importe(descuentos), importe(descuento));
    const xmlNode* imp = hijo(r, "Impuestos");
    double trasladados = numero(attr(imp, "totalImpuestosTrasladados", "TotalImpuestosTrasladados", may));
    double retenidos = numero(attr(imp, "totalImpuestosRetenidos", "TotalImpuestosRetenidos", may));
    struct {
        const char* lista;
        const char* uno;
        const char* total;
        // Copied before local taxes are added further down, so each list is held against the
        // amount that Impuestos itself declares.
        double declarado;
        const char* nombre;
    } grupos[] = {{"Traslados", "Traslado", "TotalImpuestosTrasladados", trasladados, "los traslados"},
                  {"Retenciones", "Retencion", "TotalImpuestosRetenidos", retenidos, "las retenciones"}};
    for (const auto& g : grupos) {
        const xmlNode* lista = hijo(imp, g.lista);
        if (!lista)
            continue;
        double s = 0;
        for (const xmlNode* t = lista->children; t; t = t->next)
            if (is(t, g.uno))
                s += numero(attr(t, "importe", "Importe", may));
        if (distinto(s, g.declarado))
            avisos << QStringLiteral("La suma de %1 (%2) no es %3 (%4)").arg(QLatin1String(g.nombre), importe(s), QLatin1String(g.total), importe(g.declarado));
    }
    // Local taxes count towards the total as well.
    for (const xmlNode* comp = hijo(r, "Complemento"); comp; comp = comp->next) {
        // There may be several Complemento nodes, so the walk goes on through the siblings of the
        // first and skips those with another name.
        if (!is(comp, "Complemento"))
            continue;
        for (const xmlNode* c = comp->children; c; c = c->next)
            if (is(c, "ImpuestosLocales")) {
                trasladados += numero(attr(c, "TotaldeTraslados"));
                retenidos += numero(attr(c, "TotaldeRetenciones"));
            }
    }
    // Example: SubTotal 1000, Descuento 100, transferred 144 and withheld 0 give 1044.00. A Total
    // of 1044.01 passes; 1044.02 is warned about.
    const double esperado = subTotal - descuento + trasladados - retenidos;
    if (distinto(total, esperado))
        avisos << QStringLiteral("El Total (%1) no es SubTotal - Descuento + impuestos trasladados - retenidos (%2)")
                      .arg(importe(total), importe(esperado));
}

// Looks through every Complemento child of the root and returns the first stamp, or null. The node
// belongs to the document, and r must not be null.
const xmlNode* timbre(const xmlNode* r)
{
    for (const xmlNode* comp = r->children; comp; comp = comp->next) {
        if (!is(comp, "Complemento"))
            continue;
        for (const xmlNode* c = comp->children; c; c = c->next)
            if (is(c, "TimbreFiscalDigital") && c->ns
                && xmlStrEqual(c->ns->href, BAD_CAST "http://www.sat.gob.mx/TimbreFiscalDigital"))
                return c;
    }
    return nullptr;
}

// Seals compared as the bytes they encode: line breaks and blanks inside the base64 do not count.
bool mismoSello(const QString& a, const QString& b)
{
    const auto blanco = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'); };
    qsizetype i = 0, j = 0;
    // Walks both texts together, skipping blanks: "AB CD" and "ABCD" reach their ends at the same
    // time and match without being decoded. Blanks are skipped before the end is tested, so
    // trailing ones do not matter.
    for (;;) {
        while (i < a.size() && blanco(a[i]))
            ++i;
        while (j < b.size() && blanco(b[j]))
            ++j;
        if (i == a.size() || j == b.size())
            break;
        if (a[i] != b[j])
            break;
        ++i, ++j;
    }
    if (i == a.size() && j == b.size())
        return true;
    // Written differently: the same seal only if both decode to the same bytes.
    QByteArray x, y;
    return decodifica(a, x) && decodifica(b, y) && x == y;
}

// Needs v.cadenaTimbre filled in beforehand. The seal copied into the stamp is compared first,
// since a stamp made for another comprobante is invalid whatever its own signature says.
void verificaTimbre(const xmlNode* t, const QString& selloComprobante, const QString& carpeta, VerificacionCfdi& v)
{
    const bool v11 = attr(t, "Version") == QLatin1String("1.1");
    const QString selloCfd = attr(t, "selloCFD", "SelloCFD", v11).simplified();
    const QString numero = attr(t, "noCertificadoSAT", "NoCertificadoSAT", v11).trimmed();
    const QString selloSat = attr(t, "selloSAT", "SelloSAT", v11);
    // For whatever keeps the check from being made: no rule, folder or usable certificate.
    // Contradictions found in the data set Invalido directly instead.
    auto sin = [&](const QString& m) {
        v.selloSat = Veredicto::SinVerificar;
        v.motivoSelloSat = m;
    };
    if (!selloComprobante.isEmpty() && !mismoSello(selloCfd, selloComprobante)) {
        v.selloSat = Veredicto::Invalido;
        v.motivoSelloSat = QStringLiteral("el sello del timbre no es el sello del comprobante");
        return;
    }
    if (v.cadenaTimbre.texto.isEmpty())
        return sin(QStringLiteral("la cadena del timbre no se pudo formar: %1 sin regla").arg(v.cadenaTimbre.sinRegla));
    if (carpeta.isEmpty())
        return sin(QStringLiteral("no se indicó la carpeta de certificados del SAT"));
    // The number names a file: digits only, so it cannot point anywhere else.
    static const QRegularExpression digitos(QStringLiteral("^[0-9]{1,40}$"));
    if (!digitos.match(numero).hasMatch())
        return sin(QStringLiteral("NoCertificadoSAT '%1' no es un número de certificado").arg(numero));
    const QString archivo = QDir(carpeta).filePath(numero + QStringLiteral(".cer"));
    QFile f(archivo);
    // Whether it is there is asked only when it does not open: one system call less per file.
    if (!f.open(QIODevice::ReadOnly) && !f.exists())
        return sin(QStringLiteral("no está el certificado %1").arg(QDir::toNativeSeparators(archivo)));
    // Also reached by a file that exists but did not open. The size limit keeps readAll() from
    // loading a large file under a certificate's name: 65536 bytes pass, 65537 do not.
    if (!f.isOpen() || f.size() > 64 * 1024)
        return sin(QStringLiteral("no se pudo leer %1").arg(QDir::toNativeSeparators(archivo)));
    CertificadoReciente& reciente = certificadoReciente();
    // May replace the comprobante's own certificate in this thread's cache; VerificaCfdi has
    // finished with that pointer by the time it calls here.
    X509* cert = reciente.lee(f.readAll());
    if (!cert)
        return sin(QStringLiteral("%1 no es un certificado").arg(QDir::toNativeSeparators(archivo)));
    // The file name is only a label, so the serial inside decides whether this is the certificate
    // the stamp names.
    if (numeroDe(cert) != numero) {
        v.selloSat = Veredicto::Invalido;
        v.motivoSelloSat = QStringLiteral("%1 es el certificado %2, no el %3")
                               .arg(QDir::toNativeSeparators(archivo), numeroDe(cert), numero);
        return;
    }
    QByteArray sello;
    if (!decodifica(selloSat, sello)) {
        v.selloSat = Veredicto::Invalido;
        v.motivoSelloSat = QStringLiteral("el SelloSAT no es base64");
        return;
    }
    // A 1.1 stamp is checked with SHA-256 and any other with SHA-1. The reason is written only if
    // the seal fails or cannot be checked.
    v.selloSat = firma(
        cert, v11 ? "SHA256" : "SHA1", [&] { return QStringLiteral("del timbre %1").arg(v11 ? QStringLiteral("1.1") : QStringLiteral("1.0")); },
        v.cadenaTimbre.texto, sello,
        [&] { return QStringLiteral("el SelloSAT no corresponde a la cadena del timbre con el certificado %1").arg(numero); },
        v.motivoSelloSat);
}

} // namespace

QString textoVeredicto(Veredicto v, const QString& motivo)
{
    switch (v) {
    case Veredicto::Valido:
        return QStringLiteral("válido");
    case Veredicto::Invalido:
        return motivo.isEmpty() ? QStringLiteral("inválido") : QStringLiteral("inválido (%1)").arg(motivo);
    case Veredicto::SinVerificar:
        // Leaves the switch for the shared return below, so the function has a result after every
        // case.
        break;
    }
    return QStringLiteral("sin verificar (%1)").arg(motivo);
}

bool VerificacionCfdi::aprobado() const
{
    // SinVerificar does not count against the file: without a certificate folder, selloSat stays
    // unverified and the answer can still be true. The warnings in avisos are not consulted.
    return sello != Veredicto::Invalido && selloSat != Veredicto::Invalido && certificadoCoincide;
}

QString NumeroCertificado(const QByteArray& der)
{
    // Parsed apart from the thread's cache, so a certificate held there stays valid; this one is
    // freed on return. PEM bytes are accepted too.
    Certificado c = leeCertificado(der);
    return c ? numeroDe(c.get()) : QString();
}

VerificacionCfdi VerificaCfdi(const xmlDoc* doc, const QString& carpeta)
{
    VerificacionCfdi v;
    const VersionCfdi version = IdentificaComprobante(doc);
    v.version = version.version;
    v.cadena = CadenaOriginalSAT(doc);
    v.complementos = ComplementosHallados(doc);
    const xmlNode* r = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
    // Decides both the spelling of the attributes and, further down, the use of SHA-256.
    const bool may = v.version == QLatin1String("3.3") || v.version == QLatin1String("4.0");
    const QString selloTexto = attr(r, "sello", "Sello", may);
    const QString certTexto = attr(r, "certificado", "Certificado", may);
    const QString noCertificado = attr(r, "noCertificado", "NoCertificado", may).trimmed();

    // The certificate the comprobante carries.
    CertificadoReciente& reciente = certificadoReciente();
    X509* cert = nullptr;
    // An absent certificate is not a mismatch: certificadoCoincide stays true and the seal goes
    // unverified. One that is present but unreadable sets it to false.
    if (certTexto.trimmed().isEmpty()) {
        v.motivoCertificado = QStringLiteral("el comprobante no incluye su certificado");
    } else {
        QByteArray der;
        if (decodifica(certTexto, der))
            cert = reciente.lee(der);
        if (!cert) {
            v.certificadoCoincide = false;
            v.motivoCertificado = QStringLiteral("el certificado del comprobante no se puede leer");
        } else {
            v.certificadoLeido = true;
            v.certificadoNumero = numeroDe(cert);
            v.vigenteDesde = fechaDe(X509_get0_notBefore(cert));
            v.vigenteHasta = fechaDe(X509_get0_notAfter(cert));
            if (v.certificadoNumero != noCertificado) {
                v.certificadoCoincide = false;
                v.motivoCertificado = QStringLiteral("NoCertificado del comprobante es %1").arg(noCertificado);
            }
            const QDateTime fecha = QDateTime::fromString(attr(r, "fecha", "Fecha", may).trimmed(), Qt::ISODate);
            if (fecha.isValid() && v.vigenteDesde.isValid()) {
                QDateTime f = fecha;
                // Relabels the clock time as UTC without converting it, so 12:00:00 is compared as
                // 12:00:00 UTC with the certificate's dates. Both ends of the validity period
                // count as inside.
                f.setTimeSpec(Qt::UTC);
                if (f < v.vigenteDesde || f > v.vigenteHasta)
                    v.avisos << QStringLiteral("El certificado no estaba vigente en la fecha del comprobante");
            }
        }
    }

    // The comprobante's seal.
    QByteArray sello;
    // The first thing lacking gives the reason and leaves the verdict at SinVerificar; only a seal
    // that is present, with a rule and a readable certificate, can come out Invalido.
    if (!v.cadena.sinRegla.isEmpty()) {
        v.motivoSello = QStringLiteral("no hay regla para %1").arg(v.cadena.sinRegla);
    } else if (selloTexto.trimmed().isEmpty()) {
        v.motivoSello = QStringLiteral("el comprobante no tiene sello");
    } else if (!cert) {
        v.motivoSello = v.motivoCertificado;
    } else if (!decodifica(selloTexto, sello)) {
        v.sello = Veredicto::Invalido;
        v.motivoSello = QStringLiteral("el sello no es base64");
    } else {
        // MD5 for CFDs sealed before 2011, SHA-1 from then and for every CFDI up to 3.2, SHA-256 from 3.3.
        const char* md = may ? "SHA256" : "SHA1";
        // Only CFDs look at the year: "2010-12-31T10:00:00" gives 2010 and MD5,
        // "2011-01-01T10:00:00" gives 2011 and SHA-1.
        const bool antes2011 = !version.cfdi && attr(r, "fecha").left(4).toInt() < 2011;
        if (antes2011)
            md = "MD5";
        const auto regla = [&] {
            QString t = QStringLiteral("de la versión %1").arg(v.version);
            if (!version.cfdi)
                t += antes2011 ? QStringLiteral(" antes de 2011") : QStringLiteral(" desde 2011");
            return t;
        };
        v.sello = firma(
            cert, md, regla, v.cadena.texto, sello,
            [&] { return QStringLiteral("el sello no corresponde a la cadena original con el certificado %1").arg(v.certificadoNumero); },
            v.motivoSello);
    }

    // The stamp.
    if (const xmlNode* t = timbre(r)) {
        v.timbrado = true;
        // Formed before the call because verificaTimbre reads it from v.
        v.cadenaTimbre = CadenaOriginalTFD(doc);
        verificaTimbre(t, selloTexto, carpeta, v);
    } else {
        // selloSat keeps its initial SinVerificar, so a missing stamp alone does not make
        // aprobado() false.
        v.motivoSelloSat = QStringLiteral("el comprobante no está timbrado");
    }

    // Runs whatever the seals' verdicts were, so a file with a bad seal still gets its totals
    // checked.
    revisaTotales(r, may, v.avisos);
    return v;
}

} // namespace brevant::cfdi
