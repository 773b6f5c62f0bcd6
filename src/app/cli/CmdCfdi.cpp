// cfdi FILE.xml [--xtr FILE] [--json] [--qr FILE.png]
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "batch/DataModule.h"
#include "cfdi/ImagenQR.h"
#include "cfdi/RecordJson.h"

#include <QImage>
#include <QSaveFile>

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

    const QString qr = a.value(QStringLiteral("--qr"));
    if (!qr.isEmpty()) {
        QImage picture;
        const qsizetype before = dm.gLog().size();
        dm.ppImageCFDIPrint(picture);
        if (picture.isNull())
            throw Error(dm.gLog().size() > before ? dm.gLog().lines().last() : QStringLiteral("No se generó el código QR"));
        QSaveFile f(qr);
        if (!f.open(QIODevice::WriteOnly) || !picture.save(&f, "PNG") || !f.commit())
            throw Error(QStringLiteral("No se pudo escribir %1: %2").arg(qr, f.errorString()));
    }
    return 0;
}

} // namespace brevant
