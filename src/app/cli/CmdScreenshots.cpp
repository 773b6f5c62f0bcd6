// capturas DIR
#include "app/cli/Cli.h"
#include "app/gui/Screenshots.h"
#include "batch/DataModule.h"

namespace brevant {

BREVANT_COMMAND("capturas", "capturas DIR",
                "opens every window over the current data and saves a PNG of each in DIR (offscreen)")
{
    Args a(ctx.args, {});
    a.expectPositional(1, 1);
    // The started data module is requested only after the argument count has passed, so a call
    // without DIR stops before reaching it.
    for (const QString& f : screenshots(ctx.startedDataModule(), a.positional().front()))
        ctx.out << f << "\n";
    return 0;
}

} // namespace brevant
