/*
 * Builds the main window and carries its menu commands to the data module. A menu entry goes
 * through execute(), which turns exceptions into message boxes; long work goes further through
 * run(), which moves it to a worker thread while this window keeps serving events. m_running marks
 * that time: it holds the menu disabled, turns away timer passes and keeps the window from
 * closing. The data module is only borrowed and must outlive the window, whose progress form it
 * uses until the destructor detaches it.
 */
#include "app/gui/MainWindow.h"

#include "app/gui/InThread.h"
#include "app/gui/QueriesForm.h"
#include "app/gui/DocumentsForm.h"
#include "app/gui/CompaniesForm.h"
#include "app/gui/ProgressForm.h"
#include "app/gui/PreviewForm.h"
#include "app/gui/Images.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "store/LocalStore.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>

#include <exception>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

// The order matters: createMenu() comes first because the menu states set further down look up its
// actions by name, and the progress form is handed over before the timer is configured, so a pass
// finds it in place.
TFormBrevantInvoicePrincipal::TFormBrevantInvoicePrincipal(TDataModuleBrevantInvoice& dm, QWidget* parent)
    : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("FormBrevantInvoicePrincipal"));
    createMenu();
    // Manual runs and passes of the automatic process report here; the menu waits while one runs.
    m_progress = new ProgressForm(this);
    // The end of progress alone does not bring the menu back while m_running is set; in that case
    // run() enables it when the worker has ended.
    connect(m_progress, &ProgressForm::running, this, [this](bool r) { menuBar()->setEnabled(!r && !m_running); });
    m_dm.setProgress(m_progress);
    // The timer's passes run on a worker like every other run.
    m_dm.replaceTimer1Timer(this, [this] { timerPass(); });
    auto* image = new QLabel(this);
    image->setPixmap(mainImage(QSize(511, 271)));
    image->setScaledContents(true);
    // Without this the label would not let the window get smaller than the pixmap.
    image->setMinimumSize(1, 1);
    setCentralWidget(image);
    // The hidden file list of the original design; folders are listed by the data module itself.
    m_fileList = new QListWidget(this);
    m_fileList->setObjectName(QStringLiteral("gFileListBox"));
    m_fileList->hide();

    const SettingsStore& s = m_dm.settings();
    const bool automatic = m_dm.automaticSending();
    // setChecked() does not emit triggered, so showing the stored state here does not run the
    // click handlers. The name must match one given in createMenu(), as the result is used without
    // a null check.
    command(QStringLiteral("EnvioAutomatico1"))->setChecked(automatic);
    command(QStringLiteral("DomicilioFiscalDoc1"))
        ->setChecked(s.LeeRegistro(QStringLiteral("Tipodoc")) == QLatin1String("1"));
    s.EscribeRegistro(QStringLiteral("EnvioAutomatico"), s.LeeRegistro(QStringLiteral("EnvioAutomatico")));
    s.EscribeRegistro(QStringLiteral("Local"), s.LeeRegistro(QStringLiteral("Local")));
    // The timer is on exactly when "EnvioAutomatico" is "T", with the interval read once, now.
    m_dm.configureTimer1(TDataModuleBrevantInvoice::automaticInterval(
        s.LeeRegistro(QStringLiteral("Milisegundos para proceso automatico"), true, &m_dm.prompts())));

    QStringList version;
    InformacionVersion(QCoreApplication::applicationFilePath(), version);
    // value(2) gives an empty string when the list is shorter, so the caption is then just the
    // program's name.
    setWindowTitle(QStringLiteral("BrevantInvoice ") + version.value(2));
    // The caption as it is: no application name appended by the window system.
    setWindowFilePath(QString());
    statusBar()->setSizeGripEnabled(true);

    // F10 opens the menu bar, as in the operator's other programs.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // Does nothing while a run has the menu disabled.
    connect(f10, &QShortcut::activated, this, [this] {
        if (menuBar()->isEnabled() && !menuBar()->actions().isEmpty()) {
            menuBar()->setFocus(Qt::MenuBarFocusReason);
            menuBar()->setActiveAction(menuBar()->actions().first());
        }
    });

    // Client area 511 by 271 below the menu, centred on the screen.
    resize(511, 271 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    // Without a screen the window stays where the window system puts it.
    if (QScreen* sc = QGuiApplication::primaryScreen())
        move(sc->availableGeometry().center() - rect().center());
}

// The data module lives on after this window, while the progress form is a child and goes with it;
// the module must not keep the pointer.
TFormBrevantInvoicePrincipal::~TFormBrevantInvoicePrincipal()
{
    m_dm.setProgress(nullptr);
}

