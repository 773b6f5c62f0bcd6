#pragma once
// The stages of one document, shared by the manual run and the automatic process.
#include "batch/Recipients.h"
#include "batch/Progress.h"
#include "core/Platform.h"
#include "delivery/RegistraDocumento.h"
#include "store/Ledger.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brevant {

class RecordSet;
class TDataModuleBrevantInvoice;

// Company and document-type settings a run reads when it starts on a document type.
struct TypeSettings {
    QString company;    // Empresa
    QString storeDir;   // ALmacenDIgital
    bool printer = false;
    bool envioEMail = false;
    bool subeFTP = false;
    int empresaFTP = 0; // EmpresaFTPC as a whole number, 0 when empty or not a number
    int companyId = 0;
    bool excel = false;
    int typeId = 0;
    QString document, layout, directory, prefix, conceptCode;
    bool digital = false;
    QString query;                  // the type's own document query (Consulta), empty: the standard one
    std::optional<int> tipoDomDoc;  // the setting "Tipodoc"; empty when it could not be read

    static TypeSettings read(const TDataModuleBrevantInvoice& dm);
};

// folder + separator + name, with no second separator when folder already ends with one.
QString inFolder(const QString& folder, const QString& name);

// Copies origen to target through a temporary file in target's folder and a rename, replacing
// what was there: target is either the old file or the complete copy. Throws Error. With a group,
// the copy goes into place with the group's commit.
void atomicCopy(const QString& source, const QString& target, platform::PendingGroup* group = nullptr);

enum class RunMode { Generate, Print, Automatic };

// How often a failed stage is tried again: "[Reintentos] Intentos" tries in all, the first wait
// "EsperaMinutos", each later one twice the one before.
struct Retries {
    int attempts = 5;
    int waitMinutes = 15;
    // When the stage that failed for the n-th time (1-based) is due again; invalid after the last try.
    QDateTime next(int n, const QDateTime& now) const;
};

// The document's name in the digital store (its PDF without ".pdf") for a CFDI file name.
QString cfdiKey(const QString& name);

class Run {
public:
    Run(TDataModuleBrevantInvoice& dm, RunMode mode, PassSummary& summary);
    // Finishes the documents still in hand (commit).
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The company and document type of the documents that follow (those in hand are finished first).
    void setSettings(const TypeSettings& a);
    const TypeSettings& settings() const { return m_a; }

    // Where a document of the current company stands for the automatic process. previousMark: the
    // digital store has the file that marked it processed before there was a ledger.
    enum class State { New, Due, Finished, Waiting, Duplicate, Earlier };
    State state(const QString& clave, const QString& sourcePath, bool previousMark);

    // One CFDI file. The ledger says which of its stages are still due; the manual run makes every
    // stage again. A stage that fails is counted, kept with its reason and tried again later; a
    // failure of the ledger itself is thrown.
    void cfdi(const QString& sourcePath, const DocumentProgress& documentProgress);
    // One non-fiscal document.
    void folio(const QString& serie, qint64 folio, const DocumentProgress& documentProgress);
    // The automatic pass takes the documents of a type with nothing to send in groups: their files
    // are written as they come, then put in place together, and their ledger and tracking rows are
    // committed in one transaction. Call at the end of a type and before stopping; the watcher hears
    // each document's result from here.
    void commit();

    // Failing stages of the manual run, for its count line: one document may add several. A CFDI that
    // does not load and a document AdminPAQ does not know are left out.
    int failures() const { return m_failures; }
    // Throws store::NoServer once a failure was found to be the server's going away: nothing more
    // can be recorded, so the pass ends there.
    void requireServer() const;

private:
    struct Job;
    struct InProgress;
    template <class F>
    bool stage(F&& f, QString* error = nullptr);
    void failStage(store::LedgerDocument& d, store::Stage e, const QString& error, bool counted = true);
    // After a network stage that failed: when it failed because the operator stopped the run (the
    // transfer was aborted), the stage is left pending with no attempt counted, as if the process had
    // been killed there, and true is returned.
    bool interrupted(store::LedgerDocument& d, store::Stage e);
    // A stage that sends to a peer (mail, upload): what is made so far is kept first, so that a run
    // cut off while the peer hangs takes up from here, and what was sent is kept before anything
    // else can cut the run off. send says whether it went (and why not, when it can); motivo is
    // the reason when it says none. False when the operator's stop interrupted it.
    bool delivery(store::LedgerDocument& d, store::Stage e, const std::function<bool(QString*)>& send,
                 const std::function<QString()>& reason, const QString& recipients, int& sentCount);
    store::LedgerDocument& takeDocument(const QString& clave, const QString& sourcePath);
    bool stageDue(const store::LedgerDocument& d, store::Stage e) const;
    // The stages that write files (XML copy, PDF, spreadsheet), into the group; then, once the
    // group is in place, the rest (mail, upload, registration and tracking row).
    void files(store::LedgerDocument& d, Job& t);
    void xmlCopy(store::LedgerDocument& d, Job& t);
    void makePdf(store::LedgerDocument& d, Job& t);
    void sheet(store::LedgerDocument& d, Job& t);
    void deliveries(store::LedgerDocument& d, Job& t);
    void mail(store::LedgerDocument& d, Job& t, bool& goOn);
    void upload(store::LedgerDocument& d, Job& t, bool& goOn);
    void registrationData(const store::LedgerDocument& d, Job& t);
    void registerRow(store::LedgerDocument& d, Job& t);
    // The group's documents into the ledger in one transaction; false (the group's files dropped,
    // its documents failed) when that cannot be written.
    bool takeGroup(std::vector<InProgress>& batch);
    // The group's files into place; each stage that wrote one is done or failed with its reason.
    void commitFiles(std::vector<InProgress>& batch);
    // The document as the next step of the run: finished now, or in the group until commit.
    void enqueue(InProgress&& e);
    // A CFDI read into the records and its registration data; false (the PDF stage failed) when it
    // does not load.
    bool readCfdi(store::LedgerDocument& d, Job& t, const QString& name);
    void printCfdi(const QString& sourcePath, const QString& name, const DocumentProgress& documentProgress);
    RecordSet& queryAdminPaq(const QString& serie, const QString& folio);
    void save(store::LedgerDocument& d);
    // Counts the document as done or waiting; its PDF when made.
    QString count(const store::LedgerDocument& d, const QString& sourcePath);
    void failLedger(const QString& clave, const class Error& e);
    void loadLedger();

    TDataModuleBrevantInvoice& m_dm;
    RunMode m_mode;
    PassSummary& m_summary;
    TypeSettings m_a;
    Retries m_retries;
    QDateTime m_now;
    int m_failures = 0;
    QString m_noServer; // why the server is gone, once a failure showed it
    int m_ledgerCompany = -1;
    QHash<QString, store::LedgerDocument> m_ledger; // of the current company
    std::optional<delivery::RegistrationContext> m_context; // of the current company, read once per type
    int m_perGroup = 1;                                     // documents per group for the current type
    platform::PendingGroup m_group;
    QStringList m_toTake; // documents of the group taken up, not in the ledger yet
    std::vector<InProgress> m_inProgress;
};

} // namespace brevant

namespace brevant {

// Runs f when the scope ends, also when an exception leaves it.
template <class F>
class OnExit {
public:
    explicit OnExit(F f) : m_f(std::move(f)) {}
    ~OnExit() { m_f(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    F m_f;
};

} // namespace brevant
