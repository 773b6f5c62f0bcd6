// Timer1 and the pass in the data module itself: the switch, a tick or "Todos" during a pass, and
// the operator's company after it.
#include "batch/Candado_p.h"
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
    for (const auto& [texto, ms] : cases)
        EXPECT_EQ(TDataModuleBrevantInvoice::IntervaloAutomatico(QString::fromUtf8(texto)), ms) << texto;
}

namespace {

// Records what a pass tells, and tries to start another one while it runs.
struct Observador : Progreso {
    TDataModuleBrevantInvoice* dm = nullptr;
    int inicios = 0, fines = 0, documentos = 0;
    bool timerDuranteLaPasada = false;
    void enCurso(bool corriendo) override { corriendo ? ++inicios : ++fines; }
    void documento(const AvanceDocumento&) override
    {
        ++documentos;
        timerDuranteLaPasada = timerDuranteLaPasada || dm->timer1().isActive();
        dm->ProcesoAutomatico(); // "Todos" during a pass
        dm->Timer1Timer();       // a tick during a pass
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
    env.copia(QStringLiteral("FA1001.xml"));
    env.copia(QStringLiteral("NC51.xml"));
    env.demo.box.applyToProcess();
    env.demo.dsn.applyToProcess();

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    ASSERT_EQ(dm.empresaValor(QStringLiteral("Empresa")).toString(), QStringLiteral("Demo"));
    ASSERT_TRUE(dm.seleccionaTipoPorConcepto(QStringLiteral("REM")));
    Observador obs;
    obs.dm = &dm;
    dm.setProgreso(&obs);

    // Switched off: "Todos" still runs a pass, and the timer stays off.
    dm.ConfiguraTimer1(60000);
    EXPECT_FALSE(dm.timer1().isActive());
    dm.ProcesoAutomatico();
    EXPECT_EQ(obs.inicios, 1);
    EXPECT_EQ(obs.fines, 1);
    EXPECT_EQ(obs.documentos, 2);
    EXPECT_FALSE(obs.timerDuranteLaPasada);
    EXPECT_FALSE(dm.timer1().isActive());
    // The second company's digital store does not exist: that type failed, shown and logged, and
    // the pass went on to its end.
    ASSERT_FALSE(dm.resumen().fallasEtapa.isEmpty());
    EXPECT_TRUE(dm.resumen().fallasEtapa.front().error.startsWith(QStringLiteral("No existe la carpeta /nonexistent")));
    EXPECT_EQ(dm.resumen().fallasEtapa.front().etapa, QStringLiteral("tipo"));
    EXPECT_TRUE(dm.resumen().error.isEmpty());
    EXPECT_TRUE(prompts.messages.value(0).startsWith(QStringLiteral("No existe la carpeta /nonexistent")));
    EXPECT_EQ(dm.resumen().procesados, 2);
    EXPECT_EQ(dm.empresaValor(QStringLiteral("Empresa")).toString(), QStringLiteral("Demo"));
    EXPECT_EQ(dm.tipoValor(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("REM"));
    EXPECT_FALSE(dm.enProceso());

    // Switched on: the tick starts a pass; during it the timer is off, after it on again.
    dm.CambiaEnvioAutomatico(true);
    EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("EnvioAutomatico")), QStringLiteral("T"));
    dm.ConfiguraTimer1(20);
    EXPECT_TRUE(dm.timer1().isActive());
    env.copia(QStringLiteral("FA1002.xml"));
    QElapsedTimer waited;
    waited.start();
    while (obs.fines < 2 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(obs.inicios, 2);
    EXPECT_EQ(obs.documentos, 3);
    EXPECT_FALSE(obs.timerDuranteLaPasada);
    EXPECT_TRUE(dm.timer1().isActive());
    dm.CambiaEnvioAutomatico(false);
    EXPECT_FALSE(dm.timer1().isActive());
    dm.setProgreso(nullptr);
}

// Another process's pass on the same data folder: the tick is skipped and logged with who holds it;
// "Todos" waits its moment and then says so; once the folder is free the pass runs.
TEST(Timer, APassOfAnotherProcessSkipsTheTickAndIsNamed)
{
    BatchEnv env;
    writeFile(env.demo.box.installationFile(), "[Almacen]\nEsperaPasada=200\n");
    ASSERT_EQ(env.prepare(), QString());
    env.copia(QStringLiteral("FA1001.xml"));
    env.demo.box.applyToProcess();
    env.demo.dsn.applyToProcess();
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();

    {
        CandadoDatos otro(env.demo.datos()); // the lock as another pass holds it
        ASSERT_TRUE(otro.toma(0));
        dm.Timer1Timer();
        EXPECT_EQ(dm.resumen().encontrados, 0);
        const int i = env.logIndex(QStringList(dm.gLog().lines()), QStringLiteral("Se omite el Proceso Automatico: El directorio de datos "));
        ASSERT_GE(i, 0) << dm.gLog().lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dm.gLog().lines()[i].contains(QStringLiteral("(pid %1, ").arg(QCoreApplication::applicationPid())));
        EXPECT_TRUE(prompts.messages.isEmpty());

        dm.ProcesoAutomatico(); // "Todos"
        EXPECT_TRUE(dm.resumen().error.startsWith(QStringLiteral("El directorio de datos "))) << dm.resumen().error.toStdString();
        EXPECT_EQ(prompts.messages.value(0), dm.resumen().error);
        EXPECT_TRUE(env.seguimiento().isEmpty());
    }
    dm.ProcesoAutomatico();
    EXPECT_TRUE(dm.resumen().error.isEmpty()) << dm.resumen().error.toStdString();
    EXPECT_EQ(env.seguimiento(S({"Documento"})), S({"FA1001"}));
}