// Searches all descendants, since the actions belong to their menus and not to the window. Returns
// null for an unknown name.
QAction* TFormBrevantInvoicePrincipal::command(const QString& name) const
{
    return findChild<QAction*>(name);
}

// The boundary for errors: handlers are called from Qt's event loop, which exceptions must not
// cross. An Error brings its text as a QString; the what() of other standard exceptions is read as
// local 8-bit text.
void TFormBrevantInvoicePrincipal::execute(const std::function<void()>& command)
{
    try {
        command();
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), QString::fromLocal8Bit(e.what()));
    }
}

// Returns only when the work has ended, yet events are served meanwhile, so other handlers of this
// window can run in between. What the work throws comes out here again, and callers rely on
// execute() around them to show it.
void TFormBrevantInvoicePrincipal::run(const std::function<void()>& run)
{
    // The menu waits from now on, before the worker has even started.
    m_running = true;
    menuBar()->setEnabled(false);
    // Restores the state in a destructor so that it also happens when runInThread() throws;
    // otherwise the menu would stay disabled and the window could not be closed.
    struct End {
        TFormBrevantInvoicePrincipal* w;
        ~End()
        {
            w->m_running = false;
            w->menuBar()->setEnabled(true);
        }
    } fin{this};
    runInThread(run);
}

// A tick that falls in a run is dropped, not queued; one that meets a modal window is tried again
// every two seconds until it closes.
void TFormBrevantInvoicePrincipal::timerPass()
{
    if (m_running || m_dm.inProcess())
        return;
    // A window of the operator's is open over the same data (companies, tracking, a question): the
    // pass waits until it closes rather than run beside it.
    if (QApplication::activeModalWidget()) {
        // With this window as context, the retry is dropped if the window is destroyed first.
        QTimer::singleShot(2000, this, [this] { timerPass(); });
        return;
    }
    // Timer1Timer: skipped and logged while another process has the data folder.
    execute([this] { run([this] { m_dm.Timer1Timer(); }); });
    // A timer pass reports in the status bar only, so that no message box interrupts the operator.
    reportPass(false);
}

void TFormBrevantInvoicePrincipal::closeEvent(QCloseEvent* e)
{
    // Closing during a run asks it to stop first; the window closes when asked again afterwards.
    if (m_running) {
        // Ignoring the event keeps the window alive, which the worker still needs for its progress
        // and questions.
        e->ignore();
        if (m_progress->cancelButton()->isEnabled())
            m_progress->cancelButton()->click();
        statusBar()->showMessage(QStringLiteral("Deteniendo el proceso…"));
        return;
    }
    QMainWindow::closeEvent(e);
}

// Reads the data module's summary, so it must follow the pass it reports. requested is true for a
// pass started from the menu, which also gets a message with the full report.
void TFormBrevantInvoicePrincipal::reportPass(bool requested)
{
    const PassSummary& r = m_dm.summary();
    if (!r.error.isEmpty())
        return; // the pass showed its error already
    // Nothing found and not stopped gives the ten second note; nothing found but stopped goes on
    // to the summary line, with a warning if requested.
    if (r.found == 0 && !r.stopped) {
        statusBar()->showMessage(QStringLiteral("No hay documentos nuevos"), 10000);
        return;
    }
    // No timeout here: the line stays until another message replaces it.
    statusBar()->showMessage(r.line());
    if (requested)
        m_dm.prompts().message(r.report(), r.failures > 0 || r.stopped ? MessageKind::Warning : MessageKind::Information);
}

// The object name is what command() searches for. An empty run leaves the action unconnected, for
// checkable entries whose handler needs the new state.
QAction* TFormBrevantInvoicePrincipal::add(QMenu* menu, const QString& caption, const QString& name,
                                              const std::function<void()>& run)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (run)
        connect(a, &QAction::triggered, this, [this, run] { execute(run); });
    return a;
}

