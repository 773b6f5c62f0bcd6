/*
 * Checks the two signatures of a CFD or CFDI document, the issuer's seal and the tax authority's
 * stamp, and compares its amounts. verifyCfdi drives it: it has the signed strings built, reads
 * the embedded certificate, verifies the issuer's seal with it, then hands the stamp to
 * verifyStamp, which takes its certificate from a folder on disk. Both seals end in signature,
 * which picks the verdict and the Spanish reason. Parsed certificates are kept per thread, in
 * separate slots for stamps and documents, so the borrowed pointer of one survives the reading of
 * the other. Arithmetic mismatches become warnings and do not touch the verdicts.
 */
#include "cfdi/CfdiVerification.h"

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
using Certificate = std::unique_ptr<X509, X509Free>;

// DER (the authority's .cer files and the base64 inside a comprobante) or PEM.
Certificate readCertificate(const QByteArray& bytes)
{
    // d2i_X509 moves the pointer it is given, so it works on this copy; the PEM attempt starts
    // again from the untouched bytes.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    X509* x = d2i_X509(nullptr, &p, long(bytes.size()));
    if (!x) {
        BIO* b = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
        BIO_free(b);
    }
    // A failed DER attempt leaves entries in OpenSSL's per-thread error queue even when PEM then
    // succeeds. They are dropped so that a later OpenSSL call on this thread does not appear to
    // have failed.
    ERR_clear_error();
    return Certificate(x);
}

// The certificate number as the documents write it. Some serials hold the number as ASCII digits,
// one per byte: bytes 33 30 31 in hex give "301". Other serials are printed as a decimal integer:
// the single byte 0A gives "10". Callers compare the result as text, so the form matters as much
// as the value.
QString numberOf(X509* x)
{
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(x), nullptr);
    if (!bn)
        return {};
    QByteArray bytes(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    // A serial of zero has no bytes in a BIGNUM, so it must not count as digit text; it goes to
    // the decimal branch and gives "0".
    bool digits = !bytes.isEmpty();
    for (char c : bytes)
        digits = digits && c >= '0' && c <= '9';
    QString n;
    if (digits) {
        n = QString::fromLatin1(bytes);
    } else {
        char* dec = BN_bn2dec(bn);
        n = QString::fromLatin1(dec);
        OPENSSL_free(dec);
    }
    BN_free(bn);
    return n;
}

// Gives an invalid QDateTime when the time is absent or cannot be parsed, which callers test with
// isValid.
QDateTime dateOf(const ASN1_TIME* t)
{
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // std::tm counts years from 1900 and months from 0, so May 2023 arrives as 123 and 4.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

// A seal as written in the file: base64, blanks and line breaks allowed.
bool decode(const QString& text, QByteArray& out)
{
    // One pass: blanks out, the rest as Latin-1 ('?' past it, which base64 refuses).
    QByteArray b(text.size(), Qt::Uninitialized);
    // The buffer is as long as the text, which is enough because each character writes one byte at
    // most; truncate then cuts what the blanks left over.
    char* o = b.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\n' && u != '\r' && u != '\t')
            *o++ = u < 256 ? char(u) : '?';
    }
    b.truncate(o - b.constData());
    auto r = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
    // Text with nothing but blanks decodes to no bytes and counts as a failure too. The output is
    // assigned only on success, so the caller's array stays as it was otherwise.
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
    // Function statics are initialised once even when several threads arrive together, and they
    // own the digests until the program ends; callers must not free what they get.
    static const Fetched md5("MD5"), sha1("SHA1"), sha256("SHA256");
    if (std::strcmp(name, "MD5") == 0)
        return md5.md;
    // Names other than MD5 and SHA1 fall through to SHA-256, so a new digest needs its own branch
    // here as well as an entry in Digests.
    return std::strcmp(name, "SHA1") == 0 ? sha1.md : sha256.md;
}

// The last certificate read, kept: a run checks many files of the same issuer and stamp authority.
class RecentCertificate {
public:
    // The pointer stays owned by this object and lasts until the next read with different bytes.
    // Null means the bytes are not a certificate.
    X509* read(const QByteArray& bytes)
    {
        if (!m_cert || bytes != m_bytes) {
            m_cert = readCertificate(bytes);
            // After a failure the key is emptied along with the certificate, so a failed parse is
            // not remembered: the same bytes are parsed again next time.
            m_bytes = m_cert ? bytes : QByteArray();
        }
        return m_cert.get();
    }

private:
    QByteArray m_bytes;
    Certificate m_cert;
};

