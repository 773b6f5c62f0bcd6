// The main window's creation from the settings and its two check items.
#include "app/gui/Gui.h"
#include "app/gui/MainWindow.h"
#include "app/gui/WidgetPrompts.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "gui/GuiTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevant;

namespace {

// Builds the main window on a settings file in a temporary folder, then checks what it takes from
// the settings, what it writes back and how its commands behave. Every test gets its own fixture
// and so starts without stored settings. Values that matter at creation go in through write()
// before the window is built, and read() shows what a command stored. The data module is declared
// before the window that refers to it, so it is destroyed after it. Where a command opens a
// dialog, its answer is registered before the command is triggered.
struct Principal : ::testing::Test {
    // Declared before settings, whose path is taken from it; members are initialised in order of
    // declaration.
    QTemporaryDir dir;
    HeadlessPrompts prompts;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.ini"))};
    QString read(const char* n) const { return settings.LeeRegistro(QString::fromLatin1(n)); }
    void write(const char* n, const char* v) const { settings.EscribeRegistro(QString::fromLatin1(n), QString::fromLatin1(v)); }
    // Runs once the members exist and before the test body builds its data module, so the log path
    // is already in place by then.
    void SetUp() override { qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit()); }
};

} // namespace

TEST_F(Principal, TimerAndCheckItemsFollowTheSettingsAtCreation)
{
    struct Case {
        const char* sending;
        const char* tipodoc;
        const char* ms;
        bool timer;
        bool addressFields;
        int interval;
    };
    const Case cases[] = {
        {"T", "1", "60000", true, true, 60000},
        {"t", "0", "abc", false, false, 3600000}, // only "T" switches on; a bad interval is one hour
        {"", "", "", false, false, 3600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sending);
        write("EnvioAutomatico", c.sending);
        write("Tipodoc", c.tipodoc);
        write("Milisegundos para proceso automatico", c.ms);
        // Module and window are built anew for each case, because the settings under test are
        // those read at creation.
        TDataModuleBrevantInvoice dm(prompts, settings);
        TFormBrevantInvoicePrincipal w(dm);
        EXPECT_EQ(dm.timer1().isActive(), c.timer);
        // The check mark and the timer must agree, so one expected value serves for both.
        EXPECT_EQ(w.command(QStringLiteral("EnvioAutomatico1"))->isChecked(), c.timer);
        EXPECT_EQ(w.command(QStringLiteral("DomicilioFiscalDoc1"))->isChecked(), c.addressFields);
        EXPECT_EQ(dm.timer1().interval(), c.interval);
        EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("BrevantInvoice ")));
    }
}

// The caption is the program and its version, nothing appended; Qt's own buttons speak Spanish.
TEST_F(Principal, CaptionAndQtsOwnTexts)
{
    TDataModuleBrevantInvoice dm(prompts, settings);
    TFormBrevantInvoicePrincipal w(dm);
    QStringList version;
    InformacionVersion(QCoreApplication::applicationFilePath(), version);
    // Without this, an empty version would let the caption check pass with nothing after the
    // program's name.
    ASSERT_FALSE(version.value(2).isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("BrevantInvoice ") + version.value(2));

    prepareApplication(*qApp);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The "&" that marks the Alt letter is removed, so only the visible word is compared.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
}

// The keyboard reaches the menus: F10 activates the menu bar, Alt+D opens "Documentos".
TEST_F(Principal, F10AndAltLettersOpenTheMenus)
{
    TDataModuleBrevantInvoice dm(prompts, settings);
    TFormBrevantInvoicePrincipal w(dm);
    w.show();
    QApplication::setActiveWindow(&w);
    QTest::keyClick(&w, Qt::Key_F10);
    // value(0) yields a null pointer for an empty list, so a missing menu shows up as a failed
    // comparison instead of an invalid access.
    EXPECT_EQ(w.menuBar()->activeAction(), w.menuBar()->actions().value(0));
    QTest::keyClick(w.menuBar(), Qt::Key_Escape);
    QTest::keyClick(w.menuBar(), Qt::Key_Escape);

    QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr);
    // Index 1 is the second entry of the bar, "Documentos". Comparing the menu itself shows that
    // Alt+D opened this one and no other.
    EXPECT_EQ(open, w.menuBar()->actions().value(1)->menu());
    // Closed here so that no popup is left holding the keyboard and mouse when the window is
    // destroyed.
    open->close();
}

