// Printing on a private CUPS scheduler with cups-pdf queues: the job reaches the queue by name with
// its copies, the printed PDF has the pages and text of the page model; printers listed and resolved.
#include "core/Error.h"
#include "output/Printers.h"
#include "output/Printers_p.h"
#include "support/CupsServer.h"
#include "support/DemoCompany.h"
#include "support/TestPages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace brevant;
using namespace brevant::test;
using namespace brevant::output;

namespace {

// A title no other run shares: cups-pdf names its files after it.
QString uniqueTitle(const char* base)
{
    // The process id separates runs going on at the same time, and the milliseconds separate one
    // run from the next.
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
}

// One scheduler and its two queues serve all the tests of the suite, so jobs of earlier tests may
// still be in it: tests go by job number, or compare counts before and after.
class Printing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cups = std::make_unique<CupsServer>();
        // Without a scheduler there is nothing to add queues to. The error stays in the object,
        // and SetUp reports it for each test.
        if (!cups->error().isEmpty())
            return;
        cups->applyToProcess();
        queues = cups->addPdfQueue(QStringLiteral("PDF_Oficina"), true);
        // Only when the first queue was made, so that its error is not overwritten by the result
        // of the second.
        if (queues.isEmpty())
            queues = cups->addPdfQueue(QStringLiteral("PDF_Almacen"));
    }
    static void TearDownTestSuite() { cups.reset(); }
    void SetUp() override
    {
        // When the scheduler failed, queues is still empty, so both have to be checked. A fatal
        // failure here keeps the test's body from running.
        ASSERT_TRUE(cups->error().isEmpty()) << cups->error().toStdString();
        ASSERT_TRUE(queues.isEmpty()) << queues.toStdString();
    }
    static std::unique_ptr<CupsServer> cups;
    static QString queues;
};
std::unique_ptr<CupsServer> Printing::cups;
QString Printing::queues;

} // namespace

TEST_F(Printing, TwoPagesWithThreeCopiesReachTheQueueByName)
{
    const QString title = uniqueTitle("dos-hojas");
    // The name is given in lower case and belongs to the queue that is not the default, so a job
    // that ignored the name would end up in the wrong queue and be noticed.
    const int job = Printers::print(twoTextPages(), Printers::resolve(QStringLiteral("pdf_almacen")), 3, title);
    ASSERT_GT(job, 0);
    // Printing goes on in the scheduler after print() has returned; the file has to be waited for
    // before it is examined.
    const QString pdf = cups->waitForPdf(job, title);
    ASSERT_FALSE(pdf.isEmpty()) << "no output of job " << job;
    // Declared as soon as the path is known, so the file is removed even if a later ASSERT leaves
    // the test.
    const RemoveOnExit removePdf{pdf};
    const QMap<QString, QString> attrs = cups->jobAttributes(job);
    // The copies travel as an attribute of the job; the document keeps its two pages, as pdfinfo
    // confirms below.
    EXPECT_EQ(attrs.value(QStringLiteral("copies")), QStringLiteral("3"));
    EXPECT_TRUE(attrs.value(QStringLiteral("job-printer-uri")).endsWith(QStringLiteral("/printers/PDF_Almacen")))
        << attrs.value(QStringLiteral("job-printer-uri")).toStdString();
    // Both pages printed, on the document's paper (not cropped to the queue's default).
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    // In points of 1/72 inch: 612 / 72 = 8.5 and 792 / 72 = 11, the Letter size.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts")))) << info.toStdString();
    EXPECT_EQ(attrs.value(QStringLiteral("media")), QStringLiteral("Letter"));
    // The text is taken from the document as it was sent to the queue, not from the PDF that the
    // queue produced. The "-" makes pdftotext write to standard output.
    const QString text = toolOutput(QStringLiteral("pdftotext"), {cups->spooledDocument(job), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Primera hoja: Pérez Núñez"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Segunda hoja: A&B")));

    // Copies below one print one.
    const QString otherOne = uniqueTitle("cero-copias");
    const int second = Printers::print(twoTextPages(), QStringLiteral("PDF_Oficina"), 0, otherOne);
    const RemoveOnExit removePdf2{cups->waitForPdf(second, otherOne)};
    EXPECT_EQ(cups->jobAttributes(second).value(QStringLiteral("copies")), QStringLiteral("1"));
}