// One for the stamps' certificates, one for the comprobantes': each keeps its own last one. Per
// thread through Qt: a C++ thread-local with a destructor breaks when a thread ends on 32-bit Windows.
RecentCertificate& recentCertificate(bool ofStamp)
{
    static QThreadStorage<RecentCertificate> stamp, comprobante;
    // localData creates an empty slot the first time a thread asks. The storages are shared
    // statics, but the RecentCertificate behind the reference belongs to the calling thread and
    // must not be passed to another.
    return (ofStamp ? stamp : comprobante).localData();
}

// The alternatives signature tries when the required digest fails. The strings must be the ones
// digest and digestName compare against.
const char* const Digests[] = {"MD5", "SHA1", "SHA256"};

QString digestName(const char* name)
{
    if (std::strcmp(name, "SHA1") == 0)
        return QStringLiteral("SHA-1");
    if (std::strcmp(name, "SHA256") == 0)
        return QStringLiteral("SHA-256");
    return QString::fromLatin1(name);
}

// 1: verifies; 0: does not; -1: the key cannot be used with that digest.
int verifyWith(EVP_PKEY* key, const EVP_MD* md, const QByteArray& data, const QByteArray& sello)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Stays at -1 when there is no key, no context, or initialisation refuses the pair. Once
    // initialisation succeeds, anything but 1 from the verification counts as a seal that does not
    // match, including OpenSSL's negative results for a malformed signature.
    int r = -1;
    if (key && ctx && EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key) == 1)
        r = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sello.constData()), size_t(sello.size()),
                             reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()))
                    == 1
                ? 1
                : 0;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    return r;
}

// The seal under the digest the rule asks (rule, "de la versión 3.0"); a seal that verifies only
// under another digest is still invalid, and says which digest it was made with.
template <typename Rule, typename DoesNotMatch>
Verdict signature(X509* cert, const char* md, Rule rule, const QByteArray& data, const QByteArray& sello,
                DoesNotMatch doesNotMatch, QString& reason)
{
    // Borrowed from the certificate, so it is not freed here; it may be null, which verifyWith
    // reports as -1.
    EVP_PKEY* key = X509_get0_pubkey(cert);
    const int r = verifyWith(key, digest(md), data, sello);
    if (r == 1)
        return Verdict::Valid;
    if (r < 0) {
        reason = QStringLiteral("la llave del certificado no admite %1").arg(digestName(md));
        return Verdict::Unverified;
    }
    // Only the explanation is at stake from here on. With SHA256 required and a seal made with
    // SHA1, the MD5 attempt fails, the SHA1 attempt verifies, and the reason names SHA-1 while the
    // verdict stays Invalid. The rule and doesNotMatch callbacks build their text only when it is
    // needed.
    for (const char* otherOne : Digests)
        if (std::strcmp(otherOne, md) != 0 && verifyWith(key, digest(otherOne), data, sello) == 1) {
            reason = QStringLiteral("el sello se hizo con %1; la regla %2 pide %3")
                         .arg(digestName(otherOne), rule(), digestName(md));
            return Verdict::Invalid;
        }
    reason = doesNotMatch();
    return Verdict::Invalid;
}

// A missing attribute and a null node both give an empty string, so callers can chain this onto
// child without checking. xmlGetNoNsProp returns a copy that has to be released with xmlFree.
QString attr(const xmlNode* n, const char* name)
{
    if (!n)
        return {};
    xmlChar* v = xmlGetNoNsProp(n, BAD_CAST name);
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
    xmlFree(v);
    return s;
}

// The attribute under the name of the version: lower camel case up to 3.2, upper from 3.3.
QString attr(const xmlNode* n, const char* old, const char* fresh, bool upperCase)
{
    return attr(n, upperCase ? fresh : old);
}

// Compares the local name only and ignores the namespace. The type test keeps out the text nodes
// that indentation puts between elements.
bool is(const xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name);
}

// Looks at direct children and returns the first match. Because a null parent gives null, lookups
// for optional elements need no guards.
const xmlNode* child(const xmlNode* n, const char* name)
{
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (is(c, name))
            return c;
    return nullptr;
}

// Text that is missing or not a number counts as 0, so an absent optional amount drops out of the
// sums.
double numero(const QString& s)
{
    return s.trimmed().toDouble();
}

QString importe(double v)
{
    return QString::number(v, 'f', 2);
}

