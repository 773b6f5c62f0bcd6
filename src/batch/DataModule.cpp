/*
 * Holds the local store, the settings, the run log and the AdminPAQ source together and passes
 * calls on to them. start() sets the working order: data folder and tables first, then the
 * transformation file, then the active company, whose row and document-type row later calls read.
 * The store is made by DirectorioDatos and the AdminPAQ source on its first use. Without a store,
 * plain reads give empty values or false, while the tracking and ledger calls throw DbError.
 * Failures to open or create tables go to the run log, and work continues with what could be
 * opened.
 */
#include "batch/DataModule.h"

#include "adminpaq/AdminPaq.h"
#include "core/Error.h"
#include "store/Upgrade.h"
#include "store/Ledger.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

TDataModuleBrevantInvoice::TDataModuleBrevantInvoice(Prompts& prompts, SettingsStore settings)
    : m_prompts(prompts), m_settings(std::move(settings))
{
    wireReport();
    // setInterval only fixes the period; the timer does not run until it is started.
    Timer1.setInterval(DefaultInterval);
    QObject::connect(&Timer1, &QTimer::timeout, [this] { Timer1Timer(); });
    ComboSeleccionDocuemento.DataField = QStringLiteral("ID");
    ComboSeleccionDocuemento.DataFieldValue = QStringLiteral("IdDocuemnto");
    ComboSeleccionDocuemento.DataFieldValue2 = QStringLiteral("Documento");
    ComboSeleccionDocuemento.Etiqueta1 = QStringLiteral("Tipo");
    ComboSeleccionDocuemento.Etiqueta2 = QStringLiteral("Descripcion");
    ComboSeleccionDocuemento.MuestraDosCombos = true;
    ComboSeleccionDocuemento.MuestraBoton = false;
    ComboSeleccionDocuemento.AnchoCombo1 = 180;
    ComboSeleccionDocuemento.AnchoCombo2 = 360;
}

TDataModuleBrevantInvoice::~TDataModuleBrevantInvoice()
{
    // The source was given m_log when it was made, so it has to go while the log still exists.
    m_adminPaq.reset(); // AdminPAQ source: its connection closes before the log is saved
    saveLog();
    // local store: tracking, company and document-type tables close after the log is saved
    if (m_store) {
        m_store->close(Table::Tracking);
        m_store->close(Table::Companies);
        m_store->close(Table::Types);
        m_store.reset();
    }
}

