#pragma once
// The local database DatosBrevantInvoice: the three table files of the data directory attached to one
// SQLite connection, or, when the installation file says "[Almacen] Motor=postgresql", the same tables
// in a PostgreSQL database that several workstations share. A table is "open" once its structure was
// checked against the current one.
#include "core/Error.h"
#include "core/RecordSet.h"
#include "store/Secretos.h"
#include "store/Tablas.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace brevant {
class InstallationSettings;
}

namespace brevant::store {


using Fila = QVariantMap; // canonical field name -> value
enum class Motor : int;

// The server that holds the tables cannot be reached, or the connection that held a pass's company
// lock was lost with it: nothing more can be recorded safely, so a pass ends on it.
class SinServidor : public DbError {
public:
    using DbError::DbError;
};

class LocalStore {
public:
    LocalStore(const InstallationSettings& inst, QString archivoClave = {});
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Points this store at the installation file's server (true) or at the data directory, whatever the
    // installation file's engine is: the two ends of a copy.
    void usaServidor(bool servidor);
    // Copies every row of the three tables and of the ledger from origen, IDs included, in one
    // transaction; refuses (Error) when this store's tables hold a row. Both must have the current
    // structure; this one's tables are made first where there are none.
    // Into a data directory the three files are made aside and put in place once whole: a copy cut
    // short leaves all three or none (the next open of the folder finishes or drops it).
    void copiaDe(LocalStore& origen);

    // One pass at a time for a company among every workstation on the server: an advisory lock this
    // connection holds until sueltaEmpresa (or until it ends, however it ends). Waits up to esperaMs;
    // false with *ocupado saying who holds it. Always true on SQLite, where the data folder's lock excludes.
    bool tomaEmpresa(int id, int esperaMs, QString* ocupado = nullptr);
    void sueltaEmpresa(int id);
    // Empty while the server answers (and always on SQLite); else why it is gone, naming the server,
    // its port and its database, after what failed with it.
    QString perdidaDelServidor(const Error& falla);

    // Closes everything and points the database at dir ("PATH=" + dir).
    void setDataDirectory(const QString& dir);
    const QString& dataDirectory() const { return m_dir; }
    // The file of t; on a server, the server and database ("postgresql://usuario@host:puerto/base").
    QString rutaArchivo(Tabla t) const;
    // The tables are on a PostgreSQL server rather than in the data directory.
    bool enServidor() const;
    // Where the tables are: the data directory or the server as rutaArchivo names it.
    QString ubicacion() const;

    // Creates the three current tables in dir; refuses (Error) when any of the files exists.
    static void creaTablas(const QString& dir);
    // Creates the three current tables where this store points (the data directory or the server);
    // refuses (Error) when any of them exists.
    void crea();
    // First start: dir missing, or holding none of the three files (the server none of the tables):
    // create them. True when it did.
    bool creaSiNoHay();

    // Attaches the file and checks its structure; throws DbError with the reason.
    void abre(Tabla t);
    void cierra(Tabla t);
    void cierraTodas();
    bool abierta(Tabla t) const;
    // Attaches every table file that can be attached, without checking structures (the upgrade works on
    // them); returns why the others could not be.
    QStringList adjuntaTodas();
    // The last open of t read its structure and found an earlier shape.
    bool estructuraAntigua(Tabla t) const { return m_antigua[int(t)]; }
    // Why the last open of t failed; empty when it did not.
    QString ultimoError(Tabla t) const { return m_ultimoError[int(t)]; }

    // Attaches and reads t's structure: true when it is an earlier shape; throws when it cannot be read
    // (missing, locked, not a table file), which the upgrade must never take for an old one.
    bool antigua(Tabla t);
    // An explicit transaction. Beginning waits for the write lock for the busy time-out, then throws;
    // a commit that fails rolls back and throws. A nested one is a savepoint of the outer one: its
    // rollback undoes only what it changed, its commit waits for the outer commit.
    void iniciaTransaccion(bool exclusiva = false);
    void confirmaTransaccion();
    void deshaceTransaccion();
    // While on, a commit of the tracking file is on the disk when it returns (otherwise SQLite's
    // write-ahead log reaches it at a checkpoint): a file put in place after such a commit never
    // outlives its ledger row, also across a power cut. Only between changes; the server's commits
    // are durable already.
    void setDurableCommits(bool on);
    // Milliseconds a write waits for another program's lock ("Almacen/EsperaBloqueo", 5000 by default).
    static int esperaBloqueo(const InstallationSettings& inst);

    // One statement on the database, unchanged; throws DbError with the engine's message.
    void ejecuta(const QString& sql);

