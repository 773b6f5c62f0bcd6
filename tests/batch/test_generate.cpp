// The manual run through `brevantinvoice generar`: the demo company, its AdminPAQ database through
// ODBC and CFDI files in a folder, each run a process of its own.
#include "support/BatchEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

QString lastLine(const QString& out)
{
    const QStringList l = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return l.isEmpty() ? QString() : l.back();
}

} // namespace

// A file that does not load, between good ones, gets nothing of the file before it; a file
// AdminPAQ does not know gets no copy and no PDF; neither is counted.
TEST(Generate, FiscalRunSkipsWhatCannotBeProcessedAndKeepsTheNextDocumentRight)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    const QString fa1001 = env.copy(QStringLiteral("FA1001.xml"));
    const QString broken = QDir(env.source).filePath(QStringLiteral("FA1500.xml"));
    writeFile(broken, readFile(fa1001).left(900)); // cut in the middle of an attribute
    QByteArray unknown = readFile(fa1001);
    unknown.replace("folio=\"1001\"", "folio=\"9999\"");
    const QString fa9999 = QDir(env.source).filePath(QStringLiteral("FA9999.xml"));
    writeFile(fa9999, unknown);
    const QString fa1002 = env.copy(QStringLiteral("FA1002.xml"));

    const RunResult r = env.run(QStringList{QStringLiteral("generar"), QStringLiteral("--tipo"),
                                            QString::number(env.type(QStringLiteral("FAC"))), fa1001, broken, fa9999, fa1002});
    // The file that does not load and the one AdminPAQ does not know made no PDF: the run failed,
    // though the count line leaves both out.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.out), QStringLiteral("Proceso finalizado exitosamente se generaron 4 de 4"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1500 pdf: "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA9999 pdf: no se encontraron datos en adminpaq"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Documentos 4, procesados 2, PDF 2,"))) << r.out.toStdString();
    EXPECT_EQ(env.inStore(), S({"FA1001.pdf", "FA1001.xml", "FA1002.pdf", "FA1002.xml"}));
    EXPECT_EQ(readFile(QDir(env.storeDir).filePath(QStringLiteral("FA1002.xml"))), readFile(fa1002));
    const QString text = pdfText(QDir(env.storeDir).filePath(QStringLiteral("FA1002.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Distribuidora López"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Ferretería Núñez")));
    const QStringList log = env.log();
    int i = env.logIndex(log, QStringLiteral("Inicia Generacion de Documentos Digitales"));
    ASSERT_GE(i, 0);
    for (const char* l : {"Inicia Lectura de Archivo de Transformacion", "Termina Lectura de Archivo de Transformacion",
                          "Inicia Lectura Formato Documento", "Termina Lectura Formato Documento", "Inicia Lectura XML",
                          "Termina Lectura XML", "Termina Lectura ClientDataSetXML.XMLData",
                          "Termina Lectura DataSourceConcepto.DataSet", "Termina Lectura DataSourceRetencion.DataSet",
                          "Termina Lectura DataSourceTraslado.DataSet", "Inicia Generacion PDF", "Termina Generacion PDF",
                          "No se genero " /* FA9999 */, "Inicia Generacion PDF", "Proceso finalizado exitosamente",
                          "Termina Generacion de Documentos Digitales", "Termina Generacion de Documentos"}) {
        const int next = env.logIndex(log, QString::fromUtf8(l), i + 1);
        ASSERT_GT(next, i) << l << "\n" << log.join(QLatin1Char('\n')).toStdString();
        i = next;
    }
    EXPECT_GE(env.logIndex(log, QStringLiteral("No se genero ") + env.storeDir + QStringLiteral("/FA9999.pdf")), 0);
    // Mail is off: the manual run records no mail; the CFDI gives amounts and customer, AdminPAQ the code.
    EXPECT_EQ(env.tracking(S({"Emprasidiv", "Tipodoc", "Documento", "CLIENTE", "RFC", "Importe", "Impuesto", "Total", "Axml",
                                 "Apdf", "Enviomail", "HoraEnvioMail", "CargaFTP"})),
              S({"7|Factura|FA1001|C0001|FNH920315T47|765|122.4|887.4|FA1001.xml|FA1001.pdf|F||F",
                 "7|Factura|FA1002|C0002|DL&050622Q15|1786.5|268.56|2055.06|FA1002.xml|FA1002.pdf|F||F"}));

}

TEST(Generate, FolioRangesAndTheirCountLines)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    const QString rem = QString::number(env.type(QStringLiteral("REM")));
    const QString base = QString::number(env.type(QStringLiteral("REM")), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    struct Case {
        const char* del;
        const char* al;
        QStringList pdfs;
        const char* count;
    };
    const Case cases[] = {
        {"10", "8", {}, "Proceso finalizado exitosamente se generaron 0 de 0"},
        // each bound cut to its whole part: 7 and 8; folio 8 exists, 9 does not (no PDF, not counted)
        {"7.9", "9.2", {base + "RE7.pdf", base + "RE8.pdf"}, "Proceso finalizado exitosamente se generaron 3 de 3"},
    };
    for (const Case& c : cases) {
        for (const QString& f : env.inStore())
            QFile::remove(QDir(env.storeDir).filePath(f));
        const RunResult r = env.run(QStringList{QStringLiteral("generar"), QStringLiteral("--tipo"), rem, QStringLiteral("--serie"),
                                                QStringLiteral("RE"), QStringLiteral("--del"), QString::fromUtf8(c.del),
                                                QStringLiteral("--al"), QString::fromUtf8(c.al)});
        EXPECT_EQ(r.exitCode, 0) << c.del << r.err.toStdString();
        EXPECT_EQ(lastLine(r.out), QString::fromUtf8(c.count)) << r.out.toStdString();
        EXPECT_EQ(env.inStore(), c.pdfs) << c.del;
    }
    EXPECT_TRUE(pdfText(QDir(env.storeDir).filePath(base + QStringLiteral("RE7.pdf"))).contains(QStringLiteral("Multímetro digital")));
    // With mail off a folio run still records the mail and the upload flags, and AdminPAQ's amounts.
    EXPECT_EQ(env.tracking(S({"Documento", "CLIENTE", "RFC", "Importe", "Total", "Axml", "Apdf", "Enviomail", "Enviadoamail", "CargaFTP"})),
              QStringList({QStringLiteral("RE7|C0002|DL&050622Q15|1340|1554.4||") + base +
                               QStringLiteral("RE7.pdf|T|pagos@lopez-asoc.example;contabilidad@lopez-asoc.example;|T"),
                           QStringLiteral("RE8|C0003|PEIM800101HX3|80|92.8||") + base +
                               QStringLiteral("RE8.pdf|T|mjpena@correo.example;facturas.mjp@correo.example;mjpi@despacho.example|T")}));
}

// A failing upload is logged and counted; a CFDI AdminPAQ does not know is not uploaded, so adds
// nothing to the count.
TEST(Generate, AFailingStageIsCountedInTheCountLine)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare({QStringLiteral("SubeFTP=T")}), QString());
    const QString a = env.copy(QStringLiteral("FA1001.xml")), b = env.copy(QStringLiteral("FA1003.xml"));
    QByteArray unknown = readFile(a);
    unknown.replace("folio=\"1001\"", "folio=\"9999\"");
    const QString c = QDir(env.source).filePath(QStringLiteral("FA9999.xml"));
    writeFile(c, unknown);
    const RunResult r = env.run(QStringList{QStringLiteral("generar"), QStringLiteral("--tipo"),
                                            QString::number(env.type(QStringLiteral("FAC"))), a, c, b});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lastLine(r.out), QStringLiteral("El Proceso de generacion fallo solo se generaron 1 de 3"));
    // The PDFs are still made: the upload comes after them.
    EXPECT_EQ(env.inStore(), S({"FA1001.pdf", "FA1001.xml", "FA1003.pdf", "FA1003.xml"}));
}

TEST(Generate, WrongWordsAreRefusedBeforeAnythingRuns)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    const QString fac = QString::number(env.type(QStringLiteral("FAC"))), rem = QString::number(env.type(QStringLiteral("REM")));
    const QString xml = env.copy(QStringLiteral("FA1001.xml"));
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        {S({"generar"}) << xml, 2},                                              // no --tipo
        {S({"generar", "--tipo", "x"}) << xml, 2},                               // not an ID
        {S({"generar", "--tipo", "999"}) << xml, 1},                             // no such type
        {S({"generar", "--tipo"}) << fac, 2},                                    // fiscal without files
        {S({"generar", "--tipo"}) << fac << S({"--del", "1", "--al", "2"}), 2},  // fiscal with folios
        {S({"generar", "--tipo"}) << rem << S({"--del", "1"}), 2},               // no --al
        {S({"generar", "--tipo"}) << rem << S({"--del", "a", "--al", "2"}), 2},  // not a number
        {S({"generar", "--tipo"}) << rem << S({"--del", "1", "--al", "2"}) << xml, 2},
    };
    for (const Case& c : cases) {
        const RunResult r = env.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << r.err.toStdString();
    }
    EXPECT_TRUE(env.inStore().isEmpty());
}
