// impresoras: the printers CUPS knows, the default marked.
#include "app/cli/Cli.h"
#include "views/Impresoras.h"

namespace brevant {

BREVANT_TEXT_COMMAND("impresoras", "impresoras", "lists the installed printers, the default marked with *")
{
    Args a(ctx.args, {});
    // Takes no words or options.
    a.expectPositional(0, 0);
    for (const views::Impresora& p : views::Impresoras::instaladas()) {
        // Both prefixes are two characters wide, so the names line up.
        ctx.out << (p.isDefault ? "* " : "  ") << p.name;
        // The description is added only when it says more than the name.
        if (!p.info.isEmpty() && p.info != p.name)
            ctx.out << "\t" << p.info;
        ctx.out << "\n";
    }
    return 0;
}

} // namespace brevant