    // Rows of an open table in ID order; where uses canonical field names and ? binds.
    QList<Fila> filas(Tabla t, const QString& where = {}, const QVariantList& binds = {}) const;
    std::optional<Fila> fila(Tabla t, int id) const;
    // Appends one row (text cut to width, secrets sealed); returns the ID the database gave it, once committed.
    int agrega(Tabla t, const Fila& valores);
    void modifica(Tabla t, int id, const Fila& valores);
    void borra(Tabla t, int id);

    // Plain value of a sealed field.
    QString descifra(const QString& sellado) { return m_secretos.descifra(sellado); }
    // The key file that seals the stored passwords.
    QString archivoClave() const { return m_secretos.archivo(); }
    // Any sealed value in an attached table.
    bool haySellados() const;

    // New-row defaults.
    Fila nuevaEmpresa() const;
    static Fila nuevoTipo(int idEmpresa);

    // The tracking row of (Emprasidiv, Tipodoc, Documento): found and updated, or appended. Returns its ID.
    int registraSeguimiento(const Fila& valores);
    std::optional<int> buscaSeguimiento(double emprasidiv, const QString& tipodoc, const QString& documento) const;

    // Column names of an attached table as its file has them now; empty when it cannot be read.
    QStringList columnasDe(const QString& tabla) const;

    // Rows as a record set with the table's fields, widths and labels (sealed fields left empty).
    static std::unique_ptr<MemoryRecordSet> comoRecordSet(Tabla t, const QList<Fila>& filas);

    // ---- the active company and the current document type (Empresas.cpp)
    // The company table's rows in table order; the document types of the active company.
    QList<Fila> empresas() const { return filas(Tabla::Empresas); }
    QList<Fila> tiposActivos() const;
    // Makes the company whose Empresa equals nombre exactly current (and its first document type). False: none.
    bool localizaEmpresa(const QString& nombre);
    // The same by the company's ID (the automatic process walks the table row by row).
    bool localizaEmpresaPorId(int id);
    void sinEmpresa();
    std::optional<int> idEmpresaActiva() const { return m_empresaId; }
    std::optional<int> idTipoActual() const { return m_tipoId; }
    // Field of the current row; null when there is none. Secrets come back plain.
    QVariant empresaValor(const QString& campo);
    QVariant tipoValor(const QString& campo) const;
    bool seleccionaTipoPorId(int id);
    bool seleccionaTipoPorConcepto(const QString& idDocumento);
    // Appends defaulted rows; the document type belongs to the active company (Error when none).
    int agregaEmpresa(const Fila& valores);
    int agregaTipo(const Fila& valores);

private:
    friend class Bitacora; // its statements run on this connection
    void copiaACarpeta(LocalStore& origen);
    void copiaFilas(LocalStore& origen, const QString& destino);
    // A copy into dir that was cut short: finished when its files were whole, else dropped.
    static void terminaCopia(const QString& dir);
    void conecta();
    // "el almacén en el servidor PostgreSQL ... (servidor H, puerto P, base B)": what a lost server's message names.
    QString almacenEnServidor() const;
    void exige(Tabla t) const;
    void revisaClave() const;
    void adjunta(Tabla t);
    void revisaEstructura(Tabla t);
    QVariant paraAlmacen(const CampoDef& c, const QVariant& v);
    void columnasYValores(const TablaDef& d, const Fila& valores, QStringList& cols, QVariantList& binds);
    Fila leeFila(Tabla t, const class QSqlQuery& q) const;

    const InstallationSettings& m_inst;
    Motor m_motor;
    QString m_errorMotor; // the installation file names no engine the store knows
    QString m_connName;
    QSqlDatabase m_db;
    QString m_dir;
    bool m_adjunta[3] = {false, false, false};
    bool m_abierta[3] = {false, false, false};
    bool m_antigua[3] = {false, false, false};
    int m_transaccion = 0;
    template <typename F>
    auto enTransaccion(F&& cambio);
    QString m_ultimoError[3];
    Secretos m_secretos;
    mutable std::unique_ptr<class QSqlQuery> m_buscaSeguimiento; // prepared once: the upsert runs per document
    // Prepared writes by statement text; dropped whenever a table closes (before any ALTER or DETACH).
    QHash<QString, std::shared_ptr<class QSqlQuery>> m_preparadas;
    QSqlQuery& preparada(const QString& sql);
    std::optional<int> m_empresaId;
    std::optional<int> m_tipoId;
    bool m_conectado = false;      // the server's connection was made once
    QSet<int> m_empresasTomadas;   // pass locks this connection holds
};

// The installation file's [Almacen] settings of the server: motor, servidor, puerto, base, usuario,
// password (sealed with the store's key file), sslmode. Error on an unknown name or value.
void escribeServidor(const InstallationSettings& inst, const QMap<QString, QString>& cambios);
// The same as shown to a person: name and value, the password masked.
QList<QPair<QString, QString>> muestraServidor(const InstallationSettings& inst);

} // namespace brevant::store
