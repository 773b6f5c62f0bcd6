#include "store/LocalStore.h"

#include "store/Bitacora.h"
#include "store/Motor_p.h"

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

int idx(Tabla t) { return int(t); }

QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }

QString textoError(const QSqlError& e)
{
    QString s = e.databaseText();
    if (s.isEmpty())
        s = e.text();
    return s;
}

// A failed statement as DbError: what was being done, then SQLite's text; its code and driver text kept.
DbError fallo(const QString& what, const QSqlError& e)
{
    const QString texto = textoError(e);
    return DbError(what.isEmpty() ? texto : what + QStringLiteral(": ") + texto, e.nativeErrorCode(), e.driverText());
}

QString nuevoNombreConexion()
{
    static std::atomic<int> n{0};
    const int i = n++;
    return i == 0 ? QStringLiteral("DatosBrevantInvoice") : QStringLiteral("DatosBrevantInvoice-%1").arg(i);
}

// The connection to a server is made when a table is first reached (conecta), so that a server that is
// not there is told like any table that cannot be opened.
QSqlDatabase preparaServidor(const QString& name)
{
    return QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
}

QSqlDatabase abreConexion(const QString& name, int esperaMs)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    // Another program writing the store holds it for a moment: wait that long, then fail clearly.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, esperaMs)));
    if (!db.open())
        throw fallo(QStringLiteral("No se pudo abrir la base de datos local DatosBrevantInvoice"), db.lastError());
    return db;
}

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
        throw fallo(QString(), qu.lastError());
}

// Everything that makes table t in its current shape (the ledger comes with the tracking table).
QStringList creacion(Motor m, Tabla t)
{
    QStringList out{sql::createTable(m, definicion(t))};
    out += sql::indices(m, t);
    if (t == Tabla::Seguimiento)
        out += Bitacora::createSql(m);
    return out;
}

// Savepoints of the structure upgrade are its own; any other statement in a transaction on a server
// gets one, since a failed statement there would void the whole transaction (SQLite just goes on).
bool esControlDeTransaccion(const QString& sql)
{
    const QString t = sql.trimmed();
    for (const char* p : {"SAVEPOINT", "ROLLBACK", "RELEASE", "BEGIN", "COMMIT"})
        if (t.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// SQLite's locking is not to be trusted on a network file system: the store could be damaged there.
void exigeDiscoLocal(const QString& dir)
{
    QString tipo;
    if (platform::isNetworkFileSystem(dir, &tipo))
        throw DbError(QStringLiteral("El directorio de datos %1 está en un sistema de archivos de red (%2): SQLite no bloquea con "
                                     "seguridad allí y las tablas podrían dañarse. Para compartir el almacén entre puestos use "
                                     "un servidor PostgreSQL ([Almacen] Motor=postgresql, brevantinvoice datos servidor)")
                          .arg(dir, tipo));
}

} // namespace

int LocalStore::esperaBloqueo(const InstallationSettings& inst)
{
    return inst.intValue(QStringLiteral("Almacen/EsperaBloqueo"), 5000);
}

LocalStore::LocalStore(const InstallationSettings& inst, QString archivoClave)
    : m_inst(inst), m_motor(Motor::SQLite), m_connName(nuevoNombreConexion()),
      m_secretos(archivoClave.isEmpty() ? Secretos::archivoClave(inst) : archivoClave)
{
    try {
        m_motor = motorDe(inst);
    } catch (const Error& e) {
        m_errorMotor = e.message();
    }
    m_db = m_motor == Motor::SQLite ? abreConexion(m_connName, esperaBloqueo(inst)) : preparaServidor(m_connName);
}

bool LocalStore::tomaEmpresa(int id, int esperaMs, QString* ocupado)
{
    if (m_motor == Motor::SQLite)
        return true;
    conecta();
    QElapsedTimer t;
    t.start();
    for (;;) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT pg_try_advisory_lock(%1, %2)").arg(sql::ClavePasada).arg(id)) || !q.next())
            throw fallo(QStringLiteral("No se pudo tomar el candado de la empresa %1 en %2").arg(id).arg(ubicacion()), q.lastError());
        if (q.value(0).toBool()) {
            m_empresasTomadas.insert(id);
            return true;
        }
        if (t.elapsed() >= esperaMs)
            break;
        QThread::msleep(100);
    }
    if (ocupado) {
        // Who holds it, as the server knows the other connection.
        QSqlQuery q(m_db);
        QString quien;
        if (q.exec(QStringLiteral("SELECT a.pid, coalesce(host(a.client_addr), 'local'), a.application_name, a.backend_start "
                                  "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' "
                                  "AND l.classid = %1 AND l.objid = %2 AND l.granted LIMIT 1")
                       .arg(sql::ClavePasada)
                       .arg(id)) &&
            q.next())
            quien = QStringLiteral(" (pid %1 del servidor, %2 desde %3, desde %4)")
                        .arg(q.value(0).toString(), q.value(2).toString(), q.value(1).toString(),
                             q.value(3).toDateTime().toString(Qt::ISODate));
        *ocupado = QStringLiteral("La empresa %1 está en proceso en otro puesto%2").arg(id).arg(quien);
    }
    return false;
}

