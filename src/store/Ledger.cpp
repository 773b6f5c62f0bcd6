/*
 * Keeps how far each document of a company has got through a fixed series of stages, with one
 * table row per stage. read gathers those rows into LedgerDocument objects; mark changes a stage
 * in memory and flags it, and save writes the flagged stages in one transaction. isDueAt and
 * pendingRows work on the object alone, without the database. create has to have made the table
 * and its unique index before anything is saved, because save relies on that index to update rows
 * in place.
 */
#include "store/Ledger.h"

#include "core/Error.h"
#include "store/LocalStore.h"
#include "store/Engine_p.h"

#include <QSqlError>
#include <QSqlQuery>

namespace brevant::store {
namespace {

// Indexed by the Stage value, so the order must follow the enum. The words are also what the Etapa
// column stores: after renaming one, read would skip the rows written under the old word.
const char* const Stages[StageCount] = {"pdf", "hoja", "xml", "correo", "carga", "registro", "seguimiento"};
// Indexed by StageState. read compares the stored text with "hecha" and "fallida" literally, so a
// change here has to be made there too.
const char* const States[3] = {"pendiente", "hecha", "fallida"};

// An invalid date becomes a null string, and fecha turns empty text back into an invalid date. The
// ISO format used drops milliseconds, so a time read back is in whole seconds.
QString text(const QDateTime& t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

QDateTime fecha(const QVariant& v)
{
    const QString s = v.toString();
    return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, Qt::ISODate);
}

DbError failure(const QString& that, const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return DbError(that + QStringLiteral(": ") + (e.databaseText().isEmpty() ? e.text() : e.databaseText()),
                   e.nativeErrorCode(), e.driverText());
}

// Any exception, one from the commit included, rolls back and is passed on to the caller. retry
// calls save inside its own change, so these transactions have to nest.
template <typename F>
void inTransaction(LocalStore& store, F&& change)
{
    store.beginTransaction(false);
    try {
        change();
        store.commitTransaction();
    } catch (...) {
        store.rollTransaction();
        throw;
    }
}

// The order is a contract: read takes the fields by position, 0 to 11, and save binds its twelve
// values in the same order.
const QString Columns = QStringLiteral("Empresa, Tipo, Clave, Fuente, Tamano, Modificado, Etapa, Estado, Intentos, Error, Proximo, Dato");

} // namespace

QString stageName(Stage e)
{
    return QString::fromLatin1(Stages[int(e)]);
}

std::optional<Stage> stageFromName(const QString& name)
{
    for (int i = 0; i < StageCount; ++i)
        if (name.compare(QLatin1String(Stages[i]), Qt::CaseInsensitive) == 0)
            return Stage(i);
    return std::nullopt;
}

QString stateName(StageState e)
{
    return QString::fromLatin1(States[int(e)]);
}

bool LedgerDocument::isFinished() const
{
    for (const LedgerStage& e : stages)
        if (e.state != StageState::Done)
            return false;
    return true;
}

// One stage is enough to make the document due. A pending stage without a next time is due at
// once; with a next time of 10:00, a stage is due at 10:00 but not at 9:59.
bool LedgerDocument::isDueAt(const QDateTime& now) const
{
    for (const LedgerStage& e : stages) {
        if (e.state == StageState::Done)
            continue;
        // A failed stage without a next try has used its attempts: it waits for the operator.
        if (e.state == StageState::Failed && !e.next.isValid())
            continue;
        if (!e.next.isValid() || e.next <= now)
            return true;
    }
    return false;
}

void LedgerDocument::mark(Stage e, StageState state, const QString& error, const QDateTime& next, const QString& datum)
{
    LedgerStage& s = (*this)[e];
    s.state = state;
    s.error = error;
    s.next = next;
    // Finishing a stage without giving a datum keeps the one already there. In any other state the
    // datum is replaced, so a null one clears it.
    if (!datum.isNull() || state != StageState::Done)
        s.datum = datum;
    // save skips stages without this flag. The number of attempts is not touched here; the caller
    // keeps that count.
    s.change = true;
}

// Failures take precedence: with pdf done, hoja pending and xml failed, only xml is listed. If
// nothing has failed, the first unfinished stage alone is given, and a finished document gives an
// empty list.
QList<PendingRow> pendingRows(const LedgerDocument& d)
{
    QList<PendingRow> out;
    const auto row = [](Stage e, const LedgerStage& s) {
        PendingRow f;
        f.stage = stageName(e);
        f.state = stateName(s.state);
        f.attempts = s.attempts;
        f.error = s.error;
        // A dash marks a failed stage that will not be tried again by itself. A pending stage
        // without a time keeps the field empty.
        if (s.next.isValid())
            f.next = s.next.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        else if (s.state == StageState::Failed)
            f.next = QStringLiteral("-");
        return f;
    };
    for (int i = 0; i < StageCount; ++i)
        if (d.stages[size_t(i)].state == StageState::Failed)
            out << row(Stage(i), d.stages[size_t(i)]);
    if (out.isEmpty())
        for (int i = 0; i < StageCount; ++i)
            if (d.stages[size_t(i)].state != StageState::Done) {
                out << row(Stage(i), d.stages[size_t(i)]);
                break;
            }
    return out;
}

QString Ledger::tableName()
{
    return QStringLiteral("BitacoraIdIv");
}

// The unique index on company, key and stage is what ON CONFLICT in save refers to; without it
// that statement is rejected. The table comes first in the list because the index needs it, and
// both can be run again without harm.
QStringList Ledger::createSql(Engine m)
{
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                           "ID %2, "
                           "Empresa INTEGER NOT NULL, Tipo INTEGER NOT NULL, Clave VARCHAR(255) NOT NULL, "
                           "Fuente VARCHAR(1024), Tamano BIGINT, Modificado VARCHAR(32), "
                           "Etapa VARCHAR(16) NOT NULL, Estado VARCHAR(16) NOT NULL, Intentos INTEGER NOT NULL DEFAULT 0, "
                           "Error TEXT, Proximo VARCHAR(32), Dato TEXT)")
                .arg(sql::ledgerTable(m), sql::typeId(m)),
            sql::createIndex(m, Table::Tracking, QStringLiteral("BitacoraIdIvClave"), tableName(),
                             QStringLiteral("Empresa, Clave, Etapa"), true)};
}

