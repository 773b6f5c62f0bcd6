// GeneraPDF through the data module: the active company's digital store, the document type's
// template and description, the CFDI and the AdminPAQ rows of the demo company.
#include "core/Prompts.h"
#include "batch/DataModule.h"
#include "report/PdfGenerator.h"
#include "support/DemoCompany.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

// Compares only the start of each line and searches the whole log, earlier documents included, so
// a text that repeats for every document does not tell which one wrote it.
bool logHas(const RunLog& log, const QString& start)
{
    for (const QString& l : log.lines())
        if (l.startsWith(start))
            return true;
    return false;
}

} // namespace

// The three cases use one data module in sequence. For each, the AdminPAQ rows are read before
// GeneraPDF, and the type and layout stay selected until they are changed.
TEST(GeneraPdf, DocumentsOfBothKindsGoToTheDigitalStore)
{
    DemoCompany demo;
    const Sandbox& box = demo.box;
    const QString storeDir = box.file(QStringLiteral("almacen"));
    ASSERT_TRUE(QDir().mkpath(storeDir));
    // DocumentoDigital separates the two kinds: T for the invoice, which has a CFDI, and F for the
    // delivery note. Only the latter gets a template of its own, so the invoice is printed with an
    // empty layout path.
    const QString e = demo.prepare(
        {QStringLiteral("ALmacenDIgital=") + storeDir},
        {S({"settings", "set", "xtrFile"}) << sourcePath(QStringLiteral("data/Transformation.xtr")),
         S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "DocumentoDigital=T"}),
         S({"tipo", "add", "IdDocuemnto=REM", "Documento=Remision", "DocumentoDigital=F"})
             << (QStringLiteral("Formato=") + sourcePath(QStringLiteral("data/templates/remision.rtm")))});
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    // Has to come before the module is created, because the module works inside this process and
    // not in one started by the demo company.
    box.applyToProcess();
    demo.dsn.applyToProcess();

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    ASSERT_TRUE(dm.hasActiveCompany());
    dm.DireccionaODBC(dm.companyValue(QStringLiteral("Alias")).toString());

    // A fiscal document: named after its CFDI file, titled with the type's description.
    ASSERT_TRUE(dm.selectTypeByConcept(QStringLiteral("FAC")));
    // The transformation is loaded before the CFDI is read, the same order the test of the
    // built-in layouts follows.
    dm.loadTransformation(dm.settings().LeeRegistro(QStringLiteral("xtrFile")));
    const QString xml = sourcePath(QStringLiteral("data/cfdi/FA1001.xml"));
    ASSERT_TRUE(dm.LeeXML(xml));
    dm.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1001"), QStringLiteral("FAC"));
    dm.loadLayout(QString());
    const QString pdf = dm.GeneraPDF(xml);
    EXPECT_EQ(pdf, storeDir + QStringLiteral("/FA1001.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    // The title joins the type's description, Factura, and the base name of the file, FA1001.
    EXPECT_TRUE(toolOutput(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Factura FA1001")));
    const QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // The total in words, for 887.40.
    EXPECT_TRUE(text.contains(QStringLiteral("OCHOCIENTOS OCHENTA Y SIETE PESOS 40/100 M.N."))) << text.toStdString();
    EXPECT_TRUE(logHas(dm.gLog(), QStringLiteral("Termina Generacion PDF")));

    // A folio AdminPAQ does not have: one line, no file.
    dm.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("9999"), QStringLiteral("FAC"));
    // The CFDI of FA1001 is still loaded and the layout is unchanged, so the missing AdminPAQ rows
    // alone make GeneraPDF return an empty path.
    EXPECT_TRUE(dm.GeneraPDF(box.file(QStringLiteral("FA9999.xml"))).isEmpty());
    EXPECT_FALSE(QFile::exists(storeDir + QStringLiteral("/FA9999.pdf")));
    // The line carries the full path the PDF would have had, which ties it to this folio.
    EXPECT_TRUE(logHas(dm.gLog(), QStringLiteral("No se genero ") + storeDir + QStringLiteral("/FA9999.pdf no se encontraron datos en adminpaq")));

    // A non-fiscal document: the type's ID in hexadecimal, series and folio, its own template.
    ASSERT_TRUE(dm.selectTypeByConcept(QStringLiteral("REM")));
    // The ID is that of the type selected just above, so it must be read after the selection.
    const int id = dm.typeValue(QStringLiteral("ID")).toInt();
    dm.LeeDatosAdminPaq(QStringLiteral("RE"), QStringLiteral("7"), QStringLiteral("REM"));
    dm.loadLayout(dm.typeValue(QStringLiteral("Formato")).toString());
    // There is no XML file to take a name from, so nonFiscalSource builds one from the store, the
    // type's ID, the series and the folio.
    const QString rem = dm.GeneraPDF(report::nonFiscalSource(storeDir, id, QStringLiteral("RE"), 7));
    // Four hexadecimal digits in upper case come before series and folio: an ID of 26 would be 1A,
    // padded to 001A, and the file 001ARE7.pdf.
    EXPECT_EQ(rem, storeDir + QLatin1Char('/') + QString::number(id, 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                       QStringLiteral("RE7.pdf"));
    EXPECT_TRUE(toolOutput(QStringLiteral("pdftotext"), {rem, QStringLiteral("-")}).contains(QStringLiteral("Multímetro digital")));
}
