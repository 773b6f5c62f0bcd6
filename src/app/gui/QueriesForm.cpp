/*
 * Lets the operator type SQL in an editor and sends it to the AdminPAQ connection of the data
 * module, as a statement or as a query whose rows fill the grid below. The actions let exceptions
 * through; the constructor wraps them for the buttons and the panel, so code that calls an action
 * directly must catch errors itself. A query stores the address of its record set, the grid is
 * loaded from that, and an export takes whatever the grid holds at that moment.
 */
#include "app/gui/QueriesForm.h"

#include "adminpaq/AdminPaq.h"
#include "app/gui/DocumentsForm.h"
#include "app/gui/DataGrid.h"
#include "app/gui/Screen.h"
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
class ExportPanel : public QFrame {
public:
    std::function<void()> onClick;
    using QFrame::QFrame;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Counts as a click only if the left button is released inside the panel, so dragging off
        // it cancels. The last test is needed because calling an empty std::function throws.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
};
} // namespace

QueriesForm::QueriesForm(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("FormConsultas"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* executeButton = new QPushButton(QStringLiteral("&Ejecutar"), this);
    auto* queryButton = new QPushButton(QStringLiteral("&Consultar"), this);
    // Push buttons in a QDialog are auto-default; without this, Enter pressed elsewhere in the
    // dialog could run the SQL.
    executeButton->setAutoDefault(false);
    queryButton->setAutoDefault(false);
    auto* panel = new ExportPanel(this);
    panel->setObjectName(QStringLiteral("PanelExporta"));
    panel->setFrameStyle(QFrame::NoFrame);
    panel->setMinimumWidth(120);
    auto* bar = new QHBoxLayout;
    bar->addWidget(executeButton);
    bar->addWidget(queryButton);
    bar->addWidget(panel, 1);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("MemoSQL"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    m_memo->setFont(mono);
    m_grid = new DataGrid(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_memo);
    split->addWidget(m_grid);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    m_state = new QStatusBar(this);
    m_state->setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addWidget(m_state);
    // Comes after the layout is filled, because the size depends on the minimum size hint. With
    // 1024 by 600 free, the height becomes 600 - 48 = 552 and the width stays 900.
    fitToScreen(*this, QSize(900, 600));

    // Turns an action into a closure that reports exceptions in a box, since they must not travel
    // through Qt's event loop.
    auto isProtected = [this](void (QueriesForm::*f)()) {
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
    connect(executeButton, &QPushButton::clicked, this, isProtected(&QueriesForm::runStatement));
    connect(queryButton, &QPushButton::clicked, this, isProtected(&QueriesForm::runQuery));
    panel->onClick = isProtected(&QueriesForm::exportPanel);
}

void QueriesForm::runStatement()
{
    m_dm.adminPaq().execute(m_memo->toPlainText());
    m_state->showMessage(QStringLiteral("Instrucción ejecutada"), 10000);
}

void QueriesForm::runQuery()
{
    // A failed query leaves the grid as it was: it is rebuilt only from a result.
    m_dataSource = &m_dm.adminPaq().Consulta(m_memo->toPlainText());
    llenagrid();
    m_state->showMessage(QStringLiteral("%1 registros").arg(m_grid->rows()), 10000);
}

void QueriesForm::llenagrid()
{
    // Null until a query has succeeded; the grid is then left alone.
    if (m_dataSource)
        m_grid->loadRecordSet(*m_dataSource);
}

QString QueriesForm::exportFile()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\paso.XLS");
#else
    return QDir::home().filePath(QStringLiteral("paso.XLS"));
#endif
}

void QueriesForm::exportPanel()
{
    // The path is fixed, so repeated exports go to the same file.
    EnviaEcxel(*m_grid, exportFile());
    m_state->showMessage(QStringLiteral("Exportado a ") + exportFile(), 10000);
}

} // namespace brevant
