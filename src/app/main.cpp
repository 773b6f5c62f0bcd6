// The program. Commands that need only the ground floor run here at once; the desktop application
// and every other command live in the application part, loaded when the command line needs it, so
// that these start without the GUI, database and XML libraries. On Windows the application part is
// linked into this one program file.
#include "app/cli/Cli.h"
#include "core/Platform.h"

#include <QFileInfo>

#include <cstdio>

extern "C" int brevantinvoice_app_main(int argc, char** argv);

namespace {

#ifndef BREVANT_SINGLE_PROGRAM
int runApplicationPart(int argc, char** argv)
{
    // Beside the program in the build tree, in lib/brevantinvoice once installed.
    const QString dir = QFileInfo(brevant::platform::programPath()).absolutePath();
    const QString candidates[] = {dir + QStringLiteral("/libbrevantinvoice-app.so"),
                                  dir + QStringLiteral("/../lib/brevantinvoice/libbrevantinvoice-app.so")};
    QString errors;
    for (const QString& file : candidates) {
        QString error;
        using Main = int (*)(int, char**);
        if (auto entry = reinterpret_cast<Main>(brevant::platform::loadEntryPoint(file, "brevantinvoice_app_main", &error)))
            return entry(argc, argv);
        errors += QStringLiteral("\n  ") + error;
    }
    std::fprintf(stderr, "brevantinvoice: no se pudo cargar la parte de la aplicación:%s\n", errors.toUtf8().constData());
    return 1;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    brevant::platform::CommandLine args(argc, argv);
#ifdef BREVANT_SINGLE_PROGRAM
    return brevantinvoice_app_main(args.argc(), args.argv());
#else
    if (args.argc() > 1) {
        if (const auto rc = brevant::runLightCommand(args.argc(), args.argv()))
            return *rc;
    }
    return runApplicationPart(args.argc(), args.argv());
#endif
}
