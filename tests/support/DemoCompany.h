#pragma once
// A sandbox whose local store has the active company "Demo" reading the demo AdminPAQ database
// through the test DSN "ODBCBrevantInvoice". Set up with the real program.
#include "support/OdbcDsn.h"
#include "support/TestSupport.h"

#include <QList>

namespace brevant::test {

class DemoCompany {
public:
    Sandbox box;
    OdbcDsn dsn;

    // The sandbox's and the DSN's variables together.
    QProcessEnvironment env() const;
    RunResult run(const QStringList& args, const QByteArray& stdinData = {}) const { return runBrevant(args, env(), stdinData); }
    QString data() const { return box.file(QStringLiteral("datos")); }

    // datos init, DirectorioDatos, company "Demo" on the DSN made active (with companyFields),
    // then every command of extra. Empty when all went well, else what failed.
    QString prepare(const QStringList& companyFields = {}, const QList<QStringList>& extra = {}) const;
};

} // namespace brevant::test
