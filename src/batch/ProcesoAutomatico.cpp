// The automatic process: one pass over every company and document type, taking up the documents
// not processed yet; and the timer that starts it.
#include "batch/Candado_p.h"
#include "batch/Corrida_p.h"
#include "batch/DataModule.h"

#include "adminpaq/AdminPaq.h"
#include "cfdi/SeleccionXML.h"
#include "core/Error.h"
#include "core/Platform.h"
#include "report/GeneradorPdf.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <vector>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

int TDataModuleBrevantInvoice::IntervaloAutomatico(const QString& texto)
{
    bool ok = false;
    const int ms = texto.trimmed().toInt(&ok);
    return ok && ms > 0 ? ms : IntervaloPredeterminado;
}

void TDataModuleBrevantInvoice::ConfiguraTimer1(int intervalo)
{
    Timer1.setInterval(intervalo > 0 ? intervalo : IntervaloPredeterminado);
    Timer1Activo(EnvioAutomatico() && !m_enProceso);
}

void TDataModuleBrevantInvoice::Timer1Activo(bool activo)
{
    // A timer is started and stopped on its own thread; a run on a worker asks it there.
    if (QThread::currentThread() != Timer1.thread()) {
        QMetaObject::invokeMethod(&Timer1, [this, activo] { Timer1Activo(activo); }, Qt::QueuedConnection);
        return;
    }
    if (activo)
        Timer1.start();
    else
        Timer1.stop();
}

void TDataModuleBrevantInvoice::ReemplazaTimer1Timer(QObject* receptor, std::function<void()> tick)
{
    QObject::disconnect(&Timer1, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(&Timer1, &QTimer::timeout, receptor, std::move(tick));
}

void TDataModuleBrevantInvoice::CambiaEnvioAutomatico(bool pActivo)
{
    m_settings.EscribeRegistro(QStringLiteral("EnvioAutomatico"), pActivo ? QStringLiteral("T") : QStringLiteral("F"));
    // During a pass the timer stays off; the end of the pass reads the switch again.
    Timer1Activo(pActivo && !m_enProceso);
}

namespace {

// What a writer cut off leaves in a digital store: the temporary file beside its target (ours,
// "FA1001.pdf.1a2b3c4d.tmp"; other writers', "FA1001.pdf.AbC123", "0002RE113.xls.XtxESF.tmp") and a
// spreadsheet library's ".gsf-save-*". The pass holds the data folder, so no writer of ours is at
// work on them.
void limpiaTemporales(const QString& almacen, TDataModuleBrevantInvoice& dm)
{
    static const QRegularExpression patron(
        QStringLiteral("^(.+\\.(pdf|xml|xls|xlsx)\\.[A-Za-z0-9]{6}(\\.tmp)?|\\.gsf-save-.*)$"), QRegularExpression::CaseInsensitiveOption);
    if (almacen.trimmed().isEmpty())
        return;
    QDir d(almacen);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden)) {
        if (!patron.match(n).hasMatch() && !platform::isTempName(n))
            continue;
        if (d.remove(n))
            dm.EscribeLog(QStringLiteral("Se borro el archivo temporal ") + d.filePath(n));
    }
}

void exigeCarpeta(const QString& carpeta)
{
    if (carpeta.trimmed().isEmpty() || !QFileInfo(carpeta).isDir())
        throw Error(QStringLiteral("No existe la carpeta ") + carpeta);
}

} // namespace

int TDataModuleBrevantInvoice::esperaPasada() const
{
    return m_instalacion.intValue(QStringLiteral("Almacen/EsperaPasada"), 10000);
}

void TDataModuleBrevantInvoice::Timer1Timer()
{
    m_delTimer = true;
    AlSalir fin([this] { m_delTimer = false; });
    ProcesoAutomatico();
}

