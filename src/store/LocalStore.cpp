/*
 * Stores and reads rows of a fixed set of tables, either in SQLite files attached to one in-memory
 * connection or in a PostgreSQL database. A table passes through attach and checkStructure on its
 * way to open, and the row methods refuse one that is not open. Row writes run through
 * inTransaction, which uses one depth counter so that changes nest as savepoints. Per-table flags
 * and cached statements belong to the current connection, so they are dropped whenever the
 * connection, the engine or the data directory changes. On a server, company locks live as long as
 * the connection, which is why a lost connection is not replaced while one is held.
 */
#include "store/LocalStore.h"

#include "store/Ledger.h"
#include "store/Engine_p.h"

#include "core/Error.h"
#include "core/Platform.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace brevant::store {
namespace {

// The enum's number is the index into the per-table arrays (m_attach, m_open, m_old, m_lastError),
// so each Table value has to stay within their size.
int idx(Table t) { return int(t); }

// Quotes inside the name are not doubled, so this is for the fixed names of the table definitions,
// not for text from outside.
QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }

// The engine's own message is preferred; Qt's combined text serves only when the driver gave none.
QString errorText(const QSqlError& e)
{
    QString s = e.databaseText();
    if (s.isEmpty())
        s = e.text();
    return s;
}

// A failed statement as DbError: what was being done, then SQLite's text; its code and driver text kept.
DbError failure(const QString& what, const QSqlError& e)
{
    const QString text = errorText(e);
    return DbError(what.isEmpty() ? text : what + QStringLiteral(": ") + text, e.nativeErrorCode(), e.driverText());
}

// Qt keeps connections in one list for the whole process, and adding a name again would replace
// the first connection. The counter gives the first store the plain name, the next ones "-1", "-2"
// and so on, and is atomic so that two threads cannot draw the same number.
QString newConnectionName()
{
    static std::atomic<int> n{0};
    const int i = n++;
    return i == 0 ? QStringLiteral("DatosBrevantInvoice") : QStringLiteral("DatosBrevantInvoice-%1").arg(i);
}

// The connection to a server is made when a table is first reached (connect), so that a server that is
// not there is told like any table that cannot be opened.
QSqlDatabase prepareServer(const QString& name)
{
    return QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
}

// The main database is an empty one in memory; the tables come in later as attached files. Options
// count only when set before open(), so the busy time-out goes first. A negative wait becomes 0,
// which fails at once on a busy file.
QSqlDatabase openConnection(const QString& name, int waitMs)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    // Another program writing the store holds it for a moment: wait that long, then fail clearly.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, waitMs)));
    if (!db.open())
        throw failure(QStringLiteral("No se pudo abrir la base de datos local DatosBrevantInvoice"), db.lastError());
    return db;
}

// Runs one statement and throws a DbError without context, which callers add where they have some.
// When prepare fails, the exec after it is skipped, so lastError() still tells why the preparation
// failed.
void exec(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery qu(db);
    bool ok;
    if (binds.isEmpty()) {
        ok = qu.exec(sql);
    } else {
        ok = qu.prepare(sql);
        for (const QVariant& b : binds)
            qu.addBindValue(b);
        ok = ok && qu.exec();
    }
    if (!ok)
        throw failure(QString(), qu.lastError());
}

// Everything that makes table t in its current shape (the ledger comes with the tracking table).
QStringList creation(Engine m, Table t)
{
    // The table comes first because the indices refer to it. Both createTables and create() use
    // this list, so a new store has the same shape on either engine.
    QStringList out{sql::createTable(m, definition(t))};
    out += sql::indices(m, t);
    if (t == Table::Tracking)
        out += Ledger::createSql(m);
    return out;
}

// Savepoints of the structure upgrade are its own; any other statement in a transaction on a server
// gets one, since a failed statement there would void the whole transaction (SQLite just goes on).
bool isTransactionControl(const QString& sql)
{
    // Looks only at the first word, ignoring case and leading blanks: "  rollback to savepoint x"
    // counts as control, "UPDATE ..." does not. The execute method uses it to decide what to wrap.
    const QString t = sql.trimmed();
    for (const char* p : {"SAVEPOINT", "ROLLBACK", "RELEASE", "BEGIN", "COMMIT"})
        if (t.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// SQLite's locking is not to be trusted on a network file system: the store could be damaged there.
void requireLocalDisk(const QString& dir)
{
    QString type;
    if (platform::isNetworkFileSystem(dir, &type))
        throw DbError(QStringLiteral("El directorio de datos %1 está en un sistema de archivos de red (%2): SQLite no bloquea con "
                                     "seguridad allí y las tablas podrían dañarse. Para compartir el almacén entre puestos use "
                                     "un servidor PostgreSQL ([Almacen] Motor=postgresql, brevantinvoice datos servidor)")
                          .arg(dir, type));
}

} // namespace

// Milliseconds, 5000 unless the settings say otherwise. The same value serves as SQLite's busy
// time-out and as the server's lock_timeout.
int LocalStore::waitLock(const InstallationSettings& inst)
{
    return inst.intValue(QStringLiteral("Almacen/EsperaBloqueo"), 5000);
}

// Unusable engine settings do not stop construction. The message is kept in m_engineError while
// m_engine stays SQLite, so an in-memory connection is opened all the same; connect() throws the
// kept message as soon as a table is reached.
LocalStore::LocalStore(const InstallationSettings& inst, QString keyFile)
    : m_inst(inst), m_engine(Engine::SQLite), m_connName(newConnectionName()),
      m_secrets(keyFile.isEmpty() ? Secrets::keyFile(inst) : keyFile)
{
    try {
        m_engine = engineOf(inst);
    } catch (const Error& e) {
        m_engineError = e.message();
    }
    m_db = m_engine == Engine::SQLite ? openConnection(m_connName, waitLock(inst)) : prepareServer(m_connName);
}

// Takes the company for this connection, so that one workstation at a time works on it. The lock
// belongs to the server session, not to a transaction: commits and rollbacks leave it, while
// closing the connection drops it. With SQLite there is no such lock and the answer is true. A
// failed query throws; false means only that someone else still holds the company.
bool LocalStore::takeCompany(int id, int waitMs, QString* busy)
{
    if (m_engine == Engine::SQLite)
        return true;
    connect();
    QElapsedTimer t;
    t.start();
    for (;;) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT pg_try_advisory_lock(%1, %2)").arg(sql::PassKey).arg(id)) || !q.next())
            throw failure(QStringLiteral("No se pudo tomar el candado de la empresa %1 en %2").arg(id).arg(location()), q.lastError());
        if (q.value(0).toBool()) {
            // Remembered so that connect() and beginTransaction() refuse to go on over a new
            // connection, which would no longer hold this lock.
            m_takenCompanies.insert(id);
            return true;
        }
        // The time is checked after a try, so waitMs 0 still tries once. With 250 the tries come
        // at about 0, 100, 200 and 300 ms, and the loop ends after the last.
        if (t.elapsed() >= waitMs)
            break;
        QThread::msleep(100);
    }
    if (busy) {
        // Who holds it, as the server knows the other connection.
        QSqlQuery q(m_db);
        // Stays empty when the query fails or the holder let go in the meantime; the message then
        // names only the company. A lock taken with two integers shows in pg_locks with the first
        // as classid and the second as objid, which is how the row is found.
        QString who;
        if (q.exec(QStringLiteral("SELECT a.pid, coalesce(host(a.client_addr), 'local'), a.application_name, a.backend_start "
                                  "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' "
                                  "AND l.classid = %1 AND l.objid = %2 AND l.granted LIMIT 1")
                       .arg(sql::PassKey)
                       .arg(id)) &&
            q.next())
            who = QStringLiteral(" (pid %1 del servidor, %2 desde %3, desde %4)")
                        .arg(q.value(0).toString(), q.value(2).toString(), q.value(1).toString(),
                             q.value(3).toDateTime().toString(Qt::ISODate));
        *busy = QStringLiteral("La empresa %1 está en proceso en otro puesto%2").arg(id).arg(who);
    }
    return false;
}

