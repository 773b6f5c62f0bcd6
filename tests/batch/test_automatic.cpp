// The automatic process through `brevantinvoice automatico` and `servicio`: every company and
// document type, the CFDI files of a source folder and the recent AdminPAQ folios.
#include "support/BatchEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

using namespace brevant::test;

namespace {

// Name and modification time of every file in the folder.
QStringList fingerprint(const QString& dir)
{
    QStringList out;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        out << f.fileName() + QLatin1Char(' ') + QString::number(f.lastModified().toMSecsSinceEpoch()) + QLatin1Char(' ') +
                QString::number(f.size());
    return out;
}

QString pdfName(int type, const char* rest)
{
    return QString::number(type, 16).toUpper().rightJustified(4, QLatin1Char('0')) + QString::fromUtf8(rest);
}

} // namespace

// Only names with ".xml" or ".XML" and the type's prefix are taken; a file AdminPAQ does not know
// is taken up on every pass and never copied; a recent non-fiscal folio gets its PDF, an old one
// not; the second pass writes nothing.
TEST(Automatic, APassTakesUpWhatIsPendingAndASecondPassWritesNothing)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    ASSERT_EQ(env.todaysDeliveryNote(), QString());
    env.copy(QStringLiteral("FA1001.xml"));
    env.copy(QStringLiteral("FA1002.xml"), QStringLiteral("FA1002.Xml")); // mixed case: never
    env.copy(QStringLiteral("FA1003.xml"), QStringLiteral("FA1003.XML"));
    env.copy(QStringLiteral("FA1004.xml"), QStringLiteral("fa1004.xml")); // the prefix is case-sensitive
    env.copy(QStringLiteral("NC51.xml"));
    writeFile(QDir(env.source).filePath(QStringLiteral("FA1001.pdf")), "not a CFDI");
    QByteArray unknown = readFile(sourcePath(QStringLiteral("data/cfdi/FA1001.xml")));
    unknown.replace("folio=\"1001\"", "folio=\"9999\"");
    writeFile(QDir(env.source).filePath(QStringLiteral("FA9999.xml")), unknown);

    const int rem = env.type(QStringLiteral("REM"));
    RunResult r = env.run(S({"automatico"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Documentos 5, procesados 4, PDF 4, correos 0, cargas 0, registros 4, fallas 0\n"));
    EXPECT_EQ(env.inStore(), QStringList({pdfName(rem, "RE7.pdf"), QStringLiteral("FA1001.pdf"), QStringLiteral("FA1001.xml"),
                                            QStringLiteral("FA1003.XML"), QStringLiteral("FA1003.pdf"), QStringLiteral("NC51.pdf"),
                                            QStringLiteral("NC51.xml")}));
    EXPECT_TRUE(pdfText(QDir(env.storeDir).filePath(QStringLiteral("NC51.pdf"))).contains(QStringLiteral("Ferretería Núñez")));
    // Progress on standard error, plain lines when it is not a terminal.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Factura · documento 1 de 3 · ") + env.source + QStringLiteral("/FA1001.xml")))
        << r.err.toStdString();
    QStringList log = env.log();
    int i = env.logIndex(log, QStringLiteral("Inicia Proceso Automatico"));
    for (const QString& l : {QStringLiteral("Revisando Demo"), QStringLiteral("Revisando Factura"),
                             QStringLiteral("Inicia Lectura Formato Documento"), QStringLiteral("Termina Lectura Formato Documento"),
                             QStringLiteral("verficando proceso de ") + env.storeDir + QStringLiteral("/FA1001.xml"),
                             QStringLiteral("Inicia Lectura XML"), QStringLiteral("Inicia Generacion PDF"),
                             QStringLiteral("verficando proceso de ") + env.storeDir + QStringLiteral("/FA1003.XML"),
                             QStringLiteral("verficando proceso de ") + env.storeDir + QStringLiteral("/FA9999.xml"),
                             QStringLiteral("No se genero ") + env.storeDir + QStringLiteral("/FA9999.pdf"),
                             QStringLiteral("Revisando Nota de Credito"), QStringLiteral("Revisando Remision"),
                             QStringLiteral("Termina Proceso Automatico")}) {
        const int next = env.logIndex(log, l, i + 1);
        ASSERT_GT(next, i) << l.toStdString() << "\n" << log.join(QLatin1Char('\n')).toStdString();
        i = next;
    }
    EXPECT_EQ(env.logIndex(log, QStringLiteral("verficando proceso de ") + env.storeDir + QStringLiteral("/FA1002.Xml")), -1);

    // Mail is off: the automatic process still records the mail, with the recipients.
    EXPECT_EQ(env.tracking(S({"Documento", "Total", "Axml", "Apdf", "Enviomail", "Enviadoamail", "CargaFTP"})),
              QStringList({QStringLiteral("FA1001|887.4|FA1001.xml|FA1001.pdf|T|compras@ferreteria-nunez.example;;|F"),
                           QStringLiteral("FA1003|1460|FA1003.XML|FA1003.pdf|T|mjpena@correo.example;facturas.mjp@correo.example;mjpi@despacho.example|F"),
                           QStringLiteral("NC51|145|NC51.xml|NC51.pdf|T|compras@ferreteria-nunez.example;;|F"),
                           QStringLiteral("RE7|1554.4||") + pdfName(rem, "RE7.pdf") +
                               QStringLiteral("|T|pagos@lopez-asoc.example;contabilidad@lopez-asoc.example;|T")}));
    const QStringList rows = env.tracking(S({"*"}));

    const QStringList before = fingerprint(env.storeDir);
    r = env.run(S({"automatico"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Documentos 1, procesados 0, PDF 0, correos 0, cargas 0, registros 0, fallas 0\n"));
    EXPECT_EQ(fingerprint(env.storeDir), before);
    log = env.log();
    EXPECT_GE(env.logIndex(log, QStringLiteral("No se genero ") + env.storeDir + QStringLiteral("/FA9999.pdf")), 0);
    EXPECT_EQ(env.logIndex(log, QStringLiteral("Inicia Generacion PDF")), -1);
    EXPECT_EQ(env.tracking(S({"*"})), rows);
}

// A CFDI that does not load and a template that fails to render leave their documents failed at
// the PDF, told, and the pass goes on; both are made by the next pass once mended.
TEST(Automatic, WhatFailsStaysPendingForTheNextPass)
{
    BatchEnv env;
    const QString bad = env.demo.box.file(QStringLiteral("mala.rtm"));
    QByteArray t = readFile(sourcePath(QStringLiteral("data/templates/notacredito.rtm")));
    ASSERT_TRUE(t.contains("function t(v) { return v === undefined"));
    t.replace("function t(v) { return v === undefined", "function t(v) { return noDefinida(); return v === undefined");
    writeFile(bad, t);
    ASSERT_EQ(env.prepare(), QString());
    const QString ncr = QString::number(env.type(QStringLiteral("NCR")));
    ASSERT_EQ(env.run(S({"tipo", "set"}) << ncr << (QStringLiteral("Formato=") + bad)).exitCode, 0);
    env.copy(QStringLiteral("FA1001.xml"));
    const QString fa1002 = QDir(env.source).filePath(QStringLiteral("FA1002.xml"));
    writeFile(fa1002, readFile(sourcePath(QStringLiteral("data/cfdi/FA1002.xml"))).left(1200));
    env.copy(QStringLiteral("FA1003.xml"));
    env.copy(QStringLiteral("NC51.xml"));

    RunResult r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("noDefinida is not defined"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 4, procesados 2, PDF 2,"))) << r.out.toStdString();
    // The copy of NC51 comes before its PDF, as the process has it; the ledger keeps it pending.
    EXPECT_EQ(env.inStore(), S({"FA1001.pdf", "FA1001.xml", "FA1003.pdf", "FA1003.xml", "NC51.xml"}));
    EXPECT_TRUE(pdfText(QDir(env.storeDir).filePath(QStringLiteral("FA1003.pdf"))).contains(QStringLiteral("María José Peña")));
    QStringList log = env.log();
    EXPECT_GE(env.logIndex(log, QStringLiteral("Termina Proceso Automatico")), 0);
    EXPECT_GE(env.logIndex(log, QStringLiteral("Formato mala.rtm")), 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1002 pdf: "))) << r.err.toStdString();

    writeFile(fa1002, readFile(sourcePath(QStringLiteral("data/cfdi/FA1002.xml"))));
    ASSERT_EQ(env.run(S({"tipo", "set"}) << ncr << (QStringLiteral("Formato=") + sourcePath(QStringLiteral("data/templates/notacredito.rtm"))))
                  .exitCode,
              0);
    r = env.run(S({"automatico"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 2, procesados 2, PDF 2,"))) << r.out.toStdString();
    EXPECT_EQ(env.inStore(), S({"FA1001.pdf", "FA1001.xml", "FA1002.pdf", "FA1002.xml", "FA1003.pdf", "FA1003.xml", "NC51.pdf", "NC51.xml"}));
    EXPECT_TRUE(pdfText(QDir(env.storeDir).filePath(QStringLiteral("FA1002.pdf"))).contains(QStringLiteral("Distribuidora López")));
}

// A folder that is missing fails its document type, which is logged with its company and type; the
// types after it are still processed.
TEST(Automatic, AMissingFolderFailsItsTypeAndThePassGoesOn)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    ASSERT_EQ(env.todaysDeliveryNote(), QString());
    env.copy(QStringLiteral("FA1001.xml"));
    const QString ncr = QString::number(env.type(QStringLiteral("NCR")));
    ASSERT_EQ(env.run(S({"tipo", "set"}) << ncr << QStringLiteral("Directorio=/nonexistent/origen")).exitCode, 0);
    const RunResult r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla Demo / Nota de Credito tipo: No existe la carpeta /nonexistent/origen")))
        << r.err.toStdString();
    const QStringList log = env.log();
    EXPECT_GE(env.logIndex(log, QStringLiteral("No existe la carpeta /nonexistent/origen (Demo / Nota de Credito)")), 0);
    EXPECT_GE(env.logIndex(log, QStringLiteral("Termina Proceso Automatico")), 0);
    EXPECT_TRUE(env.inStore().contains(QStringLiteral("FA1001.pdf")));
    EXPECT_EQ(env.tracking(S({"Documento"})), S({"FA1001", "RE7"}));
}

// The edges of what a pass takes: a type with an empty prefix takes no file of its folder; the
// AdminPAQ folios dated from three days back, the first moment of that day included, and none older.
TEST(Automatic, AnEmptyPrefixTakesNoFileAndFoliosGoBackThreeDays)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    const QString ncr = QString::number(env.type(QStringLiteral("NCR")));
    ASSERT_EQ(env.run(S({"tipo", "set"}) << ncr << QStringLiteral("PrefijoXML=")).exitCode, 0);
    env.copy(QStringLiteral("FA1001.xml"));
    env.copy(QStringLiteral("NC51.xml"));
    const QDate today = QDate::currentDate();
    ASSERT_EQ(env.demo.dsn.execSql(QStringLiteral("UPDATE MGW10008 SET CFECHA = '%1 00:00:00' WHERE CIDDOCUM01 = 106;"
                                                  "UPDATE MGW10008 SET CFECHA = '%2 23:59:59' WHERE CIDDOCUM01 = 107;")
                                       .arg(today.addDays(-3).toString(QStringLiteral("yyyy-MM-dd")),
                                            today.addDays(-4).toString(QStringLiteral("yyyy-MM-dd")))),
              QString());

    const RunResult r = env.run(S({"automatico"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(env.inStore(), QStringList({pdfName(env.type(QStringLiteral("REM")), "RE7.pdf"), QStringLiteral("FA1001.pdf"),
                                            QStringLiteral("FA1001.xml")}));
    EXPECT_EQ(env.logIndex(env.log(), QStringLiteral("verficando proceso de ") + env.storeDir + QStringLiteral("/NC51.xml")), -1);
}
