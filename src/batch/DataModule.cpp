#include "batch/DataModule.h"

#include "adminpaq/AdminPaq.h"
#include "core/Error.h"
#include "store/Actualizacion.h"
#include "store/Bitacora.h"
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
    Timer1.setInterval(IntervaloPredeterminado);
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
    m_adminPaq.reset(); // AdminPAQ source: its connection closes before the log is saved
    saveLog();
    // local store: tracking, company and document-type tables close after the log is saved
    if (m_store) {
        m_store->cierra(Tabla::Seguimiento);
        m_store->cierra(Tabla::Empresas);
        m_store->cierra(Tabla::Tipos);
        m_store.reset();
    }
}

void TDataModuleBrevantInvoice::start()
{
    if (m_started)
        return;
    m_started = true;
    // local store
    m_contador = 0;
    DirectorioDatos();
    ArchivoTransformacion();
    const QString empresa = m_settings.LeeRegistro(QStringLiteral("Empresa"));
    if (empresa.isEmpty()) {
        SeleccionaEmpresa();
        return;
    }
    bool hallada = false;
    try {
        m_store->abre(Tabla::Empresas);
        hallada = m_store->localizaEmpresa(empresa);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
    if (!hallada)
        SeleccionaEmpresa();
    try {
        m_store->abre(Tabla::Tipos);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
}

void TDataModuleBrevantInvoice::saveLog()
{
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
QString leeConPropuesta(const SettingsStore& settings, Prompts& prompts, const QString& name, const QString& caption,
                        const QString& prompt, const QString& file)
{
    QString value = settings.LeeRegistro(name);
    while (value.isEmpty()) {
        const QString propuesta = QCoreApplication::applicationDirPath() + QDir::separator() + file;
        settings.EscribeRegistro(name, prompts.inputBox(caption, prompt, propuesta));
        value = settings.LeeRegistro(name);
    }
    return value;
}

} // namespace

void TDataModuleBrevantInvoice::DirectorioDatos()
{
    if (!m_store)
        m_store = std::make_unique<LocalStore>(m_instalacion);
    // With the tables on a server no folder of this workstation holds them: nothing to ask for (the run
    // log stays beside the program). A folder set before is kept, for a copy back from the server.
    const QString dir = m_store->enServidor() ? m_settings.LeeRegistro(QStringLiteral("DirectorioDatos"))
                                              : leeConPropuesta(m_settings, m_prompts, QStringLiteral("DirectorioDatos"),
                                                                QStringLiteral("Directorio datos "), QStringLiteral("Directorio Datos"),
                                                                QStringLiteral("Datos"));
    m_store->setDataDirectory(dir);
    try {
        if (m_store->creaSiNoHay())
            m_log.EscribeLog(m_store->enServidor() ? QStringLiteral("Se crearon las tablas vacias en ") + m_store->ubicacion()
                                                   : QStringLiteral("Se crearon las tablas vacias en el directorio de datos ") + dir);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
    AbreTablas();
}

void TDataModuleBrevantInvoice::ArchivoTransformacion()
{
    leeConPropuesta(m_settings, m_prompts, QStringLiteral("xtrFile"), QStringLiteral("Archivo de configuracion "),
                    QStringLiteral("Archivo"), QStringLiteral("Transformation.xtr"));
}

void TDataModuleBrevantInvoice::AbreTablas()
{
    if (!m_store)
        return;
    for (;;) {
        try {
            for (Tabla t : ordenApertura())
                m_store->abre(t);
            return;
        } catch (const Error& e) {
            m_log.EscribeLog(e.message());
            ++m_contador;
            // A table that is locked, missing or not a table is never taken for an old one: no upgrade.
            bool antigua = false;
            for (Tabla t : ordenApertura())
                antigua = antigua || m_store->estructuraAntigua(t);
            if (!antigua)
                return;
            ModificaEstructura();
            if (m_contador >= 10)
                return;
        }
    }
}

void TDataModuleBrevantInvoice::ModificaEstructura()
{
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
    QStringList nombres;
    try {
        m_store->abre(Tabla::Empresas);
        for (const Fila& f : m_store->empresas())
            nombres << f.value(QStringLiteral("Empresa")).toString();
    } catch (const Error& e) {
        // No list to choose from: no company can become active.
        m_log.EscribeLog(e.message());
        m_store->sinEmpresa();
        return;
    }
    try {
        m_store->abre(Tabla::Tipos);
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
    }
    const int i = m_prompts.selectCompany(nombres);
    // Only a name of the list can become active.
    if (i < 0 || i >= nombres.size()) {
        m_store->sinEmpresa();
        return;
    }
    m_settings.EscribeRegistro(QStringLiteral("Empresa"), nombres[i]);
    if (!m_store->localizaEmpresa(nombres[i]))
        m_store->sinEmpresa();
}

QVariant TDataModuleBrevantInvoice::empresaValor(const QString& field) const
{
    return m_store ? m_store->empresaValor(field) : QVariant();
}

QVariant TDataModuleBrevantInvoice::tipoValor(const QString& field) const
{
    return m_store ? m_store->tipoValor(field) : QVariant();
}

bool TDataModuleBrevantInvoice::seleccionaTipoPorId(int id)
{
    return m_store && m_store->seleccionaTipoPorId(id);
}

bool TDataModuleBrevantInvoice::seleccionaTipoPorConcepto(const QString& idDocumento)
{
    return m_store && m_store->seleccionaTipoPorConcepto(idDocumento);
}

std::unique_ptr<MemoryRecordSet> TDataModuleBrevantInvoice::tiposRecordSet() const
{
    return LocalStore::comoRecordSet(Tabla::Tipos, m_store ? m_store->tiposActivos() : QList<Fila>());
}

std::unique_ptr<MemoryRecordSet> TDataModuleBrevantInvoice::seguimientoRecordSet() const
{
    if (!m_store)
        return LocalStore::comoRecordSet(Tabla::Seguimiento, {});
    return LocalStore::comoRecordSet(Tabla::Seguimiento, m_store->filas(Tabla::Seguimiento));
}

int TDataModuleBrevantInvoice::registraSeguimiento(const QVariantMap& values)
{
    if (!m_store)
        throw DbError(QStringLiteral("La tabla DocumentosIdIv no está abierta"));
    return m_store->registraSeguimiento(values);
}

QList<store::DocumentoBitacora> TDataModuleBrevantInvoice::pendientes()
{
    if (!m_store)
        throw DbError(QStringLiteral("La tabla DocumentosIdIv no está abierta"));
    m_store->abre(Tabla::Seguimiento);
    return Bitacora(*m_store).pendientes();
}

int TDataModuleBrevantInvoice::reintenta(const QString& pDocumento)
{
    if (!m_store)
        throw DbError(QStringLiteral("La tabla DocumentosIdIv no está abierta"));
    m_store->abre(Tabla::Seguimiento);
    return Bitacora(*m_store).reintenta(pDocumento);
}

bool TDataModuleBrevantInvoice::hayEmpresaActiva() const
{
    return m_store && m_store->idEmpresaActiva().has_value();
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
                                                             const QString& concepto)
{
    return adminPaq().LeeDatosAdminPaq(serie, folio, concepto, tipoValor(QStringLiteral("Consulta")).toString(),
                                       std::function<int()>([this] {
                                           return adminpaq::TipoDomDocDeTexto(m_settings.LeeRegistro(QStringLiteral("Tipodoc")));
                                       }));
}

adminpaq::TQueryAdminPaq& TDataModuleBrevantInvoice::LeeDatosAdminPaq(const QString& serie, const QString& folio,
                                                             const QString& concepto, const QString& consulta,
                                                             std::optional<int> tipoDomDoc)
{
    return adminPaq().LeeDatosAdminPaq(serie, folio, concepto, consulta, std::function<int()>([tipoDomDoc] {
                                           if (!tipoDomDoc)
                                               throw SettingsError(QStringLiteral("Tipodoc"));
                                           return *tipoDomDoc;
                                       }));
}

adminpaq::TQueryAdminPaq& TDataModuleBrevantInvoice::LeeDatosAdminPaqPorConcepto(const QString& serie, const QString& folio,
                                                                       const QString& concepto)
{
    if (seleccionaTipoPorConcepto(concepto))
        return LeeDatosAdminPaq(serie, folio, concepto);
    return adminPaq().LeeDatosAdminPaq(serie, folio, concepto, QString(), std::function<int()>([this] {
                                           return adminpaq::TipoDomDocDeTexto(m_settings.LeeRegistro(QStringLiteral("Tipodoc")));
                                       }));
}

RecordSet& TDataModuleBrevantInvoice::DataSourceDatosCompaq()
{
    return adminPaq().QueryDatosDocumentos();
}

adminpaq::TQueryAdminPaq& TDataModuleBrevantInvoice::QueryFolios(const QString& concepto, const QDate& desde)
{
    return adminPaq().LeeFolios(concepto, desde);
}

void TDataModuleBrevantInvoice::CierraAdminPaq()
{
    if (m_adminPaq)
        m_adminPaq->Cierra();
}

QString TDataModuleBrevantInvoice::GeneraPDF(const QString& pFuente)
{
    report::DatosGeneraPdf datos;
    datos.almacenDigital = empresaValor(QStringLiteral("ALmacenDIgital")).toString();
    datos.excel = empresaValor(QStringLiteral("excel")).toBool();
    datos.documento = tipoValor(QStringLiteral("Documento")).toString();
    return GeneraPDF(pFuente, datos);
}

QString TDataModuleBrevantInvoice::GeneraPDF(const QString& pFuente, report::DatosGeneraPdf datos)
{
    datos.filasDocumento = DataSourceDatosCompaq().recordCount();
    m_generadorPdf.setRenderer([this] { return LlenaReporte(); });
    m_generadorPdf.setExcelWriter([this](const QString& path, platform::PendingGroup* grupo) { ExportaExcel(path, grupo); });
    return m_generadorPdf.GeneraPDF(pFuente, datos);
}

} // namespace brevant