// The ID is forgotten first, even when the connection is gone, since a leftover entry would make
// connect() refuse to reconnect. A closed connection has already lost its lock, so there is
// nothing to unlock.
void LocalStore::releaseCompany(int id)
{
    m_takenCompanies.remove(id);
    if (m_engine == Engine::SQLite || !m_db.isOpen())
        return;
    QSqlQuery(m_db).exec(QStringLiteral("SELECT pg_advisory_unlock(%1, %2)").arg(sql::PassKey).arg(id));
}

// Tells whether a failure came from losing the server: an empty answer means the connection still
// works and the failure is an ordinary one. NoServer is taken at its word; for other errors a
// trivial query probes the connection.
QString LocalStore::serverLoss(const Error& fail)
{
    if (m_engine != Engine::PostgreSQL)
        return {};
    if (dynamic_cast<const NoServer*>(&fail))
        return fail.message();
    if (m_db.isOpen()) {
        QSqlQuery q(m_db);
        // An aborted transaction refuses the probe, and is still a connection.
        if (q.exec(QStringLiteral("SELECT 1")) || q.lastError().nativeErrorCode() == QLatin1String("25P02"))
            return {};
    }
    return QStringLiteral("Se perdió la conexión con %1: %2").arg(storeOnServer(), fail.message());
}

// Switches the engine in memory without touching the settings. Queries have to go before the
// connection, and the last QSqlDatabase handle before removeDatabase, or Qt finds the connection
// still in use. Attachments end with the old connection, so their flags are cleared and each table
// has to be opened again.
void LocalStore::useServer(bool server)
{
    closeAll();
    for (bool& a : m_attach)
        a = false;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connName);
    m_connName = newConnectionName();
    // The engine was chosen by the caller here, so an earlier complaint about the settings must
    // not stop connect().
    m_engineError.clear();
    m_engine = server ? Engine::PostgreSQL : Engine::SQLite;
    m_db = server ? prepareServer(m_connName) : openConnection(m_connName, waitLock(m_inst));
}

bool LocalStore::onServer() const
{
    return m_engine == Engine::PostgreSQL;
}

// Where the data is, for messages: the server's description or the data directory.
QString LocalStore::location() const
{
    return onServer() ? serverOf(m_inst).descripcion() : m_dir;
}

QString LocalStore::storeOnServer() const
{
    const ServerSettings srv = serverOf(m_inst);
    return QStringLiteral("el almacén en el servidor PostgreSQL %1 (servidor %2, puerto %3, base %4)")
        .arg(srv.descripcion(), srv.host)
        .arg(srv.port)
        .arg(srv.base);
}

// Can be called before any server work: it returns at once for SQLite and for an open connection,
// and reports the settings error kept by the constructor. After a loss it reconnects, except while
// a company is held.
void LocalStore::connect()
{
    if (!m_engineError.isEmpty())
        throw DbError(m_engineError);
    if (m_engine == Engine::SQLite || m_db.isOpen())
        return;
    // A pass's company lock went with the lost connection: another workstation may hold it by now.
    if (m_connected && !m_takenCompanies.isEmpty())
        throw NoServer(QStringLiteral("Se perdió la conexión con %1 y con ella el candado de la empresa en proceso").arg(storeOnServer()));
    const ServerSettings srv = serverOf(m_inst);
    const QString where = QStringLiteral("No se pudo conectar con ") + storeOnServer();
    // Unsealed just for this connection attempt. A failure here concerns the key or the sealed
    // value, before the server was even tried, so it is thrown as a plain DbError and not as
    // NoServer.
    QString password;
    try {
        password = Secrets(Secrets::keyFile(m_inst)).unseal(srv.passwordSealed);
    } catch (const Error& e) {
        throw DbError(where + QStringLiteral(": ") + e.message());
    }
    m_db.setHostName(srv.host);
    m_db.setPort(srv.port);
    m_db.setDatabaseName(srv.base);
    m_db.setUserName(srv.usuario);
    m_db.setPassword(password);
    // Gives up after 10 seconds on a host that does not answer. The application name is what
    // another workstation sees in takeCompany's message about who holds a company.
    m_db.setConnectOptions(QStringLiteral("connect_timeout=10;sslmode=%1;application_name=brevantinvoice").arg(srv.sslmode));
    const bool ok = m_db.open();
    m_db.setPassword(QString()); // kept by the driver's connection only
    if (!ok) {
        const QSqlError e = m_db.lastError();
        throw NoServer(where + QStringLiteral(": ") + errorText(e), e.nativeErrorCode(), e.driverText());
    }
    // Set only after a first success, so that a first attempt that fails is told as "could not
    // connect" and not as a lost connection.
    m_connected = true;
    // These settings last as long as the session, so they are made again on each new connection.
    // The minimum is 1 because PostgreSQL reads lock_timeout 0 as waiting without limit.
    QSqlQuery qu(m_db);
    // Another workstation writing holds the store for a moment: wait that long, then fail clearly.
    qu.exec(QStringLiteral("SET lock_timeout = %1").arg(std::max(1, waitLock(m_inst))));
    qu.exec(QStringLiteral("SET client_min_messages = warning"));
}