void TDataModuleBrevantInvoice::ProcesoAutomatico()
{
    // A tick or "Todos" while a run is going on is ignored.
    if (m_enProceso)
        return;
    // Another process's pass on the same data folder: a tick is skipped, anything else waits a
    // moment and then says who holds it.
    std::optional<CandadoDatos> candado;
    if (m_store && !m_store->enServidor()) // on a server each company has its own (PasadaAutomatica)
        candado.emplace(m_store->dataDirectory());
    if (candado && !candado->toma(m_delTimer ? 0 : esperaPasada())) {
        m_resumen = ResumenProceso();
        if (m_delTimer) {
            EscribeLog(QStringLiteral("Se omite el Proceso Automatico: ") + candado->ocupado());
            Timer1Activo(EnvioAutomatico());
        } else {
            m_resumen.error = candado->ocupado();
            EscribeLog(m_resumen.error);
            m_prompts.message(m_resumen.error, MessageKind::Error);
        }
        m_progreso->termina(m_resumen);
        return;
    }
    m_enProceso = true;
    m_resumen = ResumenProceso();
    m_progreso->enCurso(true);
    Timer1Activo(false);
    EscribeLog(QStringLiteral("Inicia Proceso Automatico"));

    // The pass walks the companies as the active one; the operator's company comes back afterwards.
    std::optional<int> empresaAntes, tipoAntes;
    if (m_store) {
        empresaAntes = m_store->idEmpresaActiva();
        tipoAntes = m_store->idTipoActual();
    }
    QString error;
    try {
        PasadaAutomatica();
    } catch (const Error& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
        m_resumen.error = error;
        EscribeLog(error);
        m_prompts.message(error, MessageKind::Error);
    }
    try {
        CierraAdminPaq();
    } catch (const Error& e) {
        EscribeLog(e.message());
    }
    if (m_store) {
        try {
            if (!empresaAntes || !m_store->localizaEmpresaPorId(*empresaAntes))
                m_store->sinEmpresa();
            else if (tipoAntes)
                m_store->seleccionaTipoPorId(*tipoAntes);
        } catch (const Error& e) {
            // A server that went away: the pass's own error says so already.
            m_store->sinEmpresa();
            EscribeLog(e.message());
        }
    }
    m_enProceso = false;
    Timer1Activo(EnvioAutomatico());
    if (error.isEmpty())
        EscribeLog(QStringLiteral("Termina Proceso Automatico"));
    m_progreso->enCurso(false);
    m_progreso->termina(m_resumen);
}

void TDataModuleBrevantInvoice::PasadaAutomatica()
{
    if (!m_store)
        throw Error(QStringLiteral("No están abiertas las tablas locales"));
    m_store->abre(Tabla::Empresas);
    m_store->abre(Tabla::Tipos);
    Corrida corrida(*this, ModoCorrida::Automatico, m_resumen);
    for (const Fila& empresa : m_store->empresas()) {
        const int id = empresa.value(QStringLiteral("ID")).toInt();
        CandadoEmpresa candado(*m_store, id);
        if (m_store->enServidor() && !candado.toma(m_delTimer ? 0 : esperaPasada())) {
            EscribeLog(QStringLiteral("Se omite la empresa %1: %2").arg(empresa.value(QStringLiteral("Empresa")).toString(), candado.ocupado()));
            continue;
        }
        if (!m_store->localizaEmpresaPorId(id))
            continue;
        EscribeLog(QStringLiteral("Revisando ") + empresa.value(QStringLiteral("Empresa")).toString());
        limpiaTemporales(empresa.value(QStringLiteral("ALmacenDIgital")).toString(), *this);
        for (const Fila& tipo : m_store->tiposActivos()) {
            if (!m_store->seleccionaTipoPorId(tipo.value(QStringLiteral("ID")).toInt()))
                continue;
            const AjustesTipo a = AjustesTipo::lee(*this);
            corrida.setAjustes(a);
            EscribeLog(QStringLiteral("Revisando ") + a.documento);
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            m_progreso->revisando(a.empresa, a.documento);
            // What ends a document type's run (its template, its folder, its AdminPAQ database) is that
            // type's failure: the pass goes on with the next type and company.
            try {
                EscribeLog(QStringLiteral("Inicia Lectura Formato Documento"));
                CargaFormato(a.formato);
                EscribeLog(QStringLiteral("Termina Lectura Formato Documento"));
                DireccionaODBC(empresaValor(QStringLiteral("Alias")).toString());
                if (a.digital)
                    PasadaCfdi(corrida);
                else
                    PasadaAdminPaq(corrida);
                corrida.exigeServidor();
            } catch (const store::SinServidor&) {
                throw; // no type nor company can go on without the server
            } catch (const std::exception& e) {
                corrida.asienta(); // what was made of the type before is finished
                corrida.exigeServidor();
                const Error* err = dynamic_cast<const Error*>(&e);
                const QString perdida = err ? m_store->perdidaDelServidor(*err) : QString();
                if (!perdida.isEmpty())
                    throw store::SinServidor(perdida);
                const QString texto = err ? err->message() : QString::fromLocal8Bit(e.what());
                const QString donde = a.empresa + QStringLiteral(" / ") + a.documento;
                EscribeLog(texto + QStringLiteral(" (") + donde + QLatin1Char(')'));
                m_prompts.message(texto, MessageKind::Error);
                ++m_resumen.fallas;
                m_resumen.fallasEtapa.push_back({donde, QStringLiteral("tipo"), texto});
            }
            if (m_resumen.detenido) {
                EscribeLog(QStringLiteral("Proceso Automatico detenido"));
                return;
            }
        }
    }
}

