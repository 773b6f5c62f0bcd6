#pragma once
// Checks a comprobante the way the tax authority does: its seal against its original string with
// the certificate it carries, the certificate's number, the stamp's seal with the authority's
// certificate (from a folder of NNNN.cer files), and whether its totals add up.
#include "cfdi/SatString.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace brevant::cfdi {

enum class Verdict { Valid, Invalid, Unverified };
// "válido", "inválido", "sin verificar (motivo)".
QString verdictText(Verdict v, const QString& reason);

struct CfdiVerification {
    QString version;
    SatString string;
    Verdict sello = Verdict::Unverified;
    QString sealReason;
    // The certificate inside the file.
    bool certificateRead = false;
    bool certificateMatches = true; // its serial number is the comprobante's NoCertificado
    QString certificateNumber;
    QDateTime validFrom, validTo; // UTC
    QString certificateReason; // why it could not be read or does not match
    // The stamp.
    bool stamped = false;
    SatString stampString;
    Verdict satSeal = Verdict::Unverified;
    QString satSealReason;
    QStringList warnings; // totals that do not add up, a certificate used outside its validity
    std::vector<FoundComplement> complements;

    // Every check that could be made passed.
    bool approved() const;
};

// Throws XmlError when the document is not a CFD/CFDI comprobante.
CfdiVerification verifyCfdi(const xmlDoc* doc, const QString& satCertificatesFolder);

// The number the authority gives a certificate: the digits its serial number spells in ASCII
// (the serial in decimal when it does not spell digits). Empty for bytes that are no certificate.
QString certificateSerial(const QByteArray& der);

} // namespace brevant::cfdi
