#pragma once
// The central data module: owns every long-lived object for the life of the process.
// Windows and headless commands call its operations; they hold no processing of their own.
#include "core/ComboSeleccion.h"
#include "core/Error.h"
#include "core/Prompts.h"
#include "core/RunLog.h"
#include "core/Settings.h"
#include "cfdi/CfdiIntake.h"
#include "report/PdfGenerator.h"
#include "report/Report.h"
#include "delivery/RegistrationDocument.h"
#include "delivery/RegistraDocumento.h"
#include "batch/Progress.h"
#include "store/Ledger.h"
#include "delivery/Portal.h"
#include "delivery/Network.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace brevant {

class Run;
namespace store {
class LocalStore;
}
class MemoryRecordSet;
class RecordSet;
namespace adminpaq {
class TAdminPaq;
class TQueryAdminPaq;
} // namespace adminpaq

class TDataModuleBrevantInvoice {
public:
    // Creates the run log; nothing is opened until start().
    explicit TDataModuleBrevantInvoice(Prompts& prompts, SettingsStore settings = SettingsStore());
    // Saves the run log to its file (and closes the tables).
    ~TDataModuleBrevantInvoice();
    TDataModuleBrevantInvoice(const TDataModuleBrevantInvoice&) = delete;
    TDataModuleBrevantInvoice& operator=(const TDataModuleBrevantInvoice&) = delete;

    // Start-up: data directory, transformation file, tables, active company.
    void start();
    bool started() const { return m_started; }

    // The run log of the process.
    RunLog& gLog() { return m_log; }
    const RunLog& gLog() const { return m_log; }
    void EscribeLog(const QString& message) { m_log.EscribeLog(message); }
    // Writes the run log to its file now; failures are reported on standard error only.
    void saveLog();
    // Failed attempts to open the tables since start() (the upgrade runs after each; ten at most).
    int gContador() const { return m_counter; }

    Prompts& prompts() { return m_prompts; }
    const SettingsStore& settings() const { return m_settings; }
    const InstallationSettings& installation() const { return m_installation; }

    // The document-type picker of a manual run (keyed by ID, "Tipo" and "Descripcion").
    const TComboSeleccion& comboSeleccionDocuemento() const { return ComboSeleccionDocuemento; }

    // ---- local store
    // The local database DatosBrevantInvoice (companies, document types, tracking); null before start().
    store::LocalStore* store() { return m_store.get(); }
    const store::LocalStore* store() const { return m_store.get(); }
    // A field of the active company row; null when no company is active. Secrets come back decrypted
    // (Error when the key file cannot open them).
    QVariant companyValue(const QString& field) const;
    // A field of the current document-type row (of the active company); null when there is none.
    QVariant typeValue(const QString& field) const;
    // Makes a document type of the active company current; false when the active company has no such type.
    bool selectTypeById(int id);
    bool selectTypeByConcept(const QString& documentId);
    bool hasActiveCompany() const;
    // The document types of the active company (for the document-type picker) and the tracking rows.
    std::unique_ptr<MemoryRecordSet> typesRecordSet() const;
    std::unique_ptr<MemoryRecordSet> trackingRecordSet() const;
    // The tracking row of (Emprasidiv, Tipodoc, Documento) in values: updated when found, else appended
    // (text cut to width). Returns its ID; DbError when the table is closed or the write fails.
    int registerTracking(const QVariantMap& values);
    // Start-up steps and store operations.
    void DirectorioDatos();
    void ArchivoTransformacion();
    void AbreTablas();
    void ModificaEstructura();
    void EjecutaUpdate(const QString& pUpdate);
    void SeleccionaEmpresa();

