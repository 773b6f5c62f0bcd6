// No arguments: the desktop application. A command: headless.
#include "app/cli/Cli.h"
#include "app/gui/Gui.h"

int main(int argc, char** argv)
{
    if (argc <= 1)
        return brevant::runGui(argc, argv);
    return brevant::runCli(argc, argv);
}
