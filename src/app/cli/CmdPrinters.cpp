// impresoras: the installed printers (CUPS queues, or Windows printers), the default marked.
#include "app/cli/Cli.h"
#include "output/Printers.h"

namespace brevant {

// Qt Print Support, the Windows backend, needs the GUI platform.
#ifdef Q_OS_WIN
constexpr bool ListingDraws = true;
#else
constexpr bool ListingDraws = false;
#endif

BREVANT_COMMAND_WITH("impresoras", "impresoras", "lists the installed printers, the default marked with *", ListingDraws)
{
    Args a(ctx.args, {});
    a.expectPositional(0, 0);
    for (const output::Printer& p : output::Printers::installed()) {
        ctx.out << (p.isDefault ? "* " : "  ") << p.name;
        if (!p.info.isEmpty() && p.info != p.name)
            ctx.out << "\t" << p.info;
        ctx.out << "\n";
    }
    return 0;
}

} // namespace brevant
