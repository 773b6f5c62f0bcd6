#pragma once
// What a long run tells whoever watches it (a terminal, the main window), and how it is stopped.
// No widgets here: the desktop wires its own implementation.
#include <QList>
#include <QString>
#include <QStringList>

namespace brevant {

// The document a run is about to take up.
struct AvanceDocumento {
    QString empresa; // company Empresa
    QString tipo;    // document type Documento
    int numero = 0;  // 1-based, within this company and document type
    int total = 0;   // documents of this company and type that the run takes up
    QString archivo; // the CFDI file, or series + folio of a non-fiscal document
};

// One stage of one document that failed in a run, or a document type the run could not go through.
struct FallaEtapa {
    QString documento; // the document's name in the digital store, or the company and type
    QString etapa;     // "pdf", "hoja", "xml", "correo", "carga", "registro", "seguimiento", "tipo"
    QString error;
};

// Counts of one run (manual or automatic pass), for its one-line summary.
struct ResumenProceso {
    int encontrados = 0;  // documents taken up (not processed before)
    int procesados = 0;   // documents that went through to their end
    int pdfs = 0;
    int correos = 0;      // mail steps ended without failure with mail switched on
    int cargas = 0;       // uploads that stored both files
    int registros = 0;    // RegistraDocumento calls
    int fallas = 0;       // failures logged (load, print, mail, upload)
    int desconocidos = 0; // folios AdminPAQ has no document for (nothing made, nothing sent)
    int cancelados = 0;   // documents a stop left pending (the interrupted one included)
    QStringList motivos;  // why the first failures failed, in order (a few)
    bool detenido = false; // stopped on request
    int registrados = 0;  // web registrations that the service answered
    int esperando = 0;    // documents with a stage waiting for a later try
    QList<FallaEtapa> fallasEtapa; // every stage that failed, with its reason
    QString error;         // the error that ended the run; empty when it ended normally
    QString conteo;        // the count line of a manual run ("Proceso finalizado ...")

    // "Documentos 5, procesados 5, PDF 5, correos 0, cargas 0, registros 5, fallas 0".
    QString linea() const;
    // What the operator is told at the end of a run: the count line (when there is one), then what
    // really happened, with the same figures as linea().
    QString informe() const;
    // Keeps a failure's reason among the first few different ones.
    void anotaMotivo(const QString& motivo);
    // The lines of standard error: counts by stage, then one line per failure.
    QStringList detalle() const;
};

class Progreso {
public:
    virtual ~Progreso() = default;
    // A run starts (true) or ends (false): commands that touch the same state follow this.
    virtual void enCurso(bool corriendo) { (void)corriendo; }
    // The run starts on a company and document type.
    virtual void revisando(const QString& empresa, const QString& tipo) { (void)empresa, (void)tipo; }
    virtual void documento(const AvanceDocumento& avance) { (void)avance; }
    // The document of avance is done; pdf is its printed representation, empty when none was made.
    virtual void resultado(const AvanceDocumento& avance, const QString& pdf) { (void)avance, (void)pdf; }
    // Asked between documents: true stops the run before the next one.
    virtual bool cancelar() { return false; }
    // Whether a stop was asked, without waiting for anything: safe from any thread, polled while a
    // transfer is under way (a true aborts it and leaves its document pending).
    virtual bool cancelado() const { return false; }
    virtual void termina(const ResumenProceso& resumen) { (void)resumen; }
};

} // namespace brevant
