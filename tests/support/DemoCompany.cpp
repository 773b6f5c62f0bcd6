/*
 * Builds the demo company by running the program's own commands one after another, each with the
 * joined sandbox and DSN variables, and stops at the first that fails.
 */
#include "support/DemoCompany.h"

namespace brevant::test {

QProcessEnvironment DemoCompany::env() const
{
    QProcessEnvironment e = box.env();
    e.insert(dsn.env());
    return e;
}

QString DemoCompany::prepare(const QStringList& companyFields, const QList<QStringList>& extra) const
{
    if (!dsn.error().isEmpty())
        return dsn.error();
    // Order matters: the extra commands come last, so they find "Demo" already added and selected.
    QList<QStringList> commands = {S({"datos", "init"}) << data(), S({"settings", "set", "DirectorioDatos"}) << data(),
                                   S({"empresa", "add", "Demo", "Alias=ODBCBrevantInvoice"}) << companyFields,
                                   S({"empresa", "selecciona", "Demo"})};
    commands << extra;
    for (const QStringList& a : commands) {
        const RunResult r = run(a);
        if (r.exitCode != 0)
            return a.join(QLatin1Char(' ')) + QStringLiteral(": ") + r.err;
    }
    return {};
}

} // namespace brevant::test
