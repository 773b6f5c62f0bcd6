// plantilla --formato FILE.rtm [--xml CFDI.xml] [--serie S --folio F --concepto C] --salida OUT.pdf [--png DIR]
//           [--imprimir [--impresora NAME] [--copias N]]
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "batch/DataModule.h"
#include "report/PdfGenerator.h"
#include "report/PdfExporter.h"
#include "report/PngExporter.h"
#include "output/Printers.h"

#include <QFileInfo>

namespace brevant {

// Option combinations are checked before a data module is requested. After that the order matters:
// read the data, load the layout against it, fill the report once, then hand that single page
// model to the PDF, PNG and printer branches, which can all run in one call.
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
    const QString layout = a.required(QStringLiteral("--formato"));
    const QString output = a.value(QStringLiteral("--salida"));
    const QString png = a.value(QStringLiteral("--png"));
    const bool printButton = a.has(QStringLiteral("--imprimir"));
    // At least one destination is needed; --salida may be left out when --png or --imprimir is
    // given.
    if (output.isEmpty() && png.isEmpty() && !printButton)
        throw UsageError(QStringLiteral("falta --salida (o --png, o --imprimir)"));
    if (!printButton && (a.has(QStringLiteral("--impresora")) || a.has(QStringLiteral("--copias"))))
        throw UsageError(QStringLiteral("--impresora y --copias van con --imprimir"));
    // Without --copias the request keeps the copy count PrintRequest starts with, because the
    // field is assigned only inside the branch below.
    PrintRequest printing;
    if (a.has(QStringLiteral("--copias"))) {
        bool ok = false;
        printing.copies = a.value(QStringLiteral("--copias")).toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("--copias debe ser un número entero: %1").arg(a.value(QStringLiteral("--copias"))));
    }
    const QString xml = a.value(QStringLiteral("--xml"));
    // Any one of the three options switches to document mode, which then insists on --folio and
    // --concepto. The series may be left out and is passed on as an empty string.
    const bool document = a.has(QStringLiteral("--folio")) || a.has(QStringLiteral("--concepto")) || a.has(QStringLiteral("--serie"));
    if (document && (!a.has(QStringLiteral("--folio")) || !a.has(QStringLiteral("--concepto"))))
        throw UsageError(QStringLiteral("--serie, --folio y --concepto van juntos"));

    // The output never replaces one of the files it is made from.
    for (const QString& entry : {layout, xml})
        if (sameFile(output, entry))
            throw UsageError(QStringLiteral("--salida %1 es el archivo de entrada %2; no se sobrescribe").arg(output, entry));

    // Document mode asks for the company data module, since it goes on to read a document by
    // series, folio and concept; a template with only an XML, or with no data, uses the plain one.
    TDataModuleBrevantInvoice& dm = document ? ctx.companyDataModule() : ctx.dataModule();
    if (!xml.isEmpty())
        dm.loadCfdiTemplate(xml);
    if (document) {
        dm.LeeDatosAdminPaqByConcept(a.value(QStringLiteral("--serie")), a.required(QStringLiteral("--folio")),
                                       a.required(QStringLiteral("--concepto")));
    }
    // The template is checked against the data just read.
    dm.loadLayout(layout);
    report::PageModel model = dm.fillReport();
    // The title joins the layout's own name, or its file name when it has none, to the output's
    // base name: layout "Factura" with out/F12.pdf gives "Factura F12". With no PDF requested, the
    // template's file name serves as the second part.
    const QString name = NombreSinExtension(output.isEmpty() ? layout : output);
    model.info.title = (dm.ppReport().layoutName().isEmpty() ? NombreSinExtension(layout) : dm.ppReport().layoutName()) +
                       QLatin1Char(' ') + name;
    model.info.creator = report::PdfCreator;
    model.info.author = report::PdfAuthor;
    model.info.subject = report::PdfSubject;
    if (!output.isEmpty()) {
        report::PdfExporter::write(model, output);
        ctx.out << QFileInfo(output).absoluteFilePath() << "\n";
    }
    if (!png.isEmpty())
        for (const QString& p : report::PngExporter::write(model, png))
            ctx.out << p << "\n";
    if (printButton) {
        // The printer named here, else the one the template names, else the system default.
        printing.printer = a.value(QStringLiteral("--impresora"), dm.ppReport().layoutPrinter());
        // The printer and the copies are taken from the request after this call, so they must be
        // filled in before it. Any PDF or PNG files are already written by now.
        if (!ctx.prompts.printDialog(printing))
            return 0;
        // The name is resolved once, so the line printed below shows the queue that got the job,
        // in the form printer-job, such as Laser-42.
        const QString printer = output::Printers::resolve(printing.printer);
        const int job = output::Printers::print(model, printer, printing.copies, model.info.title);
        ctx.out << printer << "-" << job << "\n";
    }
    if (document)
        dm.closeAdminPaq();
    return 0;
}

} // namespace brevant