void TDataModuleBrevantInvoice::start()
{
    // The flag is set before the work begins, so a start that ended early, for example at the
    // company choice, is not repeated by a second call.
    if (m_started)
        return;
    m_started = true;
    // local store
    m_counter = 0;
    // Must come before any use of m_store below: this call creates it, and the code after it uses
    // the pointer without testing it.
    DirectorioDatos();
    ArchivoTransformacion();
    const QString company = m_settings.LeeRegistro(QStringLiteral("Empresa"));
    // With no remembered company the choice opens the company and type tables itself, so nothing
    // below is needed.
    if (company.isEmpty()) {
        SeleccionaEmpresa();
        return;
    }
    bool found = false;
    // An Error leaves found false, so an unreadable table leads to the same choice as a name that
    // is no longer in it.
    try {
        m_store->open(Table::Companies);
        found = m_store->locateCompany(company);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
    if (!found)
        SeleccionaEmpresa();
    try {
        m_store->open(Table::Types);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
}

void TDataModuleBrevantInvoice::saveLog()
{
    // Runs from the destructor, so an Error must not leave it. The log is what could not be
    // written, hence the message on stderr.
    try {
        m_log.saveKeepingHistory(RunLog::defaultFile());
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    }
}

// ---- local store

namespace {

// Reads a setting; while it is empty, asks with the program's folder + file as the proposal, stores
// what the box holds (the proposal when cancelled) and reads again.
QString readWithProposal(const SettingsStore& settings, Prompts& prompts, const QString& name, const QString& caption,
                        const QString& prompt, const QString& file)
{
    QString value = settings.LeeRegistro(name);
    // Ends only with a value that is not empty: clearing the box brings the question back. With
    // the program in /opt/app and file "Datos", the proposal is /opt/app/Datos.
    while (value.isEmpty()) {
        const QString proposal = QCoreApplication::applicationDirPath() + QDir::separator() + file;
        settings.EscribeRegistro(name, prompts.inputBox(caption, prompt, proposal));
        // Read back from the settings, so the caller gets what is stored there and not just what
        // was typed.
        value = settings.LeeRegistro(name);
    }
    return value;
}

} // namespace

void TDataModuleBrevantInvoice::DirectorioDatos()
{
    // Made once; a later call gives the same store another folder.
    if (!m_store)
        m_store = std::make_unique<LocalStore>(m_installation);
    // With the tables on a server no folder of this workstation holds them: nothing to ask for (the run
    // log stays beside the program). A folder set before is kept, for a copy back from the server.
    const QString dir = m_store->onServer() ? m_settings.LeeRegistro(QStringLiteral("DirectorioDatos"))
                                              : readWithProposal(m_settings, m_prompts, QStringLiteral("DirectorioDatos"),
                                                                QStringLiteral("Directorio datos "), QStringLiteral("Directorio Datos"),
                                                                QStringLiteral("Datos"));
    // The folder has to be known before createIfMissing and AbreTablas work on it. On a server it
    // may be empty, since nobody was asked.
    m_store->setDataDirectory(dir);
    try {
        if (m_store->createIfMissing())
            m_log.EscribeLog(m_store->onServer() ? QStringLiteral("Se crearon las tablas vacias en ") + m_store->location()
                                                   : QStringLiteral("Se crearon las tablas vacias en el directorio de datos ") + dir);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
    AbreTablas();
}

void TDataModuleBrevantInvoice::ArchivoTransformacion()
{
    // The result is not used: the call is made so that the setting xtrFile is filled in
    // afterwards.
    readWithProposal(m_settings, m_prompts, QStringLiteral("xtrFile"), QStringLiteral("Archivo de configuracion "),
                    QStringLiteral("Archivo"), QStringLiteral("Transformation.xtr"));
}

void TDataModuleBrevantInvoice::AbreTablas()
{
    if (!m_store)
        return;
    // Each pass tries to open every table, and a failure leads to an upgrade and another pass only
    // when a table has the old structure. Counting from the 0 set in start(), failures 1 to 9
    // upgrade and try again; the tenth upgrades and ends the loop, so a table that stays old
    // cannot hold the program here.
    for (;;) {
        try {
            for (Table t : openingOrder())
                m_store->open(t);
            return;
        } catch (const Error& e) {
            m_log.EscribeLog(e.message());
            ++m_counter;
            // A table that is locked, missing or not a table is never taken for an old one: no upgrade.
            bool old = false;
            // One old table is enough; once it is found, the rest are not examined.
            for (Table t : openingOrder())
                old = old || m_store->oldStructure(t);
            if (!old)
                return;
            ModificaEstructura();
            if (m_counter >= 10)
                return;
        }
    }
}

void TDataModuleBrevantInvoice::ModificaEstructura()
{
    // The store:: prefix is needed: inside the class the plain name finds this method, which hides
    // the free function.
    if (m_store)
        store::ModificaEstructura(*m_store, m_log);
}

void TDataModuleBrevantInvoice::EjecutaUpdate(const QString& pUpdate)
{
    if (m_store)
        store::EjecutaUpdate(*m_store, m_log, pUpdate);
}

void TDataModuleBrevantInvoice::SeleccionaEmpresa()
{
    if (!m_store)
        return;
    QStringList names;
    try {
        m_store->open(Table::Companies);
        for (const Row& f : m_store->companies())
            names << f.value(QStringLiteral("Empresa")).toString();
    } catch (const Error& e) {
        // No list to choose from: no company can become active.
        m_log.EscribeLog(e.message());
        m_store->noCompany();
        return;
    }
    // A failure here does not stop the choice, which needs only the company names.
    try {
        m_store->open(Table::Types);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
    // The answer is an index into names. With three names, 0 to 2 are accepted; -1 or 3 leaves no
    // company active.
    const int i = m_prompts.selectCompany(names);
    // Only a name of the list can become active.
    if (i < 0 || i >= names.size()) {
        m_store->noCompany();
        return;
    }
    // Saved so that the next start() finds the company without asking.
    m_settings.EscribeRegistro(QStringLiteral("Empresa"), names[i]);
    if (!m_store->locateCompany(names[i]))
        m_store->noCompany();
}

QVariant TDataModuleBrevantInvoice::companyValue(const QString& field) const
{
    // An invalid QVariant converts to an empty string, 0 or false, so callers can convert the
    // result without testing for a store.
    return m_store ? m_store->companyValue(field) : QVariant();
}

QVariant TDataModuleBrevantInvoice::typeValue(const QString& field) const
{
    return m_store ? m_store->typeValue(field) : QVariant();
}

bool TDataModuleBrevantInvoice::selectTypeById(int id)
{
    return m_store && m_store->selectTypeById(id);
}

bool TDataModuleBrevantInvoice::selectTypeByConcept(const QString& documentId)
{
    return m_store && m_store->selectTypeByConcept(documentId);
}

std::unique_ptr<MemoryRecordSet> TDataModuleBrevantInvoice::typesRecordSet() const
{
    return LocalStore::comoRecordSet(Table::Types, m_store ? m_store->activeTypes() : QList<Row>());
}

std::unique_ptr<MemoryRecordSet> TDataModuleBrevantInvoice::trackingRecordSet() const
{
    if (!m_store)
        return LocalStore::comoRecordSet(Table::Tracking, {});
    return LocalStore::comoRecordSet(Table::Tracking, m_store->rows(Table::Tracking));
}

int TDataModuleBrevantInvoice::registerTracking(const QVariantMap& values)
{
    // Throws instead of returning a number, so a row that was not recorded cannot pass for one
    // that was.
    if (!m_store)
        throw DbError(QStringLiteral("La tabla DocumentosIdIv no está abierta"));
    return m_store->registerTracking(values);
}

QList<store::LedgerDocument> TDataModuleBrevantInvoice::pending()
{
    if (!m_store)
        throw DbError(QStringLiteral("La tabla DocumentosIdIv no está abierta"));
    // The tracking table is opened before the ledger reads it. The Ledger is a temporary over the
    // store and keeps nothing between calls.
    m_store->open(Table::Tracking);
    return Ledger(*m_store).pending();
}

int TDataModuleBrevantInvoice::retry(const QString& pDocumento)
{
    if (!m_store)
        throw DbError(QStringLiteral("La tabla DocumentosIdIv no está abierta"));
    m_store->open(Table::Tracking);
    return Ledger(*m_store).retry(pDocumento);
}

bool TDataModuleBrevantInvoice::hasActiveCompany() const
{
    // Tests whether there is an id, not its value: an id of 0 would count as an active company.
    return m_store && m_store->activeCompanyId().has_value();
}

// ---- AdminPAQ source

adminpaq::TAdminPaq& TDataModuleBrevantInvoice::adminPaq()
{
    if (!m_adminPaq)
        m_adminPaq = std::make_unique<adminpaq::TAdminPaq>(m_log);
    return *m_adminPaq;
}

void TDataModuleBrevantInvoice::DireccionaODBC(const QString& alias)
{
    adminPaq().DireccionaODBC(alias);
}

adminpaq::TQueryAdminPaq& TDataModuleBrevantInvoice::LeeDatosAdminPaq(const QString& serie, const QString& folio,
                                                             const QString& conceptCode)
{
    // The query text comes from the type selected at this moment, so the type must be selected
    // first. Tipodoc is read only if the callback is called.
    return adminPaq().LeeDatosAdminPaq(serie, folio, conceptCode, typeValue(QStringLiteral("Consulta")).toString(),
                                       std::function<int()>([this] {
                                           return adminpaq::TipoDomDocFromText(m_settings.LeeRegistro(QStringLiteral("Tipodoc")));
                                       }));
}

adminpaq::TQueryAdminPaq& TDataModuleBrevantInvoice::LeeDatosAdminPaq(const QString& serie, const QString& folio,
                                                             const QString& conceptCode, const QString& query,
                                                             std::optional<int> tipoDomDoc)
{
    // Works from values the caller has already read, touching neither the selected type nor the
    // settings. A missing tipoDomDoc becomes a SettingsError only when the callback is asked for
    // it.
    return adminPaq().LeeDatosAdminPaq(serie, folio, conceptCode, query, std::function<int()>([tipoDomDoc] {
                                           if (!tipoDomDoc)
                                               throw SettingsError(QStringLiteral("Tipodoc"));
                                           return *tipoDomDoc;
                                       }));
}

adminpaq::TQueryAdminPaq& TDataModuleBrevantInvoice::LeeDatosAdminPaqByConcept(const QString& serie, const QString& folio,
                                                                       const QString& conceptCode)
{
    // On success the concept's type becomes the selected one, and its own query is used. Otherwise
    // an empty query is passed, so the Consulta of a type selected earlier is not applied to this
    // document.
    if (selectTypeByConcept(conceptCode))
        return LeeDatosAdminPaq(serie, folio, conceptCode);
    return adminPaq().LeeDatosAdminPaq(serie, folio, conceptCode, QString(), std::function<int()>([this] {
                                           return adminpaq::TipoDomDocFromText(m_settings.LeeRegistro(QStringLiteral("Tipodoc")));
                                       }));
}

RecordSet& TDataModuleBrevantInvoice::DataSourceDatosCompaq()
{
    return adminPaq().QueryDatosDocumentos();
}

adminpaq::TQueryAdminPaq& TDataModuleBrevantInvoice::QueryFolios(const QString& conceptCode, const QDate& from)
{
    return adminPaq().readFolios(conceptCode, from);
}

void TDataModuleBrevantInvoice::closeAdminPaq()
{
    // The test avoids making a source just to close it. The object is kept, and the next call uses
    // it again.
    if (m_adminPaq)
        m_adminPaq->Close();
}

QString TDataModuleBrevantInvoice::GeneraPDF(const QString& sourcePath)
{
    // Takes its values from the active company and the selected type, so both must be set
    // beforehand. The row count is filled in by the other overload.
    report::GeneraPdfData data;
    data.digitalStore = companyValue(QStringLiteral("ALmacenDIgital")).toString();
    data.excel = companyValue(QStringLiteral("excel")).toBool();
    data.document = typeValue(QStringLiteral("Documento")).toString();
    return GeneraPDF(sourcePath, data);
}

QString TDataModuleBrevantInvoice::GeneraPDF(const QString& sourcePath, report::GeneraPdfData data)
{
    // Replaces any count the caller put in, so the document's records must be loaded before this
    // call. data is a copy, and the caller's own stays as it was.
    data.documentRows = DataSourceDatosCompaq().recordCount();
    // Both callbacks are set before generating because the generator reaches the report and the
    // spreadsheet through them. They hold this, so they must not be called after the module is
    // gone.
    m_pdfGenerator.setRenderer([this] { return fillReport(); });
    m_pdfGenerator.setExcelWriter([this](const QString& path, platform::PendingGroup* group) { ExportaExcel(path, group); });
    return m_pdfGenerator.GeneraPDF(sourcePath, data);
}

} // namespace brevant