// Same order as in useServer: statements, connection, handle, and only then the name.
LocalStore::~LocalStore()
{
    closeAll();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connName);
}

// With a server there is no file and the result is its description, fit for messages only.
// Otherwise a slash is added unless the directory already ends in one, so "datos" and "datos/"
// give the same path, and an empty directory gives the bare file name.
QString LocalStore::filePath(Table t) const
{
    if (onServer())
        return serverOf(m_inst).descripcion();
    QString d = m_dir;
    if (!d.isEmpty() && !d.endsWith(QLatin1Char('/')) && !d.endsWith(QLatin1Char('\\')))
        d += QLatin1Char('/');
    return d + definition(t).file;
}

// Statements are dropped first because SQLite will not detach a database that one of them is still
// using. The tables of the new directory are not opened here; each one is attached again when it
// is next needed.
void LocalStore::setDataDirectory(const QString& dir)
{
    closeAll();
    for (Table t : openingOrder()) {
        if (m_attach[idx(t)] && m_engine == Engine::SQLite)
            QSqlQuery(m_db).exec(QStringLiteral("DETACH DATABASE ") + q(definition(t).name));
        m_attach[idx(t)] = false;
    }
    m_dir = dir;
}

// Makes the SQLite files of a new store, over a connection of its own so that the store's
// attachments are not touched. If a table cannot be made, the files made so far are removed again;
// the directory stays.
void LocalStore::createTables(const QString& dir)
{
    const QFileInfo fi(dir);
    if (fi.exists() && !fi.isDir())
        throw Error(QStringLiteral("El directorio de datos %1 es un archivo").arg(dir));
    // All the paths are checked before the first file is made, so an existing table stops the work
    // with nothing to undo.
    for (Table t : openingOrder()) {
        const QString path = QDir(dir).filePath(definition(t).file);
        if (QFileInfo::exists(path))
            throw Error(QStringLiteral("Ya existe la tabla %1; no se sobrescribe").arg(path));
    }
    requireLocalDisk(dir);
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("No se pudo crear el directorio de datos %1").arg(dir));
    // The inner block ends the life of the QSqlDatabase handle before removeDatabase takes the
    // name away.
    const QString name = newConnectionName() + QStringLiteral("-crea");
    {
        QSqlDatabase db = openConnection(name, 0);
        QStringList created;
        try {
            for (Table t : openingOrder()) {
                const TableDef& d = definition(t);
                const QString path = QDir(dir).filePath(d.file);
                exec(db, QStringLiteral("ATTACH DATABASE ? AS ") + q(d.name), {path});
                // Noted only after ATTACH succeeded; since none of the paths existed before, the
                // clean-up can remove only files of this run.
                created << path;
                for (const QString& sql : creation(Engine::SQLite, t))
                    exec(db, sql);
                exec(db, QStringLiteral("DETACH DATABASE ") + q(d.name));
            }
        } catch (const DbError& e) {
            // Closed before removing, since Windows does not delete a file that is still open.
            db.close();
            for (const QString& p : created)
                QFile::remove(p);
            throw withContext(QStringLiteral("No se pudieron crear las tablas en %1").arg(dir), e);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Never writes over a table: one that exists, even alone, stops the creation on either engine.
void LocalStore::create()
{
    if (!onServer()) {
        createTables(m_dir);
        return;
    }
    connect();
    for (Table t : openingOrder())
        if (!sql::columns(m_engine, m_db, definition(t).name).isEmpty())
            throw Error(QStringLiteral("Ya existe la tabla %1 en %2; no se sobrescribe").arg(definition(t).name, location()));
    // On a server the tables are made in one transaction: all three or none.
    beginTransaction(false);
    try {
        for (Table t : openingOrder())
            for (const QString& sql : creation(m_engine, t))
                exec(m_db, sql);
        commitTransaction();
    } catch (const DbError& e) {
        // If the commit was what failed, the depth is already 0 and this does nothing; otherwise
        // it takes back the tables made so far.
        rollTransaction();
        throw withContext(QStringLiteral("No se pudieron crear las tablas en %1").arg(location()), e);
    }
}

// True only when the tables were made now. If even one of them exists, nothing is created, so a
// store with a table missing is left as it is and attach() reports the gap.
bool LocalStore::createIfMissing()
{
    if (onServer()) {
        connect();
        for (Table t : openingOrder())
            if (!sql::columns(m_engine, m_db, definition(t).name).isEmpty())
                return false;
        create();
        return true;
    }
    finishCopy(m_dir);
    const QFileInfo fi(m_dir);
    if (fi.exists()) {
        // A file in place of the directory is not an error here; attach() tells it with a message
        // of its own.
        if (!fi.isDir())
            return false;
        for (Table t : openingOrder())
            if (QFileInfo::exists(filePath(t)))
                return false;
    }
    createTables(m_dir);
    return true;
}

// Makes the table reachable without looking at its shape, and does nothing the second time. On a
// server nothing is attached: the flag then means that the table was found there.
void LocalStore::attach(Table t)
{
    if (m_attach[idx(t)])
        return;
    const TableDef& d = definition(t);
    const QString path = filePath(t);
    // With a settings error the engine still reads SQLite, so that case is sent this way too,
    // where connect() throws the kept message instead of looking for files.
    if (m_engine != Engine::SQLite || !m_engineError.isEmpty()) {
        connect();
        QString error;
        // A failed query and a missing table both give no columns; the error text tells them
        // apart, so a server problem is not reported as a table that does not exist.
        const bool has = !sql::columns(m_engine, m_db, d.name, &error).isEmpty();
        if (!error.isEmpty())
            throw DbError(QStringLiteral("No se puede abrir la tabla %1 (%2): %3").arg(d.name, path, error));
        if (!has)
            throw DbError(QStringLiteral("No existe la tabla %1 en %2").arg(d.name, path));
        m_attach[idx(t)] = true;
        return;
    }
    finishCopy(m_dir);
    const QFileInfo fi(path);
    const QFileInfo dir(m_dir);
    if (dir.exists() && !dir.isDir())
        throw DbError(QStringLiteral("No se puede abrir la tabla %1: el directorio de datos %2 no es un directorio").arg(d.name, m_dir));
    // ATTACH would create a missing file; the store never makes a table behind the operator's back.
    if (!fi.exists())
        throw DbError(QStringLiteral("No existe la tabla %1").arg(path));
    if (!fi.isFile())
        throw DbError(QStringLiteral("La tabla %1 no es un archivo").arg(path));
    requireLocalDisk(m_dir);
    try {
        exec(m_db, QStringLiteral("ATTACH DATABASE ? AS ") + q(d.name), {path});
    } catch (const DbError& e) {
        throw withContext(QStringLiteral("No se puede abrir la tabla %1 (%2)").arg(d.name, path), e);
    }
    m_attach[idx(t)] = true;
}

// Compares the table as it is with its definition and gathers the differences into one message.
// m_old becomes true only for a table that was read and differs; one that cannot be read or does
// not exist throws with m_old false, and old() relies on that.
void LocalStore::checkStructure(Table t)
{
    const TableDef& d = definition(t);
    const QString path = filePath(t);
    m_old[idx(t)] = false;
    QString error;
    const QList<sql::Column> read = sql::columns(m_engine, m_db, d.name, &error);
    if (!error.isEmpty())
        throw DbError(QStringLiteral("No se puede abrir la tabla %1 (%2): %3").arg(d.name, path, error));
    QStringList problems;
    QList<const ColumnDef*> seen;
    int columns = 0;
    for (const sql::Column& col : read) {
        ++columns;
        const QString& name = col.name;
        const QString& declared = col.declared;
        const bool pk = col.primaryKey;
        const ColumnDef* c = d.field(name);
        if (!c) {
            // A column someone added is kept and ignored; a temporary one of a cut-off upgrade is not.
            for (const Extension& a : extensions())
                if (a.table == t && name.compare(a.temporal, Qt::CaseInsensitive) == 0)
                    problems << QStringLiteral("queda la columna temporal %1 de una actualizacion interrumpida").arg(a.temporal);
            continue;
        }
        // Noted before the type is checked, so a field of unknown type is reported once and not
        // also as missing.
        seen << c;
        FieldType type;
        int width = 0;
        if (!typeFromDeclared(declared, pk, type, width)) {
            problems << QStringLiteral("campo %1 de tipo desconocido %2").arg(name, declared);
            continue;
        }
        // Widths are compared for Alpha only, and against what this engine would declare for the
        // column.
        const int expected = sql::declaredWidth(m_engine, *c);
        if (type != c->type || (c->type == FieldType::Alpha && width != expected))
            problems << QStringLiteral("campo %1 es %2, se esperaba %3")
                             .arg(c->name, typeName(type, width), typeName(c->type, expected));
    }
    // Without this stop an absent table would be told as one with all its fields missing, and
    // old() would take it for one that can be upgraded.
    if (columns == 0)
        throw DbError(QStringLiteral("No se puede abrir la tabla %1 (%2): el archivo no contiene la tabla").arg(d.name, path));
    for (const ColumnDef& c : d.campos)
        if (!seen.contains(&c))
            problems << QStringLiteral("falta el campo %1").arg(c.name);
    if (t == Table::Tracking && !Ledger(*this).exists())
        problems << QStringLiteral("falta la tabla %1").arg(Ledger::tableName());
    if (!problems.isEmpty()) {
        m_old[idx(t)] = true; // read, and found in an earlier shape: the upgrade may mend it
        throw DbError(QStringLiteral("La tabla %1 (%2) no tiene la estructura actual: %3")
                          .arg(d.name, path, problems.join(QStringLiteral("; "))));
    }
}

// True when the table can be read but has an earlier shape, false when it is current. Other
// failures are thrown on, so a table that cannot be reached is not mistaken for one to upgrade. It
// does not mark the table open.
bool LocalStore::old(Table t)
{
    m_old[idx(t)] = false;
    try {
        attach(t);
        checkStructure(t);
    } catch (const DbError&) {
        if (m_old[idx(t)])
            return true;
        throw;
    }
    return false;
}

namespace {

// The mark a nested change rolls back to, alone (depth 2 is the first nested one).
QString nestedMark(int depth)
{
    return QStringLiteral("anidada%1").arg(depth);
}

} // namespace

// m_transaction is the depth. The first call makes it 1 with a real BEGIN; a second one sets
// savepoint "anidada2" and makes it 2, and commit or rollback at depth 2 deals with that savepoint
// alone. Each successful begin needs one commit or rollback. The exclusive argument matters only
// for an outer SQLite transaction.
void LocalStore::beginTransaction(bool exclusive)
{
    if (m_transaction > 0) {
        // Nested: a savepoint, so that the inner change can fail alone and the outer one go on.
        QSqlQuery qu(m_db);
        if (!qu.exec(QStringLiteral("SAVEPOINT ") + nestedMark(m_transaction + 1)))
            throw failure(QStringLiteral("No se pudo iniciar el cambio en %1").arg(location()), qu.lastError());
        // Counted only once the savepoint exists; after a failure the outer transaction keeps its
        // depth.
        ++m_transaction;
        return;
    }
    ++m_transaction;
    if (m_engine == Engine::PostgreSQL) {
        try {
            connect();
            QSqlQuery qu(m_db);
            // A connection the server dropped (it restarted) is made again once, unless a pass's
            // company lock went with it.
            if (!qu.exec(QStringLiteral("BEGIN"))) {
                const QString text = errorText(qu.lastError());
                // connect() leaves an open connection alone, so the dead one has to be closed for
                // a new one to be made.
                m_db.close();
                if (!m_takenCompanies.isEmpty())
                    throw NoServer(QStringLiteral("Se perdió la conexión con %1 y con ella el candado de la empresa en proceso: %2")
                                          .arg(storeOnServer(), text));
                // Statements prepared on the old connection mean nothing to the new one;
                // prepared() and findTracking() make them again when needed.
                m_prepared.clear();
                m_trackingSearch.reset();
                connect();
                QSqlQuery another(m_db);
                if (!another.exec(QStringLiteral("BEGIN")))
                    throw failure(QStringLiteral("No se pudo iniciar el cambio en %1").arg(location()), another.lastError());
            }
            // One writer at a time, as SQLite has it: waits lock_timeout (the busy time-out), then fails.
            QSqlQuery lock(m_db);
            if (!lock.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(sql::WriteKey))) {
                const QSqlError e = lock.lastError();
                // The failed lock leaves the transaction begun above in an aborted state, and
                // without this ROLLBACK the connection would stay in it.
                QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
                throw failure(QStringLiteral("El almacén local está ocupado por otro programa"), e);
            }
        } catch (...) {
            // No transaction is left at this point, so the depth goes back to 0 and the next call
            // starts afresh.
            m_transaction = 0;
            throw;
        }
        return;
    }
    QSqlQuery qu(m_db);
    // IMMEDIATE takes the write lock now (waiting the busy time-out), not half way through.
    if (!qu.exec(exclusive ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE"))) {
        m_transaction = 0;
        throw failure(QStringLiteral("El almacén local está ocupado por otro programa"), qu.lastError());
    }
}

// Only the outermost commit makes the changes permanent; an inner one just merges its savepoint
// into the outer change. Without a transaction it does nothing.
void LocalStore::commitTransaction()
{
    if (m_transaction <= 0)
        return;
    if (m_transaction > 1) {
        // What a failed release leaves goes with the outer commit, which says so when it fails.
        QSqlQuery(m_db).exec(QStringLiteral("RELEASE SAVEPOINT ") + nestedMark(m_transaction));
        --m_transaction;
        return;
    }
    // Cleared before COMMIT because a failure rolls back right here. The rollTransaction that
    // inTransaction then calls finds depth 0 and does nothing.
    m_transaction = 0;
    QSqlQuery qu(m_db);
    if (!qu.exec(QStringLiteral("COMMIT"))) {
        const QSqlError e = qu.lastError();
        // SQLite can leave the transaction open after a failed COMMIT, for one when the file is
        // busy; this ends it and frees the lock.
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        throw failure(QStringLiteral("No se pudo confirmar el cambio en el almacén local"), e);
    }
}

// With a write-ahead log, NORMAL does not sync at each commit, so a power cut can lose the latest
// ones without damaging the file; FULL syncs each. SQLite does not change this inside a
// transaction, hence the check. Opening the table sets NORMAL again, so a caller that wants FULL
// asks for it after open().
void LocalStore::setDurableCommits(bool on)
{
    if (m_engine != Engine::SQLite || m_transaction > 0 || !isOpen(Table::Tracking))
        return;
    QSqlQuery(m_db).exec(on ? QStringLiteral("PRAGMA \"DocumentosIdIv\".synchronous=FULL")
                            : QStringLiteral("PRAGMA \"DocumentosIdIv\".synchronous=NORMAL"));
}

// Undoes the innermost level only. Calling it with no transaction is harmless, which lets error
// paths call it without checking.
void LocalStore::rollTransaction()
{
    if (m_transaction <= 0)
        return;
    if (m_transaction > 1) {
        const QString mark = nestedMark(m_transaction);
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + mark);
        // ROLLBACK TO undoes the changes but keeps the savepoint itself, so it is released as
        // well.
        QSqlQuery(m_db).exec(QStringLiteral("RELEASE SAVEPOINT ") + mark);
        --m_transaction;
        return;
    }
    m_transaction = 0;
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

// Runs the change and commits it, or rolls back and throws on whatever stopped it. Inside a
// caller's transaction it becomes a savepoint, so a failed row write does not undo the caller's
// earlier work. The begin stands outside the try because a failed one leaves nothing to roll back.
// An early return from the change still commits.
template <typename F>
auto LocalStore::inTransaction(F&& change)
{
    beginTransaction(false);
    try {
        if constexpr (std::is_void_v<decltype(change())>) {
            change();
            commitTransaction();
        } else {
            auto r = change();
            commitTransaction();
            return r;
        }
    } catch (...) {
        rollTransaction();
        throw;
    }
}

// Readies a table for the row methods, and returns at once if it already is. A failure is thrown
// and also kept in m_lastError, so that a later require() can say why the table is not open.
void LocalStore::open(Table t)
{
    if (m_open[idx(t)])
        return;
    m_old[idx(t)] = false;
    try {
        attach(t);
        checkStructure(t);
    } catch (const Error& e) {
        m_lastError[idx(t)] = e.message();
        throw;
    }
    m_lastError[idx(t)].clear();
    if (t == Table::Tracking && m_engine == Engine::SQLite) {
        // One row per processed document, written as each one finishes: a write-ahead log keeps each of
        // those commits to one append instead of a journal file made and synced per row.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".journal_mode=WAL"));
        // A negative cache_size is in KiB: -16384 allows 16 MiB of pages.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".synchronous=NORMAL"));
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".cache_size=-16384"));
    }
    // Skipped inside a transaction, since on a server a failed statement there would void the
    // caller's changes.
    if (m_transaction == 0) // best effort: the index only speeds up lookups
        for (const QString& ix : sql::indices(m_engine, t))
            QSqlQuery(m_db).exec(ix);
    m_open[idx(t)] = true;
}

