#include "app/gui/MainWindow.h"

#include "app/gui/EnHilo.h"
#include "app/gui/FormConsultas.h"
#include "app/gui/FormDocumentos.h"
#include "app/gui/FormEmpresas.h"
#include "app/gui/FormProgreso.h"
#include "app/gui/FormVistaPrevia.h"
#include "app/gui/Imagenes.h"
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

TFormBrevantInvoicePrincipal::TFormBrevantInvoicePrincipal(TDataModuleBrevantInvoice& dm, QWidget* parent)
    : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("FormBrevantInvoicePrincipal"));
    creaMenu();
    // Manual runs and passes of the automatic process report here; the menu waits while one runs.
    m_progreso = new TFormProgreso(this);
    connect(m_progreso, &TFormProgreso::corriendo, this, [this](bool r) { menuBar()->setEnabled(!r && !m_corriendo); });
    m_dm.setProgreso(m_progreso);
    // The timer's passes run on a worker like every other run.
    m_dm.ReemplazaTimer1Timer(this, [this] { pasadaDelTimer(); });
    auto* imagen = new QLabel(this);
    imagen->setPixmap(imagenPrincipal(QSize(511, 271)));
    imagen->setScaledContents(true);
    imagen->setMinimumSize(1, 1);
    setCentralWidget(imagen);
    // The hidden file list of the original design; folders are listed by the data module itself.
    m_fileList = new QListWidget(this);
    m_fileList->setObjectName(QStringLiteral("gFileListBox"));
    m_fileList->hide();

    const SettingsStore& s = m_dm.settings();
    const bool automatico = m_dm.EnvioAutomatico();
    comando(QStringLiteral("EnvioAutomatico1"))->setChecked(automatico);
    comando(QStringLiteral("DomicilioFiscalDoc1"))
        ->setChecked(s.LeeRegistro(QStringLiteral("Tipodoc")) == QLatin1String("1"));
    s.EscribeRegistro(QStringLiteral("EnvioAutomatico"), s.LeeRegistro(QStringLiteral("EnvioAutomatico")));
    s.EscribeRegistro(QStringLiteral("Local"), s.LeeRegistro(QStringLiteral("Local")));
    // The timer is on exactly when "EnvioAutomatico" is "T", with the interval read once, now.
    m_dm.ConfiguraTimer1(TDataModuleBrevantInvoice::IntervaloAutomatico(
        s.LeeRegistro(QStringLiteral("Milisegundos para proceso automatico"), true, &m_dm.prompts())));

    QStringList version;
    InformacionVersion(QCoreApplication::applicationFilePath(), version);
    setWindowTitle(QStringLiteral("BrevantInvoice ") + version.value(2));
    // The caption as it is: no application name appended by the window system.
    setWindowFilePath(QString());
    statusBar()->setSizeGripEnabled(true);

    // F10 opens the menu bar, as in the operator's other programs.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        if (menuBar()->isEnabled() && !menuBar()->actions().isEmpty()) {
            menuBar()->setFocus(Qt::MenuBarFocusReason);
            menuBar()->setActiveAction(menuBar()->actions().first());
        }
    });

    // Client area 511 by 271 below the menu, centred on the screen.
    resize(511, 271 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    if (QScreen* sc = QGuiApplication::primaryScreen())
        move(sc->availableGeometry().center() - rect().center());
}

TFormBrevantInvoicePrincipal::~TFormBrevantInvoicePrincipal()
{
    m_dm.setProgreso(nullptr);
}

QAction* TFormBrevantInvoicePrincipal::comando(const QString& name) const
{
    return findChild<QAction*>(name);
}

void TFormBrevantInvoicePrincipal::ejecuta(const std::function<void()>& command)
{
    try {
        command();
    } catch (const Error& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), QString::fromLocal8Bit(e.what()));
    }
}

void TFormBrevantInvoicePrincipal::corre(const std::function<void()>& run)
{
    // The menu waits from now on, before the worker has even started.
    m_corriendo = true;
    menuBar()->setEnabled(false);
    struct Fin {
        TFormBrevantInvoicePrincipal* w;
        ~Fin()
        {
            w->m_corriendo = false;
            w->menuBar()->setEnabled(true);
        }
    } fin{this};
    ejecutaEnHilo(run);
}

void TFormBrevantInvoicePrincipal::pasadaDelTimer()
{
    if (m_corriendo || m_dm.enProceso())
        return;
    // A window of the operator's is open over the same data (companies, tracking, a question): the
    // pass waits until it closes rather than run beside it.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(2000, this, [this] { pasadaDelTimer(); });
        return;
    }
    // Timer1Timer: skipped and logged while another process has the data folder.
    ejecuta([this] { corre([this] { m_dm.Timer1Timer(); }); });
    informaPasada(false);
}

void TFormBrevantInvoicePrincipal::closeEvent(QCloseEvent* e)
{
    // Closing during a run asks it to stop first; the window closes when asked again afterwards.
    if (m_corriendo) {
        e->ignore();
        if (m_progreso->botonCancelar()->isEnabled())
            m_progreso->botonCancelar()->click();
        statusBar()->showMessage(QStringLiteral("Deteniendo el proceso…"));
        return;
    }
    QMainWindow::closeEvent(e);
}

