// Runs from the desktop: they go on a worker thread, the window keeps serving its events, "Cancelar"
// aborts a transfer under way, and the end message tells what really happened.
#include "app/gui/ProgressForm.h"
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

void useEnvironment(const BatchEnv& env)
{
    const QProcessEnvironment e = env.demo.env();
    for (const QString& k : e.keys())
        qputenv(k.toLocal8Bit().constData(), e.value(k).toLocal8Bit());
}

// Mail on, to an SMTP host at port.
QStringList mailTo(int port)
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
    struct Case {
        const char* name;
        std::function<void(TFormBrevantInvoicePrincipal&, ProgressForm&)> stop;
    };
    const Case cases[] = {
        {"Cancelar", [](TFormBrevantInvoicePrincipal&, ProgressForm& p) { p.cancelButton()->click(); }},
        {"closing the main window", [](TFormBrevantInvoicePrincipal& w, ProgressForm&) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchEnv env;
        test::SilentServer silent;
        test::writeFile(env.demo.box.installationFile(), "[Red]\nTiempoConexion=60000\nTiempoEspera=60000\n");
        ASSERT_EQ(env.prepare(mailTo(silent.port())), QString());
        env.copy(QStringLiteral("FA1001.xml"));
        env.copy(QStringLiteral("FA1002.xml"));
        useEnvironment(env);
        SettingsStore().EscribeRegistro(QStringLiteral("Milisegundos para proceso automatico"), QStringLiteral("3600000"));

        HeadlessPrompts prompts;
        TDataModuleBrevantInvoice dm(prompts);
        dm.start();
        TFormBrevantInvoicePrincipal w(dm);
        w.show();
        auto* progress = w.findChild<ProgressForm*>();
        ASSERT_NE(progress, nullptr);

        // Ticks counted while the first document is under way; after enough of them, the stop.
        int ticks = 0;
        bool expectedMenu = false;
        QTimer clock;
        clock.setInterval(20);
        QObject::connect(&clock, &QTimer::timeout, [&] {
            if (!progress->documentText().startsWith(QStringLiteral("Documento 1 de 2")))
                return;
            expectedMenu = !w.menuBar()->isEnabled();
            if (++ticks == 50)
                c.stop(w, *progress);
        });
        clock.start();
        QElapsedTimer stopwatch;
        stopwatch.start();
        w.command(QStringLiteral("ActionAutomatico"))->trigger();
        const qint64 ms = stopwatch.elapsed();
        clock.stop();

        EXPECT_GE(ticks, 50); // the event loop ran while the run waited on the network
        EXPECT_TRUE(expectedMenu);
        EXPECT_LT(ms, 30000); // hang guard: without the abort the reply time-out alone is a minute
        EXPECT_TRUE(w.isVisible()); // a close during the run only stops it
        const PassSummary& r = dm.summary();
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.processed, 0);
        EXPECT_EQ(r.mails, 0);
        EXPECT_EQ(r.cancelledCount, 2);
        EXPECT_EQ(r.records, 0);
        // The document stays pending at its mail in the ledger (the XML copy alone no longer marks it done).
        EXPECT_TRUE(env.run(QStringList{QStringLiteral("pendientes")}).out.contains(QStringLiteral("FA1001\tcorreo\tpendiente")));
        EXPECT_TRUE(env.tracking().isEmpty());
        ASSERT_FALSE(prompts.messages.isEmpty());
        EXPECT_TRUE(prompts.messages.back().contains(QStringLiteral("Cancelado por el operador: 2 documentos quedan pendientes")))
            << prompts.messages.back().toStdString();
        EXPECT_TRUE(w.menuBar()->isEnabled());
        EXPECT_FALSE(progress->isVisible());
    }
}

// The end message of a manual run: the count line as it always was, then the figures of the run.
TEST(DesktopRun, EndMessageStatesTheCountLineThenWhatHappened)
{
    struct Case {
        const char* name;
        bool folios;  // a folio range of REM, else the two CFDI files of FAC
        bool badMail; // mail on, to a port where nothing listens
        QStringList lines;
    };
    const Case cases[] = {
        {"range with folios AdminPAQ does not have", true, false,
         {"Proceso finalizado exitosamente se generaron 6 de 6", "", "Documentos revisados: 6", "PDF generados: 2",
          "Enviados por correo: 0", "Cargados al portal: 0", "Registrados: 2", "Fallas: 0", "Folios sin documento en AdminPAQ: 4"}},
        {"run whose mail fails", false, true,
         {"El Proceso de generacion fallo solo se generaron 0 de 2", "", "Documentos revisados: 2", "PDF generados: 2",
          "Enviados por correo: 0", "Cargados al portal: 0", "Registrados: 2", "Fallas: 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchEnv env;
        QStringList campos;
        if (c.badMail) {
            test::SilentServer reserved; // a port of ours; closed again before the run
            const int port = reserved.port();
            campos = mailTo(port);
        }
        ASSERT_EQ(env.prepare(campos), QString());
        useEnvironment(env);
        HeadlessPrompts prompts;
        if (c.folios) {
            prompts.answerPick = QString::number(env.type(QStringLiteral("REM")));
            prompts.answerFolios = FolioRange{QStringLiteral("RE"), 5, 10};
        } else {
            prompts.answerPick = QString::number(env.type(QStringLiteral("FAC")));
            prompts.answerFiles = QStringList{env.copy(QStringLiteral("FA1001.xml")), env.copy(QStringLiteral("FA1002.xml"))};
        }
        TDataModuleBrevantInvoice dm(prompts);
        dm.start();
        TFormBrevantInvoicePrincipal w(dm);
        w.command(QStringLiteral("ActionGeneraDocumentos"))->trigger();
        ASSERT_FALSE(prompts.messages.isEmpty());
        const QStringList shown = prompts.messages.back().split(QLatin1Char('\n'));
        const QStringList& expected = c.lines;
        ASSERT_GE(shown.size(), expected.size()) << prompts.messages.back().toStdString();
        EXPECT_EQ(shown.mid(0, expected.size()), expected) << prompts.messages.back().toStdString();
        if (c.badMail) {
            // The first reasons follow the failure count.
            ASSERT_GT(shown.size(), expected.size());
            EXPECT_TRUE(shown[expected.size()].startsWith(QStringLiteral("  • "))) << prompts.messages.back().toStdString();
        }
    }
}

// "Todos" with nothing new says so in the status bar.
TEST(DesktopRun, APassWithNothingNewSaysSoInTheStatusBar)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    useEnvironment(env);
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    TFormBrevantInvoicePrincipal w(dm);
    w.command(QStringLiteral("ActionAutomatico"))->trigger();
    EXPECT_EQ(dm.summary().found, 0);
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("No hay documentos nuevos"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}
