// `brevantinvoice plantilla` through the real program: the demo company's AdminPAQ database via
// the test DSN, PDFs and PNG pages read back with pdftotext, pdfinfo and Qt.
#include "support/DemoCompany.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

// Checks the plantilla command from the outside: a test prepares a demo company in a sandbox, runs
// the program and judges it by exit code, error text and the files left behind. Preparation has to
// come before a run, and where a CFDI file is rendered, a separate run stores the xtrFile setting
// first. The PDF's text comes back through pdftotext, its properties through pdfinfo, and its QR
// codes by turning the page into a PNG for zbarimg.
struct Demo : DemoCompany {
    // The ASSERT macros need a function that returns void, which rules out a constructor, so a
    // test calls this right after creating its Demo. prepare() hands back an error text, and an
    // empty one means success.
    void prepareFiles()
    {
        const QString e = prepare();
        ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    }
};

} // namespace

TEST(PlantillaCommand, RendersANonFiscalDocumentFromAdminPaqToPdfAndPng)
{
    Demo d;
    d.prepareFiles();
    // The PDF path names a file, but paginas is a directory that receives the pages as
    // page-001.png and so on.
    const QString pdf = d.box.file(QStringLiteral("RE7.pdf")), png = d.box.file(QStringLiteral("paginas"));
    const RunResult r = d.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), sourcePath(QStringLiteral("data/templates/remision.rtm")),
                               QStringLiteral("--serie"), QStringLiteral("RE"), QStringLiteral("--folio"), QStringLiteral("7"),
                               QStringLiteral("--concepto"), QStringLiteral("REM"), QStringLiteral("--salida"), pdf,
                               QStringLiteral("--png"), png});
    // Fatal, because the checks below read files that only a successful run leaves.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QFileInfo(pdf).absoluteFilePath()));
    QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // pdftotext breaks lines where the layout does. With spaces in place of line feeds, a phrase
    // split over two lines still matches as one string.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The amounts belong together: 16 % of $1,340.00 is $214.40, the sum is $1,554.40, and the
    // words spell that total.
    for (const char* s : {"REMISION", "RE 7", "Distribuidora López & Asociados, S.C.", "DL&050622Q15", "Kit de herramientas",
                          "1 x Martillo de uña", "Multímetro digital", "Serie: SN-0002", "$1,340.00", "$214.40", "$1,554.40",
                          "UN MIL QUINIENTOS CINCUENTA Y CUATRO PESOS 40/100 M.N.", "Página 1 de 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    // a package line is printed once, not once per part
    EXPECT_EQ(text.count(QStringLiteral("Kit de herramientas")), 1);
    // pdfinfo pads its labels to 17 characters, and the expected strings carry that padding:
    // "Creator:" is 8 characters plus 9 spaces, "Title:" is 6 plus 11.
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {pdf});
    for (const char* s : {"Creator:         BrevantSys", "Author:          BrevantInvoice AdminPaq",
                          "Subject:         Documento Formateado con BrevantInvoice", "Title:           Remision RE7"})
        EXPECT_TRUE(info.contains(QString::fromUtf8(s))) << s << "\n" << info.toStdString();
    // A QImage that cannot be loaded has size 0 x 0, so the size check also catches a missing
    // page. The numbers come from 8.5 x 150 = 1275 and 11 x 150 = 1650.
    const QImage page(QDir(png).filePath(QStringLiteral("page-001.png")));
    EXPECT_EQ(page.size(), QSize(1275, 1650)); // letter at 150 dpi
    EXPECT_FALSE(QFileInfo::exists(QDir(png).filePath(QStringLiteral("page-002.png"))));
}

// A document without rows is no error for the command: it exits with 0 and still writes a PDF,
// which holds the noData band.
TEST(PlantillaCommand, ADocumentAdminPaqDoesNotHavePrintsTheNoDataLayout)
{
    Demo d;
    d.prepareFiles();
    // The field name is one the program accepts, so the run gets past the check that refuses
    // cnombreXX in the next test and the missing rows alone decide the outcome.
    writeFile(d.box.file(QStringLiteral("t.rtm")),
              "<report master=\"DatosCompaqW\"><detail height=\"5\"><field x=\"0\" y=\"0\" width=\"50\" height=\"5\" field=\"mgw10005_cnombrep01\"/></detail>"
              "<noData height=\"5\"><label x=\"0\" y=\"0\" width=\"90\" height=\"5\">No hay renglones</label></noData></report>");
    const QString pdf = d.box.file(QStringLiteral("x.pdf"));
    const RunResult r = d.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), d.box.file(QStringLiteral("t.rtm")),
                               QStringLiteral("--serie"), QStringLiteral("RE"), QStringLiteral("--folio"), QStringLiteral("999"),
                               QStringLiteral("--concepto"), QStringLiteral("REM"), QStringLiteral("--salida"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("No hay renglones")));
}

