// cfdi FILE.xml [--xtr FILE] [--json] [--qr FILE.png]
// verifica FILE.xml [--certificados-sat DIR] [--json]
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "batch/DataModule.h"
#include "cfdi/ImagenQR.h"
#include "cfdi/RecordJson.h"
#include "cfdi/CfdiVerification.h"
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
    // The option wins over the configured file; when neither names one, the command ends before it
    // loads anything.
    QString xtr = a.value(QStringLiteral("--xtr"));
    if (xtr.isEmpty())
        xtr = dm.settings().LeeRegistro(QStringLiteral("xtrFile"));
    if (xtr.isEmpty())
        throw Error(QStringLiteral("No está configurado el archivo de transformación (xtrFile); use --xtr"));
    const QString qr = a.value(QStringLiteral("--qr"));
    // Compared before any work is done, since the QR code is written over whatever file has that
    // name, be it the CFDI or the transformation.
    for (const QString& entry : {a.positional().first(), xtr})
        if (sameFile(qr, entry))
            throw UsageError(QStringLiteral("--qr %1 es el archivo de entrada %2; no se sobrescribe").arg(qr, entry));
    // The transformation is loaded first, so that it is in place when LeeXML() reads the document.
    dm.loadTransformation(xtr);
    if (!dm.LeeXML(a.positional().first()))
        throw Error(dm.Cfdi().lastError());

    // The text or JSON goes out before the QR code is made, so a failure below can follow output
    // that is already complete.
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
        // The log's length tells whether the call below added a line. With 7 lines before and 8
        // after, the last one is taken as the reason; with 7 still, it would belong to something
        // older and a general message is used.
        const qsizetype before = dm.gLog().size();
        // Failure shows only in the picture staying null.
        dm.ppImageCFDIPrint(picture);
        if (picture.isNull())
            throw Error(dm.gLog().size() > before ? dm.gLog().lines().last() : QStringLiteral("No se generó el código QR"));
        QByteArray png;
        // The image is encoded in memory first, so a failed encoding ends the command before the
        // target file is touched.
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

// The words used in the JSON form. Unverified leaves the switch for the last return, as would a
// value outside the three; there is no default, so a compiler can warn when a verdict is added and
// not handled.
QString verdict(cfdi::Verdict v)
{
    switch (v) {
    case cfdi::Verdict::Valid:
        return QStringLiteral("válido");
    case cfdi::Verdict::Invalid:
        return QStringLiteral("inválido");
    case cfdi::Verdict::Unverified:
        break;
    }
    return QStringLiteral("sin verificar");
}

// Makes a string that could not be formed a JSON null, which a reader can tell from a text.
QJsonValue textOrNull(const QByteArray& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(text));
}

// An invalid time, such as that of a certificate that was not read, becomes null instead of an
// empty string.
QJsonValue fecha(const QDateTime& t)
{
    return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue();
}