// Goes on after a failure so that the operator sees the problems of all the tables together; an
// empty list means that each was reached. Their structure is not checked here.
QStringList LocalStore::attachAll()
{
    QStringList failures;
    for (Table t : openingOrder()) {
        try {
            attach(t);
        } catch (const Error& e) {
            failures << e.message();
        }
    }
    return failures;
}

// Keeps statements by their SQL text, so repeated writes of the same fields are prepared once.
// When it already holds 65, a new text empties the whole cache first. The reference is therefore
// good only until another statement is asked for or a table is closed. A statement that fails to
// prepare is not kept.
QSqlQuery& LocalStore::prepared(const QString& sql)
{
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end())
        return **it;
    if (m_prepared.size() > 64)
        m_prepared.clear();
    auto qu = std::make_shared<QSqlQuery>(m_db);
    if (!qu->prepare(sql))
        throw failure(QString(), qu->lastError());
    m_prepared.insert(sql, qu);
    return *qu;
}

// The cache is not kept by table, so closing one drops the statements of all; they are simply
// prepared again. The file stays attached, and m_attach with it.
void LocalStore::close(Table t)
{
    m_prepared.clear();
    if (t == Table::Tracking)
        m_trackingSearch.reset();
    m_open[idx(t)] = false;
}

void LocalStore::closeAll()
{
    for (Table t : openingOrder())
        close(t);
}

