#include "app/gui/MainWindow.h"

#include "core/Helpers.h"
#include "batch/DataModule.h"

#include <QCoreApplication>
#include <QLabel>

namespace brevant {

TFormBrevantInvoicePrincipal::TFormBrevantInvoicePrincipal(TDataModuleBrevantInvoice& dm, QWidget* parent)
    : QMainWindow(parent), m_dm(dm)
{
    QStringList version;
    InformacionVersion(QCoreApplication::applicationFilePath(), version);
    setWindowTitle(QStringLiteral("BrevantInvoice ") + version.value(2));
    setCentralWidget(new QLabel(QStringLiteral("BrevantInvoice"), this));
    resize(511, 271);
}

} // namespace brevant
