// plantilla --formato FILE.rtm [--xml CFDI.xml] [--serie S --folio F --concepto C] --salida OUT.pdf [--png DIR]
//           [--imprimir [--impresora NAME] [--copias N]]
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "batch/DataModule.h"
#include "report/GeneradorPdf.h"
#include "report/PdfExporter.h"
#include "report/PngExporter.h"
#include "views/Impresoras.h"

#include <QFileInfo>

namespace brevant {

BREVANT_COMMAND("plantilla",
                "plantilla --formato FILE.rtm [--xml CFDI.xml] [--serie S --folio F --concepto C] --salida OUT.pdf [--png DIR]\n"
                "plantilla --formato FILE.rtm [--xml CFDI.xml] [--serie S --folio F --concepto C] [--salida OUT.pdf] --imprimir "
                "[--impresora NAME] [--copias N]",
                "renders a template with a document's data to a PDF, to PNG pages (150 dpi) or to a printer")
{
    Args a(ctx.args, {QStringLiteral("--formato="), QStringLiteral("--xml="), QStringLiteral("--serie="), QStringLiteral("--folio="),
                      QStringLiteral("--concepto="), QStringLiteral("--salida="), QStringLiteral("--png="), QStringLiteral("--imprimir"),
                      QStringLiteral("--impresora="), QStringLiteral("--copias=")});
    a.expectPositional(0, 0);
    const QString formato = a.required(QStringLiteral("--formato"));
    const QString salida = a.value(QStringLiteral("--salida"));
    const QString png = a.value(QStringLiteral("--png"));
    const bool imprimir = a.has(QStringLiteral("--imprimir"));
    if (salida.isEmpty() && png.isEmpty() && !imprimir)
        throw UsageError(QStringLiteral("falta --salida (o --png, o --imprimir)"));
    if (!imprimir && (a.has(QStringLiteral("--impresora")) || a.has(QStringLiteral("--copias"))))
        throw UsageError(QStringLiteral("--impresora y --copias van con --imprimir"));
    PrintRequest impresion;
    if (a.has(QStringLiteral("--copias"))) {
        bool ok = false;
        impresion.copies = a.value(QStringLiteral("--copias")).toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("--copias debe ser un número entero: %1").arg(a.value(QStringLiteral("--copias"))));
    }
    const QString xml = a.value(QStringLiteral("--xml"));
    const bool documento = a.has(QStringLiteral("--folio")) || a.has(QStringLiteral("--concepto")) || a.has(QStringLiteral("--serie"));
    if (documento && (!a.has(QStringLiteral("--folio")) || !a.has(QStringLiteral("--concepto"))))
        throw UsageError(QStringLiteral("--serie, --folio y --concepto van juntos"));

    // The output never replaces one of the files it is made from.
    for (const QString& entrada : {formato, xml})
        if (sameFile(salida, entrada))
            throw UsageError(QStringLiteral("--salida %1 es el archivo de entrada %2; no se sobrescribe").arg(salida, entrada));

    TDataModuleBrevantInvoice& dm = documento ? ctx.companyDataModule() : ctx.dataModule();
    if (!xml.isEmpty())
        dm.CargaCfdiPlantilla(xml);
    if (documento) {
        dm.LeeDatosAdminPaqPorConcepto(a.value(QStringLiteral("--serie")), a.required(QStringLiteral("--folio")),
                                       a.required(QStringLiteral("--concepto")));
    }
    // The template is checked against the data just read.
    dm.CargaFormato(formato);
    report::PageModel model = dm.LlenaReporte();
    const QString name = NombreSinExtension(salida.isEmpty() ? formato : salida);
    model.info.title = (dm.ppReport().layoutName().isEmpty() ? NombreSinExtension(formato) : dm.ppReport().layoutName()) +
                       QLatin1Char(' ') + name;
    model.info.creator = report::PdfCreator;
    model.info.author = report::PdfAuthor;
    model.info.subject = report::PdfSubject;
    if (!salida.isEmpty()) {
        report::PdfExporter::write(model, salida);
        ctx.out << QFileInfo(salida).absoluteFilePath() << "\n";
    }
    if (!png.isEmpty())
        for (const QString& p : report::PngExporter::write(model, png))
            ctx.out << p << "\n";
    if (imprimir) {
        // The printer named here, else the one the template names, else the system default.
        impresion.printer = a.value(QStringLiteral("--impresora"), dm.ppReport().layoutPrinter());
        if (!ctx.prompts.printDialog(impresion))
            return 0;
        const QString printer = views::Impresoras::resuelve(impresion.printer);
        const int job = views::Impresoras::imprime(model, printer, impresion.copies, model.info.title);
        ctx.out << printer << "-" << job << "\n";
    }
    if (documento)
        dm.CierraAdminPaq();
    return 0;
}

} // namespace brevant