// Two kinds of failure are told apart: exit code 1 when the template is missing or wrong, 2 when
// the command line lacks an option it needs.
TEST(PlantillaCommand, BadTemplatesAndWordsFailWithoutWritingAFile)
{
    Demo d;
    d.prepareFiles();
    writeFile(d.box.file(QStringLiteral("malo.rtm")),
              "<report master=\"DatosCompaqW\">\n<detail height=\"5\">\n"
              "<field x=\"0\" y=\"0\" width=\"50\" height=\"5\" field=\"mgw10005_cnombreXX\"/>\n</detail></report>");
    // The cases share this path, so a file written by one of them would also trip those after it.
    const QString pdf = d.box.file(QStringLiteral("x.pdf"));
    struct Case {
        const char* name;
        QStringList args;
        int exit;
        const char* err;
    };
    // Added to the unknown-field case alone; the other cases have to fail without a fully named
    // document.
    const QStringList doc{QStringLiteral("--serie"), QStringLiteral("RE"), QStringLiteral("--folio"), QStringLiteral("7"),
                          QStringLiteral("--concepto"), QStringLiteral("REM")};
    const Case cases[] = {
        {"unknown field", QStringList{"--formato", d.box.file("malo.rtm"), "--salida", pdf} + doc, 1,
         "malo.rtm, línea 3: campo desconocido \"DatosCompaqW.mgw10005_cnombreXX\""},
        {"missing template", QStringList{"--formato", d.box.file("no.rtm"), "--salida", pdf}, 1, "No existe el formato"},
        {"no output", QStringList{"--formato", sourcePath("data/templates/remision.rtm")}, 2, "--salida"},
        {"no template", QStringList{"--salida", pdf}, 2, "--formato"},
        {"folio without concept", QStringList{"--formato", sourcePath("data/templates/remision.rtm"), "--salida", pdf, "--folio", "7"}, 2,
         "--concepto"},
    };
    // Non-fatal checks let the remaining cases run after one fails, which is why the messages
    // carry the case name.
    for (const Case& c : cases) {
        const RunResult r = d.run(QStringList{QStringLiteral("plantilla")} + c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf)) << c.name;
    }
}

TEST(PlantillaCommand, RendersEveryDemoFiscalDocumentWithItsCfdiAndADecodableQr)
{
    Demo d;
    d.prepareFiles();
    // Stored once, before the loop; the runs below use the same sandbox and do not name the file
    // again.
    ASSERT_EQ(d.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), sourcePath(QStringLiteral("data/Transformation.xtr"))}).exitCode, 0);
    // qr is the whole payload run together without separators. For FA1001 it ends in the total
    // with six decimals, 887.400000, the amount that words spells out, followed by the
    // 36-character identifier.
    struct Doc {
        const char *conceptCode, *serie, *folio, *layout, *version, *customer, *line, *words, *qr;
    };
    const Doc docs[] = {
        {"FAC", "FA", "1001", "factura", "3.0", "Ferretería Núñez y Hermanos, S.A. de C.V.", "Martillo de uña",
         "OCHOCIENTOS OCHENTA Y SIETE PESOS 40/100 M.N.", "CBD020304K51FNH920315T47887.4000006F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},
        {"FAC", "FA", "1002", "factura", "3.0", "Distribuidora López & Asociados, S.C.", "Lote: LT-2011-45",
         "DOS MIL CINCUENTA Y CINCO PESOS 06/100 M.N.", "CBD020304K51DL&050622Q152055.060000A3C5E7F9-1B2D-4F60-8A9C-B1D3E5F70812"},
        {"FAC", "FA", "1003", "factura", "3.0", "María José Peña Ibáñez", "Licencia de software anual", "00/100 USD",
         "CBD020304K51PEIM800101HX31460.0000000D9C8B7A-6F5E-4D3C-9B2A-1F0E9D8C7B6A"},
        {"FAC", "FA", "1004", "factura", "3.2", "Servicios Integrales del Bajío, S.A.", "Pintura vinílica 19 L",
         "TRES MIL OCHOCIENTOS VEINTIDOS PESOS 20/100 M.N.", "CBD020304K51SIB1111118A23822.2000005E4D3C2B-1A09-4F8E-B7D6-C5B4A3928170"},
        {"NCR", "NC", "51", "notacredito", "2.0", "Ferretería Núñez y Hermanos, S.A. de C.V.", "Devolución Tornillo hexagonal 1/2\"",
         "CIENTO CUARENTA Y CINCO PESOS 00/100 M.N.", ""}, // a CFD 2.x has no stamp, so no QR code
    };
    for (const Doc& doc : docs) {
        // Series and folio joined, such as FA1001. The same key names the PDF, the PNG and the
        // CFDI file, and is expected in the printed text after "Documento".
        const QString key = QString::fromLatin1(doc.serie) + QString::fromLatin1(doc.folio);
        const QString pdf = d.box.file(key + QStringLiteral(".pdf"));
        const RunResult r = d.run({QStringLiteral("plantilla"), QStringLiteral("--formato"),
                                   sourcePath(QStringLiteral("data/templates/%1.rtm").arg(QString::fromLatin1(doc.layout))),
                                   QStringLiteral("--xml"), sourcePath(QStringLiteral("data/cfdi/%1.xml").arg(key)),
                                   QStringLiteral("--serie"), QString::fromLatin1(doc.serie), QStringLiteral("--folio"),
                                   QString::fromLatin1(doc.folio), QStringLiteral("--concepto"), QString::fromLatin1(doc.conceptCode),
                                   QStringLiteral("--salida"), pdf});
        ASSERT_EQ(r.exitCode, 0) << key.toStdString() << ": " << r.err.toStdString();
        const QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // Only the start of the original string is compared, for example ||3.0|FA|1001|, which
        // ties version, series and folio together in their order.
        const QString string = QStringLiteral("||%1|%2|%3|").arg(QString::fromLatin1(doc.version), QString::fromLatin1(doc.serie),
                                                               QString::fromLatin1(doc.folio));
        for (const QString& s : {QStringLiteral("Documento ") + key, QString::fromUtf8(doc.customer), QString::fromUtf8(doc.line),
                                 QString::fromUtf8(doc.words), string, QStringLiteral("Cadena Original"), QStringLiteral("Sello Digital")})
            EXPECT_TRUE(text.contains(s)) << key.toStdString() << ": " << s.toStdString();
        // the QR code drawn into "ppImageCFDI" decodes to the document's payload (none on an unstamped one)
        const QString png = d.box.file(key);
        // With -singlefile pdftoppm adds no page number, just the .png ending. That is why png is
        // passed without an extension here and gets one for zbarimg.
        toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
        // --raw leaves out the symbol type in front of the payload, and trimmed() drops the
        // closing line feed. With no code found the result is empty, which is what NC51 expects.
        const QString qr = toolOutput(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png + QStringLiteral(".png")}).trimmed();
        EXPECT_EQ(qr.toStdString(), doc.qr) << key.toStdString();
    }
}

