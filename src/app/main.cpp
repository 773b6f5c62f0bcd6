// The program. Commands that need only the ground floor run here at once; the desktop application
// and every other command live in the application part, loaded when the command line needs it, so
// that these start without the GUI, database and XML libraries.
#include "app/cli/Cli.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

std::string programDir()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

int runApplicationPart(int argc, char** argv)
{
    // Beside the program in the build tree, in lib/brevantinvoice once installed.
    const std::string dir = programDir();
    const std::string candidates[] = {dir + "/libbrevantinvoice-app.so",
                                      dir + "/../lib/brevantinvoice/libbrevantinvoice-app.so"};
    std::string errors;
    for (const std::string& file : candidates) {
        if (void* part = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            using Main = int (*)(int, char**);
            if (auto entry = reinterpret_cast<Main>(::dlsym(part, "brevantinvoice_app_main")))
                return entry(argc, argv);
            errors += std::string("\n  ") + file + ": falta brevantinvoice_app_main";
        } else {
            errors += std::string("\n  ") + ::dlerror();
        }
    }
    std::fprintf(stderr, "brevantinvoice: no se pudo cargar la parte de la aplicación:%s\n", errors.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        if (const auto rc = brevant::runLightCommand(argc, argv))
            return *rc;
    }
    return runApplicationPart(argc, argv);
}
