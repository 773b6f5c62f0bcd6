#pragma once
// What a long run tells whoever watches it (a terminal, the main window), and how it is stopped.
// No widgets here: the desktop wires its own implementation.
#include <QList>
#include <QString>
#include <QStringList>

namespace brevant {

// The document a run is about to take up.
struct DocumentProgress {
    QString company; // company Empresa
    QString type;    // document type Documento
    int numero = 0;  // 1-based, within this company and document type
    int total = 0;   // documents of this company and type that the run takes up
    QString file;    // the CFDI file, or series + folio of a non-fiscal document
};

// One stage of one document that failed in a run, or a document type the run could not go through.
struct StageFailure {
    QString document; // the document's name in the digital store, or the company and type
    QString stage;    // "pdf", "hoja", "xml", "correo", "carga", "registro", "seguimiento", "tipo"
    QString error;
};

// Counts of one run (manual or automatic pass), for its one-line summary.
struct PassSummary {
    int found = 0;      // documents taken up (not processed before)
    int processed = 0;  // documents that went through to their end
    int pdfs = 0;
    int mails = 0;          // mail steps ended without failure with mail switched on
    int loads = 0;          // uploads that stored both files
    int records = 0;        // RegistraDocumento calls
    int failures = 0;       // failures logged (load, print, mail, upload)
    int unknown = 0;        // folios AdminPAQ has no document for (nothing made, nothing sent)
    int cancelledCount = 0; // documents a stop left pending (the interrupted one included)
    QStringList reasons;    // why the first failures failed, in order (a few)
    bool stopped = false; // stopped on request
    int registeredCount = 0;  // web registrations that the service answered
    int waiting = 0;          // documents with a stage waiting for a later try
    QList<StageFailure> stageFailures; // every stage that failed, with its reason
    QString error;        // the error that ended the run; empty when it ended normally
    QString count;        // the count line of a manual run ("Proceso finalizado ...")

    // "Documentos 5, procesados 5, PDF 5, correos 0, cargas 0, registros 5, fallas 0".
    QString line() const;
    // What the operator is told at the end of a run: the count line (when there is one), then what
    // really happened, with the same figures as line().
    QString report() const;
    // Keeps a failure's reason among the first few different ones.
    void noteReason(const QString& reason);
    // The lines of standard error: counts by stage, then one line per failure.
    QStringList detail() const;
};

class Progress {
public:
    virtual ~Progress() = default;
    // A run starts (true) or ends (false): commands that touch the same state follow this.
    virtual void inProgress(bool running) { (void)running; }
    // The run starts on a company and document type.
    virtual void checking(const QString& company, const QString& type) { (void)company, (void)type; }
    virtual void document(const DocumentProgress& documentProgress) { (void)documentProgress; }
    // The document of documentProgress is done; pdf is its printed representation, empty when none was made.
    virtual void documentResult(const DocumentProgress& documentProgress, const QString& pdf) { (void)documentProgress, (void)pdf; }
    // Asked between documents: true stops the run before the next one.
    virtual bool cancelRequested() { return false; }
    // Whether a stop was asked, without waiting for anything: safe from any thread, polled while a
    // transfer is under way (a true aborts it and leaves its document pending).
    virtual bool cancelled() const { return false; }
    virtual void finish(const PassSummary& summary) { (void)summary; }
};

} // namespace brevant
