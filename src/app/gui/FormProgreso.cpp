/*
 * Shows how far a run has come and carries the operator's wish to stop back to it. The run calls
 * the Progreso methods, possibly from a thread of its own; the ones that touch widgets then post
 * themselves to the windows' thread and return at once. Stopping works through a shared atomic
 * flag: the button sets it, the run polls it with cancelar(), and enCurso(true) clears it for the
 * next run. The window appears with the first document and is hidden when the run ends.
 */
#include "app/gui/FormProgreso.h"

#include "app/gui/EnHilo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevant {

TFormProgreso::TFormProgreso(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Procesando documentos"));
    setWindowModality(Qt::WindowModal); // the main window waits; the window system does not
    m_revisando = new QLabel(this);
    m_documento = new QLabel(this);
    m_archivo = new QLabel(this);
    m_archivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_archivo->setMinimumWidth(420);
    QFont negrita = m_revisando->font();
    negrita.setBold(true);
    m_revisando->setFont(negrita);
    m_barra = new QProgressBar(this);
    m_barra->setTextVisible(false);
    m_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_cancelar->setAutoDefault(false);
    // Only raises the flag; the run stops when it next asks. The disabled button shows that the
    // request was taken, and enCurso(true) enables it again.
    connect(m_cancelar, &QPushButton::clicked, this, [this] {
        m_cancelado = true;
        m_cancelar->setEnabled(false);
        m_cancelar->setText(QStringLiteral("Deteniendo…"));
    });
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(m_cancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_revisando);
    layout->addWidget(m_documento);
    layout->addWidget(m_archivo);
    layout->addWidget(m_barra);
    layout->addLayout(botones);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Reached only on the windows' thread. Slots can run inside this call, so the cancel flag may
// change before it returns.
void TFormProgreso::atiende()
{
    // Paint and take the operator's clicks between documents.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The lambda captures its arguments by value because it runs after the caller has gone on. Queued
// calls run in posting order, so the steps of a run are shown in sequence.
void TFormProgreso::enCurso(bool corriendo)
{
    if (!enHiloVentanas()) {
        QMetaObject::invokeMethod(this, [=, this] { enCurso(corriendo); }, Qt::QueuedConnection);
        return;
    }
    // Written with this-> because the parameter hides the signal of the same name.
    emit this->corriendo(corriendo);
    if (corriendo) {
        m_cancelado = false;
        m_cancelar->setEnabled(true);
        m_cancelar->setText(QStringLiteral("&Cancelar"));
        m_revisando->setText(QStringLiteral("Buscando documentos…"));
        m_documento->clear();
        m_archivo->clear();
        // An empty range makes Qt draw a busy bar while the number of documents is still unknown.
        m_barra->setRange(0, 0);
        // Shown with the first document: the run's own questions come first, and a pass with
        // nothing to do shows nothing.
    } else {
        hide();
    }
}

void TFormProgreso::revisando(const QString& empresa, const QString& tipo)
{
    if (!enHiloVentanas()) {
        QMetaObject::invokeMethod(this, [=, this] { revisando(empresa, tipo); }, Qt::QueuedConnection);
        return;
    }
    m_revisando->setText(QStringLiteral("%1 — %2").arg(empresa, tipo));
    atiende();
}

void TFormProgreso::documento(const AvanceDocumento& avance)
{
    if (!enHiloVentanas()) {
        QMetaObject::invokeMethod(this, [=, this] { documento(avance); }, Qt::QueuedConnection);
        return;
    }
    if (!isVisible()) {
        show();
        raise();
    }
    m_documento->setText(QStringLiteral("Documento %1 de %2").arg(avance.numero).arg(avance.total));
    // A path ending in a separator has no file name; the full text is shown then.
    const QString nombre = QFileInfo(avance.archivo).fileName();
    m_archivo->setText(nombre.isEmpty() ? avance.archivo : nombre);
    m_archivo->setToolTip(avance.archivo);
    // At least 1, since a range of 0 to 0 would turn the bar back into the busy one.
    m_barra->setRange(0, std::max(1, avance.total));
    // Counts finished documents: during document 3 of 10 the bar stands at 2, and resultado moves
    // it to 3.
    m_barra->setValue(std::max(0, avance.numero - 1));
    atiende();
}

void TFormProgreso::resultado(const AvanceDocumento& avance, const QString& pdf)
{
    if (!enHiloVentanas()) {
        QMetaObject::invokeMethod(this, [=, this] { resultado(avance, pdf); }, Qt::QueuedConnection);
        return;
    }
    m_barra->setValue(avance.numero);
    atiende();
}

// Unlike cancelado(), this may process pending events first. On another thread it just reads the
// flag, which is atomic for that reason.
bool TFormProgreso::cancelar()
{
    // A run on the windows' own thread lets them paint and take the click here.
    if (enHiloVentanas())
        atiende();
    return m_cancelado;
}

void TFormProgreso::termina(const ResumenProceso& resumen)
{
    if (!enHiloVentanas()) {
        QMetaObject::invokeMethod(this, [=, this] { termina(resumen); }, Qt::QueuedConnection);
        return;
    }
    // Hidden before the signal goes out, so a message opened by a receiver does not compete with
    // this window.
    hide();
    emit terminado(resumen);
}

void TFormProgreso::closeEvent(QCloseEvent* e)
{
    // Closing asks for the stop like "Cancelar"; the window goes when the run ends.
    if (isVisible())
        m_cancelar->click();
    // Refusing the event keeps the window up while the run goes on. The end of the run uses
    // hide(), which sends no close event and so is not blocked here.
    e->ignore();
}

void TFormProgreso::keyPressEvent(QKeyEvent* e)
{
    // QDialog would answer Escape with reject() and hide the window with the run still going. Once
    // the button is disabled, click() does nothing, so repeated presses have no effect.
    if (e->key() == Qt::Key_Escape) {
        m_cancelar->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

QString TFormProgreso::textoDocumento() const
{
    return m_documento->text();
}

QString TFormProgreso::textoArchivo() const
{
    return m_archivo->text();
}

} // namespace brevant