// Every field the text form prints, and the complements found with whether they had a rule.
QByteArray verificationJson(const cfdi::CfdiVerification& v)
{
    // QJsonObject keeps its keys sorted by name, so the order of the insertions below does not
    // show in the output.
    QJsonObject o;
    o.insert(QStringLiteral("Version"), v.version);
    o.insert(QStringLiteral("CadenaOriginalSAT"), textOrNull(v.string.text));
    o.insert(QStringLiteral("SinRegla"), v.string.withoutRule);
    o.insert(QStringLiteral("Sello"), QJsonObject{{QStringLiteral("veredicto"), verdict(v.sello)},
                                                  {QStringLiteral("motivo"), v.sealReason}});
    o.insert(QStringLiteral("Certificado"),
             QJsonObject{{QStringLiteral("leido"), v.certificateRead},
                         {QStringLiteral("numero"), v.certificateNumber},
                         {QStringLiteral("vigenteDesde"), fecha(v.validFrom)},
                         {QStringLiteral("vigenteHasta"), fecha(v.validTo)},
                         {QStringLiteral("coincide"), v.certificateMatches},
                         {QStringLiteral("motivo"), v.certificateReason}});
    o.insert(QStringLiteral("Timbrado"), v.stamped);
    o.insert(QStringLiteral("CadenaOriginalTFD"), textOrNull(v.stampString.text));
    o.insert(QStringLiteral("SinReglaTFD"), v.stampString.withoutRule);
    o.insert(QStringLiteral("SelloSAT"), QJsonObject{{QStringLiteral("veredicto"), verdict(v.satSeal)},
                                                     {QStringLiteral("motivo"), v.satSealReason}});
    o.insert(QStringLiteral("Avisos"), QJsonArray::fromStringList(v.warnings));
    // An array keeps the order in which the complements were found, and with none it is written as
    // an empty list.
    QJsonArray complements;
    for (const cfdi::FoundComplement& c : v.complements)
        complements.append(QJsonObject{{QStringLiteral("nombre"), c.name},
                                        {QStringLiteral("espacio"), c.space},
                                        {QStringLiteral("version"), c.version},
                                        {QStringLiteral("deConcepto"), c.fromConcept},
                                        {QStringLiteral("veces"), c.times},
                                        {QStringLiteral("conRegla"), c.withRule}});
    o.insert(QStringLiteral("Complementos"), complements);
    // The same answer that decides the command's exit code.
    o.insert(QStringLiteral("Aprobado"), v.approved());
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace

BREVANT_TEXT_COMMAND("verifica", "verifica FILE.xml [--certificados-sat DIR] [--json]",
                     "checks a CFDI's seal, certificate, stamp and totals the way the tax authority does")
{
    Args a(ctx.args, {QStringLiteral("--certificados-sat="), QStringLiteral("--json")});
    a.expectPositional(1, 1);
    QString folder = a.value(QStringLiteral("--certificados-sat"));
    // The installation's setting stands in for a missing option. It can be empty as well, and is
    // then handed on as it is.
    if (folder.isEmpty())
        folder = InstallationSettings().value(QStringLiteral("CFDI/CertificadosSAT"));
    // doc keeps the parsed tree while verifyCfdi() works on a plain pointer into it.
    const cfdi::XmlDoc doc = cfdi::readXmlFileSafe(a.positional().first());
    const cfdi::CfdiVerification v = cfdi::verifyCfdi(doc.get(), folder);
    // Both forms end with the same codes, 0 for approved and 1 for not: a document that fails the
    // checks is a result here, not an error thrown.
    if (a.has(QStringLiteral("--json"))) {
        ctx.out << QString::fromUtf8(verificationJson(v));
        return v.approved() ? 0 : 1;
    }

    ctx.out << "Version: " << v.version << "\n";
    // An empty string means that none was formed, and withoutRule then names what had no rule.
    ctx.out << "CadenaOriginalSAT: "
            << (v.string.text.isEmpty() ? QStringLiteral("sin formar (no hay regla para %1)").arg(v.string.withoutRule)
                                         : QString::fromUtf8(v.string.text))
            << "\n";
    ctx.out << "Sello: " << cfdi::verdictText(v.sello, v.sealReason) << "\n";
    // Number and dates are printed only for a certificate that was read; otherwise the reason
    // takes their place.
    if (v.certificateRead) {
        ctx.out << "Certificado: " << v.certificateNumber << ", vigente del "
                << v.validFrom.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << " al "
                << v.validTo.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << " UTC";
        if (!v.certificateMatches)
            ctx.out << " (no coincide: " << v.certificateReason << ")";
        ctx.out << "\n";
    } else {
        ctx.out << "Certificado: " << v.certificateReason << "\n";
    }
    // The stamp's string is left out for a document without a stamp, but the SelloSAT line is
    // printed either way, with its own reason.
    if (v.stamped)
        ctx.out << "CadenaOriginalTFD: "
                << (v.stampString.text.isEmpty() ? QStringLiteral("sin formar (no hay regla para %1)").arg(v.stampString.withoutRule)
                                                   : QString::fromUtf8(v.stampString.text))
                << "\n";
    ctx.out << "SelloSAT: " << cfdi::verdictText(v.satSeal, v.satSealReason) << "\n";
    // Warnings are listed for the reader; the exit code asks approved() alone.
    for (const QString& w : v.warnings)
        ctx.out << "Aviso: " << w << "\n";
    return v.approved() ? 0 : 1;
}

} // namespace brevant