void LocalStore::sueltaEmpresa(int id)
{
    m_empresasTomadas.remove(id);
    if (m_motor == Motor::SQLite || !m_db.isOpen())
        return;
    QSqlQuery(m_db).exec(QStringLiteral("SELECT pg_advisory_unlock(%1, %2)").arg(sql::ClavePasada).arg(id));
}

QString LocalStore::perdidaDelServidor(const Error& falla)
{
    if (m_motor != Motor::PostgreSQL)
        return {};
    if (dynamic_cast<const SinServidor*>(&falla))
        return falla.message();
    if (m_db.isOpen()) {
        QSqlQuery q(m_db);
        // An aborted transaction refuses the probe, and is still a connection.
        if (q.exec(QStringLiteral("SELECT 1")) || q.lastError().nativeErrorCode() == QLatin1String("25P02"))
            return {};
    }
    return QStringLiteral("Se perdió la conexión con %1: %2").arg(almacenEnServidor(), falla.message());
}

void LocalStore::usaServidor(bool servidor)
{
    cierraTodas();
    for (bool& a : m_adjunta)
        a = false;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connName);
    m_connName = nuevoNombreConexion();
    m_errorMotor.clear();
    m_motor = servidor ? Motor::PostgreSQL : Motor::SQLite;
    m_db = servidor ? preparaServidor(m_connName) : abreConexion(m_connName, esperaBloqueo(m_inst));
}

bool LocalStore::enServidor() const
{
    return m_motor == Motor::PostgreSQL;
}

QString LocalStore::ubicacion() const
{
    return enServidor() ? servidorDe(m_inst).descripcion() : m_dir;
}

QString LocalStore::almacenEnServidor() const
{
    const Servidor srv = servidorDe(m_inst);
    return QStringLiteral("el almacén en el servidor PostgreSQL %1 (servidor %2, puerto %3, base %4)")
        .arg(srv.descripcion(), srv.host)
        .arg(srv.puerto)
        .arg(srv.base);
}

void LocalStore::conecta()
{
    if (!m_errorMotor.isEmpty())
        throw DbError(m_errorMotor);
    if (m_motor == Motor::SQLite || m_db.isOpen())
        return;
    // A pass's company lock went with the lost connection: another workstation may hold it by now.
    if (m_conectado && !m_empresasTomadas.isEmpty())
        throw SinServidor(QStringLiteral("Se perdió la conexión con %1 y con ella el candado de la empresa en proceso").arg(almacenEnServidor()));
    const Servidor srv = servidorDe(m_inst);
    const QString donde = QStringLiteral("No se pudo conectar con ") + almacenEnServidor();
    QString password;
    try {
        password = Secretos(Secretos::archivoClave(m_inst)).descifra(srv.passwordSellado);
    } catch (const Error& e) {
        throw DbError(donde + QStringLiteral(": ") + e.message());
    }
    m_db.setHostName(srv.host);
    m_db.setPort(srv.puerto);
    m_db.setDatabaseName(srv.base);
    m_db.setUserName(srv.usuario);
    m_db.setPassword(password);
    m_db.setConnectOptions(QStringLiteral("connect_timeout=10;sslmode=%1;application_name=brevantinvoice").arg(srv.sslmode));
    const bool ok = m_db.open();
    m_db.setPassword(QString()); // kept by the driver's connection only
    if (!ok) {
        const QSqlError e = m_db.lastError();
        throw SinServidor(donde + QStringLiteral(": ") + textoError(e), e.nativeErrorCode(), e.driverText());
    }
    m_conectado = true;
    QSqlQuery qu(m_db);
    // Another workstation writing holds the store for a moment: wait that long, then fail clearly.
    qu.exec(QStringLiteral("SET lock_timeout = %1").arg(std::max(1, esperaBloqueo(m_inst))));
    qu.exec(QStringLiteral("SET client_min_messages = warning"));
}

LocalStore::~LocalStore()
{
    cierraTodas();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connName);
}