bool LocalStore::isOpen(Table t) const
{
    return m_open[idx(t)];
}

// The gate of the row methods. It tells a table that failed to open, with the reason kept by
// open(), from one for which no reason is kept.
void LocalStore::require(Table t) const
{
    if (!m_open[idx(t)])
        throw DbError(m_lastError[idx(t)].isEmpty()
                          ? QStringLiteral("La tabla %1 no está abierta (%2)").arg(definition(t).name, filePath(t))
                          : QStringLiteral("La tabla %1 no está abierta: %2").arg(definition(t).name, m_lastError[idx(t)]));
}

// Runs a statement given as text, adapted to the engine. In a server transaction it goes inside a
// savepoint, so that a caller can catch the error and go on with the transaction. Control
// statements are not wrapped: releasing the wrapper would also end a savepoint set inside it, and
// a COMMIT or ROLLBACK would remove the wrapper before its release.
void LocalStore::execute(const QString& statement)
{
    connect();
    const QString s = sql::adapt(m_engine, statement);
    if (m_engine == Engine::SQLite || m_transaction == 0 || isTransactionControl(s)) {
        exec(m_db, s);
        return;
    }
    exec(m_db, QStringLiteral("SAVEPOINT brevant_sentencia"));
    try {
        exec(m_db, s);
    } catch (const DbError&) {
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT brevant_sentencia"));
        QSqlQuery(m_db).exec(QStringLiteral("RELEASE SAVEPOINT brevant_sentencia"));
        throw;
    }
    exec(m_db, QStringLiteral("RELEASE SAVEPOINT brevant_sentencia"));
}

