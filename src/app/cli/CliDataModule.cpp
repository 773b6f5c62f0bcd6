// The parts of a headless command's context that reach the data module: only the application part
// of the program has them.
#include "app/cli/Cli.h"
#include "app/gui/Gui.h"

#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/Platform.h"

#include <QFile>
#include <QGuiApplication>

namespace brevant {

namespace {
void destroyDataModule(TDataModuleBrevantInvoice* dm)
{
    delete dm;
}
} // namespace


TDataModuleBrevantInvoice& CliContext::dataModule()
{
    if (!m_dm) {
        m_dm = decltype(m_dm)(new TDataModuleBrevantInvoice(prompts), &destroyDataModule);
        m_dm->gLog().setEcho(verbose);
    }
    return *m_dm;
}

TDataModuleBrevantInvoice& CliContext::startedDataModule()
{
    TDataModuleBrevantInvoice& dm = dataModule();
    dm.start();
    return dm;
}

TDataModuleBrevantInvoice& CliContext::companyDataModule()
{
    TDataModuleBrevantInvoice& dm = startedDataModule();
    if (!dm.hasActiveCompany())
        throw Error(QStringLiteral("no hay empresa activa (brevantinvoice empresa selecciona NOMBRE)"));
    const QString alias = dm.companyValue(QStringLiteral("Alias")).toString();
    if (alias.trimmed().isEmpty())
        throw Error(QStringLiteral("la empresa activa no tiene conexión ODBC (Alias)"));
    dm.DireccionaODBC(alias);
    return dm;
}

int runCli(int argc, char** argv)
{
    // Unattended runs (cron, CI) often have no session runtime folder; give Qt the one it would pick
    // itself, so that every command does not warn about it on standard error.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QByteArray("/tmp/runtime-") + qgetenv("USER").replace('/', '_');
        if (platform::makeDirectory(QFile::decodeName(dir), platform::PendingFile::Mode::OwnerOnly))
            qputenv("XDG_RUNTIME_DIR", dir);
    }
    QTextStream out(stdout), err(stderr);
    CliInvocation inv;
    int rc = 2;
    if (!parseCommandLine(argc, argv, inv, &err, rc))
        return rc;
    // Only commands that draw start the GUI platform and the font configuration.
    std::unique_ptr<QCoreApplication> app;
    if (inv.cmd->draws) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_WIN
        // Windows' offscreen platform takes its fonts from one folder through FreeType, none from the
        // system: without this every glyph would be a missing-glyph box.
        if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") && qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
            qputenv("QT_QPA_FONTDIR", QFile::encodeName(QDir::fromNativeSeparators(qEnvironmentVariable("WINDIR")) +
                                                        QStringLiteral("/Fonts")));
#endif
        // Windows need the widgets application.
        if (inv.cmd->name == QLatin1String("capturas"))
            app = applicationWithWindows(argc, argv);
        else
            app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // every command saves the run log at the end: the data module does it when it closes
    return runInvocation(inv, out, err, [](CliContext& ctx) { ctx.dataModule(); });
}

} // namespace brevant