namespace {

// A document the pass takes up now; one waiting for its next try is counted as waiting.
bool seToma(Corrida::Estado e, ResumenProceso& resumen)
{
    switch (e) {
    case Corrida::Estado::Nuevo:
    case Corrida::Estado::Debido:
    case Corrida::Estado::Duplicado: // refused with its reason when taken up
        return true;
    case Corrida::Estado::EnEspera:
        ++resumen.esperando;
        return false;
    case Corrida::Estado::Terminado:
    case Corrida::Estado::Anterior:
        break;
    }
    return false;
}

void exigeLegible(const QString& carpeta)
{
    exigeCarpeta(carpeta);
    const QFileInfo fi(carpeta);
    // An unreadable folder must not pass for an empty one.
    if (!fi.isReadable() || !fi.isExecutable())
        throw Error(QStringLiteral("No se puede leer la carpeta ") + carpeta);
}

} // namespace

void TDataModuleBrevantInvoice::PasadaCfdi(Corrida& corrida)
{
    const AjustesTipo& a = corrida.ajustes();
    exigeLegible(a.almacen);
    const QString carpeta = a.directorio.isEmpty() ? a.almacen : a.directorio;
    exigeLegible(carpeta);
    const QStringList nombres = QDir(carpeta).entryList(QDir::Files, QDir::Name);
    CargaTransformacion(m_settings.LeeRegistro(QStringLiteral("xtrFile")));

    // Files the digital store held before there was a ledger mark what was processed then.
    QSet<QString> enAlmacen;
    for (const QString& n : carpeta == a.almacen ? QStringList() : QDir(a.almacen).entryList(QDir::Files))
        enAlmacen.insert(n);

    struct Candidato {
        QString nombre;
        bool toma;
    };
    std::vector<Candidato> candidatos;
    int pendientes = 0;
    for (const QString& n : nombres) {
        if (!cfdi::CalificaArchivoXML(n, a.prefijo))
            continue;
        const bool toma = seToma(corrida.estado(ClaveCfdi(n), EnCarpeta(carpeta, n), enAlmacen.contains(n)), m_resumen);
        pendientes += toma ? 1 : 0;
        candidatos.push_back({n, toma});
    }
    int numero = 0;
    for (const Candidato& c : candidatos) {
        EscribeLog(QStringLiteral("verficando proceso de ") + EnCarpeta(a.almacen, c.nombre));
        if (!c.toma)
            continue;
        if (m_progreso->cancelar()) {
            corrida.asienta();
            m_resumen.detenido = true;
            m_resumen.cancelados += pendientes - numero;
            return;
        }
        ++numero;
        const QString fuente = EnCarpeta(carpeta, c.nombre);
        corrida.cfdi(fuente, AvanceDocumento{a.empresa, a.documento, numero, pendientes, fuente});
        if (m_resumen.detenido) {
            m_resumen.cancelados += pendientes - numero;
            return;
        }
    }
    corrida.asienta();
}

void TDataModuleBrevantInvoice::PasadaAdminPaq(Corrida& corrida)
{
    const AjustesTipo& a = corrida.ajustes();
    struct Pendiente {
        QString serie;
        qint64 folio;
    };
    std::vector<Pendiente> pendientes;
    {
        adminpaq::TQueryAdminPaq& q = QueryFolios(a.concepto, QDate::currentDate().addDays(-3));
        const int iSerie = q.indexOrThrow(QStringLiteral("mgw10008_cseriedo01"));
        const int iFolio = q.indexOrThrow(QStringLiteral("mgw10008_cfolio"));
        for (bool ok = q.first(); ok; ok = q.next()) {
            const QString serie = q.value(iSerie).toString();
            // A folio that is not a whole number ends the type's run, as it ends the document read.
            const qint64 folio = adminpaq::FolioDeTexto(q.text(iFolio));
            const QString clave = report::NombreNoFiscal(a.idTipo, serie, folio);
            const bool pdf = QFileInfo::exists(EnCarpeta(a.almacen, clave + QStringLiteral(".pdf")));
            if (seToma(corrida.estado(clave, QString(), pdf), m_resumen))
                pendientes.push_back({serie, folio});
        }
    }
    int numero = 0;
    for (const Pendiente& p : pendientes) {
        if (m_progreso->cancelar()) {
            corrida.asienta();
            m_resumen.detenido = true;
            m_resumen.cancelados += int(pendientes.size()) - numero;
            return;
        }
        ++numero;
        corrida.folio(p.serie, p.folio,
                      AvanceDocumento{a.empresa, a.documento, numero, int(pendientes.size()), p.serie + QString::number(p.folio)});
        if (m_resumen.detenido) {
            m_resumen.cancelados += int(pendientes.size()) - numero;
            return;
        }
    }
    corrida.asienta();
}

} // namespace brevant