QStringList LocalStore::columnsOf(const QString& table) const
{
    QStringList out;
    for (const sql::Column& c : sql::columns(m_engine, const_cast<QSqlDatabase&>(m_db), table))
        out << c.name;
    return out;
}

// Takes the row the query stands on. Fields are matched by name and stored under the definition's
// spelling, so callers find them whatever case the database reports. Columns that the definition
// does not know are dropped.
Row LocalStore::readRow(Table t, const QSqlQuery& qu) const
{
    const TableDef& d = definition(t);
    const QSqlRecord rec = qu.record();
    Row f;
    for (int i = 0; i < rec.count(); ++i) {
        const ColumnDef* c = d.field(rec.fieldName(i));
        if (c)
            f.insert(c->name, fromStore(*c, qu.value(i)));
    }
    return f;
}

// The condition is SQL text with ? marks and binds gives their values in the same order, so values
// belong in binds and not in the text. An empty condition reads the whole table. The rows come by
// ascending ID and are all held in memory.
QList<Row> LocalStore::rows(Table t, const QString& where, const QVariantList& binds) const
{
    require(t);
    const TableDef& d = definition(t);
    QString sql = QStringLiteral("SELECT * FROM ") + sql::table(m_engine, t);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ID");
    QSqlQuery qu(m_db);
    // Rows are read once, from first to last, so the query need not keep those already passed.
    qu.setForwardOnly(true);
    bool ok = qu.prepare(sql);
    for (const QVariant& b : binds)
        qu.addBindValue(b);
    if (!ok || !qu.exec())
        throw failure(QStringLiteral("No se pudo leer la tabla %1").arg(d.name), qu.lastError());
    QList<Row> out;
    while (qu.next())
        out << readRow(t, qu);
    return out;
}

std::optional<Row> LocalStore::row(Table t, int id) const
{
    const QList<Row> f = rows(t, QStringLiteral("ID = ?"), {id});
    if (f.isEmpty())
        return std::nullopt;
    return f.front();
}

void LocalStore::checkKey() const
{
    // The key must not travel with the data it protects.
    const QString clave = QFileInfo(m_secrets.file()).absoluteFilePath();
    // The slash added below makes it a test for a parent directory and not for a common beginning:
    // with /datos as the directory, /datos/clave is refused and /datos2/clave is accepted.
    const QString dir = QFileInfo(m_dir).absoluteFilePath();
    if (!m_dir.isEmpty() && (clave.startsWith(dir + QLatin1Char('/')) || clave == dir))
        throw Error(QStringLiteral("El archivo de clave %1 no puede estar en el directorio de datos %2").arg(clave, m_dir));
}

