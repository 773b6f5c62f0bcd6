/*
 * Shows how a run advances and carries the operator's wish to stop back to it. The run reports
 * through the Progress methods, possibly from a worker thread; a report made there is queued to
 * the windows' thread, where the same method runs again and touches the widgets. The atomic
 * m_cancelled is the one state both sides share: the button sets it and the run polls it. A start
 * resets the window, the first document shows it, and the end hides it.
 */
#include "app/gui/ProgressForm.h"

#include "app/gui/InThread.h"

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

ProgressForm::ProgressForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Procesando documentos"));
    setWindowModality(Qt::WindowModal); // the main window waits; the window system does not
    m_checking = new QLabel(this);
    m_document = new QLabel(this);
    m_file = new QLabel(this);
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_file->setMinimumWidth(420);
    QFont bold = m_checking->font();
    bold.setBold(true);
    m_checking->setFont(bold);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancelar"), this);
    // Otherwise Enter would press this button and stop the run.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        // Nothing is interrupted here; the run sees the flag when it next asks. Disabling the
        // button also makes later click() calls from Escape or closing do nothing.
        m_cancelled = true;
        m_cancelButton->setEnabled(false);
        m_cancelButton->setText(QStringLiteral("Deteniendo…"));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_checking);
    layout->addWidget(m_document);
    layout->addWidget(m_file);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Handlers, including the cancel button's, can run inside this call, so m_cancelled may have
// changed when it returns.
void ProgressForm::serve()
{
    // Paint and take the operator's clicks between documents.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void ProgressForm::inProgress(bool running)
{
    if (!inWindowsThread()) {
        // The call returns at once and the lambda holds copies of its arguments, so the worker
        // neither waits nor has to keep them alive. Queued reports arrive in the order they were
        // sent.
        QMetaObject::invokeMethod(this, [=, this] { inProgress(running); }, Qt::QueuedConnection);
        return;
    }
    // The parameter hides the signal of the same name, hence this->.
    emit this->running(running);
    if (running) {
        m_cancelled = false;
        m_cancelButton->setEnabled(true);
        m_cancelButton->setText(QStringLiteral("&Cancelar"));
        m_checking->setText(QStringLiteral("Buscando documentos…"));
        m_document->clear();
        m_file->clear();
        // An empty range shows a busy bar until document() knows the total.
        m_bar->setRange(0, 0);
        // Shown with the first document: the run's own questions come first, and a pass with
        // nothing to do shows nothing.
    } else {
        hide();
    }
}

void ProgressForm::checking(const QString& company, const QString& type)
{
    if (!inWindowsThread()) {
        QMetaObject::invokeMethod(this, [=, this] { checking(company, type); }, Qt::QueuedConnection);
        return;
    }
    m_checking->setText(QStringLiteral("%1 — %2").arg(company, type));
    serve();
}

void ProgressForm::document(const DocumentProgress& documentProgress)
{
    if (!inWindowsThread()) {
        QMetaObject::invokeMethod(this, [=, this] { document(documentProgress); }, Qt::QueuedConnection);
        return;
    }
    if (!isVisible()) {
        show();
        raise();
    }
    m_document->setText(QStringLiteral("Documento %1 de %2").arg(documentProgress.numero).arg(documentProgress.total));
    const QString name = QFileInfo(documentProgress.file).fileName();
    // A path ending in a separator has no file name; the whole path is shown then.
    m_file->setText(name.isEmpty() ? documentProgress.file : name);
    m_file->setToolTip(documentProgress.file);
    // At least 1, because a total of 0 would turn the bar back into the busy display.
    m_bar->setRange(0, std::max(1, documentProgress.total));
    // Counts finished documents: number 3 of 10 shows 2, and documentResult moves it to 3.
    m_bar->setValue(std::max(0, documentProgress.numero - 1));
    serve();
}

void ProgressForm::documentResult(const DocumentProgress& documentProgress, const QString& pdf)
{
    if (!inWindowsThread()) {
        QMetaObject::invokeMethod(this, [=, this] { documentResult(documentProgress, pdf); }, Qt::QueuedConnection);
        return;
    }
    m_bar->setValue(documentProgress.numero);
    serve();
}

bool ProgressForm::cancelRequested()
{
    // A run on the windows' own thread lets them paint and take the click here.
    if (inWindowsThread())
        serve();
    return m_cancelled;
}

void ProgressForm::finish(const PassSummary& summary)
{
    if (!inWindowsThread()) {
        QMetaObject::invokeMethod(this, [=, this] { finish(summary); }, Qt::QueuedConnection);
        return;
    }
    // Hidden before the signal, so whatever a receiver opens does not compete with this modal
    // window.
    hide();
    emit isFinished(summary);
}

void ProgressForm::closeEvent(QCloseEvent* e)
{
    // Closing asks for the stop like "Cancelar"; the window goes when the run ends.
    if (isVisible())
        m_cancelButton->click();
    // Refused every time; hide() in inProgress and finish is what takes the window away.
    e->ignore();
}

void ProgressForm::keyPressEvent(QKeyEvent* e)
{
    // QDialog's own handling of Escape would hide the window while the run continues.
    if (e->key() == Qt::Key_Escape) {
        m_cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

QString ProgressForm::documentText() const
{
    return m_document->text();
}

QString ProgressForm::fileText() const
{
    return m_file->text();
}

} // namespace brevant
