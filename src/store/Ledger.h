#pragma once
// The document ledger: for every document a run took up, where each of its stages stands. It lives in
// the tracking file beside DocumentosIdIv, so that a document's ledger and tracking rows commit together.
// Every statement on it is in Ledger.cpp.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

namespace brevant::store {

class LocalStore;
enum class Engine : int;

// The stages of one document, in the order a run takes them.
enum class Stage { PDF, Sheet, XmlCopy, Mail, Upload, Registration, Tracking };
inline constexpr int StageCount = 7;
// "pdf", "hoja", "xml", "correo", "carga", "registro", "seguimiento".
QString stageName(Stage e);
std::optional<Stage> stageFromName(const QString& name);

enum class StageState { Pending, Done, Failed };
// "pendiente", "hecha", "fallida".
QString stateName(StageState e);

struct LedgerStage {
    StageState state = StageState::Pending;
    int attempts = 0;    // failed attempts since the operator last asked
    QString error;       // why the last attempt failed, or why the stage waits
    QDateTime next;      // not before this time; invalid: at the next run
    QString datum;       // what later stages need of a done stage (a time, the registration status)
    bool change = false; // changed since read (only these are written)
};

struct LedgerDocument {
    int company = 0;     // company ID
    int type = 0;        // document type ID
    QString clave;       // the document's name in the digital store, without extension
    QString sourcePath;  // the file it is made from (the CFDI), empty for a non-fiscal document
    qint64 size = -1;    // size and modification time of sourcePath when taken up
    QDateTime modified;
    std::array<LedgerStage, StageCount> stages{};

    LedgerStage& operator[](Stage e) { return stages[size_t(e)]; }
    const LedgerStage& operator[](Stage e) const { return stages[size_t(e)]; }
    bool done(Stage e) const { return (*this)[e].state == StageState::Done; }
    bool isFinished() const;
    // Some stage is not done and may be tried at `now`.
    bool isDueAt(const QDateTime& now) const;
    // Sets a stage (marked changed).
    void mark(Stage e, StageState state, const QString& error = {}, const QDateTime& next = {}, const QString& datum = {});
};

// What a list of pending work shows of a document: each failed stage, else the first one not done.
struct PendingRow {
    QString stage, state;
    int attempts = 0;
    QString error;
    QString next; // "yyyy-MM-dd hh:mm", empty: at the next pass; "-": not again until asked
};
QList<PendingRow> pendingRows(const LedgerDocument& d);

class Ledger {
public:
    explicit Ledger(LocalStore& store) : m_store(store) {}

    static QString tableName();
    // The statements that create the table and its key beside the tracking table when missing.
    static QStringList createSql(Engine m);
    void create();
    // The table exists in the attached tracking file.
    bool exists() const;

    // Every document of a company, by clave.
    QHash<QString, LedgerDocument> ofCompany(int company) const;
    std::optional<LedgerDocument> find(int company, const QString& clave) const;
    // Writes the stages marked changed (all of them for a document not in the table yet) and clears
    // the marks; joins the caller's transaction when there is one.
    void save(LedgerDocument& d);
    void erase(int company, const QString& clave);
    // Documents with a stage not done, by company and clave.
    QList<LedgerDocument> pending() const;
    // Makes the stages not done of the document (every document when clave is empty) due now, with
    // their attempts counted from zero again. Returns the number of documents.
    int retry(const QString& clave);

private:
    QList<LedgerDocument> read(const QString& where, const QVariantList& binds) const;
    LocalStore& m_store;
};

} // namespace brevant::store