TEST_F(Printing, PrintersAreListedAndAnUnknownNameSendsNothing)
{
    const std::vector<Printer> all = Printers::installed();
    ASSERT_EQ(all.size(), 2u);
    // Compares the flag of both printers, so a second default would fail as much as a missing one.
    for (const Printer& p : all)
        EXPECT_EQ(p.isDefault, p.name == QLatin1String("PDF_Oficina")) << p.name.toStdString();
    EXPECT_EQ(Printers::defaultPrinter(), QStringLiteral("PDF_Oficina"));
    // An empty name stands for the default printer.
    EXPECT_EQ(Printers::resolve(QString()), QStringLiteral("PDF_Oficina"));

    const int before = cups->jobCount();
    try {
        Printers::resolve(QStringLiteral("HP LaserJet Contabilidad"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The names come sorted, although PDF_Oficina was added first, and the default one is
        // marked.
        EXPECT_EQ(e.message(), QStringLiteral("No existe la impresora \"HP LaserJet Contabilidad\"; impresoras instaladas: "
                                              "PDF_Almacen, PDF_Oficina (predeterminada)"));
    }
    EXPECT_EQ(cups->jobCount(), before);
}

TEST_F(Printing, CommandsListPrintersAndPrintATemplateWithASharpQrCode)
{
    RunResult r = runBrevant(S({"impresoras"}), cups->env());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The default printer has an asterisk, and the others have two blanks in its place.
    EXPECT_TRUE(r.out.contains(QStringLiteral("* PDF_Oficina")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  PDF_Almacen")));
    // A socket path with nothing behind it. The message has to name that path; the cause after the
    // colon is left unchecked.
    QProcessEnvironment noServer;
    noServer.insert(QStringLiteral("CUPS_SERVER"), cups->socket() + QStringLiteral(".no"));
    r = runBrevant(S({"impresoras"}), noServer);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No se pudo consultar las impresoras en el servidor CUPS ") + cups->socket() +
                               QStringLiteral(".no: ")))
        << r.err.toStdString();

    DemoCompany demo;
    ASSERT_TRUE(demo.prepare().isEmpty());
    QProcessEnvironment env = demo.env();
    // Adds the scheduler's variables to those of the demo company; where both set the same name,
    // the scheduler's value wins.
    env.insert(cups->env());
    auto run = [&](const QStringList& args) { return runBrevant(args, env); };
    // A separate run of the program, so the setting has to be stored for the template commands
    // that follow.
    ASSERT_EQ(run(S({"settings", "set", "xtrFile"}) << sourcePath(QStringLiteral("data/Transformation.xtr"))).exitCode, 0);
    // The job is titled with the layout's name and the template's base name.
    const QString base = uniqueTitle("plantilla");
    const QString layout = demo.box.file(base + QStringLiteral(".rtm"));
    // The title is built from the layout's file name, so copying the layout under a unique name is
    // what makes the printed file unique and lets the test find it.
    ASSERT_TRUE(QFile::copy(sourcePath(QStringLiteral("data/templates/factura.rtm")), layout));
    // The arguments common to the runs below. Each run appends its own to a copy, because <<
    // changes the list it is applied to.
    const QStringList templateName = S({"plantilla", "--formato"})
                                  << layout << S({"--xml"}) << sourcePath(QStringLiteral("data/cfdi/FA1001.xml"))
                                  << S({"--serie", "FA", "--folio", "1001", "--concepto", "FAC", "--imprimir"});
    r = run(QStringList(templateName) << S({"--impresora", "PDF_Almacen", "--copias", "2"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole output is one line with the queue and the job number; the number is what leads to
    // the job's attributes.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^PDF_Almacen-(\\d+)\\n$")).match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    const int job = m.captured(1).toInt();
    EXPECT_EQ(cups->jobAttributes(job).value(QStringLiteral("copies")), QStringLiteral("2"));
    // Read back from the scheduler, because the title has more in front of the layout's name and
    // waitForPdf needs it complete.
    const QString title = cups->jobAttributes(job).value(QStringLiteral("job-name"));
    EXPECT_TRUE(title.endsWith(base)) << title.toStdString() << " / " << base.toStdString();
    const QString pdf = cups->waitForPdf(job, title);
    ASSERT_FALSE(pdf.isEmpty()) << title.toStdString();
    const RemoveOnExit removePdf{pdf};
    EXPECT_TRUE(toolOutput(QStringLiteral("pdftotext"), {cups->spooledDocument(job), QStringLiteral("-")})
                    .contains(QStringLiteral("OCHOCIENTOS OCHENTA Y SIETE PESOS 40/100 M.N.")));
    // What the printer got, rendered at 300 dpi: the QR code still decodes.
    const QString png = demo.box.file(QStringLiteral("impreso"));
    // With -singlefile, pdftoppm adds ".png" to the given name and no page number, hence the
    // extension appended on the next call.
    toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), pdf, png});
    // --raw leaves out the code type that zbarimg puts before the data, so the text can be
    // compared whole.
    EXPECT_EQ(toolOutput(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png + QStringLiteral(".png")}).trimmed(),
              QStringLiteral("CBD020304K51FNH920315T47887.4000006F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));

    // A printer that is not installed: the error names it and the installed ones; a bad count is usage.
    r = run(QStringList(templateName) << S({"--impresora", "Falta"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No existe la impresora \"Falta\"; impresoras instaladas: PDF_Almacen"))) << r.err.toStdString();
    r = run(QStringList(templateName) << S({"--copias", "tres"}));
    // Exit code 2 is for arguments that cannot be used, and 1 for a command that was understood
    // but failed.
    EXPECT_EQ(r.exitCode, 2);
}

// The paper goes by its name where the printers know one: a named size sent as a custom one prints
// on the queue's default paper or is refused by the driver.
TEST(PrintingPaper, NamedSizesGoByNameAndOthersAsCustom)
{
    struct Case {
        QSizeF mm;
        const char* media;
    };
    // Inches become millimetres by 25.4: 8.5 x 11 is 215.9 x 279.4. The rounded A4 is off by 0.4
    // and 0.3 mm, so the match needs at least that much tolerance. A size with no name is written
    // with one decimal, and a size that was never set gives no media at all.
    const Case cases[] = {
        {{215.9, 279.4}, "Letter"},
        {{215.9, 355.6}, "Legal"},
        {{210, 297}, "A4"},
        {{148, 210}, "A5"},
        {{210.4, 296.7}, "A4"}, // what a template's rounded millimetres give
        {{100, 150}, "Custom.100.0x150.0mm"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cupsMediaFor(c.mm), QByteArray(c.media)) << c.mm.width() << "x" << c.mm.height();
}
