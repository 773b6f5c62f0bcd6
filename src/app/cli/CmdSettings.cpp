// settings get NAME · settings set NAME VALUE
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "core/Settings.h"

namespace brevant {

BREVANT_TEXT_COMMAND("settings", "settings get NAME\nsettings set NAME VALUE",
                "reads or writes one machine-wide setting")
{
    Args a(ctx.args, {});
    const QStringList& p = a.positional();
    if (p.isEmpty())
        throw UsageError(QStringLiteral("falta get o set"));
    const QString verb = p[0];
    if (verb == QLatin1String("get"))
        a.expectPositional(2, 2);
    else if (verb == QLatin1String("set"))
        a.expectPositional(3, 3);
    else
        throw UsageError(QStringLiteral("se esperaba get o set, no %1").arg(verb));
    const QString name = p[1];
    if (!SettingsStore::knownNames().contains(name)) {
        // A wrong name is bad input, not a misuse of the command: one line, nothing written.
        ctx.err << "brevantinvoice settings: "
                << QStringLiteral("valor desconocido: %1 (valores: %2)")
                       .arg(name, SettingsStore::knownNames().join(QStringLiteral(", ")))
                << "\n";
        return 2;
    }
    const SettingsStore s;
    if (verb == QLatin1String("get"))
        ctx.out << s.LeeRegistro(name) << "\n";
    else
        s.EscribeRegistro(name, p[2]);
    return 0;
}

} // namespace brevant
