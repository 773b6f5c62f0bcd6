// EnviaImpresora through the data module, on a private CUPS scheduler: the document type's printer
// and copies, else the printer the template names; the print dialog only when asked; an unknown
// printer is an error that sends nothing.
#include "core/Error.h"
#include "core/Prompts.h"
#include "batch/DataModule.h"
#include "support/CupsServer.h"
#include "support/DemoCompany.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

QStringList stages(const RunLog& log)
{
    QStringList s;
    for (const QString& l : log.lines())
        if (l.contains(QStringLiteral(" Salida a impresora")))
            s << l.left(l.indexOf(QStringLiteral(" Salida a impresora")));
    return s;
}

} // namespace

TEST(EnviaImpresora, TypePrinterAndCopiesElseTheTemplatesPrinter)
{
    CupsServer cups;
    ASSERT_TRUE(cups.error().isEmpty()) << cups.error().toStdString();
    for (const char* q : {"Mostrador", "Facturacion"})
        ASSERT_TRUE(cups.addPdfQueue(QLatin1String(q), q[0] == 'M').isEmpty());
    cups.applyToProcess();

    DemoCompany demo;
    const QString templatePath = demo.box.file(QStringLiteral("conimpresora.rtm"));
    QByteArray layout = readFile(sourcePath(QStringLiteral("data/templates/factura.rtm")));
    ASSERT_TRUE(layout.contains("<report "));
    writeFile(templatePath, layout.replace("<report ", "<report printer=\"Facturacion\" "));
    // cups-pdf names its files after the job, titled with the type's description.
    const QString title = QStringLiteral("Factura%1x%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
    const QString e = demo.prepare({}, {S({"tipo", "add", "IdDocuemnto=FAC", "Paginas=0"})
                                            << (QStringLiteral("Documento=") + title) << (QStringLiteral("Formato=") + templatePath)});
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    demo.box.applyToProcess();
    demo.dsn.applyToProcess();

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    dm.DireccionaODBC(dm.companyValue(QStringLiteral("Alias")).toString());
    ASSERT_TRUE(dm.selectTypeByConcept(QStringLiteral("FAC")));
    const int type = dm.typeValue(QStringLiteral("ID")).toInt();
    dm.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1002"), QStringLiteral("FAC"));
    dm.loadLayout(templatePath);

    // No printer on the type, Paginas 0: the template's printer, one copy.
    dm.EnviaImpresora(false);
    EXPECT_EQ(stages(dm.gLog()), (QStringList{QStringLiteral("Inicia"), QStringLiteral("Termina")}));
    ASSERT_EQ(cups.jobCount(), 1);
    EXPECT_TRUE(cups.jobAttributes(1).value(QStringLiteral("job-printer-uri")).endsWith(QStringLiteral("/Facturacion")));
    EXPECT_EQ(cups.jobAttributes(1).value(QStringLiteral("copies")), QStringLiteral("1"));
    const RemoveOnExit first{cups.waitForPdf(1, title)};
    EXPECT_FALSE(first.path.isEmpty());
    const QString text = toolOutput(QStringLiteral("pdftotext"), {cups.spooledDocument(1), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("No. Cliente: C0002"))) << text.toStdString();

    // The type's printer and copies win; the dialog (headless: OK as it stands) keeps them.
    ASSERT_TRUE(demo.run(S({"tipo", "set"}) << QString::number(type) << S({"Impresora=mostrador", "Paginas=3"})).exitCode == 0);
    ASSERT_TRUE(dm.selectTypeByConcept(QStringLiteral("FAC")));
    dm.EnviaImpresora(true);
    ASSERT_EQ(cups.jobCount(), 2);
    EXPECT_TRUE(cups.jobAttributes(2).value(QStringLiteral("job-printer-uri")).endsWith(QStringLiteral("/Mostrador")));
    EXPECT_EQ(cups.jobAttributes(2).value(QStringLiteral("copies")), QStringLiteral("3"));
    const RemoveOnExit second{cups.waitForPdf(2, title)};

    // A cancelled dialog prints nothing.
    prompts.answerPrint = false;
    dm.EnviaImpresora(true);
    EXPECT_EQ(cups.jobCount(), 2);
    prompts.answerPrint = true;

    // A printer that is not installed: the error names it and the installed ones; nothing is sent.
    ASSERT_TRUE(demo.run(S({"tipo", "set"}) << QString::number(type) << S({"Impresora=Bodega"})).exitCode == 0);
    ASSERT_TRUE(dm.selectTypeByConcept(QStringLiteral("FAC")));
    try {
        dm.EnviaImpresora(false);
        ADD_FAILURE() << "no error";
    } catch (const Error& err) {
        EXPECT_EQ(err.message(), QStringLiteral("No existe la impresora \"Bodega\"; impresoras instaladas: Facturacion, Mostrador (predeterminada)"));
    }
    EXPECT_EQ(cups.jobCount(), 2);
    EXPECT_EQ(stages(dm.gLog()).last(), QStringLiteral("Inicia"));
}