void TFormBrevantInvoicePrincipal::informaPasada(bool pedida)
{
    const ResumenProceso& r = m_dm.resumen();
    if (!r.error.isEmpty())
        return; // the pass showed its error already
    if (r.encontrados == 0 && !r.detenido) {
        statusBar()->showMessage(QStringLiteral("No hay documentos nuevos"), 10000);
        return;
    }
    statusBar()->showMessage(r.linea());
    if (pedida)
        m_dm.prompts().message(r.informe(), r.fallas > 0 || r.detenido ? MessageKind::Warning : MessageKind::Information);
}

QAction* TFormBrevantInvoicePrincipal::agrega(QMenu* menu, const QString& caption, const QString& name,
                                              const std::function<void()>& run)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (run)
        connect(a, &QAction::triggered, this, [this, run] { ejecuta(run); });
    return a;
}

void TFormBrevantInvoicePrincipal::creaMenu()
{
    // Every entry has its Alt letter.
    QMenu* sistema = menuBar()->addMenu(QStringLiteral("&Sistema"));
    agrega(sistema, QStringLiteral("&Empresas"), QStringLiteral("ActionEmpresas"), [this] { ActionEmpresasExecute(); });
    agrega(sistema, QStringLiteral("&Selecciona Empresa"), QStringLiteral("ActionSeleccionaEmpresa"),
           [this] { m_dm.SeleccionaEmpresa(); });
    agrega(sistema, QStringLiteral("Ejecuta &Query"), QStringLiteral("ActionQuery"), [this] { ActionQueryExecute(); });
    agrega(sistema, QStringLiteral("Genera &Log"), QStringLiteral("ActionLog"), [this] { ActionLogExecute(); });
    QAction* envio = agrega(sistema, QStringLiteral("Envio &Automatico"), QStringLiteral("EnvioAutomatico1"), {});
    envio->setCheckable(true);
    connect(envio, &QAction::triggered, this, [this](bool c) { ejecuta([this, c] { EnvioAutomatico1Click(c); }); });
    QAction* domicilio = agrega(sistema, QStringLiteral("&Domicilio Fiscal Doc"), QStringLiteral("DomicilioFiscalDoc1"), {});
    domicilio->setCheckable(true);
    connect(domicilio, &QAction::triggered, this,
            [this](bool c) { ejecuta([this, c] { DomicilioFiscalDoc1Click(c); }); });
    agrega(sistema, QStringLiteral("Actualiza D&B"), QStringLiteral("ActionModificaDB"), [this] {
        m_dm.ModificaEstructura();
        m_dm.SeleccionaEmpresa();
    });

    QMenu* documentos = menuBar()->addMenu(QStringLiteral("&Documentos"));
    agrega(documentos, QStringLiteral("&Generar"), QStringLiteral("ActionGeneraDocumentos"),
           [this] { corre([this] { m_dm.GenerarDocumento(false); }); });
    agrega(documentos, QStringLiteral("&Imprimir"), QStringLiteral("ActionImprimeDocumentos"),
           [this] { corre([this] { m_dm.GenerarDocumento(true); }); });
    agrega(documentos, QStringLiteral("&Todos"), QStringLiteral("ActionAutomatico"), [this] {
        corre([this] { m_dm.ProcesoAutomatico(); });
        informaPasada(true);
    });

    QMenu* reportes = menuBar()->addMenu(QStringLiteral("&Reportes"));
    agrega(reportes, QStringLiteral("&Seguimiento"), QStringLiteral("ActionreporteTraking"),
           [this] { ActionreporteTrakingExecute(); });
    reportes->addSeparator();
    agrega(reportes, QStringLiteral("&Vista previa de formato"), QStringLiteral("ActionVistaPrevia"),
           [this] { ActionVistaPreviaExecute(); });
}

void TFormBrevantInvoicePrincipal::EnvioAutomatico1Click(bool checked)
{
    m_dm.CambiaEnvioAutomatico(checked);
}

void TFormBrevantInvoicePrincipal::DomicilioFiscalDoc1Click(bool checked)
{
    m_dm.settings().EscribeRegistro(QStringLiteral("Tipodoc"), checked ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFormBrevantInvoicePrincipal::ActionLogExecute()
{
    const std::optional<QString> file =
        m_dm.prompts().saveFile(QStringLiteral("Genera Log"), QStringLiteral("Texto (*.txt);;Todos (*)"), QStringLiteral("txt"));
    if (file)
        m_dm.gLog().saveTo(*file);
}

void TFormBrevantInvoicePrincipal::ActionEmpresasExecute()
{
    if (LocalStore* store = m_dm.store()) {
        store->abre(Tabla::Empresas);
        store->abre(Tabla::Tipos);
        TFormEmpresas window(m_dm, this);
        window.exec();
    }
    m_dm.SeleccionaEmpresa();
}

void TFormBrevantInvoicePrincipal::ActionQueryExecute()
{
    if (!m_dm.hayEmpresaActiva())
        throw Error(QStringLiteral("No hay empresa activa"));
    m_dm.DireccionaODBC(m_dm.empresaValor(QStringLiteral("Alias")).toString());
    struct Cierra {
        TDataModuleBrevantInvoice& dm;
        ~Cierra() { dm.CierraAdminPaq(); }
    } cierra{m_dm};
    TFormConsultas window(m_dm, this);
    window.exec();
}

void TFormBrevantInvoicePrincipal::ActionreporteTrakingExecute()
{
    if (LocalStore* store = m_dm.store())
        store->abre(Tabla::Seguimiento);
    TFormDocumentos window(m_dm, this);
    window.exec();
}

void TFormBrevantInvoicePrincipal::ActionVistaPreviaExecute()
{
    TFormVistaPrevia window(m_dm, this);
    window.exec();
}

} // namespace brevant