QString LocalStore::rutaArchivo(Tabla t) const
{
    if (enServidor())
        return servidorDe(m_inst).descripcion();
    QString d = m_dir;
    if (!d.isEmpty() && !d.endsWith(QLatin1Char('/')) && !d.endsWith(QLatin1Char('\\')))
        d += QLatin1Char('/');
    return d + definicion(t).archivo;
}

void LocalStore::setDataDirectory(const QString& dir)
{
    cierraTodas();
    for (Tabla t : ordenApertura()) {
        if (m_adjunta[idx(t)] && m_motor == Motor::SQLite)
            QSqlQuery(m_db).exec(QStringLiteral("DETACH DATABASE ") + q(definicion(t).nombre));
        m_adjunta[idx(t)] = false;
    }
    m_dir = dir;
}

void LocalStore::creaTablas(const QString& dir)
{
    const QFileInfo fi(dir);
    if (fi.exists() && !fi.isDir())
        throw Error(QStringLiteral("El directorio de datos %1 es un archivo").arg(dir));
    for (Tabla t : ordenApertura()) {
        const QString path = QDir(dir).filePath(definicion(t).archivo);
        if (QFileInfo::exists(path))
            throw Error(QStringLiteral("Ya existe la tabla %1; no se sobrescribe").arg(path));
    }
    exigeDiscoLocal(dir);
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("No se pudo crear el directorio de datos %1").arg(dir));
    const QString name = nuevoNombreConexion() + QStringLiteral("-crea");
    {
        QSqlDatabase db = abreConexion(name, 0);
        QStringList creados;
        try {
            for (Tabla t : ordenApertura()) {
                const TablaDef& d = definicion(t);
                const QString path = QDir(dir).filePath(d.archivo);
                exec(db, QStringLiteral("ATTACH DATABASE ? AS ") + q(d.nombre), {path});
                creados << path;
                for (const QString& sql : creacion(Motor::SQLite, t))
                    exec(db, sql);
                exec(db, QStringLiteral("DETACH DATABASE ") + q(d.nombre));
            }
        } catch (const DbError& e) {
            db.close();
            for (const QString& p : creados)
                QFile::remove(p);
            throw withContext(QStringLiteral("No se pudieron crear las tablas en %1").arg(dir), e);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void LocalStore::crea()
{
    if (!enServidor()) {
        creaTablas(m_dir);
        return;
    }
    conecta();
    for (Tabla t : ordenApertura())
        if (!sql::columnas(m_motor, m_db, definicion(t).nombre).isEmpty())
            throw Error(QStringLiteral("Ya existe la tabla %1 en %2; no se sobrescribe").arg(definicion(t).nombre, ubicacion()));
    // On a server the tables are made in one transaction: all three or none.
    iniciaTransaccion(false);
    try {
        for (Tabla t : ordenApertura())
            for (const QString& sql : creacion(m_motor, t))
                exec(m_db, sql);
        confirmaTransaccion();
    } catch (const DbError& e) {
        deshaceTransaccion();
        throw withContext(QStringLiteral("No se pudieron crear las tablas en %1").arg(ubicacion()), e);
    }
}

bool LocalStore::creaSiNoHay()
{
    if (enServidor()) {
        conecta();
        for (Tabla t : ordenApertura())
            if (!sql::columnas(m_motor, m_db, definicion(t).nombre).isEmpty())
                return false;
        crea();
        return true;
    }
    terminaCopia(m_dir);
    const QFileInfo fi(m_dir);
    if (fi.exists()) {
        if (!fi.isDir())
            return false;
        for (Tabla t : ordenApertura())
            if (QFileInfo::exists(rutaArchivo(t)))
                return false;
    }
    creaTablas(m_dir);
    return true;
}

void LocalStore::adjunta(Tabla t)
{
    if (m_adjunta[idx(t)])
        return;
    const TablaDef& d = definicion(t);
    const QString path = rutaArchivo(t);
    if (m_motor != Motor::SQLite || !m_errorMotor.isEmpty()) {
        conecta();
        QString error;
        const bool hay = !sql::columnas(m_motor, m_db, d.nombre, &error).isEmpty();
        if (!error.isEmpty())
            throw DbError(QStringLiteral("No se puede abrir la tabla %1 (%2): %3").arg(d.nombre, path, error));
        if (!hay)
            throw DbError(QStringLiteral("No existe la tabla %1 en %2").arg(d.nombre, path));
        m_adjunta[idx(t)] = true;
        return;
    }
    terminaCopia(m_dir);
    const QFileInfo fi(path);
    const QFileInfo dir(m_dir);
    if (dir.exists() && !dir.isDir())
        throw DbError(QStringLiteral("No se puede abrir la tabla %1: el directorio de datos %2 no es un directorio").arg(d.nombre, m_dir));
    // ATTACH would create a missing file; the store never makes a table behind the operator's back.
    if (!fi.exists())
        throw DbError(QStringLiteral("No existe la tabla %1").arg(path));
    if (!fi.isFile())
        throw DbError(QStringLiteral("La tabla %1 no es un archivo").arg(path));
    exigeDiscoLocal(m_dir);
    try {
        exec(m_db, QStringLiteral("ATTACH DATABASE ? AS ") + q(d.nombre), {path});
    } catch (const DbError& e) {
        throw withContext(QStringLiteral("No se puede abrir la tabla %1 (%2)").arg(d.nombre, path), e);
    }
    m_adjunta[idx(t)] = true;
}

void LocalStore::revisaEstructura(Tabla t)
{
    const TablaDef& d = definicion(t);
    const QString path = rutaArchivo(t);
    m_antigua[idx(t)] = false;
    QString error;
    const QList<sql::Columna> leidas = sql::columnas(m_motor, m_db, d.nombre, &error);
    if (!error.isEmpty())
        throw DbError(QStringLiteral("No se puede abrir la tabla %1 (%2): %3").arg(d.nombre, path, error));
    QStringList problemas;
    QList<const CampoDef*> vistos;
    int columnas = 0;
    for (const sql::Columna& col : leidas) {
        ++columnas;
        const QString& nombre = col.nombre;
        const QString& declarado = col.declarado;
        const bool pk = col.clavePrimaria;
        const CampoDef* c = d.campo(nombre);
        if (!c) {
            // A column someone added is kept and ignored; a temporary one of a cut-off upgrade is not.
            for (const Ampliacion& a : ampliaciones())
                if (a.tabla == t && nombre.compare(a.temporal, Qt::CaseInsensitive) == 0)
                    problemas << QStringLiteral("queda la columna temporal %1 de una actualizacion interrumpida").arg(a.temporal);
            continue;
        }
        vistos << c;
        TipoCampo tipo;
        int ancho = 0;
        if (!tipoDeDeclarado(declarado, pk, tipo, ancho)) {
            problemas << QStringLiteral("campo %1 de tipo desconocido %2").arg(nombre, declarado);
            continue;
        }
        const int esperado = sql::anchoDeclarado(m_motor, *c);
        if (tipo != c->tipo || (c->tipo == TipoCampo::Alfa && ancho != esperado))
            problemas << QStringLiteral("campo %1 es %2, se esperaba %3")
                             .arg(c->nombre, nombreTipo(tipo, ancho), nombreTipo(c->tipo, esperado));
    }
    if (columnas == 0)
        throw DbError(QStringLiteral("No se puede abrir la tabla %1 (%2): el archivo no contiene la tabla").arg(d.nombre, path));
    for (const CampoDef& c : d.campos)
        if (!vistos.contains(&c))
            problemas << QStringLiteral("falta el campo %1").arg(c.nombre);
    if (t == Tabla::Seguimiento && !Bitacora(*this).existe())
        problemas << QStringLiteral("falta la tabla %1").arg(Bitacora::nombreTabla());
    if (!problemas.isEmpty()) {
        m_antigua[idx(t)] = true; // read, and found in an earlier shape: the upgrade may mend it
        throw DbError(QStringLiteral("La tabla %1 (%2) no tiene la estructura actual: %3")
                          .arg(d.nombre, path, problemas.join(QStringLiteral("; "))));
    }
}

bool LocalStore::antigua(Tabla t)
{
    m_antigua[idx(t)] = false;
    try {
        adjunta(t);
        revisaEstructura(t);
    } catch (const DbError&) {
        if (m_antigua[idx(t)])
            return true;
        throw;
    }
    return false;
}

namespace {

// The mark a nested change rolls back to, alone (depth 2 is the first nested one).
QString marcaAnidada(int profundidad)
{
    return QStringLiteral("anidada%1").arg(profundidad);
}

} // namespace

void LocalStore::iniciaTransaccion(bool exclusiva)
{
    if (m_transaccion > 0) {
        // Nested: a savepoint, so that the inner change can fail alone and the outer one go on.
        QSqlQuery qu(m_db);
        if (!qu.exec(QStringLiteral("SAVEPOINT ") + marcaAnidada(m_transaccion + 1)))
            throw fallo(QStringLiteral("No se pudo iniciar el cambio en %1").arg(ubicacion()), qu.lastError());
        ++m_transaccion;
        return;
    }
    ++m_transaccion;
    if (m_motor == Motor::PostgreSQL) {
        try {
            conecta();
            QSqlQuery qu(m_db);
            // A connection the server dropped (it restarted) is made again once, unless a pass's
            // company lock went with it.
            if (!qu.exec(QStringLiteral("BEGIN"))) {
                const QString texto = textoError(qu.lastError());
                m_db.close();
                if (!m_empresasTomadas.isEmpty())
                    throw SinServidor(QStringLiteral("Se perdió la conexión con %1 y con ella el candado de la empresa en proceso: %2")
                                          .arg(almacenEnServidor(), texto));
                m_preparadas.clear();
                m_buscaSeguimiento.reset();
                conecta();
                QSqlQuery otra(m_db);
                if (!otra.exec(QStringLiteral("BEGIN")))
                    throw fallo(QStringLiteral("No se pudo iniciar el cambio en %1").arg(ubicacion()), otra.lastError());
            }
            // One writer at a time, as SQLite has it: waits lock_timeout (the busy time-out), then fails.
            QSqlQuery bloqueo(m_db);
            if (!bloqueo.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(sql::ClaveEscritura))) {
                const QSqlError e = bloqueo.lastError();
                QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
                throw fallo(QStringLiteral("El almacén local está ocupado por otro programa"), e);
            }
        } catch (...) {
            m_transaccion = 0;
            throw;
        }
        return;
    }
    QSqlQuery qu(m_db);
    // IMMEDIATE takes the write lock now (waiting the busy time-out), not half way through.
    if (!qu.exec(exclusiva ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE"))) {
        m_transaccion = 0;
        throw fallo(QStringLiteral("El almacén local está ocupado por otro programa"), qu.lastError());
    }
}

void LocalStore::confirmaTransaccion()
{
    if (m_transaccion <= 0)
        return;
    if (m_transaccion > 1) {
        // What a failed release leaves goes with the outer commit, which says so when it fails.
        QSqlQuery(m_db).exec(QStringLiteral("RELEASE SAVEPOINT ") + marcaAnidada(m_transaccion));
        --m_transaccion;
        return;
    }
    m_transaccion = 0;
    QSqlQuery qu(m_db);
    if (!qu.exec(QStringLiteral("COMMIT"))) {
        const QSqlError e = qu.lastError();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        throw fallo(QStringLiteral("No se pudo confirmar el cambio en el almacén local"), e);
    }
}

void LocalStore::setDurableCommits(bool on)
{
    if (m_motor != Motor::SQLite || m_transaccion > 0 || !abierta(Tabla::Seguimiento))
        return;
    QSqlQuery(m_db).exec(on ? QStringLiteral("PRAGMA \"DocumentosIdIv\".synchronous=FULL")
                            : QStringLiteral("PRAGMA \"DocumentosIdIv\".synchronous=NORMAL"));
}

void LocalStore::deshaceTransaccion()
{
    if (m_transaccion <= 0)
        return;
    if (m_transaccion > 1) {
        const QString marca = marcaAnidada(m_transaccion);
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + marca);
        QSqlQuery(m_db).exec(QStringLiteral("RELEASE SAVEPOINT ") + marca);
        --m_transaccion;
        return;
    }
    m_transaccion = 0;
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

template <typename F>
auto LocalStore::enTransaccion(F&& cambio)
{
    iniciaTransaccion(false);
    try {
        if constexpr (std::is_void_v<decltype(cambio())>) {
            cambio();
            confirmaTransaccion();
        } else {
            auto r = cambio();
            confirmaTransaccion();
            return r;
        }
    } catch (...) {
        deshaceTransaccion();
        throw;
    }
}

void LocalStore::abre(Tabla t)
{
    if (m_abierta[idx(t)])
        return;
    m_antigua[idx(t)] = false;
    try {
        adjunta(t);
        revisaEstructura(t);
    } catch (const Error& e) {
        m_ultimoError[idx(t)] = e.message();
        throw;
    }
    m_ultimoError[idx(t)].clear();
    if (t == Tabla::Seguimiento && m_motor == Motor::SQLite) {
        // One row per processed document, written as each one finishes: a write-ahead log keeps each of
        // those commits to one append instead of a journal file made and synced per row.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".journal_mode=WAL"));
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".synchronous=NORMAL"));
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".cache_size=-16384"));
    }
    if (m_transaccion == 0) // best effort: the index only speeds up lookups
        for (const QString& ix : sql::indices(m_motor, t))
            QSqlQuery(m_db).exec(ix);
    m_abierta[idx(t)] = true;
}

