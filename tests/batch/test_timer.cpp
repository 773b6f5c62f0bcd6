// Timer1 and the pass in the data module itself: the switch, a tick or "Todos" during a pass, and
// the operator's company after it.
#include "batch/PassLock_p.h"
#include "batch/DataModule.h"
#include "store/LocalStore.h"
#include "support/BatchEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace brevant::store;

using namespace brevant;
using namespace brevant::test;

TEST(Timer, IntervalTexts)
{
    const std::pair<const char*, int> cases[] = {
        {"60000", 60000}, {" 500 ", 500}, {"", 3600000}, {"abc", 3600000}, {"1.5", 3600000}, {"0", 3600000}, {"-5", 3600000},
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(TDataModuleBrevantInvoice::automaticInterval(QString::fromUtf8(text)), ms) << text;
}

namespace {

// Records what a pass tells, and tries to start another one while it runs.
struct Observer : Progress {
    TDataModuleBrevantInvoice* dm = nullptr;
    int starts = 0, fines = 0, documents = 0;
    bool timerDuringPass = false;
    void inProgress(bool running) override { running ? ++starts : ++fines; }
    void document(const DocumentProgress&) override
    {
        ++documents;
        timerDuringPass = timerDuringPass || dm->timer1().isActive();
        dm->automaticProcess(); // "Todos" during a pass
        dm->Timer1Timer();      // a tick during a pass
        dm->GenerarDocumento(false);
    }
};

} // namespace

TEST(Timer, APassRunsAloneWithTheTimerOffAndGivesBackTheOperatorsCompany)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare({}, {S({"empresa", "add", "Otra", "Alias=ODBCBrevantInvoice", "ALmacenDIgital=/nonexistent"}),
                               S({"empresa", "selecciona", "Otra"}),
                               S({"tipo", "add", "IdDocuemnto=FAC", "DocumentoDigital=T", "PrefijoXML=FA"}),
                               S({"empresa", "selecciona", "Demo"})}),
              QString());
    env.copy(QStringLiteral("FA1001.xml"));
    env.copy(QStringLiteral("NC51.xml"));
    env.demo.box.applyToProcess();
    env.demo.dsn.applyToProcess();

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    ASSERT_EQ(dm.companyValue(QStringLiteral("Empresa")).toString(), QStringLiteral("Demo"));
    ASSERT_TRUE(dm.selectTypeByConcept(QStringLiteral("REM")));
    Observer obs;
    obs.dm = &dm;
    dm.setProgress(&obs);

    // Switched off: "Todos" still runs a pass, and the timer stays off.
    dm.configureTimer1(60000);
    EXPECT_FALSE(dm.timer1().isActive());
    dm.automaticProcess();
    EXPECT_EQ(obs.starts, 1);
    EXPECT_EQ(obs.fines, 1);
    EXPECT_EQ(obs.documents, 2);
    EXPECT_FALSE(obs.timerDuringPass);
    EXPECT_FALSE(dm.timer1().isActive());
    // The second company's digital store does not exist: that type failed, shown and logged, and
    // the pass went on to its end.
    ASSERT_FALSE(dm.summary().stageFailures.isEmpty());
    EXPECT_TRUE(dm.summary().stageFailures.front().error.startsWith(QStringLiteral("No existe la carpeta /nonexistent")));
    EXPECT_EQ(dm.summary().stageFailures.front().stage, QStringLiteral("tipo"));
    EXPECT_TRUE(dm.summary().error.isEmpty());
    EXPECT_TRUE(prompts.messages.value(0).startsWith(QStringLiteral("No existe la carpeta /nonexistent")));
    EXPECT_EQ(dm.summary().processed, 2);
    EXPECT_EQ(dm.companyValue(QStringLiteral("Empresa")).toString(), QStringLiteral("Demo"));
    EXPECT_EQ(dm.typeValue(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("REM"));
    EXPECT_FALSE(dm.inProcess());

    // Switched on: the tick starts a pass; during it the timer is off, after it on again.
    dm.changeAutomaticSending(true);
    EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("EnvioAutomatico")), QStringLiteral("T"));
    dm.configureTimer1(20);
    EXPECT_TRUE(dm.timer1().isActive());
    env.copy(QStringLiteral("FA1002.xml"));
    QElapsedTimer waited;
    waited.start();
    while (obs.fines < 2 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(obs.starts, 2);
    EXPECT_EQ(obs.documents, 3);
    EXPECT_FALSE(obs.timerDuringPass);
    EXPECT_TRUE(dm.timer1().isActive());
    dm.changeAutomaticSending(false);
    EXPECT_FALSE(dm.timer1().isActive());
    dm.setProgress(nullptr);
}

// Another process's pass on the same data folder: the tick is skipped and logged with who holds it;
// "Todos" waits its moment and then says so; once the folder is free the pass runs.
TEST(Timer, APassOfAnotherProcessSkipsTheTickAndIsNamed)
{
    BatchEnv env;
    writeFile(env.demo.box.installationFile(), "[Almacen]\nEsperaPasada=200\n");
    ASSERT_EQ(env.prepare(), QString());
    env.copy(QStringLiteral("FA1001.xml"));
    env.demo.box.applyToProcess();
    env.demo.dsn.applyToProcess();
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();

    {
        DataFolderLock otherOne(env.demo.data()); // the lock as another pass holds it
        ASSERT_TRUE(otherOne.take(0));
        dm.Timer1Timer();
        EXPECT_EQ(dm.summary().found, 0);
        const int i = env.logIndex(QStringList(dm.gLog().lines()), QStringLiteral("Se omite el Proceso Automatico: El directorio de datos "));
        ASSERT_GE(i, 0) << dm.gLog().lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dm.gLog().lines()[i].contains(QStringLiteral("(pid %1, ").arg(QCoreApplication::applicationPid())));
        EXPECT_TRUE(prompts.messages.isEmpty());

        dm.automaticProcess(); // "Todos"
        EXPECT_TRUE(dm.summary().error.startsWith(QStringLiteral("El directorio de datos "))) << dm.summary().error.toStdString();
        EXPECT_EQ(prompts.messages.value(0), dm.summary().error);
        EXPECT_TRUE(env.tracking().isEmpty());
    }
    dm.automaticProcess();
    EXPECT_TRUE(dm.summary().error.isEmpty()) << dm.summary().error.toStdString();
    EXPECT_EQ(env.tracking(S({"Documento"})), S({"FA1001"}));
}
