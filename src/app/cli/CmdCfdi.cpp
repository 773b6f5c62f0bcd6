// cfdi FILE.xml [--xtr FILE] [--json] [--qr FILE.png]
// verifica FILE.xml [--certificados-sat DIR]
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

BREVANT_TEXT_COMMAND("verifica", "verifica FILE.xml [--certificados-sat DIR]",
                     "checks a CFDI's seal, certificate, stamp and totals the way the tax authority does")
{
    Args a(ctx.args, {QStringLiteral("--certificados-sat=")});
    a.expectPositional(1, 1);
    QString carpeta = a.value(QStringLiteral("--certificados-sat"));
    if (carpeta.isEmpty())
        carpeta = InstallationSettings().value(QStringLiteral("CFDI/CertificadosSAT"));
    const cfdi::XmlDoc doc = cfdi::readXmlFileSafe(a.positional().first());
    const cfdi::VerificacionCfdi v = cfdi::VerificaCfdi(doc.get(), carpeta);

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
