// Runs from the desktop: they go on a worker thread, the window keeps serving its events, "Cancelar"
// aborts a transfer under way, and the end message tells what really happened.
#include "app/gui/FormProgreso.h"
#include "app/gui/MainWindow.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "support/BatchEnv.h"
#include "support/Peers.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace brevant;
using brevant::test::BatchEnv;

namespace {

void usaEntorno(const BatchEnv& env)
{
    const QProcessEnvironment e = env.demo.env();
    for (const QString& k : e.keys())
        qputenv(k.toLocal8Bit().constData(), e.value(k).toLocal8Bit());
}

// Mail on, to an SMTP host at port.
QStringList correoA(int port)
{
    return {QStringLiteral("EnvioEMail=T"), QStringLiteral("Email=facturas@demo.test"), QStringLiteral("Servidorpop3=127.0.0.1"),
            QStringLiteral("Puertopop3=%1").arg(port), QStringLiteral("Autentificacion=F"), QStringLiteral("Usuariomail=")};
}

} // namespace

// The mail host accepts and never answers, with a reply time-out of a minute: the window keeps
// processing its timers while the document waits, and "Cancelar" (or closing the main window)
// ends the wait at once, leaving the document pending.
TEST(DesktopRun, AStalledMailHostKeepsTheWindowAliveAndCancelAbortsTheTransfer)
{
    struct Caso {
        const char* nombre;
        std::function<void(TFormBrevantInvoicePrincipal&, TFormProgreso&)> detiene;
    };
    const Caso casos[] = {
        {"Cancelar", [](TFormBrevantInvoicePrincipal&, TFormProgreso& p) { p.botonCancelar()->click(); }},
        {"closing the main window", [](TFormBrevantInvoicePrincipal& w, TFormProgreso&) { w.close(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        BatchEnv env;
        test::SilentServer mudo;
        test::writeFile(env.demo.box.installationFile(), "[Red]\nTiempoConexion=60000\nTiempoEspera=60000\n");
        ASSERT_EQ(env.prepare(correoA(mudo.port())), QString());
        env.copia(QStringLiteral("FA1001.xml"));
        env.copia(QStringLiteral("FA1002.xml"));
        usaEntorno(env);
        SettingsStore().EscribeRegistro(QStringLiteral("Milisegundos para proceso automatico"), QStringLiteral("3600000"));

        HeadlessPrompts prompts;
        TDataModuleBrevantInvoice dm(prompts);
        dm.start();
        TFormBrevantInvoicePrincipal w(dm);
        w.show();
        auto* progreso = w.findChild<TFormProgreso*>();
        ASSERT_NE(progreso, nullptr);

        // Ticks counted while the first document is under way; after enough of them, the stop.
        int ticks = 0;
        bool menuEsperaba = false;
        QTimer reloj;
        reloj.setInterval(20);
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            if (!progreso->textoDocumento().startsWith(QStringLiteral("Documento 1 de 2")))
                return;
            menuEsperaba = !w.menuBar()->isEnabled();
            if (++ticks == 50)
                c.detiene(w, *progreso);
        });
        reloj.start();
        QElapsedTimer cronometro;
        cronometro.start();
        w.comando(QStringLiteral("ActionAutomatico"))->trigger();
        const qint64 ms = cronometro.elapsed();
        reloj.stop();

        EXPECT_GE(ticks, 50); // the event loop ran while the run waited on the network
        EXPECT_TRUE(menuEsperaba);
        EXPECT_LT(ms, 30000); // hang guard: without the abort the reply time-out alone is a minute
        EXPECT_TRUE(w.isVisible()); // a close during the run only stops it
        const ResumenProceso& r = dm.resumen();
        EXPECT_TRUE(r.detenido);
        EXPECT_EQ(r.procesados, 0);
        EXPECT_EQ(r.correos, 0);
        EXPECT_EQ(r.cancelados, 2);
        EXPECT_EQ(r.registros, 0);
        // The document stays pending at its mail in the ledger (the XML copy alone no longer marks it done).
        EXPECT_TRUE(env.run(QStringList{QStringLiteral("pendientes")}).out.contains(QStringLiteral("FA1001\tcorreo\tpendiente")));
        EXPECT_TRUE(env.seguimiento().isEmpty());
        ASSERT_FALSE(prompts.messages.isEmpty());
        EXPECT_TRUE(prompts.messages.back().contains(QStringLiteral("Cancelado por el operador: 2 documentos quedan pendientes")))
            << prompts.messages.back().toStdString();
        EXPECT_TRUE(w.menuBar()->isEnabled());
        EXPECT_FALSE(progreso->isVisible());
    }
}

// The end message of a manual run: the count line as it always was, then the figures of the run.
TEST(DesktopRun, EndMessageStatesTheCountLineThenWhatHappened)
{
    struct Caso {
        const char* nombre;
        bool folios;     // a folio range of REM, else the two CFDI files of FAC
        bool correoMalo; // mail on, to a port where nothing listens
        QStringList lineas;
    };
    const Caso casos[] = {
        {"range with folios AdminPAQ does not have", true, false,
         {"Proceso finalizado exitosamente se generaron 6 de 6", "", "Documentos revisados: 6", "PDF generados: 2",
          "Enviados por correo: 0", "Cargados al portal: 0", "Registrados: 2", "Fallas: 0", "Folios sin documento en AdminPAQ: 4"}},
        {"run whose mail fails", false, true,
         {"El Proceso de generacion fallo solo se generaron 0 de 2", "", "Documentos revisados: 2", "PDF generados: 2",
          "Enviados por correo: 0", "Cargados al portal: 0", "Registrados: 2", "Fallas: 2"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        BatchEnv env;
        QStringList campos;
        if (c.correoMalo) {
            test::SilentServer reservado; // a port of ours; closed again before the run
            const int port = reservado.port();
            campos = correoA(port);
        }
        ASSERT_EQ(env.prepare(campos), QString());
        usaEntorno(env);
        HeadlessPrompts prompts;
        if (c.folios) {
            prompts.answerPick = QString::number(env.tipo(QStringLiteral("REM")));
            prompts.answerFolios = FolioRange{QStringLiteral("RE"), 5, 10};
        } else {
            prompts.answerPick = QString::number(env.tipo(QStringLiteral("FAC")));
            prompts.answerFiles = QStringList{env.copia(QStringLiteral("FA1001.xml")), env.copia(QStringLiteral("FA1002.xml"))};
        }
        TDataModuleBrevantInvoice dm(prompts);
        dm.start();
        TFormBrevantInvoicePrincipal w(dm);
        w.comando(QStringLiteral("ActionGeneraDocumentos"))->trigger();
        ASSERT_FALSE(prompts.messages.isEmpty());
        const QStringList mostrado = prompts.messages.back().split(QLatin1Char('\n'));
        const QStringList& esperado = c.lineas;
        ASSERT_GE(mostrado.size(), esperado.size()) << prompts.messages.back().toStdString();
        EXPECT_EQ(mostrado.mid(0, esperado.size()), esperado) << prompts.messages.back().toStdString();
        if (c.correoMalo) {
            // The first reasons follow the failure count.
            ASSERT_GT(mostrado.size(), esperado.size());
            EXPECT_TRUE(mostrado[esperado.size()].startsWith(QStringLiteral("  • "))) << prompts.messages.back().toStdString();
        }
    }
}

// "Todos" with nothing new says so in the status bar.
TEST(DesktopRun, APassWithNothingNewSaysSoInTheStatusBar)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    usaEntorno(env);
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    TFormBrevantInvoicePrincipal w(dm);
    w.comando(QStringLiteral("ActionAutomatico"))->trigger();
    EXPECT_EQ(dm.resumen().encontrados, 0);
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("No hay documentos nuevos"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}