TEST_F(Principal, FirstStartWritesTheMissingSwitches)
{
    // The settings are still empty, so the interval has to be asked for. This answer must reach
    // both the stored setting and the timer.
    prompts.answerInput = QStringLiteral("120000");
    TDataModuleBrevantInvoice dm(prompts, settings);
    TFormBrevantInvoicePrincipal w(dm);
    // Both switches now exist in the store, empty.
    const QString ini = QString::fromUtf8(brevant::test::readFile(dir.filePath(QStringLiteral("settings.ini"))));
    EXPECT_TRUE(ini.contains(QStringLiteral("EnvioAutomatico=")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Local=")));
    EXPECT_EQ(read("Milisegundos para proceso automatico"), QStringLiteral("120000"));
    EXPECT_EQ(dm.timer1().interval(), 120000);
    // An empty switch counts as off, so the timer has its interval but does not run.
    EXPECT_FALSE(dm.timer1().isActive());
}

TEST_F(Principal, CheckItemsWriteAtOnceAndSwitchTheTimer)
{
    write("Milisegundos para proceso automatico", "1000");
    TDataModuleBrevantInvoice dm(prompts, settings);
    TFormBrevantInvoicePrincipal w(dm);
    QAction* sending = w.command(QStringLiteral("EnvioAutomatico1"));
    QAction* addressFields = w.command(QStringLiteral("DomicilioFiscalDoc1"));
    ASSERT_TRUE(sending && addressFields);

    // Each trigger toggles the item: from unset to T with the timer running, then to F with it
    // stopped. The address item below stores 1 and 0 instead of letters.
    sending->trigger();
    EXPECT_EQ(read("EnvioAutomatico"), QStringLiteral("T"));
    EXPECT_TRUE(dm.timer1().isActive());
    sending->trigger();
    EXPECT_EQ(read("EnvioAutomatico"), QStringLiteral("F"));
    EXPECT_FALSE(dm.timer1().isActive());

    addressFields->trigger();
    EXPECT_EQ(read("Tipodoc"), QStringLiteral("1"));
    addressFields->trigger();
    EXPECT_EQ(read("Tipodoc"), QStringLiteral("0"));
}

TEST_F(Principal, MenuHoldsEveryCommandUnderItsEntry)
{
    TDataModuleBrevantInvoice dm(prompts, settings);
    TFormBrevantInvoicePrincipal w(dm);
    const QList<QAction*> menus = w.menuBar()->actions();
    // The loop below indexes three menus, so any other number ends the test here.
    ASSERT_EQ(menus.size(), 3);
    const std::pair<const char*, QStringList> expected[] = {
        {"Sistema", {"Empresas", "Selecciona Empresa", "Ejecuta Query", "Genera Log", "Envio Automatico",
                     "Domicilio Fiscal Doc", "Actualiza DB"}},
        {"Documentos", {"Generar", "Imprimir", "Todos"}},
        {"Reportes", {"Seguimiento", "Vista previa de formato"}},
    };
    for (int i = 0; i < 3; ++i) {
        // Captions carry their Alt letters.
        EXPECT_EQ(QString(menus[i]->text()).remove(QLatin1Char('&')), QString::fromLatin1(expected[i].first));
        QStringList captions;
        // Separators are left out: only real commands count towards the expected captions, whose
        // order matters.
        for (QAction* a : menus[i]->menu()->actions())
            if (!a->isSeparator())
                captions << QString(a->text()).remove(QLatin1Char('&'));
        EXPECT_EQ(captions, expected[i].second);
    }
    // Commands are looked up by name, independently of their captions; other tests reach them
    // through the same names.
    for (const char* name : {"ActionEmpresas", "ActionSeleccionaEmpresa", "ActionQuery", "ActionLog", "EnvioAutomatico1",
                             "DomicilioFiscalDoc1", "ActionModificaDB", "ActionGeneraDocumentos",
                             "ActionImprimeDocumentos", "ActionAutomatico", "ActionreporteTraking"})
        EXPECT_NE(w.command(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(Principal, AnErrorThatEscapesACommandIsShownAndTheWindowStaysUsable)
{
    TDataModuleBrevantInvoice dm(prompts, settings); // not started: no company is active
    TFormBrevantInvoicePrincipal w(dm);
    w.show();
    QString shown;
    // The box holds up trigger() until it is accepted, so the answer has to be registered first.
    // The text is copied out because the box is not available to the checks afterwards.
    brevant::test::whenOpens<QMessageBox>([&shown](QMessageBox& box) {
        shown = box.text();
        box.accept();
    });
    w.command(QStringLiteral("ActionQuery"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("No hay empresa activa"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.menuBar()->isEnabled());
    // A second command that still stores its setting shows that the window goes on working after
    // the error.
    w.command(QStringLiteral("DomicilioFiscalDoc1"))->trigger();
    EXPECT_EQ(read("Tipodoc"), QStringLiteral("1"));
}

TEST_F(Principal, GeneraLogSavesTheRunLogWhereTheSaveDialogSays)
{
    // Used in place of the fixture's headless prompts, because this test needs the real save
    // dialog to open.
    WidgetPrompts widgets;
    TDataModuleBrevantInvoice dm(widgets, settings);
    write("Milisegundos para proceso automatico", "1000");
    TFormBrevantInvoicePrincipal w(dm);
    // A line that can be recognised again in the saved file.
    dm.EscribeLog(QStringLiteral("Inicia prueba de bitacora"));
    const QString target = dir.filePath(QStringLiteral("bitacora"));
    brevant::test::whenOpens<QFileDialog>([&target](QFileDialog& d) {
        // Typed into the name box, as an operator would.
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // fileNameEdit is the name box of Qt's own file dialog; a native dialog would have no such
        // child, and the handler would stop here.
        ASSERT_NE(name, nullptr);
        name->setText(target);
        QTest::keyClick(name, Qt::Key_Return);
    });
    w.command(QStringLiteral("ActionLog"))->trigger();
    // The dialog's default extension is added to a name typed without one.
    const QByteArray text = brevant::test::readFile(target + QStringLiteral(".txt"));
    EXPECT_TRUE(text.contains("Inicia prueba de bitacora")) << text.toStdString();

    brevant::test::whenOpens<QFileDialog>([](QFileDialog& d) { d.reject(); });
    w.command(QStringLiteral("ActionLog"))->trigger();
    // Still only bitacora.txt from the first save: the cancelled dialog must not add another file,
    // with or without an extension.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("bitacora*")}).size(), 1);
}
