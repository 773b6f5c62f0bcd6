#include "app/gui/Gui.h"

#include "app/gui/MainWindow.h"
#include "app/gui/Splash.h"
#include "app/gui/WidgetPrompts.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace brevant {

void prepareApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("BrevantInvoice"));
    // No display name: the window system would append it to every caption.
    // Qt's own dialogs, buttons and input boxes speak Spanish, as the rest of the program does:
    // Debian's translations first, then a copy beside the program.
    auto* translation = new QTranslator(&app);
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders)
        if (translation->load(QStringLiteral("qtbase_es"), folder)) {
            QApplication::installTranslator(translation);
            break;
        }
}

std::unique_ptr<QCoreApplication> applicationWithWindows(int& argc, char** argv)
{
    // The pictures are taken on the smallest screen the desktop is made for, 1366 by 768, unless
    // the offscreen platform was given a screen of its own.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString config = QDir::temp().filePath(QStringLiteral("brevant-pantalla-capturas.json"));
        QFile f(config);
        // Qt splits the platform's options at every ':', so on Windows the file is named without its
        // drive, which only reaches it from the same drive; elsewhere the default screen stays.
        QString name = config;
#ifdef Q_OS_WIN
        if (name.size() > 1 && name.at(1) == QLatin1Char(':')) {
            const QString current = QDir::currentPath();
            name = current.left(2).compare(name.left(2), Qt::CaseInsensitive) == 0 ? name.mid(2) : QString();
        }
#endif
        if (!name.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(R"({"screens": [{"name": "Capturas", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            f.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(name));
        }
    }
    auto app = std::make_unique<QApplication>(argc, argv);
    prepareApplication(*app);
    return app;
}

int runGui(int argc, char** argv)
{
    // The settings key is fixed in the settings store; the application comes next.
    QApplication app(argc, argv);
    prepareApplication(app);
    {
        // Shown and painted once, then gone before the data module starts (it may ask questions).
        TFormSplash splash{InstallationSettings()};
        splash.show();
        splash.repaint();
        QApplication::processEvents();
    }
    WidgetPrompts prompts;
    try {
        TDataModuleBrevantInvoice dm(prompts);
        int rc = 0;
        {
            dm.start();
            TFormBrevantInvoicePrincipal window(dm);
            prompts.setParentWindow(&window);
            window.show();
            rc = app.exec();
            prompts.setParentWindow(nullptr);
        }
        return rc; // the data module goes after the main window, saving the run log
    } catch (const Error& e) {
        QMessageBox::critical(nullptr, QStringLiteral("BrevantInvoice"), e.message());
        return 1;
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("BrevantInvoice"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

} // namespace brevant
