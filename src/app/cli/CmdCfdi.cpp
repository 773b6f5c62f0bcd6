// cfdi FILE.xml [--xtr FILE] [--json] [--qr FILE.png]
// verifica FILE.xml [--certificados-sat DIR] [--json]
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "batch/DataModule.h"
#include "cfdi/ImagenQR.h"
#include "cfdi/RecordJson.h"
#include "cfdi/VerificaCfdi.h"
#include "cfdi/XmlSafe.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brevant {

BREVANT_COMMAND("cfdi", "cfdi FILE.xml [--xtr FILE] [--json] [--qr FILE.png]",
                "loads a CFDI file and prints its original strings, its flat record or its QR code")
{
    Args a(ctx.args, {QStringLiteral("--xtr="), QStringLiteral("--json"), QStringLiteral("--qr=")});
    a.expectPositional(1, 1);
    TDataModuleBrevantInvoice& dm = ctx.dataModule();
    QString xtr = a.value(QStringLiteral("--xtr"));
    if (xtr.isEmpty())
        xtr = dm.settings().LeeRegistro(QStringLiteral("xtrFile"));
    if (xtr.isEmpty())
        throw Error(QStringLiteral("No está configurado el archivo de transformación (xtrFile); use --xtr"));
    const QString qr = a.value(QStringLiteral("--qr"));
    for (const QString& entrada : {a.positional().first(), xtr})
        if (sameFile(qr, entrada))
            throw UsageError(QStringLiteral("--qr %1 es el archivo de entrada %2; no se sobrescribe").arg(qr, entrada));
    dm.CargaTransformacion(xtr);
    if (!dm.LeeXML(a.positional().first()))
        throw Error(dm.Cfdi().ultimoError());

    if (a.has(QStringLiteral("--json"))) {
        ctx.out << QString::fromUtf8(cfdi::recordJson(dm.ClientDataSetXML()));
    } else {
        RecordSet& h = dm.ClientDataSetXML();
        ctx.out << "CadenaOriginal: " << h.text(QStringLiteral("CadenaOriginal")) << "\n";
        ctx.out << "CadenaOriginalCFDI: " << h.text(QStringLiteral("CadenaOriginalCFDI")) << "\n";
        ctx.out << "CadenaOriginalCCDS: " << h.text(QStringLiteral("CadenaOriginalCCDS")) << "\n";
    }

    if (!qr.isEmpty()) {
        QImage picture;
        const qsizetype before = dm.gLog().size();
        dm.ppImageCFDIPrint(picture);
        if (picture.isNull())
            throw Error(dm.gLog().size() > before ? dm.gLog().lines().last() : QStringLiteral("No se generó el código QR"));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            throw Error(QStringLiteral("No se pudo escribir %1: no se pudo codificar el PNG").arg(qr));
        writeWholeFile(qr, png);
    }
    return 0;
}

} // namespace brevant