TEST(PlantillaCommand, OnlyTheImageCalledPpImageCFDIGetsTheQrCode)
{
    Demo d;
    d.prepareFiles();
    ASSERT_EQ(d.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), sourcePath(QStringLiteral("data/Transformation.xtr"))}).exitCode, 0);
    // Both images name the same onPrint handler, so only their names differ. They stand 60 mm
    // apart (0 to 40 and 100 to 140), so a second code would not be hidden behind the first.
    writeFile(d.box.file(QStringLiteral("dos.rtm")),
              "<report master=\"DatosFactura\"><detail height=\"60\">"
              "<image name=\"ppImageCFDI\" x=\"0\" y=\"0\" width=\"40\" height=\"40\" onPrint=\"ppImageCFDIPrint\"/>"
              "<image name=\"ppImageOtra\" x=\"100\" y=\"0\" width=\"40\" height=\"40\" onPrint=\"ppImageCFDIPrint\"/>"
              "</detail></report>");
    const QString pdf = d.box.file(QStringLiteral("dos.pdf")), png = d.box.file(QStringLiteral("dos"));
    // No series, folio or concept is given: the CFDI file alone supplies the document.
    const RunResult r = d.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), d.box.file(QStringLiteral("dos.rtm")), QStringLiteral("--xml"),
                               sourcePath(QStringLiteral("data/cfdi/FA1001.xml")), QStringLiteral("--salida"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
    // zbarimg prints one line per symbol. Skipping empty parts drops the piece after the last line
    // feed, which would otherwise count as a second code.
    const QStringList codes = toolOutput(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png + QStringLiteral(".png")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(codes.size(), 1) << codes.join(QLatin1Char('|')).toStdString();
}

// The concept named on the command line chooses the document type, and so its replacement query;
// a concept without a type gets the standard query, not the current type's replacement.
TEST(PlantillaCommand, TheConceptChoosesTheQuery)
{
    Demo d;
    // The replacement query belongs to FAC and yields just the column uno, while the run below
    // asks for NCR. Each parameter is compared with itself, so the query mentions all three
    // without selecting by their values.
    const QString e = d.prepare(
        {}, {S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura",
                "Consulta=SELECT 1 AS uno WHERE :cserie = :cserie AND :cfolio = :cfolio AND :CCODIGOC01 = :CCODIGOC01"})});
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    const QString pdf = d.box.file(QStringLiteral("nc.pdf"));
    const RunResult r = d.run({QStringLiteral("plantilla"), QStringLiteral("--formato"),
                               sourcePath(QStringLiteral("data/templates/notacredito.rtm")), QStringLiteral("--serie"),
                               QStringLiteral("NC"), QStringLiteral("--folio"), QStringLiteral("51"), QStringLiteral("--concepto"),
                               QStringLiteral("NCR"), QStringLiteral("--salida"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // This amount cannot come from a query that returns only uno, so finding it shows that the
    // standard query ran.
    EXPECT_TRUE(toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                    .contains(QStringLiteral("CIENTO CUARENTA Y CINCO PESOS 00/100 M.N.")));
}