// One cent of rounding is tolerated: 100.00 against 100.01 passes, 100.02 does not. The extra 1e-9
// absorbs binary error, since a difference of exactly one cent can come out slightly above 0.01 in
// a double.
bool different(double a, double b)
{
    return std::fabs(a - b) > 0.01 + 1e-9;
}

// Adds to the warnings only. The upper-case flag selects the attribute names of 3.3 and later and
// also turns on the comparison of discounts per concept.
void checkTotals(const xmlNode* r, bool may, QStringList& warnings)
{
    const xmlNode* concepts = child(r, "Conceptos");
    double sum = 0, discounts = 0;
    for (const xmlNode* c = concepts ? concepts->children : nullptr; c; c = c->next)
        if (is(c, "Concepto")) {
            sum += numero(attr(c, "importe", "Importe", may));
            discounts += numero(attr(c, "Descuento"));
        }
    const double subTotal = numero(attr(r, "subTotal", "SubTotal", may));
    const double descuento = numero(attr(r, "descuento", "Descuento", may));
    const double total = numero(attr(r, "total", "Total", may));
    if (different(sum, subTotal))
        warnings << QStringLiteral("La suma de los importes de los conceptos (%1) no es el SubTotal (%2)").arg(importe(sum), importe(subTotal));
    if (may && different(discounts, descuento))
        warnings << QStringLiteral("La suma de los descuentos de los conceptos (%1) no es el Descuento (%2)")
                      .arg(importe(discounts), importe(descuento));
    // A direct child of the root, so taxes nested inside a Concepto are not taken for the
    // document's own.
    const xmlNode* imp = child(r, "Impuestos");
    double transferred = numero(attr(imp, "totalImpuestosTrasladados", "TotalImpuestosTrasladados", may));
    double withheld = numero(attr(imp, "totalImpuestosRetenidos", "TotalImpuestosRetenidos", may));
    struct {
        const char* list;
        const char* one;
        const char* total;
        double declared;
        // The declared totals are copied into the table before local taxes are added further down,
        // so each list is compared with the federal figure alone.
        const char* name;
    } groups[] = {{"Traslados", "Traslado", "TotalImpuestosTrasladados", transferred, "los traslados"},
                  {"Retenciones", "Retencion", "TotalImpuestosRetenidos", withheld, "las retenciones"}};
    for (const auto& g : groups) {
        const xmlNode* list = child(imp, g.list);
        if (!list)
            continue;
        double s = 0;
        for (const xmlNode* t = list->children; t; t = t->next)
            if (is(t, g.one))
                s += numero(attr(t, "importe", "Importe", may));
        if (different(s, g.declared))
            warnings << QStringLiteral("La suma de %1 (%2) no es %3 (%4)").arg(QLatin1String(g.name), importe(s), QLatin1String(g.total), importe(g.declared));
    }
    // Local taxes count towards the total as well.
    for (const xmlNode* comp = child(r, "Complemento"); comp; comp = comp->next) {
        if (!is(comp, "Complemento"))
            continue;
        for (const xmlNode* c = comp->children; c; c = c->next)
            if (is(c, "ImpuestosLocales")) {
                transferred += numero(attr(c, "TotaldeTraslados"));
                withheld += numero(attr(c, "TotaldeRetenciones"));
            }
    }
    // With a SubTotal of 1000, a Descuento of 100, 144 transferred and 50 withheld, the Total
    // should be 994.
    const double expected = subTotal - descuento + transferred - withheld;
    if (different(total, expected))
        warnings << QStringLiteral("El Total (%1) no es SubTotal - Descuento + impuestos trasladados - retenidos (%2)")
                      .arg(importe(total), importe(expected));
}

// A document may have several Complemento elements, so all of them are searched, and the first
// stamp with the expected namespace wins. The root must not be null here.
const xmlNode* stamp(const xmlNode* r)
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
bool sameSeal(const QString& a, const QString& b)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'); };
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && blank(a[i]))
            ++i;
        while (j < b.size() && blank(b[j]))
            ++j;
        // Both blank runs are skipped before this test, so trailing line breaks do not count: "AB
        // CD" and "ABCD" followed by a newline finish together and are equal.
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
    return decode(a, x) && decode(b, y) && x == y;
}

