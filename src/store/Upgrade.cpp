#include "store/Upgrade.h"

#include "core/Error.h"
#include "core/RunLog.h"
#include "store/Ledger.h"
#include "store/LocalStore.h"

#include <QCoreApplication>

namespace brevant::store {
namespace {

void processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Column names of a table as the database has them now; empty when the table cannot be read.
QStringList columnsOf(LocalStore& store, const QString& table)
{
    return store.columnsOf(table);
}

bool contains(const QStringList& columns, const QString& name)
{
    return columns.contains(name, Qt::CaseInsensitive);
}

} // namespace

const QStringList& upgradeStatements()
{
    static const QStringList s = {
        QStringLiteral("Alter table EmpresasIdIV add Usuariomail2 char(255)"),
        QStringLiteral("update EmpresasIdIV set Usuariomail2 = Usuariomail"),
        QStringLiteral("Alter table EmpresasIdIV drop Usuariomail"),
        QStringLiteral("Alter table EmpresasIdIV add Usuariomail char(255)"),
        QStringLiteral("update EmpresasIdIV set Usuariomail = Usuariomail2"),
        QStringLiteral("Alter table EmpresasIdIV drop Usuariomail2"),
        QStringLiteral("Alter table EmpresasIdIV add Email2 char(255)"),
        QStringLiteral("update EmpresasIdIV set Email2 = Email"),
        QStringLiteral("Alter table EmpresasIdIV drop Email"),
        QStringLiteral("Alter table EmpresasIdIV add Email char(255)"),
        QStringLiteral("update EmpresasIdIV set Email = Email2"),
        QStringLiteral("Alter table EmpresasIdIV drop Email2"),
        QStringLiteral("Alter table EmpresasIdIV add excel boolean"),
        QStringLiteral("Alter table EmpresasIdIV add EmpresaFTPC char(10)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add AsuntoMail char(255)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add paginas integer"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add DomicilioFiscal integer"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add Consulta blob(100)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add Impresora char(60)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add IdDocuemnto2 char(20)"),
        QStringLiteral("update EmpresasDocumentosIdIV set IdDocuemnto2 = IdDocuemnto"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV drop IdDocuemnto"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add IdDocuemnto char(20)"),
        QStringLiteral("update EmpresasDocumentosIdIV set IdDocuemnto = IdDocuemnto2"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV drop IdDocuemnto2"),
    };
    return s;
}

bool EjecutaUpdate(LocalStore& store, RunLog& log, const QString& pUpdate)
{
    bool ok = true;
    try {
        store.execute(pUpdate);
    } catch (const Error& e) {
        log.EscribeLog(e.message());
        ok = false;
    }
    processMessages();
    return ok;
}

namespace {

// Runs one step whose failure is only logged.
template <typename F>
void registerFailure(RunLog& log, F&& step)
{
    try {
        step();
    } catch (const Error& e) {
        log.EscribeLog(e.message());
    }
}

void closeTables(LocalStore& store, RunLog& log)
{
    for (Table t : {Table::Tracking, Table::Companies, Table::Types}) {
        registerFailure(log, [&] { store.close(t); });
        processMessages();
    }
}

// Per table, whether it was read and found in an earlier shape: only such a table is changed; one
// that cannot be read is left alone.
struct OldTables {
    bool old[3] = {false, false, false};
    bool de(const QString& statement) const
    {
        const bool types = statement.contains(definition(Table::Types).name, Qt::CaseInsensitive);
        return old[int(types ? Table::Types : Table::Companies)];
    }
};

OldTables readOldTables(LocalStore& store, RunLog& log)
{
    OldTables out;
    for (Table t : {Table::Companies, Table::Types})
        registerFailure(log, [&] {
            out.old[int(t)] = store.old(t);
            if (!out.old[int(t)])
                log.EscribeLog(QStringLiteral("La tabla %1 ya tiene la estructura actual").arg(definition(t).name));
        });
    return out;
}

// The widening group whose first statement is statement i; null when i starts none. Each group is
// six statements.
const Extension* extensionAt(int i)
{
    const int starts[3] = {0, 6, 19};
    for (int n = 0; n < 3; ++n)
        if (starts[n] == i)
            return &extensions()[n];
    return nullptr;
}
constexpr int ExtensionStatements = 6;

// Runs the six statements of a widening group from statement i, in one savepoint when the store has them.
void runExtension(LocalStore& store, RunLog& log, const Extension& g, int i)
{
    const QStringList& s = upgradeStatements();
    const QString& table = definition(g.table).name;
    bool point = true;
    try {
        store.execute(QStringLiteral("SAVEPOINT ampliacion"));
    } catch (const Error&) {
        point = false;
    }
    // A temporary column left by an interrupted upgrade holds the values its column no longer has
    // (the column was dropped, or added again empty): bring them back before the copy goes out.
    const QStringList before = columnsOf(store, table);
    if (contains(before, g.temporal) && contains(before, g.column))
        EjecutaUpdate(store, log,
                      QStringLiteral("update %1 set %2 = %3 where (%2 is null or %2 = '') and %3 is not null")
                          .arg(table, g.column, g.temporal));
    for (int k = i; k < i + ExtensionStatements; ++k) {
        const bool ok = EjecutaUpdate(store, log, s[k]);
        if (ok || !s[k].startsWith(QLatin1String("update"), Qt::CaseInsensitive))
            continue;
        // A copy whose source column is not there has nothing to lose: the group goes on and leaves
        // the current shape. Any other failed copy stops the group, or a column would go without its values.
        const QString sourcePath = k == i + 1 ? g.column : g.temporal;
        const QStringList now = columnsOf(store, table);
        if (!now.isEmpty() && !contains(now, sourcePath))
            continue;
        if (point)
            registerFailure(log, [&] { store.execute(QStringLiteral("ROLLBACK TO ampliacion")); });
        log.EscribeLog(QStringLiteral("Se detiene la ampliacion: ") + s[k]);
        break;
    }
    if (point)
        registerFailure(log, [&] { store.execute(QStringLiteral("RELEASE ampliacion")); });
}

// The document ledger is new in the tracking file: added where that file holds the tracking table.
void addLedger(LocalStore& store, RunLog& log)
{
    if (columnsOf(store, definition(Table::Tracking).name).isEmpty())
        return;
    registerFailure(log, [&] {
        Ledger ledger(store);
        if (!ledger.exists()) {
            ledger.create();
            log.EscribeLog(QStringLiteral("Se agrego la tabla %1").arg(Ledger::tableName()));
        }
    });
}

} // namespace

void ModificaEstructura(LocalStore& store, RunLog& log)
{
    closeTables(store, log);
    // A file that cannot be reached is said once here; its statements then fail one by one.
    for (const QString& f : store.attachAll())
        log.EscribeLog(f);
    // Another program may be writing the store: the shapes are read and changed only while it waits.
    try {
        store.beginTransaction(true);
    } catch (const Error& e) {
        log.EscribeLog(QStringLiteral("No se ejecuta la actualizacion: ") + e.message());
        return;
    }
    const OldTables oldTables = readOldTables(store, log);
    const QStringList& s = upgradeStatements();
    for (int i = 0; i < s.size();) {
        if (!oldTables.de(s[i])) {
            ++i;
        } else if (const Extension* g = extensionAt(i)) {
            runExtension(store, log, *g, i);
            i += ExtensionStatements;
        } else {
            EjecutaUpdate(store, log, s[i]);
            ++i;
        }
    }
    addLedger(store, log);
    registerFailure(log, [&] { store.commitTransaction(); });
}

} // namespace brevant::store