QStringList LocalStore::adjuntaTodas()
{
    QStringList fallas;
    for (Tabla t : ordenApertura()) {
        try {
            adjunta(t);
        } catch (const Error& e) {
            fallas << e.message();
        }
    }
    return fallas;
}

QSqlQuery& LocalStore::preparada(const QString& sql)
{
    auto it = m_preparadas.find(sql);
    if (it != m_preparadas.end())
        return **it;
    if (m_preparadas.size() > 64)
        m_preparadas.clear();
    auto qu = std::make_shared<QSqlQuery>(m_db);
    if (!qu->prepare(sql))
        throw fallo(QString(), qu->lastError());
    m_preparadas.insert(sql, qu);
    return *qu;
}

void LocalStore::cierra(Tabla t)
{
    m_preparadas.clear();
    if (t == Tabla::Seguimiento)
        m_buscaSeguimiento.reset();
    m_abierta[idx(t)] = false;
}

void LocalStore::cierraTodas()
{
    for (Tabla t : ordenApertura())
        cierra(t);
}

bool LocalStore::abierta(Tabla t) const
{
    return m_abierta[idx(t)];
}

void LocalStore::exige(Tabla t) const
{
    if (!m_abierta[idx(t)])
        throw DbError(m_ultimoError[idx(t)].isEmpty()
                          ? QStringLiteral("La tabla %1 no está abierta (%2)").arg(definicion(t).nombre, rutaArchivo(t))
                          : QStringLiteral("La tabla %1 no está abierta: %2").arg(definicion(t).nombre, m_ultimoError[idx(t)]));
}

