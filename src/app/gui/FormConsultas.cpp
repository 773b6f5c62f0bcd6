/*
 * Runs SQL typed by the operator against the adminPaq() connection. Ejecutar sends the text as a
 * statement, while Consultar runs it as a query and fills the grid with the result; a click on the
 * blank panel exports that grid to a fixed file. The three actions are connected through one
 * wrapper that turns exceptions into a message box, so the methods themselves simply throw, and
 * their status message appears only after success.
 */
#include "app/gui/FormConsultas.h"

#include "adminpaq/AdminPaq.h"
#include "app/gui/FormDocumentos.h"
#include "app/gui/GridDatos.h"
#include "app/gui/Pantalla.h"
#include "batch/DataModule.h"
#include "core/Error.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace brevant {

namespace {
// The blank, borderless panel of the button bar: a click exports the grid.
class PanelExporta : public QFrame {
public:
    // May be empty: the release handler tests it before calling.
    std::function<void()> alClic;
    using QFrame::QFrame;

protected:
    // Acts on release, like a button: pressing inside and letting go outside the panel cancels the
    // export.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && alClic)
            alClic();
    }
};
} // namespace

TFormConsultas::TFormConsultas(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("FormConsultas"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* ejecutar = new QPushButton(QStringLiteral("&Ejecutar"), this);
    auto* consultar = new QPushButton(QStringLiteral("&Consultar"), this);
    // In a dialog push buttons are auto-default, so Enter outside the text box could press one and
    // run the SQL by accident.
    ejecutar->setAutoDefault(false);
    consultar->setAutoDefault(false);
    auto* panel = new PanelExporta(this);
    panel->setObjectName(QStringLiteral("PanelExporta"));
    panel->setFrameStyle(QFrame::NoFrame);
    panel->setMinimumWidth(120);
    auto* barra = new QHBoxLayout;
    barra->addWidget(ejecutar);
    barra->addWidget(consultar);
    barra->addWidget(panel, 1);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("MemoSQL"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    m_memo->setFont(mono);
    m_grid = new GridDatos(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_memo);
    split->addWidget(m_grid);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    m_estado = new QStatusBar(this);
    m_estado->setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(barra);
    layout->addWidget(split, 1);
    layout->addWidget(m_estado);
    ajustaAPantalla(*this, QSize(900, 600));

    // Wraps a method as a slot that catches its exceptions, which must not travel through Qt's
    // event loop. The inner lambda copies f because it outlives the constructor. Error comes
    // first, so its own message() is shown.
    auto protegido = [this](void (TFormConsultas::*f)()) {
        return [this, f] {
            try {
                (this->*f)();
            } catch (const Error& e) {
                QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
            } catch (const std::exception& e) {
                QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), QString::fromLocal8Bit(e.what()));
            }
        };
    };
    connect(ejecutar, &QPushButton::clicked, this, protegido(&TFormConsultas::Ejecutar));
    connect(consultar, &QPushButton::clicked, this, protegido(&TFormConsultas::Consultar));
    panel->alClic = protegido(&TFormConsultas::exportaPanel);
}

void TFormConsultas::Ejecutar()
{
    // The whole text goes out as it stands, whether or not part of it is selected. If this throws,
    // the status line keeps its previous text.
    m_dm.adminPaq().Ejecuta(m_memo->toPlainText());
    m_estado->showMessage(QStringLiteral("Instrucción ejecutada"), 10000);
}

void TFormConsultas::Consultar()
{
    // A failed query leaves the grid as it was: it is rebuilt only from a result.
    m_dataSource = &m_dm.adminPaq().Consulta(m_memo->toPlainText());
    // m_dataSource holds just the address of the result that Consulta returned by reference. This
    // dialog does not own it, so the result must still be alive whenever llenagrid reads it.
    llenagrid();
    m_estado->showMessage(QStringLiteral("%1 registros").arg(m_grid->filas()), 10000);
}

void TFormConsultas::llenagrid()
{
    // Null until a first query succeeds; the grid is then left untouched.
    if (m_dataSource)
        m_grid->cargaRecordSet(*m_dataSource);
}

QString TFormConsultas::archivoExportacion()
{
#ifdef Q_OS_WIN
    // No file dialog is involved: repeated exports go to the same path.
    return QStringLiteral("c:\\paso.XLS");
#else
    return QDir::home().filePath(QStringLiteral("paso.XLS"));
#endif
}

void TFormConsultas::exportaPanel()
{
    // A write error leaves through the wrapper, so the "Exportado a" message is not shown for an
    // export that threw.
    EnviaEcxel(*m_grid, archivoExportacion());
    m_estado->showMessage(QStringLiteral("Exportado a ") + archivoExportacion(), 10000);
}

} // namespace brevant