// Turns a field's value into what the engine stores. An empty secret becomes NULL and is not
// sealed, so it needs no key and hasSealed() does not count it.
QVariant LocalStore::forStore(const ColumnDef& c, const QVariant& v)
{
    if (c.secret) {
        if (v.isNull() || v.toString().isEmpty())
            return QVariant();
        // Asked at each secret and not once at the start, because setDataDirectory can move the
        // data to where the key is.
        checkKey();
        // A second key would leave the values sealed before unreadable: a new one only for the first value.
        if (!m_secrets.hasKey() && hasSealed())
            throw Error(QStringLiteral("No existe el archivo de clave %1 y el almacén local ya tiene contraseñas selladas "
                                       "con una clave: restaure ese archivo (no se crea una clave nueva)")
                            .arg(m_secrets.file()));
        return m_secrets.seal(v.toString().left(c.width)); // the width applies to the plain value
    }
    const QVariant r = toStore(c, v);
    if (c.type == FieldType::Boolean && m_engine == Engine::PostgreSQL && !r.isNull())
        return r.toBool(); // a real boolean column there
    return r;
}

// Looks for a secret field whose stored text begins with "sb1:", which marks a sealed value. Only
// attached tables are searched. QString::arg leaves the double % as it is, and LIKE reads it like
// a single one.
bool LocalStore::hasSealed() const
{
    for (Table t : openingOrder()) {
        if (!m_attach[idx(t)])
            continue;
        const TableDef& d = definition(t);
        QStringList cond;
        for (const ColumnDef& c : d.campos)
            if (c.secret)
                cond << QStringLiteral("%1 LIKE 'sb1:%%'").arg(sql::name(m_engine, c.name));
        if (cond.isEmpty())
            continue;
        QSqlQuery qu(m_db);
        if (!qu.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(sql::table(m_engine, t), cond.join(QStringLiteral(" OR ")))))
            throw failure(QStringLiteral("No se pudo leer la tabla %1").arg(d.name), qu.lastError());
        if (qu.next())
            return true;
    }
    return false;
}

// The quoted columns and stored values of a row's fields (the ID is assigned by the table).
void LocalStore::columnsAndValues(const TableDef& d, const Row& values, QStringList& cols, QVariantList& binds)
{
    // Columns and values are added in pairs, so both lists keep the same order for the ? marks. An
    // unknown field is an error and not skipped, since its value would be lost unnoticed. Skipping
    // the ID lets a row that was read be passed back whole.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDef* c = d.field(it.key());
        if (!c)
            throw DbError(QStringLiteral("La tabla %1 no tiene el campo %2").arg(d.name, it.key()));
        if (c->type == FieldType::AutoIncrement)
            continue;
        cols << sql::name(m_engine, c->name);
        binds << forStore(*c, it.value());
    }
}

// Adds a row and returns its new ID. Rows with the same fields give the same SQL text and so share
// one prepared statement. A row without fields is added with DEFAULT VALUES, because an empty
// column list is not valid SQL.
int LocalStore::add(Table t, const Row& values)
{
    require(t);
    return inTransaction([&]() -> int {
        const TableDef& d = definition(t);
        QStringList cols;
        QVariantList binds;
        columnsAndValues(d, values, cols, binds);
        const QStringList marks(cols.size(), QStringLiteral("?"));
        const QString sql = (cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sql::table(m_engine, t))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(sql::table(m_engine, t), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))
            + sql::returnId(m_engine);
        QSqlQuery* pq = nullptr;
        try {
            pq = &prepared(sql);
        } catch (const DbError& e) {
            throw withContext(QStringLiteral("No se pudo agregar el registro a %1").arg(d.name), e);
        }
        QSqlQuery& qu = *pq;
        // Binding by position replaces the values that the shared statement still holds from its
        // last use.
        for (int i = 0; i < binds.size(); ++i)
            qu.bindValue(i, binds[i]);
        if (!qu.exec()) {
            const QSqlError err = qu.lastError();
            qu.finish();
            throw failure(QStringLiteral("No se pudo agregar el registro a %1").arg(d.name), err);
        }
        // SQLite reports the ID through the driver; the server returns it as a result row. It has
        // to be read before finish(), which discards the result and leaves the statement idle for
        // the commit.
        const int id = m_engine == Engine::SQLite ? qu.lastInsertId().toInt() : (qu.next() ? qu.value(0).toInt() : 0);
        qu.finish();
        return id;
    });
}

// Changes only the fields given. An ID that matches no row changes nothing and is not an error.
void LocalStore::modify(Table t, int id, const Row& values)
{
    require(t);
    inTransaction([&] {
        const TableDef& d = definition(t);
        QStringList sets;
        QVariantList binds;
        columnsAndValues(d, values, sets, binds);
        for (QString& c : sets)
            c += QStringLiteral(" = ?");
        // UPDATE needs at least one column, so a row with nothing but an ID, or nothing at all,
        // ends here and the empty transaction is committed.
        if (sets.isEmpty())
            return;
        // Last, to match the ? of the WHERE clause after those of the fields.
        binds << id;
        QSqlQuery* pq = nullptr;
        try {
            pq = &prepared(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(sql::table(m_engine, t), sets.join(QLatin1Char(','))));
        } catch (const DbError& e) {
            throw withContext(QStringLiteral("No se pudo modificar el registro %1 de %2").arg(id).arg(d.name), e);
        }
        QSqlQuery& qu = *pq;
        for (int i = 0; i < binds.size(); ++i)
            qu.bindValue(i, binds[i]);
        const bool ok = qu.exec();
        // Copied before finish(), which resets the statement and could take the error with it.
        const QSqlError err = ok ? QSqlError() : qu.lastError();
        qu.finish();
        if (!ok)
            throw failure(QStringLiteral("No se pudo modificar el registro %1 de %2").arg(id).arg(d.name), err);
    });
}

// An ID that is not in the table is no error.
void LocalStore::erase(Table t, int id)
{
    require(t);
    inTransaction([&] {
        exec(m_db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(sql::table(m_engine, t)), {id});
    });
}

