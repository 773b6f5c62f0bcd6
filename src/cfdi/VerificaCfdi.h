#pragma once
// Checks a comprobante the way the tax authority does: its seal against its original string with
// the certificate it carries, the certificate's number, the stamp's seal with the authority's
// certificate (from a folder of NNNN.cer files), and whether its totals add up.
#include "cfdi/CadenaSat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace brevant::cfdi {

enum class Veredicto { Valido, Invalido, SinVerificar };
// "válido", "inválido", "sin verificar (motivo)".
QString textoVeredicto(Veredicto v, const QString& motivo);

struct VerificacionCfdi {
    QString version;
    CadenaSat cadena;
    Veredicto sello = Veredicto::SinVerificar;
    QString motivoSello;
    // The certificate inside the file.
    bool certificadoLeido = false;
    bool certificadoCoincide = true; // its serial number is the comprobante's NoCertificado
    QString certificadoNumero;
    QDateTime vigenteDesde, vigenteHasta; // UTC
    QString motivoCertificado; // why it could not be read or does not match
    // The stamp.
    bool timbrado = false;
    CadenaSat cadenaTimbre;
    Veredicto selloSat = Veredicto::SinVerificar;
    QString motivoSelloSat;
    QStringList avisos; // totals that do not add up, a certificate used outside its validity
    std::vector<ComplementoHallado> complementos;

    // Every check that could be made passed.
    bool aprobado() const;
};

// Throws XmlError when the document is not a CFD/CFDI comprobante.
VerificacionCfdi VerificaCfdi(const xmlDoc* doc, const QString& carpetaCertificadosSat);

// The number the authority gives a certificate: the digits its serial number spells in ASCII
// (the serial in decimal when it does not spell digits). Empty for bytes that are no certificate.
QString NumeroCertificado(const QByteArray& der);

} // namespace brevant::cfdi