void LocalStore::ejecuta(const QString& sentencia)
{
    conecta();
    const QString s = sql::adapta(m_motor, sentencia);
    if (m_motor == Motor::SQLite || m_transaccion == 0 || esControlDeTransaccion(s)) {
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

QStringList LocalStore::columnasDe(const QString& tabla) const
{
    QStringList out;
    for (const sql::Columna& c : sql::columnas(m_motor, const_cast<QSqlDatabase&>(m_db), tabla))
        out << c.nombre;
    return out;
}

Fila LocalStore::leeFila(Tabla t, const QSqlQuery& qu) const
{
    const TablaDef& d = definicion(t);
    const QSqlRecord rec = qu.record();
    Fila f;
    for (int i = 0; i < rec.count(); ++i) {
        const CampoDef* c = d.campo(rec.fieldName(i));
        if (c)
            f.insert(c->nombre, deAlmacen(*c, qu.value(i)));
    }
    return f;
}

QList<Fila> LocalStore::filas(Tabla t, const QString& where, const QVariantList& binds) const
{
    exige(t);
    const TablaDef& d = definicion(t);
    QString sql = QStringLiteral("SELECT * FROM ") + sql::tabla(m_motor, t);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ID");
    QSqlQuery qu(m_db);
    qu.setForwardOnly(true);
    bool ok = qu.prepare(sql);
    for (const QVariant& b : binds)
        qu.addBindValue(b);
    if (!ok || !qu.exec())
        throw fallo(QStringLiteral("No se pudo leer la tabla %1").arg(d.nombre), qu.lastError());
    QList<Fila> out;
    while (qu.next())
        out << leeFila(t, qu);
    return out;
}

std::optional<Fila> LocalStore::fila(Tabla t, int id) const
{
    const QList<Fila> f = filas(t, QStringLiteral("ID = ?"), {id});
    if (f.isEmpty())
        return std::nullopt;
    return f.front();
}

void LocalStore::revisaClave() const
{
    // The key must not travel with the data it protects.
    const QString clave = QFileInfo(m_secretos.archivo()).absoluteFilePath();
    const QString dir = QFileInfo(m_dir).absoluteFilePath();
    if (!m_dir.isEmpty() && (clave.startsWith(dir + QLatin1Char('/')) || clave == dir))
        throw Error(QStringLiteral("El archivo de clave %1 no puede estar en el directorio de datos %2").arg(clave, m_dir));
}

QVariant LocalStore::paraAlmacen(const CampoDef& c, const QVariant& v)
{
    if (c.secreto) {
        if (v.isNull() || v.toString().isEmpty())
            return QVariant();
        revisaClave();
        // A second key would leave the values sealed before unreadable: a new one only for the first value.
        if (!m_secretos.hayClave() && haySellados())
            throw Error(QStringLiteral("No existe el archivo de clave %1 y el almacén local ya tiene contraseñas selladas "
                                       "con una clave: restaure ese archivo (no se crea una clave nueva)")
                            .arg(m_secretos.archivo()));
        return m_secretos.cifra(v.toString().left(c.ancho)); // the width applies to the plain value
    }
    const QVariant r = aAlmacen(c, v);
    if (c.tipo == TipoCampo::Logico && m_motor == Motor::PostgreSQL && !r.isNull())
        return r.toBool(); // a real boolean column there
    return r;
}

bool LocalStore::haySellados() const
{
    for (Tabla t : ordenApertura()) {
        if (!m_adjunta[idx(t)])
            continue;
        const TablaDef& d = definicion(t);
        QStringList cond;
        for (const CampoDef& c : d.campos)
            if (c.secreto)
                cond << QStringLiteral("%1 LIKE 'sb1:%%'").arg(sql::nombre(m_motor, c.nombre));
        if (cond.isEmpty())
            continue;
        QSqlQuery qu(m_db);
        if (!qu.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(sql::tabla(m_motor, t), cond.join(QStringLiteral(" OR ")))))
            throw fallo(QStringLiteral("No se pudo leer la tabla %1").arg(d.nombre), qu.lastError());
        if (qu.next())
            return true;
    }
    return false;
}

// The quoted columns and stored values of a row's fields (the ID is assigned by the table).
void LocalStore::columnasYValores(const TablaDef& d, const Fila& valores, QStringList& cols, QVariantList& binds)
{
    for (auto it = valores.begin(); it != valores.end(); ++it) {
        const CampoDef* c = d.campo(it.key());
        if (!c)
            throw DbError(QStringLiteral("La tabla %1 no tiene el campo %2").arg(d.nombre, it.key()));
        if (c->tipo == TipoCampo::AutoIncremento)
            continue;
        cols << sql::nombre(m_motor, c->nombre);
        binds << paraAlmacen(*c, it.value());
    }
}

int LocalStore::agrega(Tabla t, const Fila& valores)
{
    exige(t);
    return enTransaccion([&]() -> int {
        const TablaDef& d = definicion(t);
        QStringList cols;
        QVariantList binds;
        columnasYValores(d, valores, cols, binds);
        const QStringList marks(cols.size(), QStringLiteral("?"));
        const QString sql = (cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sql::tabla(m_motor, t))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(sql::tabla(m_motor, t), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))
            + sql::devuelveId(m_motor);
        QSqlQuery* pq = nullptr;
        try {
            pq = &preparada(sql);
        } catch (const DbError& e) {
            throw withContext(QStringLiteral("No se pudo agregar el registro a %1").arg(d.nombre), e);
        }
        QSqlQuery& qu = *pq;
        for (int i = 0; i < binds.size(); ++i)
            qu.bindValue(i, binds[i]);
        if (!qu.exec()) {
            const QSqlError err = qu.lastError();
            qu.finish();
            throw fallo(QStringLiteral("No se pudo agregar el registro a %1").arg(d.nombre), err);
        }
        const int id = m_motor == Motor::SQLite ? qu.lastInsertId().toInt() : (qu.next() ? qu.value(0).toInt() : 0);
        qu.finish();
        return id;
    });
}