// Fills satSeal and its reason. The stamp string must already be in v. Checks run from those that
// need no certificate to those that do, so a stamp made for another seal is Invalid even when no
// folder was given. What cannot be checked is Unverified; what was checked and failed is Invalid.
void verifyStamp(const xmlNode* t, const QString& voucherSeal, const QString& folder, CfdiVerification& v)
{
    // Attribute names are case-sensitive and the older stamp does not use this spelling, so it
    // reads as empty here and the lower-case names are used.
    const bool v11 = attr(t, "Version") == QLatin1String("1.1");
    const QString cfdSeal = attr(t, "selloCFD", "SelloCFD", v11).simplified();
    const QString numero = attr(t, "noCertificadoSAT", "NoCertificadoSAT", v11).trimmed();
    const QString satSeal = attr(t, "selloSAT", "SelloSAT", v11);
    auto sin = [&](const QString& m) {
        v.satSeal = Verdict::Unverified;
        v.satSealReason = m;
    };
    if (!voucherSeal.isEmpty() && !sameSeal(cfdSeal, voucherSeal)) {
        v.satSeal = Verdict::Invalid;
        v.satSealReason = QStringLiteral("el sello del timbre no es el sello del comprobante");
        return;
    }
    if (v.stampString.text.isEmpty())
        return sin(QStringLiteral("la cadena del timbre no se pudo formar: %1 sin regla").arg(v.stampString.withoutRule));
    if (folder.isEmpty())
        return sin(QStringLiteral("no se indicó la carpeta de certificados del SAT"));
    // The number names a file: digits only, so it cannot point anywhere else.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,40}$"));
    if (!digits.match(numero).hasMatch())
        return sin(QStringLiteral("NoCertificadoSAT '%1' no es un número de certificado").arg(numero));
    const QString file = QDir(folder).filePath(numero + QStringLiteral(".cer"));
    QFile f(file);
    // Whether it is there is asked only when it does not open: one system call less per file.
    if (!f.open(QIODevice::ReadOnly) && !f.exists())
        return sin(QStringLiteral("no está el certificado %1").arg(QDir::toNativeSeparators(file)));
    // Reached when the file exists but would not open, or opened and is larger than 64 KiB, which
    // is refused before reading it into memory.
    if (!f.isOpen() || f.size() > 64 * 1024)
        return sin(QStringLiteral("no se pudo leer %1").arg(QDir::toNativeSeparators(file)));
    RecentCertificate& recent = recentCertificate(true);
    X509* cert = recent.read(f.readAll());
    if (!cert)
        return sin(QStringLiteral("%1 no es un certificado").arg(QDir::toNativeSeparators(file)));
    // The file name alone proves nothing about its contents, so the serial inside the certificate
    // has to be the number the stamp declares.
    if (numberOf(cert) != numero) {
        v.satSeal = Verdict::Invalid;
        v.satSealReason = QStringLiteral("%1 es el certificado %2, no el %3")
                               .arg(QDir::toNativeSeparators(file), numberOf(cert), numero);
        return;
    }
    QByteArray sello;
    if (!decode(satSeal, sello)) {
        v.satSeal = Verdict::Invalid;
        v.satSealReason = QStringLiteral("el SelloSAT no es base64");
        return;
    }
    v.satSeal = signature(
        cert, v11 ? "SHA256" : "SHA1", [&] { return QStringLiteral("del timbre %1").arg(v11 ? QStringLiteral("1.1") : QStringLiteral("1.0")); },
        v.stampString.text, sello,
        [&] { return QStringLiteral("el SelloSAT no corresponde a la cadena del timbre con el certificado %1").arg(numero); },
        v.satSealReason);
}

} // namespace

// The switch has no default; Unverified leaves it by the break and shares the last return, where
// the reason is printed even if empty.
QString verdictText(Verdict v, const QString& reason)
{
    switch (v) {
    case Verdict::Valid:
        return QStringLiteral("válido");
    case Verdict::Invalid:
        return reason.isEmpty() ? QStringLiteral("inválido") : QStringLiteral("inválido (%1)").arg(reason);
    case Verdict::Unverified:
        break;
    }
    return QStringLiteral("sin verificar (%1)").arg(reason);
}

// Unverified does not block approval: a document whose stamp could not be checked for lack of a
// folder still passes. Warnings are not considered either.
bool CfdiVerification::approved() const
{
    return sello != Verdict::Invalid && satSeal != Verdict::Invalid && certificateMatches;
}

// Accepts PEM as well, since it goes through readCertificate. Empty when the bytes are not a
// certificate.
QString certificateSerial(const QByteArray& der)
{
    Certificate c = readCertificate(der);
    return c ? numberOf(c.get()) : QString();
}

