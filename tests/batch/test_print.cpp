// Printing in the runs, on a private CUPS scheduler: "Imprimir" prints each document with the print
// dialog and makes nothing else; the company's printing goes beside the PDF and its failure only
// counts.
#include "support/BatchEnv.h"
#include "support/CupsServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <list>

using namespace brevant::test;

TEST(Print, PrintOnlyRunAndPrintingBesideThePdf)
{
    CupsServer cups;
    ASSERT_TRUE(cups.error().isEmpty()) << cups.error().toStdString();
    ASSERT_EQ(cups.addPdfQueue(QStringLiteral("Mostrador"), true), QString());
    BatchEnv env;
    env.extraEnv = cups.env();
    ASSERT_EQ(env.prepare(), QString());
    // cups-pdf names its files after the job's title, the type's description: one of this test's own.
    const QString title = QStringLiteral("Factura%1x%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
    const QString fac = QString::number(env.type(QStringLiteral("FAC"))), ncr = QString::number(env.type(QStringLiteral("NCR")));
    ASSERT_EQ(env.run(S({"tipo", "set"}) << fac << (QStringLiteral("Documento=") + title)).exitCode, 0);
    std::list<RemoveOnExit> printed;

    const QStringList files = {env.copy(QStringLiteral("FA1001.xml")), env.copy(QStringLiteral("FA1002.xml")),
                                  env.copy(QStringLiteral("FA1003.xml"))};
    RunResult r = env.run(S({"generar", "--imprimir", "--tipo"}) << fac << files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Proceso finalizado exitosamente se generaron 3 de 3\n"))) << r.out.toStdString();
    EXPECT_EQ(cups.jobCount(), 3);
    for (int job = 1; job <= 3; ++job) {
        printed.push_back({cups.waitForPdf(job, title)});
        EXPECT_FALSE(printed.back().path.isEmpty()) << job;
    }
    EXPECT_TRUE(toolOutput(QStringLiteral("pdftotext"), {cups.spooledDocument(2), QStringLiteral("-")})
                    .contains(QStringLiteral("Distribuidora López")));
    // Each XML AdminPAQ knows is copied; no PDF, no tracking row.
    EXPECT_EQ(env.inStore(), S({"FA1001.xml", "FA1002.xml", "FA1003.xml"}));
    EXPECT_TRUE(env.tracking().isEmpty());

    // The company prints every document of the pass too, without a dialog; a printer that does not
    // exist is logged and the document still gets its PDF and row.
    ASSERT_EQ(env.run(S({"empresa", "set", "Demo", "Impresora=T"})).exitCode, 0);
    ASSERT_EQ(env.run(S({"tipo", "set"}) << ncr << QStringLiteral("Impresora=NoExiste")).exitCode, 0);
    env.copy(QStringLiteral("FA1004.xml"));
    env.copy(QStringLiteral("NC51.xml"));
    r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Documentos 2, procesados 2, PDF 2, correos 0, cargas 0, registros 2, fallas 1\n"));
    EXPECT_EQ(cups.jobCount(), 4);
    printed.push_back({cups.waitForPdf(4, title)});
    EXPECT_FALSE(printed.back().path.isEmpty());
    EXPECT_TRUE(toolOutput(QStringLiteral("pdftotext"), {cups.spooledDocument(4), QStringLiteral("-")})
                    .contains(QStringLiteral("Servicios Integrales del Bajío")));
    EXPECT_TRUE(QFile::exists(QDir(env.storeDir).filePath(QStringLiteral("FA1004.pdf"))));
    EXPECT_TRUE(QFile::exists(QDir(env.storeDir).filePath(QStringLiteral("NC51.pdf"))));
    EXPECT_GE(env.logIndex(env.log(), QStringLiteral("Inicia Salida a impresora")), 0);
}