void LocalStore::modifica(Tabla t, int id, const Fila& valores)
{
    exige(t);
    enTransaccion([&] {
        const TablaDef& d = definicion(t);
        QStringList sets;
        QVariantList binds;
        columnasYValores(d, valores, sets, binds);
        for (QString& c : sets)
            c += QStringLiteral(" = ?");
        if (sets.isEmpty())
            return;
        binds << id;
        QSqlQuery* pq = nullptr;
        try {
            pq = &preparada(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(sql::tabla(m_motor, t), sets.join(QLatin1Char(','))));
        } catch (const DbError& e) {
            throw withContext(QStringLiteral("No se pudo modificar el registro %1 de %2").arg(id).arg(d.nombre), e);
        }
        QSqlQuery& qu = *pq;
        for (int i = 0; i < binds.size(); ++i)
            qu.bindValue(i, binds[i]);
        const bool ok = qu.exec();
        const QSqlError err = ok ? QSqlError() : qu.lastError();
        qu.finish();
        if (!ok)
            throw fallo(QStringLiteral("No se pudo modificar el registro %1 de %2").arg(id).arg(d.nombre), err);
    });
}

void LocalStore::borra(Tabla t, int id)
{
    exige(t);
    enTransaccion([&] {
        exec(m_db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(sql::tabla(m_motor, t)), {id});
    });
}

