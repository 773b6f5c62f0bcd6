#pragma once
// The local database DatosBrevantInvoice: the three table files of the data directory attached to one
// SQLite connection, or, when the installation file says "[Almacen] Motor=postgresql", the same tables
// in a PostgreSQL database that several workstations share. A table is "open" once its structure was
// checked against the current one.
#include "core/Error.h"
#include "core/RecordSet.h"
#include "store/Secrets.h"
#include "store/Tables.h"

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


using Row = QVariantMap; // canonical field name -> value
enum class Engine : int;

// The server that holds the tables cannot be reached, or the connection that held a pass's company
// lock was lost with it: nothing more can be recorded safely, so a pass ends on it.
class NoServer : public DbError {
public:
    using DbError::DbError;
};

class LocalStore {
public:
    LocalStore(const InstallationSettings& inst, QString keyFile = {});
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Points this store at the installation file's server (true) or at the data directory, whatever the
    // installation file's engine is: the two ends of a copy.
    void useServer(bool server);
    // Copies every row of the three tables and of the ledger from origen, IDs included, in one
    // transaction; refuses (Error) when this store's tables hold a row. Both must have the current
    // structure; this one's tables are made first where there are none.
    // Into a data directory the three files are made aside and put in place once whole: a copy cut
    // short leaves all three or none (the next open of the folder finishes or drops it).
    void copyOf(LocalStore& source);

    // One pass at a time for a company among every workstation on the server: an advisory lock this
    // connection holds until releaseCompany (or until it ends, however it ends). Waits up to waitMs;
    // false with *busy saying who holds it. Always true on SQLite, where the data folder's lock excludes.
    bool takeCompany(int id, int waitMs, QString* busy = nullptr);
    void releaseCompany(int id);
    // Empty while the server answers (and always on SQLite); else why it is gone, naming the server,
    // its port and its database, after what failed with it.
    QString serverLoss(const Error& fail);

    // Closes everything and points the database at dir ("PATH=" + dir).
    void setDataDirectory(const QString& dir);
    const QString& dataDirectory() const { return m_dir; }
    // The file of t; on a server, the server and database ("postgresql://usuario@host:puerto/base").
    QString filePath(Table t) const;
    // The tables are on a PostgreSQL server rather than in the data directory.
    bool onServer() const;
    // Where the tables are: the data directory or the server as filePath names it.
    QString location() const;

    // Creates the three current tables in dir; refuses (Error) when any of the files exists.
    static void createTables(const QString& dir);
    // Creates the three current tables where this store points (the data directory or the server);
    // refuses (Error) when any of them exists.
    void create();
    // First start: dir missing, or holding none of the three files (the server none of the tables):
    // create them. True when it did.
    bool createIfMissing();

    // Attaches the file and checks its structure; throws DbError with the reason.
    void open(Table t);
    void close(Table t);
    void closeAll();
    bool isOpen(Table t) const;
    // Attaches every table file that can be attached, without checking structures (the upgrade works on
    // them); returns why the others could not be.
    QStringList attachAll();
    // The last open of t read its structure and found an earlier shape.
    bool oldStructure(Table t) const { return m_old[int(t)]; }
    // Why the last open of t failed; empty when it did not.
    QString lastError(Table t) const { return m_lastError[int(t)]; }

    // Attaches and reads t's structure: true when it is an earlier shape; throws when it cannot be read
    // (missing, locked, not a table file), which the upgrade must never take for an old one.
    bool old(Table t);
    // An explicit transaction. Beginning waits for the write lock for the busy time-out, then throws;
    // a commit that fails rolls back and throws. A nested one is a savepoint of the outer one: its
    // rollback undoes only what it changed, its commit waits for the outer commit.
    void beginTransaction(bool exclusive = false);
    void commitTransaction();
    void rollTransaction();
    // While on, a commit of the tracking file is on the disk when it returns (otherwise SQLite's
    // write-ahead log reaches it at a checkpoint): a file put in place after such a commit never
    // outlives its ledger row, also across a power cut. Only between changes; the server's commits
    // are durable already.
    void setDurableCommits(bool on);
    // Milliseconds a write waits for another program's lock ("Almacen/EsperaBloqueo", 5000 by default).
    static int waitLock(const InstallationSettings& inst);

    // One statement on the database, unchanged; throws DbError with the engine's message.
    void execute(const QString& sql);

