#pragma once
// Test keys and certificates made with OpenSSL on the spot, and the sealing of CFDI templates with
// them: the issuer's seal over the comprobante's string and the stamp's seal over the stamp's.
// A template marks @NOCERT@, @CERT@, @SELLO@, @NOCERTSAT@ and @SELLOSAT@.
#include "cfdi/SatString.h"
#include "cfdi/XmlSafe.h"

#include <QByteArray>
#include <QString>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace brevant::test {

class TestKey {
public:
    // numero: the certificate number (its serial spells it in ASCII, as the authority's do).
    explicit TestKey(const char* numero, const char* subjectName = "BREVANT PRUEBA") : m_number(QString::fromLatin1(numero))
    {
        m_key = EVP_RSA_gen(2048);
        m_cert = X509_new();
        if (!m_key || !m_cert)
            throw std::runtime_error("no test key");
        X509_set_version(m_cert, 2);
        BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(numero), int(qstrlen(numero)), nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(m_cert));
        BN_free(bn);
        ASN1_TIME_set_string(X509_getm_notBefore(m_cert), "20200101000000Z");
        ASN1_TIME_set_string(X509_getm_notAfter(m_cert), "20300101000000Z");
        X509_NAME* name = X509_get_subject_name(m_cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subjectName), -1, -1, 0);
        X509_set_issuer_name(m_cert, name);
        X509_set_pubkey(m_cert, m_key);
        X509_sign(m_cert, m_key, EVP_sha256());
        unsigned char* der = nullptr;
        const int n = i2d_X509(m_cert, &der);
        m_der = QByteArray(reinterpret_cast<const char*>(der), n);
        OPENSSL_free(der);
    }
    ~TestKey()
    {
        X509_free(m_cert);
        EVP_PKEY_free(m_key);
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const QString& numero() const { return m_number; }
    const QByteArray& der() const { return m_der; }

    // The signature of datos, in base64.
    QByteArray signature(const QByteArray& data, const EVP_MD* md) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t len = 0;
        QByteArray sig;
        if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, m_key) == 1
            && EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1) {
            sig.resize(qsizetype(len));
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
            sig.resize(qsizetype(len));
        }
        EVP_MD_CTX_free(ctx);
        return sig.toBase64();
    }

private:
    QString m_number;
    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    QByteArray m_der;
};

// The issuer's and the authority's test keys, made once per test program.
inline const TestKey& issuerKey()
{
    static const TestKey k("30001000000500003416", "COMERCIALIZADORA BREVANT DEMO");
    return k;
}
inline const TestKey& satKey()
{
    static const TestKey k("00001000000509846663", "SERVICIO DE ADMINISTRACION TRIBUTARIA PRUEBA");
    return k;
}

// Fills a template's marks and seals it: the comprobante with the issuer's key (SHA-256 from 3.3,
// SHA-1 before), then its stamp with the authority's key (SHA-256 for TFD 1.1).
inline QByteArray sealCfdi(QByteArray xml, const TestKey& issuer = issuerKey(), const TestKey& sat = satKey())
{
    xml.replace("@NOCERT@", issuer.numero().toLatin1());
    xml.replace("@CERT@", issuer.der().toBase64());
    xml.replace("@NOCERTSAT@", sat.numero().toLatin1());
    {
        const cfdi::XmlDoc doc = cfdi::parseXmlSafe(xml, QStringLiteral("plantilla"));
        const cfdi::CfdiVersion v = cfdi::identifyVoucher(doc.get());
        const bool sha256 = v.version == QLatin1String("3.3") || v.version == QLatin1String("4.0");
        xml.replace("@SELLO@", issuer.signature(cfdi::CadenaOriginalSAT(doc.get()).text, sha256 ? EVP_sha256() : EVP_sha1()));
    }
    if (xml.contains("@SELLOSAT@")) {
        const cfdi::XmlDoc doc = cfdi::parseXmlSafe(xml, QStringLiteral("plantilla"));
        const bool v11 = !xml.contains("TimbreFiscalDigital version=\"1.0\"");
        xml.replace("@SELLOSAT@", sat.signature(cfdi::CadenaOriginalTFD(doc.get()).text, v11 ? EVP_sha256() : EVP_sha1()));
    }
    return xml;
}

} // namespace brevant::test