std::unique_ptr<MemoryRecordSet> LocalStore::comoRecordSet(Tabla t, const QList<Fila>& filas)
{
    const TablaDef& d = definicion(t);
    std::vector<FieldDef> campos;
    for (const CampoDef& c : d.campos) {
        FieldDef f;
        f.name = c.nombre;
        f.label = c.etiqueta;
        switch (c.tipo) {
        case TipoCampo::Alfa: f.kind = FieldKind::Text; f.size = c.ancho; break;
        case TipoCampo::Memo: f.kind = FieldKind::Memo; break;
        case TipoCampo::AutoIncremento:
        case TipoCampo::Entero: f.kind = FieldKind::Integer; break;
        case TipoCampo::Numero: f.kind = FieldKind::Float; break;
        case TipoCampo::Moneda: f.kind = FieldKind::Currency; break;
        case TipoCampo::Logico: f.kind = FieldKind::Boolean; break;
        case TipoCampo::Fecha: f.kind = FieldKind::Date; break;
        case TipoCampo::FechaHora: f.kind = FieldKind::DateTime; break;
        }
        campos.push_back(f);
    }
    auto rs = std::make_unique<MemoryRecordSet>(d.nombre, std::move(campos));
    rs->reserve(int(filas.size()));
    for (const Fila& f : filas) {
        rs->appendRow();
        for (int i = 0; i < int(d.campos.size()); ++i)
            if (!d.campos[i].secreto)
                rs->setValue(i, f.value(d.campos[i].nombre));
    }
    rs->first();
    return rs;
}

