#pragma once
// Structure upgrade: one fixed list of statements that brings any earlier table shape to the current one.
#include <QString>
#include <QStringList>

namespace brevant {
class RunLog;
}

namespace brevant::store {

class LocalStore;

// The 25 statements, in order.
const QStringList& upgradeStatements();

// Runs one statement; a failure goes to the run log and the call returns false.
bool EjecutaUpdate(LocalStore& store, RunLog& log, const QString& pUpdate);

// Closes the three tables and runs every statement. A widening group (copy out through a temporary
// column, drop, add wider, copy back) runs in one savepoint: when one of its copies fails while its source
// column is there, the group is rolled back and stopped, so no column is dropped without its values. A copy
// whose source is missing goes on, and a temporary column left behind is carried back into its column.
void ModificaEstructura(LocalStore& store, RunLog& log);

} // namespace brevant::store