    // Rows of an open table in ID order; where uses canonical field names and ? binds.
    QList<Row> rows(Table t, const QString& where = {}, const QVariantList& binds = {}) const;
    std::optional<Row> row(Table t, int id) const;
    // Appends one row (text cut to width, secrets sealed); returns the ID the database gave it, once committed.
    int add(Table t, const Row& values);
    void modify(Table t, int id, const Row& values);
    void erase(Table t, int id);

    // Plain value of a sealed field.
    QString unseal(const QString& sealed) { return m_secrets.unseal(sealed); }
    // The key file that seals the stored passwords.
    QString keyFile() const { return m_secrets.file(); }
    // Any sealed value in an attached table.
    bool hasSealed() const;

    // New-row defaults.
    Row newCompany() const;
    static Row newType(int companyId);

    // The tracking row of (Emprasidiv, Tipodoc, Documento): found and updated, or appended. Returns its ID.
    int registerTracking(const Row& values);
    std::optional<int> findTracking(double emprasidiv, const QString& tipodoc, const QString& document) const;

    // Column names of an attached table as its file has them now; empty when it cannot be read.
    QStringList columnsOf(const QString& table) const;

    // Rows as a record set with the table's fields, widths and labels (sealed fields left empty).
    static std::unique_ptr<MemoryRecordSet> comoRecordSet(Table t, const QList<Row>& rows);

    // ---- the active company and the current document type (Companies.cpp)
    // The company table's rows in table order; the document types of the active company.
    QList<Row> companies() const { return rows(Table::Companies); }
    QList<Row> activeTypes() const;
    // Makes the company whose Empresa equals nombre exactly current (and its first document type). False: none.
    bool locateCompany(const QString& name);
    // The same by the company's ID (the automatic process walks the table row by row).
    bool locateCompanyById(int id);
    void noCompany();
    std::optional<int> activeCompanyId() const { return m_companyId; }
    std::optional<int> currentTypeId() const { return m_typeId; }
    // Field of the current row; null when there is none. Secrets come back plain.
    QVariant companyValue(const QString& field);
    QVariant typeValue(const QString& field) const;
    bool selectTypeById(int id);
    bool selectTypeByConcept(const QString& documentId);
    // Appends defaulted rows; the document type belongs to the active company (Error when none).
    int addCompany(const Row& values);
    int addType(const Row& values);

private:
    friend class Ledger; // its statements run on this connection
    void copyToFolder(LocalStore& source);
    void copyRows(LocalStore& source, const QString& target);
    // A copy into dir that was cut short: finished when its files were whole, else dropped.
    static void finishCopy(const QString& dir);
    void connect();
    // "el almacén en el servidor PostgreSQL ... (servidor H, puerto P, base B)": what a lost server's message names.
    QString storeOnServer() const;
    void require(Table t) const;
    void checkKey() const;
    void attach(Table t);
    void checkStructure(Table t);
    QVariant forStore(const ColumnDef& c, const QVariant& v);
    void columnsAndValues(const TableDef& d, const Row& values, QStringList& cols, QVariantList& binds);
    Row readRow(Table t, const class QSqlQuery& q) const;

    const InstallationSettings& m_inst;
    Engine m_engine;
    QString m_engineError; // the installation file names no engine the store knows
    QString m_connName;
    QSqlDatabase m_db;
    QString m_dir;
    bool m_attach[3] = {false, false, false};
    bool m_open[3] = {false, false, false};
    bool m_old[3] = {false, false, false};
    int m_transaction = 0;
    template <typename F>
    auto inTransaction(F&& change);
    QString m_lastError[3];
    Secrets m_secrets;
    mutable std::unique_ptr<class QSqlQuery> m_trackingSearch; // prepared once: the upsert runs per document
    // Prepared writes by statement text; dropped whenever a table closes (before any ALTER or DETACH).
    QHash<QString, std::shared_ptr<class QSqlQuery>> m_prepared;
    QSqlQuery& prepared(const QString& sql);
    std::optional<int> m_companyId;
    std::optional<int> m_typeId;
    bool m_connected = false;     // the server's connection was made once
    QSet<int> m_takenCompanies;   // pass locks this connection holds
};

// The installation file's [Almacen] settings of the server: motor, servidor, puerto, base, usuario,
// password (sealed with the store's key file), sslmode. Error on an unknown name or value.
void writeServer(const InstallationSettings& inst, const QMap<QString, QString>& changes);
// The same as shown to a person: name and value, the password masked.
QList<QPair<QString, QString>> showServer(const InstallationSettings& inst);

} // namespace brevant::store
