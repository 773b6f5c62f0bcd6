#include "app/gui/Gui.h"

#include "app/gui/MainWindow.h"
#include "app/gui/WidgetPrompts.h"
#include "core/Error.h"
#include "batch/DataModule.h"

#include <QApplication>
#include <QMessageBox>

namespace brevant {

int runGui(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BrevantInvoice"));
    WidgetPrompts prompts;
    try {
        TDataModuleBrevantInvoice dm(prompts);
        dm.start();
        TFormBrevantInvoicePrincipal window(dm);
        window.show();
        return app.exec();
    } catch (const Error& e) {
        QMessageBox::critical(nullptr, QStringLiteral("BrevantInvoice"), e.message());
        return 1;
    }
}

} // namespace brevant
