// A pass killed at any moment and run again: every document processed exactly once, complete,
// and nothing half-written under a final name.
#include "support/BatchEnv.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

using namespace brevant::test;

namespace {

// Starts `automatico` and kills it with SIGKILL once it has begun its `after`-th document.
// False when the pass ended by itself first.
bool killAfter(const BatchEnv& env, int after)
{
    QProcess p;
    p.setProcessEnvironment(withSystemEnvironment(env.env()));
    p.start(binaryPath(), {QStringLiteral("automatico")});
    if (!p.waitForStarted(20000))
        return false;
    int seen = 0;
    QByteArray pending;
    while (p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        pending += p.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            if (pending.left(nl).contains(" · documento "))
                ++seen;
            pending.remove(0, nl + 1);
        }
        if (seen >= after) {
            p.kill();
            p.waitForFinished(20000);
            return p.exitStatus() == QProcess::CrashExit;
        }
    }
    p.waitForFinished(20000);
    return false;
}

// Kills passes over 40 documents and more (the installation file holds `installation`) until most
// are done, then a last pass finishes them.
void killedAnywhere(const QByteArray& installation)
{
    int documents = 40;
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    ASSERT_EQ(env.generateInvoices(documents), QString());
    if (!installation.isEmpty())
        writeFile(env.demo.box.installationFile(), installation);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    int kills = 0;
    for (int round = 0; round < 8 && kills < 4; ++round) {
        // Within the first half of what is still pending, so that each round kills a pass in the middle.
        const int pending = documents - int(env.inStore().filter(QStringLiteral(".xml")).size());
        if (pending < 2) {
            // A loaded machine let a pass run to its end before the kill: more work for the next rounds.
            ASSERT_EQ(env.generateInvoices(20, documents + 1), QString());
            documents += 20;
            continue;
        }
        if (killAfter(env, std::uniform_int_distribution<int>(1, (pending + 1) / 2)(random)))
            ++kills;
    }
    EXPECT_GE(kills, 2);

    const RunResult r = env.run(S({"automatico"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected;
    for (int i = 1; i <= documents; ++i)
        expected << QStringLiteral("FAG%1.pdf").arg(i) << QStringLiteral("FAG%1.xml").arg(i);
    expected.sort();
    // No temporary or partial file is left beside them.
    EXPECT_EQ(env.inStore(), expected);
    for (int i = 1; i <= documents; ++i) {
        const QString xml = QStringLiteral("FAG%1.xml").arg(i);
        EXPECT_EQ(readFile(QDir(env.storeDir).filePath(xml)), readFile(QDir(env.source).filePath(xml))) << xml.toStdString();
        const QString pdf = QDir(env.storeDir).filePath(QStringLiteral("FAG%1.pdf").arg(i));
        EXPECT_TRUE(toolOutput(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Pages:"))) << pdf.toStdString();
    }
    // One tracking row per document.
    QStringList rows;
    for (int i = 1; i <= documents; ++i)
        rows << QStringLiteral("FG%1|FAG%1.xml|FAG%1.pdf").arg(i);
    rows.sort();
    EXPECT_EQ(env.tracking(S({"Documento", "Axml", "Apdf"})), rows);
    // A further pass finds nothing to do.
    const RunResult again = env.run(S({"automatico"}));
    EXPECT_TRUE(again.out.startsWith(QStringLiteral("Documentos 0,"))) << again.out.toStdString();
}

} // namespace

TEST(Interruption, APassKilledAnywhereLeavesEachDocumentDoneOrPending)
{
    killedAnywhere({});
}

// Documents finished three at a time: kills land while a group is made, while its files go in and
// while its ledger and tracking rows are written.
TEST(Interruption, APassKilledWithAGroupInHandLeavesEachDocumentDoneOrPending)
{
    killedAnywhere("[Almacen]\nDocumentosPorGrupo=3\n");
}

// The service runs passes on its timer and stops on SIGTERM between documents, leaving the rest
// pending; it does not start while automatic sending is off.
TEST(Interruption, TheServiceStopsBetweenDocumentsOnSigterm)
{
    constexpr int documents = 160; // a pass that outlasts the signal's way to it
    BatchEnv env;
    ASSERT_EQ(env.prepare({}, {S({"settings", "set", "Milisegundos para proceso automatico", "200"})}), QString());
    ASSERT_EQ(env.generateInvoices(documents), QString());

    RunResult r = env.run(S({"servicio"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("EnvioAutomatico"))) << r.err.toStdString();
    ASSERT_EQ(env.run(S({"settings", "set", "EnvioAutomatico", "T"})).exitCode, 0);

    QProcess p;
    p.setProcessEnvironment(withSystemEnvironment(env.env()));
    p.start(binaryPath(), {QStringLiteral("servicio")});
    ASSERT_TRUE(p.waitForStarted(20000));
    QByteArray err;
    while (!err.contains(" · documento 2 de ") && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The pass in hand ended early, with its summary, and no other pass followed.
    ASSERT_EQ(out.count(QLatin1Char('\n')), 1) << out.toStdString();
    const int done = int(env.inStore().filter(QStringLiteral(".xml")).size());
    EXPECT_GE(done, 1);
    EXPECT_LT(done, documents);
    EXPECT_EQ(env.inStore().filter(QStringLiteral(".pdf")).size(), done);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Documentos %1, procesados %1,").arg(done))) << out.toStdString();
    EXPECT_GE(env.logIndex(env.log(), QStringLiteral("Proceso Automatico detenido")), 0);

    // The next pass takes up the rest.
    r = env.run(S({"automatico"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos %1,").arg(documents - done))) << r.out.toStdString();
    EXPECT_EQ(env.inStore().size(), 2 * documents);
}