void Ledger::create()
{
    for (const QString& s : createSql(m_store.m_engine))
        m_store.execute(s);
}

bool Ledger::exists() const
{
    return sql::ledgerExists(m_store.m_engine, m_store.m_db);
}

// The condition is placed in the statement as text, with its values passed separately in binds, in
// the order of its question marks.
QList<LedgerDocument> Ledger::read(const QString& where, const QVariantList& binds) const
{
    m_store.require(store::Table::Tracking);
    QSqlQuery q(m_store.m_db);
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY Empresa, Clave").arg(Columns, sql::ledgerTable(m_store.m_engine), where));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!ok || !q.exec())
        throw failure(QStringLiteral("No se pudo leer la tabla BitacoraIdIv"), q);
    QList<LedgerDocument> out;
    while (q.next()) {
        const int company = q.value(0).toInt();
        const QString clave = q.value(2).toString();
        // A new document starts when the company or key differs from the last one. This works only
        // because ORDER BY puts the rows of a document together; the type, path, size and date are
        // taken from its first row.
        if (out.isEmpty() || out.back().company != company || out.back().clave != clave) {
            LedgerDocument d;
            d.company = company;
            d.type = q.value(1).toInt();
            d.clave = clave;
            d.sourcePath = q.value(3).toString();
            // A null size is kept as -1, and save turns a negative size back into null.
            d.size = q.value(4).isNull() ? -1 : q.value(4).toLongLong();
            d.modified = fecha(q.value(5));
            // A stage with no row of its own is pending.
            out << d;
        }
        const std::optional<Stage> e = stageFromName(q.value(6).toString());
        // A row with an unknown stage name is passed over, but its document has already been added
        // to the list.
        if (!e)
            continue;
        LedgerStage& s = out.back()[*e];
        const QString state = q.value(7).toString();
        // Any text other than the two known ones counts as pending, so the stage is taken up again
        // rather than considered done.
        s.state = state == QLatin1String("hecha")     ? StageState::Done
            : state == QLatin1String("fallida")        ? StageState::Failed
                                                        : StageState::Pending;
        s.attempts = q.value(8).toInt();
        s.error = q.value(9).toString();
        s.next = fecha(q.value(10));
        s.datum = q.value(11).toString();
    }
    return out;
}