void TFormBrevantInvoicePrincipal::createMenu()
{
    // Every entry has its Alt letter.
    QMenu* system = menuBar()->addMenu(QStringLiteral("&Sistema"));
    add(system, QStringLiteral("&Empresas"), QStringLiteral("ActionEmpresas"), [this] { ActionEmpresasExecute(); });
    add(system, QStringLiteral("&Selecciona Empresa"), QStringLiteral("ActionSeleccionaEmpresa"),
           [this] { m_dm.SeleccionaEmpresa(); });
    add(system, QStringLiteral("Ejecuta &Query"), QStringLiteral("ActionQuery"), [this] { ActionQueryExecute(); });
    add(system, QStringLiteral("Genera &Log"), QStringLiteral("ActionLog"), [this] { ActionLogExecute(); });
    QAction* sending = add(system, QStringLiteral("Envio &Automatico"), QStringLiteral("EnvioAutomatico1"), {});
    sending->setCheckable(true);
    // Qt switches the check mark before emitting triggered, so c is the state after the click.
    connect(sending, &QAction::triggered, this, [this](bool c) { execute([this, c] { automaticSending1Click(c); }); });
    QAction* addressFields = add(system, QStringLiteral("&Domicilio Fiscal Doc"), QStringLiteral("DomicilioFiscalDoc1"), {});
    addressFields->setCheckable(true);
    connect(addressFields, &QAction::triggered, this,
            [this](bool c) { execute([this, c] { DomicilioFiscalDoc1Click(c); }); });
    // Runs directly on the windows' thread, not through run(); the company is selected again once
    // the structure has been changed.
    add(system, QStringLiteral("Actualiza D&B"), QStringLiteral("ActionModificaDB"), [this] {
        m_dm.ModificaEstructura();
        m_dm.SeleccionaEmpresa();
    });

    QMenu* documents = menuBar()->addMenu(QStringLiteral("&Documentos"));
    add(documents, QStringLiteral("&Generar"), QStringLiteral("ActionGeneraDocumentos"),
           [this] { run([this] { m_dm.GenerarDocumento(false); }); });
    add(documents, QStringLiteral("&Imprimir"), QStringLiteral("ActionImprimeDocumentos"),
           [this] { run([this] { m_dm.GenerarDocumento(true); }); });
    // If the run throws, reportPass() is skipped and execute() shows the error instead.
    add(documents, QStringLiteral("&Todos"), QStringLiteral("ActionAutomatico"), [this] {
        run([this] { m_dm.automaticProcess(); });
        reportPass(true);
    });

    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Reportes"));
    add(reports, QStringLiteral("&Seguimiento"), QStringLiteral("ActionreporteTraking"),
           [this] { ActionreporteTrakingExecute(); });
    reports->addSeparator();
    add(reports, QStringLiteral("&Vista previa de formato"), QStringLiteral("ActionVistaPrevia"),
           [this] { ActionVistaPreviaExecute(); });
}

void TFormBrevantInvoicePrincipal::automaticSending1Click(bool checked)
{
    m_dm.changeAutomaticSending(checked);
}

// Stored as "1" or "0"; the constructor shows the entry checked only for "1".
void TFormBrevantInvoicePrincipal::DomicilioFiscalDoc1Click(bool checked)
{
    m_dm.settings().EscribeRegistro(QStringLiteral("Tipodoc"), checked ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFormBrevantInvoicePrincipal::ActionLogExecute()
{
    const std::optional<QString> file =
        m_dm.prompts().saveFile(QStringLiteral("Genera Log"), QStringLiteral("Texto (*.txt);;Todos (*)"), QStringLiteral("txt"));
    // No file comes back when the operator cancels, and then nothing is written.
    if (file)
        m_dm.gLog().saveTo(*file);
}

// The tables are opened before the form that works on them. exec() blocks until it closes, so the
// company selection that follows comes after any changes made there; without a store only the
// selection runs.
void TFormBrevantInvoicePrincipal::ActionEmpresasExecute()
{
    if (LocalStore* store = m_dm.store()) {
        store->open(Table::Companies);
        store->open(Table::Types);
        CompaniesForm window(m_dm, this);
        window.exec();
    }
    m_dm.SeleccionaEmpresa();
}

void TFormBrevantInvoicePrincipal::ActionQueryExecute()
{
    // Thrown before any connection is made; execute() shows it as a message.
    if (!m_dm.hasActiveCompany())
        throw Error(QStringLiteral("No hay empresa activa"));
    m_dm.DireccionaODBC(m_dm.companyValue(QStringLiteral("Alias")).toString());
    // Declared before the form, so it is destroyed after it: the connection is closed only once
    // the form is gone, also when the form throws.
    struct Close {
        TDataModuleBrevantInvoice& dm;
        ~Close() { dm.closeAdminPaq(); }
    } close{m_dm};
    QueriesForm window(m_dm, this);
    window.exec();
}

void TFormBrevantInvoicePrincipal::ActionreporteTrakingExecute()
{
    // The form opens even without a store; only the opening of the table depends on it.
    if (LocalStore* store = m_dm.store())
        store->open(Table::Tracking);
    DocumentsForm window(m_dm, this);
    window.exec();
}

void TFormBrevantInvoicePrincipal::ActionVistaPreviaExecute()
{
    // The form is modal, so timer passes wait until it closes.
    PreviewForm window(m_dm, this);
    window.exec();
}

} // namespace brevant