    // ---- AdminPAQ source
    // The AdminPAQ connection "Paso" with its document, folio and free-SQL queries (created on first use).
    adminpaq::TAdminPaq& adminPaq();
    // Points the connection at the ODBC data source `alias` (the company's Alias).
    void DireccionaODBC(const QString& alias);
    // The rows of one document, with the current document type's Consulta and the "Tipodoc" value.
    adminpaq::TQueryAdminPaq& LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& conceptCode);
    // The same with the type's Consulta and the setting "Tipodoc" read before (a run reads them once
    // per type); tipoDomDoc empty: the setting could not be read, which counts as an empty one.
    adminpaq::TQueryAdminPaq& LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& conceptCode,
                                               const QString& query, std::optional<int> tipoDomDoc);
    // The same for a concept named from outside (a command line): the concept's document type becomes
    // current and supplies its Consulta; a concept without a document type gets the standard query,
    // never the text of whichever type happened to be current.
    adminpaq::TQueryAdminPaq& LeeDatosAdminPaqByConcept(const QString& serie, const QString& folio, const QString& conceptCode);
    // The document query rows: the data of the pipeline "DatosCompaqW".
    RecordSet& DataSourceDatosCompaq();
    // Series and folios of a concept dated `from` or later.
    adminpaq::TQueryAdminPaq& QueryFolios(const QString& conceptCode, const QDate& from);
    // Closes the AdminPAQ connection (after each manual command and the query window).
    void closeAdminPaq();

    // ---- CFDI intake
    // The current document's flat record (ClientDataSetXML), its data sources DataSourceGenerales,
    // DataSourceConcepto, DataSourceRetencion and DataSourceTraslado, the original strings
    // gCadenaOriginal, gCadenaOriginalCFDI and gCadenaOriginalcomplementoCFDI, the QR gImagenCFDI.
    cfdi::CfdiIntake& Cfdi() { return m_cfdi; }
    cfdi::CfdiDataSet& ClientDataSetXML() { return m_cfdi.ClientDataSetXML; }
    // The flow's transformation file, compiled once; throws XmlError.
    void loadTransformation(const QString& xtrFile);
    bool LeeXML(const QString& file, bool manualRun = false, QString* series = nullptr);
    // Print handler of the templates' "ppImageCFDI" image.
    void ppImageCFDIPrint(QImage& picture);

    // ---- report
    // The report: master "DatosCompaqW", the five pipelines by user name, parameter "RAP" = "True"
    // and the print handler ppImageCFDIPrint, all set when the data module is created.
    report::Report& ppReport() { return m_report; }
    // Loads the document type's template (its Formato), replacing the layout; an empty name
    // loads the built-in invoice layout. Throws Error / XmlError.
    void loadLayout(const QString& layout);
    // Fills the loaded template (the built-in one when none is loaded) with the current document.
    report::PageModel fillReport();
    // Loads one CFDI file as the current document through the transformation "xtrFile", for a
    // template preview. Throws Error with the load's failure.
    void loadCfdiTemplate(const QString& file);
    // The PDF of the current document in the active company's digital store, named after sourcePath (the
    // CFDI file, or report::nonFiscalSource for a non-fiscal type); with the company's excel, the
    // spreadsheet beside it. Empty when the document query has no row. Render failures are thrown.
    QString GeneraPDF(const QString& sourcePath);
    // The same with the company's and type's values given (a run reads them once per type).
    QString GeneraPDF(const QString& sourcePath, report::GeneraPdfData data);
    // ---- output and delivery stages of one document
    // Prints the current document on the document type's printer; the print dialog only when asked.
    // Throws Error.
    void EnviaImpresora(bool showDialog);
    // Writes the document query rows to the spreadsheet `path` (.xls or .xlsx). Throws Error. With a
    // group, the file goes into place with the group's commit.
    void ExportaExcel(const QString& path, platform::PendingGroup* group = nullptr);
    // Mails the PDF (and XML) to the recipients ";"-separated; never throws, every failure is logged.
    // messageId: the left part of a Message-ID that stays the same for every send of one document.
    void EnviaMail(const QString& pArchivoXML, const QString& pArchivoPDF, const QString& pDestinatarios,
                   const QString& messageId = {});
    // Uploads XML (when not empty) and PDF to the portal; false when not stored. Throws Error.
    bool EnviaFTP(const QString& pArchivoXML, const QString& pArchivoPDF);
    // Registers the document with the web service (when due) and in the tracking table; never throws,
    // says what failed.
    delivery::RegistrationResult RegistraDocumento(const delivery::RegistrationDocument& d);
    // The same in a context of the caller's (the active company's, as registrationContext gives it, changed).
    delivery::RegistrationResult RegistraDocumento(const delivery::RegistrationDocument& d, const delivery::RegistrationContext& ctx);
    delivery::RegistrationContext registrationContext();
    // Registra at the active company's WEBService with the fourteen texts; the answer as decimal text.
    // Throws Error.
    QString RegistraPaginaWeb(const QStringList& texts);
    // Why the last EnviaMail did not send; empty when it sent.
    const QString& errorSendingMail() const { return m_errorMail; }
    // The portal's FTP account (installation-wide), password unsealed; Error when the key cannot open it.
    delivery::ConfigPortal readPortal() const;
    // Changes host (may carry ":port"), usuario, password (sealed) and ftps of the portal account.
    void writePortal(const QMap<QString, QString>& changes);

    // ---- batch runs
    // Who watches the manual runs and the passes of the automatic process (not owned; a silent
    // watcher when none is set or after setProgress(nullptr)).
    void setProgress(Progress* p) { m_progress = p ? p : &m_noProgress; }
    Progress& progress() { return *m_progress; }
    // True while a run or a pass is going on: a second one is not started, commands that touch the
    // same state wait (the watcher hears inProgress).
    bool inProcess() const { return m_inProcess; }
    // The counts of the last run or pass.
    const PassSummary& summary() const { return m_summary; }

    // The manual run of "Generar" (false) or "Imprimir" (true): picks a document type and runs over
    // CFDI files or a folio range. Errors that end the run are thrown; nothing happens during a pass.
    void GenerarDocumento(bool pImpresora);
    void GeneraDocumentosDigitales(bool pImpresora);
    void GeneraDocumentosAdminPaq(bool pImpresora);
    // One pass over every company and document type; asks nothing, never throws (the error that
    // ends it is logged, shown and left in summary().error). Ignored while a run is going on.
    void automaticProcess();
    // The timer's pass: while another process holds the data folder the tick is skipped and logged.
    void Timer1Timer();
    // Milliseconds a pass or a manual run waits for another process's pass on the same data folder
    // ("Almacen/EsperaPasada", 10000 by default), then says who holds it.
    int passWait() const;
    // Off with an interval of one hour until configureTimer1; its tick is Timer1Timer. Read-only here:
    // whether it is on, its interval, and its timeout to follow the ticks.
    const QTimer& timer1() const { return Timer1; }
    // The tick runs tick (while recipient lives) in place of Timer1Timer.
    void replaceTimer1Timer(QObject* recipient, std::function<void()> tick);
    // Switches the timer off without touching "EnvioAutomatico" (a process that is ending).
    void stopTimer1() { Timer1Active(false); }
    static constexpr int DefaultInterval = 3600000;
    // "Milisegundos para proceso automatico" as milliseconds: not a whole number above 0 gives one hour.
    static int automaticInterval(const QString& text);
    // Sets the interval and switches the timer on exactly when "EnvioAutomatico" is "T".
    void configureTimer1(int interval);
    // The "Envio Automatico" switch: writes "T" or "F" and switches the timer to match.
    void changeAutomaticSending(bool enabled);
    bool automaticSending() const { return m_settings.LeeRegistro(QStringLiteral("EnvioAutomatico")) == QLatin1String("T"); }

    // ---- the document ledger
    // Documents with a stage not done (failed or waiting), every company.
    QList<store::LedgerDocument> pending();
    // Makes the stages not done of one document (every document when pDocumento is empty) due now,
    // with fresh attempts. Returns how many documents.
    int retry(const QString& pDocumento);

    // The pipelines over the current data sources (the CFDI child tables are re-pointed by every load).
    void linkPipelines();

