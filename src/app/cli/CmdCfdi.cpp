// cfdi FILE.xml [--xtr FILE] [--json] [--qr FILE.png]
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "batch/DataModule.h"
#include "cfdi/ImagenQR.h"
#include "cfdi/RecordJson.h"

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