// Copies rows into a record set in memory, with one field per column in the definition's order, so
// the same index serves both. Secret columns keep their place but get no value, so not even the
// sealed text reaches whoever shows the record set. It is left on its first row.
std::unique_ptr<MemoryRecordSet> LocalStore::comoRecordSet(Table t, const QList<Row>& rows)
{
    const TableDef& d = definition(t);
    std::vector<FieldDef> campos;
    for (const ColumnDef& c : d.campos) {
        FieldDef f;
        f.name = c.name;
        f.label = c.label;
        switch (c.type) {
        case FieldType::Alpha: f.kind = FieldKind::Text; f.size = c.width; break;
        case FieldType::Memo: f.kind = FieldKind::Memo; break;
        case FieldType::AutoIncrement:
        case FieldType::Integer: f.kind = FieldKind::Integer; break;
        case FieldType::Number: f.kind = FieldKind::Float; break;
        case FieldType::Moneda: f.kind = FieldKind::Currency; break;
        case FieldType::Boolean: f.kind = FieldKind::Boolean; break;
        case FieldType::Fecha: f.kind = FieldKind::Date; break;
        case FieldType::DateTime: f.kind = FieldKind::DateTime; break;
        }
        campos.push_back(f);
    }
    auto rs = std::make_unique<MemoryRecordSet>(d.name, std::move(campos));
    rs->reserve(int(rows.size()));
    for (const Row& f : rows) {
        rs->appendRow();
        for (int i = 0; i < int(d.campos.size()); ++i)
            if (!d.campos[i].secret)
                rs->setValue(i, f.value(d.campos[i].name));
    }
    rs->first();
    return rs;
}

// Only proposes values for a new company, taken from the installation's settings; nothing is
// stored until the row is passed to add().
Row LocalStore::newCompany() const
{
    const QString sender = m_inst.value(QStringLiteral("Correo/Remitente"));
    QString ws = m_inst.value(QStringLiteral("Servicio/URL"));
    // A full address in the settings wins. With only a host, the address is built from it over
    // https with a fixed path; with neither, the field stays empty.
    if (ws.isEmpty()) {
        const QString host = m_inst.value(QStringLiteral("Servicio/Host"));
        if (!host.isEmpty())
            ws = QStringLiteral("https://") + host + QStringLiteral("/servicios/ws.asmx");
    }
    Row f;
    f.insert(QStringLiteral("Alias"), QStringLiteral("ODBCBrevantInvoice"));
    f.insert(QStringLiteral("Email"), sender);
    f.insert(QStringLiteral("Usuariomail"), sender);
    f.insert(QStringLiteral("Servidorpop3"), m_inst.value(QStringLiteral("Correo/ServidorSMTP")));
    f.insert(QStringLiteral("Puertopop3"), 587.0);
    f.insert(QStringLiteral("Autentificacion"), true);
    f.insert(QStringLiteral("ALmacenDIgital"), QStringLiteral("c:"));
    f.insert(QStringLiteral("EnvioEMail"), true);
    f.insert(QStringLiteral("SubeFTP"), false);
    f.insert(QStringLiteral("Impresora"), false);
    f.insert(QStringLiteral("excel"), false);
    f.insert(QStringLiteral("WEBService"), ws);
    return f;
}

// Starting values for a new document type of the given company; like newCompany, it stores
// nothing.
Row LocalStore::newType(int companyId)
{
    Row f;
    f.insert(QStringLiteral("IDEMPRESASIdIv"), companyId);
    f.insert(QStringLiteral("DocumentoDigital"), true);
    f.insert(QStringLiteral("Paginas"), 1);
    f.insert(QStringLiteral("DomicilioFiscal"), 1);
    return f;
}

// Finds the row of a document by company, type and name, or nothing. If several match, the lowest
// ID wins, so repeated calls settle on the same row. The statement is kept apart from prepared(),
// so it survives when that cache fills up.
std::optional<int> LocalStore::findTracking(double emprasidiv, const QString& tipodoc, const QString& document) const
{
    require(Table::Tracking);
    if (!m_trackingSearch) {
        auto qu = std::make_unique<QSqlQuery>(m_db);
        qu->setForwardOnly(true);
        if (!qu->prepare(QStringLiteral("SELECT ID FROM %1 WHERE Emprasidiv = ? AND Tipodoc = ? AND Documento = ? ORDER BY ID LIMIT 1")
                             .arg(sql::table(m_engine, Table::Tracking))))
            throw failure(QStringLiteral("No se pudo buscar en DocumentosIdIv"), qu->lastError());
        m_trackingSearch = std::move(qu);
    }
    QSqlQuery& qu = *m_trackingSearch;
    qu.bindValue(0, emprasidiv);
    // Both texts are cut to 20 characters before the search: a name of 25 is looked up by its
    // first 20, so two names that differ only after that find the same row.
    qu.bindValue(1, tipodoc.left(20));
    qu.bindValue(2, document.left(20));
    if (!qu.exec())
        throw failure(QStringLiteral("No se pudo buscar en DocumentosIdIv"), qu.lastError());
    std::optional<int> id;
    if (qu.next())
        id = qu.value(0).toInt();
    // Ends the read so that the kept statement does not hold the table while the caller writes or
    // commits.
    qu.finish();
    return id;
}

// Updates the document's row if there is one, else adds it, and returns its ID either way. An
// update leaves the fields not given as they were.
int LocalStore::registerTracking(const Row& values)
{
    // Finds a field whatever the case of its name. A missing one gives a null value, which the
    // search below takes as 0 or as empty text.
    auto value = [&](const char* n) {
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    require(Table::Tracking);
    // Find and write in one transaction: one lock, one commit, and no second row for the same key.
    return inTransaction([&]() -> int {
        // The write lock is already held here, so no other program can add the same key between
        // the search and the write. The modify or add that follows runs as a savepoint inside this
        // transaction.
        const std::optional<int> id = findTracking(value("Emprasidiv").toDouble(), value("Tipodoc").toString(),
                                                       value("Documento").toString());
        if (id) {
            modify(Table::Tracking, *id, values);
            return *id;
        }
        return add(Table::Tracking, values);
    });
}

} // namespace brevant::store