private:
    void wireReport();
    // With no Formato, the built-in layout that fits the current document (the 3.3/4.0 one for those).
    void chooseBuiltInLayout();
    bool m_builtInLayout = false;
    void automaticPass();
    bool m_delTimer = false; // the pass running is a tick
    // The end message of a manual run: its count line and what really happened.
    void reportEnd();
    // Starts or stops Timer1 from whichever thread the run is on.
    void Timer1Active(bool active);
    QTimer Timer1;
    // Its DataSource is the active company's document types while a manual run uses it.
    TComboSeleccion ComboSeleccionDocuemento;
    // The network settings, with the run's stop request wired to abort a transfer.
    delivery::NetworkOptions networkOptions() const;
    void cfdiPass(Run& run);
    void adminPaqPass(Run& run);

    RunLog m_log; // first: the parts below write to it
    int m_counter = 0;

    std::unique_ptr<store::LocalStore> m_store; // local store
    Prompts& m_prompts;
    SettingsStore m_settings;
    InstallationSettings m_installation;
    bool m_started = false;
    bool m_logSaved = false;
    Progress m_noProgress;
    Progress* m_progress = &m_noProgress;
    std::atomic<bool> m_inProcess = false;
    PassSummary m_summary;
    std::unique_ptr<adminpaq::TAdminPaq> m_adminPaq;
    cfdi::CfdiIntake m_cfdi{m_log};
    report::Report m_report;
    report::PdfGenerator m_pdfGenerator{m_log};
    QString m_errorMail;
};

} // namespace brevant
