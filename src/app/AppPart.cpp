// Entry points of the application part (libbrevantinvoice-app.so), which the program loads for the
// desktop application and for every command it does not run itself.
#include "app/cli/Cli.h"
#include "app/gui/Gui.h"
#include "core/Platform.h"
#ifdef Q_OS_WIN
#include "app/print/QtPrinterBackend.h"
#endif

#include <cstdio>

namespace {

// A C++ string literal holding text exactly (UTF-8, any quotes or backslashes).
QByteArray literal(const QString& text)
{
    QByteArray out = "QString::fromUtf8(\"";
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\' || c == '?')
            out += QByteArray("\\") + QByteArray::number(u, 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out + "\")";
}

} // namespace

BREVANT_EXPORT_C int brevantinvoice_app_main(int argc, char** argv)
{
#ifdef Q_OS_WIN
    brevant::output::Printers::setBackend(brevant::createQtPrinterBackend());
#endif
    if (argc <= 1)
        return brevant::runGui(argc, argv);
    return brevant::runCli(argc, argv);
}

// Writes the listing of every command as C++ for the program, so that `help` is complete without
// loading this part.
BREVANT_EXPORT_C int brevantinvoice_app_write_commands(const char* file)
{
    QByteArray src = "// Generated at build time from the commands of the application part.\n"
                     "#include \"app/cli/Cli.h\"\n\nnamespace {\n";
    int i = 0;
    for (const brevant::CliCommand& c : brevant::CliRegistry::all()) {
        src += "const brevant::CliRegistrar listed" + QByteArray::number(i++) + "(brevant::CliCommand{" +
               literal(c.name) + ", " + literal(c.usage) + ", " + literal(c.summary) + ", {}, " +
               (c.draws ? "true" : "false") + "});\n";
    }
    src += "} // namespace\n";
    FILE* f = std::fopen(file, "wb");
    if (!f)
        return 1;
    const bool ok = std::fwrite(src.constData(), 1, static_cast<size_t>(src.size()), f) ==
                    static_cast<size_t>(src.size());
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