Fila LocalStore::nuevaEmpresa() const
{
    const QString remitente = m_inst.value(QStringLiteral("Correo/Remitente"));
    QString ws = m_inst.value(QStringLiteral("Servicio/URL"));
    if (ws.isEmpty()) {
        const QString host = m_inst.value(QStringLiteral("Servicio/Host"));
        if (!host.isEmpty())
            ws = QStringLiteral("https://") + host + QStringLiteral("/servicios/ws.asmx");
    }
    Fila f;
    f.insert(QStringLiteral("Alias"), QStringLiteral("ODBCBrevantInvoice"));
    f.insert(QStringLiteral("Email"), remitente);
    f.insert(QStringLiteral("Usuariomail"), remitente);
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

Fila LocalStore::nuevoTipo(int idEmpresa)
{
    Fila f;
    f.insert(QStringLiteral("IDEMPRESASIdIv"), idEmpresa);
    f.insert(QStringLiteral("DocumentoDigital"), true);
    f.insert(QStringLiteral("Paginas"), 1);
    f.insert(QStringLiteral("DomicilioFiscal"), 1);
    return f;
}

std::optional<int> LocalStore::buscaSeguimiento(double emprasidiv, const QString& tipodoc, const QString& documento) const
{
    exige(Tabla::Seguimiento);
    if (!m_buscaSeguimiento) {
        auto qu = std::make_unique<QSqlQuery>(m_db);
        qu->setForwardOnly(true);
        if (!qu->prepare(QStringLiteral("SELECT ID FROM %1 WHERE Emprasidiv = ? AND Tipodoc = ? AND Documento = ? ORDER BY ID LIMIT 1")
                             .arg(sql::tabla(m_motor, Tabla::Seguimiento))))
            throw fallo(QStringLiteral("No se pudo buscar en DocumentosIdIv"), qu->lastError());
        m_buscaSeguimiento = std::move(qu);
    }
    QSqlQuery& qu = *m_buscaSeguimiento;
    qu.bindValue(0, emprasidiv);
    qu.bindValue(1, tipodoc.left(20));
    qu.bindValue(2, documento.left(20));
    if (!qu.exec())
        throw fallo(QStringLiteral("No se pudo buscar en DocumentosIdIv"), qu.lastError());
    std::optional<int> id;
    if (qu.next())
        id = qu.value(0).toInt();
    qu.finish();
    return id;
}

int LocalStore::registraSeguimiento(const Fila& valores)
{
    auto valor = [&](const char* n) {
        for (auto it = valores.begin(); it != valores.end(); ++it)
            if (it.key().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    exige(Tabla::Seguimiento);
    // Find and write in one transaction: one lock, one commit, and no second row for the same key.
    return enTransaccion([&]() -> int {
        const std::optional<int> id = buscaSeguimiento(valor("Emprasidiv").toDouble(), valor("Tipodoc").toString(),
                                                       valor("Documento").toString());
        if (id) {
            modifica(Tabla::Seguimiento, *id, valores);
            return *id;
        }
        return agrega(Tabla::Seguimiento, valores);
    });
}

} // namespace brevant::store