// The certificate block must come before the seal, which uses both its pointer and its reason. The
// document needs a root element.
CfdiVerification verifyCfdi(const xmlDoc* doc, const QString& folder)
{
    CfdiVerification v;
    const CfdiVersion version = identifyVoucher(doc);
    v.version = version.version;
    v.string = CadenaOriginalSAT(doc);
    v.complements = complementsFound(doc);
    const xmlNode* r = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
    // Decides the spelling of the attributes and the digest for the whole function.
    const bool may = v.version == QLatin1String("3.3") || v.version == QLatin1String("4.0");
    const QString sealText = attr(r, "sello", "Sello", may);
    const QString certText = attr(r, "certificado", "Certificado", may);
    const QString noCertificado = attr(r, "noCertificado", "NoCertificado", may).trimmed();

    // The certificate the comprobante carries.
    RecentCertificate& recent = recentCertificate(false);
    X509* cert = nullptr;
    if (certText.trimmed().isEmpty()) {
        v.certificateReason = QStringLiteral("el comprobante no incluye su certificado");
    } else {
        QByteArray der;
        if (decode(certText, der))
            cert = recent.read(der);
        if (!cert) {
            v.certificateMatches = false;
            v.certificateReason = QStringLiteral("el certificado del comprobante no se puede leer");
        } else {
            v.certificateRead = true;
            v.certificateNumber = numberOf(cert);
            v.validFrom = dateOf(X509_get0_notBefore(cert));
            v.validTo = dateOf(X509_get0_notAfter(cert));
            if (v.certificateNumber != noCertificado) {
                // A number that does not match fails approval but does not stop the work: the seal
                // is still verified with the certificate that is embedded.
                v.certificateMatches = false;
                v.certificateReason = QStringLiteral("NoCertificado del comprobante es %1").arg(noCertificado);
            }
            const QDateTime fecha = QDateTime::fromString(attr(r, "fecha", "Fecha", may).trimmed(), Qt::ISODate);
            if (fecha.isValid() && v.validFrom.isValid()) {
                QDateTime f = fecha;
                // Changes the label and not the clock: 12:00 stays 12:00. The comparison with the
                // certificate's limits is then made on the written reading, whatever the time zone
                // of the machine.
                f.setTimeSpec(Qt::UTC);
                if (f < v.validFrom || f > v.validTo)
                    v.warnings << QStringLiteral("El certificado no estaba vigente en la fecha del comprobante");
            }
        }
    }

    // The comprobante's seal.
    QByteArray sello;
    // These first three branches explain why the seal could not be checked and leave its verdict
    // as constructed. Only a seal that was actually examined can become Valid or Invalid.
    if (!v.string.withoutRule.isEmpty()) {
        v.sealReason = QStringLiteral("no hay regla para %1").arg(v.string.withoutRule);
    } else if (sealText.trimmed().isEmpty()) {
        v.sealReason = QStringLiteral("el comprobante no tiene sello");
    } else if (!cert) {
        v.sealReason = v.certificateReason;
    } else if (!decode(sealText, sello)) {
        v.sello = Verdict::Invalid;
        v.sealReason = QStringLiteral("el sello no es base64");
    } else {
        // MD5 for CFDs sealed before 2011, SHA-1 from then and for every CFDI up to 3.2, SHA-256 from 3.3.
        const char* md = may ? "SHA256" : "SHA1";
        // Applies to CFDs only. A fecha beginning "2010" gives 2010 and selects MD5, one beginning
        // "2011" keeps SHA-1; a missing fecha gives 0 and so MD5.
        const bool before2011 = !version.cfdi && attr(r, "fecha").left(4).toInt() < 2011;
        if (before2011)
            md = "MD5";
        const auto rule = [&] {
            QString t = QStringLiteral("de la versión %1").arg(v.version);
            if (!version.cfdi)
                t += before2011 ? QStringLiteral(" antes de 2011") : QStringLiteral(" desde 2011");
            return t;
        };
        v.sello = signature(
            cert, md, rule, v.string.text, sello,
            [&] { return QStringLiteral("el sello no corresponde a la cadena original con el certificado %1").arg(v.certificateNumber); },
            v.sealReason);
    }

    // The stamp.
    if (const xmlNode* t = stamp(r)) {
        v.stamped = true;
        // Built before the call because verifyStamp reads it from v and gives up when its text is
        // empty.
        v.stampString = CadenaOriginalTFD(doc);
        verifyStamp(t, sealText, folder, v);
    } else {
        v.satSealReason = QStringLiteral("el comprobante no está timbrado");
    }

    checkTotals(r, may, v.warnings);
    return v;
}

} // namespace brevant::cfdi