namespace brevant {

namespace {

QString veredicto(cfdi::Veredicto v)
{
    switch (v) {
    case cfdi::Veredicto::Valido:
        return QStringLiteral("válido");
    case cfdi::Veredicto::Invalido:
        return QStringLiteral("inválido");
    case cfdi::Veredicto::SinVerificar:
        break;
    }
    return QStringLiteral("sin verificar");
}

QJsonValue textoONulo(const QByteArray& texto)
{
    return texto.isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(texto));
}

QJsonValue fecha(const QDateTime& t)
{
    return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue();
}

// Every field the text form prints, and the complements found with whether they had a rule.
QByteArray verificacionJson(const cfdi::VerificacionCfdi& v)
{
    QJsonObject o;
    o.insert(QStringLiteral("Version"), v.version);
    o.insert(QStringLiteral("CadenaOriginalSAT"), textoONulo(v.cadena.texto));
    o.insert(QStringLiteral("SinRegla"), v.cadena.sinRegla);
    o.insert(QStringLiteral("Sello"), QJsonObject{{QStringLiteral("veredicto"), veredicto(v.sello)},
                                                  {QStringLiteral("motivo"), v.motivoSello}});
    o.insert(QStringLiteral("Certificado"),
             QJsonObject{{QStringLiteral("leido"), v.certificadoLeido},
                         {QStringLiteral("numero"), v.certificadoNumero},
                         {QStringLiteral("vigenteDesde"), fecha(v.vigenteDesde)},
                         {QStringLiteral("vigenteHasta"), fecha(v.vigenteHasta)},
                         {QStringLiteral("coincide"), v.certificadoCoincide},
                         {QStringLiteral("motivo"), v.motivoCertificado}});
    o.insert(QStringLiteral("Timbrado"), v.timbrado);
    o.insert(QStringLiteral("CadenaOriginalTFD"), textoONulo(v.cadenaTimbre.texto));
    o.insert(QStringLiteral("SinReglaTFD"), v.cadenaTimbre.sinRegla);
    o.insert(QStringLiteral("SelloSAT"), QJsonObject{{QStringLiteral("veredicto"), veredicto(v.selloSat)},
                                                     {QStringLiteral("motivo"), v.motivoSelloSat}});
    o.insert(QStringLiteral("Avisos"), QJsonArray::fromStringList(v.avisos));
    QJsonArray complementos;
    for (const cfdi::ComplementoHallado& c : v.complementos)
        complementos.append(QJsonObject{{QStringLiteral("nombre"), c.nombre},
                                        {QStringLiteral("espacio"), c.espacio},
                                        {QStringLiteral("version"), c.version},
                                        {QStringLiteral("deConcepto"), c.deConcepto},
                                        {QStringLiteral("veces"), c.veces},
                                        {QStringLiteral("conRegla"), c.conRegla}});
    o.insert(QStringLiteral("Complementos"), complementos);
    o.insert(QStringLiteral("Aprobado"), v.aprobado());
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace

BREVANT_TEXT_COMMAND("verifica", "verifica FILE.xml [--certificados-sat DIR] [--json]",
                     "checks a CFDI's seal, certificate, stamp and totals the way the tax authority does")
{
    Args a(ctx.args, {QStringLiteral("--certificados-sat="), QStringLiteral("--json")});
    a.expectPositional(1, 1);
    QString carpeta = a.value(QStringLiteral("--certificados-sat"));
    if (carpeta.isEmpty())
        carpeta = InstallationSettings().value(QStringLiteral("CFDI/CertificadosSAT"));
    const cfdi::XmlDoc doc = cfdi::readXmlFileSafe(a.positional().first());
    const cfdi::VerificacionCfdi v = cfdi::VerificaCfdi(doc.get(), carpeta);
    if (a.has(QStringLiteral("--json"))) {
        ctx.out << QString::fromUtf8(verificacionJson(v));
        return v.aprobado() ? 0 : 1;
    }

    ctx.out << "Version: " << v.version << "\n";
    ctx.out << "CadenaOriginalSAT: "
            << (v.cadena.texto.isEmpty() ? QStringLiteral("sin formar (no hay regla para %1)").arg(v.cadena.sinRegla)
                                         : QString::fromUtf8(v.cadena.texto))
            << "\n";
    ctx.out << "Sello: " << cfdi::textoVeredicto(v.sello, v.motivoSello) << "\n";
    if (v.certificadoLeido) {
        ctx.out << "Certificado: " << v.certificadoNumero << ", vigente del "
                << v.vigenteDesde.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << " al "
                << v.vigenteHasta.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << " UTC";
        if (!v.certificadoCoincide)
            ctx.out << " (no coincide: " << v.motivoCertificado << ")";
        ctx.out << "\n";
    } else {
        ctx.out << "Certificado: " << v.motivoCertificado << "\n";
    }
    if (v.timbrado)
        ctx.out << "CadenaOriginalTFD: "
                << (v.cadenaTimbre.texto.isEmpty() ? QStringLiteral("sin formar (no hay regla para %1)").arg(v.cadenaTimbre.sinRegla)
                                                   : QString::fromUtf8(v.cadenaTimbre.texto))
                << "\n";
    ctx.out << "SelloSAT: " << cfdi::textoVeredicto(v.selloSat, v.motivoSelloSat) << "\n";
    for (const QString& w : v.avisos)
        ctx.out << "Aviso: " << w << "\n";
    return v.aprobado() ? 0 : 1;
}

} // namespace brevant