QHash<QString, LedgerDocument> Ledger::ofCompany(int company) const
{
    QHash<QString, LedgerDocument> out;
    for (LedgerDocument& d : read(QStringLiteral("WHERE Empresa = ?"), {company}))
        out.insert(d.clave, std::move(d));
    return out;
}

std::optional<LedgerDocument> Ledger::find(int company, const QString& clave) const
{
    const QList<LedgerDocument> d = read(QStringLiteral("WHERE Empresa = ? AND Clave = ?"), {company, clave});
    if (d.isEmpty())
        return std::nullopt;
    return d.front();
}

// Writes the flagged stages together: if one fails, none of them is kept. A document with no
// flagged stage writes nothing.
void Ledger::save(LedgerDocument& d)
{
    m_store.require(store::Table::Tracking);
    inTransaction(m_store, [&] {
        QSqlQuery& q = m_store.prepared(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT (Empresa, Clave, Etapa) DO UPDATE SET "
                           "Tipo = excluded.Tipo, Fuente = excluded.Fuente, Tamano = excluded.Tamano, "
                           "Modificado = excluded.Modificado, Estado = excluded.Estado, Intentos = excluded.Intentos, "
                           "Error = excluded.Error, Proximo = excluded.Proximo, Dato = excluded.Dato")
                .arg(sql::ledgerTable(m_store.m_engine), Columns));
        for (int i = 0; i < StageCount; ++i) {
            const LedgerStage& s = d.stages[size_t(i)];
            if (!s.change)
                continue;
            const QVariantList v = {d.company, d.type, d.clave, d.sourcePath, d.size < 0 ? QVariant() : QVariant(d.size),
                                    text(d.modified), QString::fromLatin1(Stages[i]), stateName(s.state),
                                    s.attempts, s.error, text(s.next), s.datum};
            // The same prepared query serves each stage, so the values are bound by position and
            // overwrite those of the previous round.
            for (int k = 0; k < v.size(); ++k)
                q.bindValue(k, v[k]);
            const bool ok = q.exec();
            // The error is copied before finish() releases the query, and thrown only afterwards,
            // so the shared statement is not left active.
            const DbError e = ok ? DbError(QString()) : failure(QStringLiteral("No se pudo escribir la bitácora de %1").arg(d.clave), q);
            q.finish();
            if (!ok)
                throw e;
        }
    });
    // Cleared only once the transaction has gone through. After an exception the flags remain, and
    // another save writes the same stages again.
    for (LedgerStage& s : d.stages)
        s.change = false;
}

// Removes the rows of all the document's stages. Finding none to delete is not an error.
void Ledger::erase(int company, const QString& clave)
{
    m_store.require(store::Table::Tracking);
    QSqlQuery q(m_store.m_db);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE Empresa = ? AND Clave = ?").arg(sql::ledgerTable(m_store.m_engine))))
        throw failure(QStringLiteral("No se pudo borrar de la bitácora"), q);
    q.addBindValue(company);
    q.addBindValue(clave);
    if (!q.exec())
        throw failure(QStringLiteral("No se pudo borrar de la bitácora"), q);
}

// Reads the whole ledger and filters in memory, since being finished depends on all the stages,
// including those without a row. Documents that are not yet due, or wait for the operator, are
// included.
QList<LedgerDocument> Ledger::pending() const
{
    QList<LedgerDocument> out;
    for (LedgerDocument& d : read(QString(), {}))
        if (!d.isFinished())
            out << std::move(d);
    return out;
}

// Puts unfinished stages back to pending with no attempts used and no waiting time, so they are
// due at once. An empty key takes all unfinished documents; otherwise the key matches in any case
// and in every company. The error text and datum are kept, and the result counts documents, not
// stages.
int Ledger::retry(const QString& clave)
{
    int n = 0;
    // One outer transaction covers all the documents, so a failure in the last one also undoes
    // those saved before it.
    inTransaction(m_store, [&] {
        for (LedgerDocument& d : pending()) {
            if (!clave.isEmpty() && d.clave.compare(clave, Qt::CaseInsensitive) != 0)
                continue;
            for (LedgerStage& s : d.stages) {
                if (s.state == StageState::Done)
                    continue;
                s.state = StageState::Pending;
                s.attempts = 0;
                s.next = QDateTime();
                s.change = true;
            }
            save(d);
            ++n;
        }
    });
    return n;
}

} // namespace brevant::store
