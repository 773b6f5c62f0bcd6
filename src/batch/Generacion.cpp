// The manual run: "Generar" and "Imprimir" over CFDI files or a folio range of one document type.
#include "batch/Candado_p.h"
#include "batch/Corrida_p.h"
#include "batch/DataModule.h"

#include "core/Error.h"
#include "store/LocalStore.h"

#include <cmath>

namespace brevant {

namespace {

// n is how many documents the loop reached, not how many were asked for. With n = 5 and fallas = 2
// the text ends in "3 de 5"; with no failures a single arg(n) fills both %1 marks, giving "5 de
// 5".
QString lineaConteo(qint64 n, int fallas)
{
    if (fallas == 0)
        return QStringLiteral("Proceso finalizado exitosamente se generaron %1 de %1").arg(n);
    return QStringLiteral("El Proceso de generacion fallo solo se generaron %1 de %2").arg(n - fallas).arg(n);
}

} // namespace

void TDataModuleBrevantInvoice::informaFin()
{
    // Both generators call this last, once the counts are settled. The whole || expression is the
    // condition of the ?:, so one failure is enough for Warning, and so is a stop with no
    // failures.
    const ResumenProceso& r = m_resumen;
    m_prompts.message(r.informe(), r.fallas > 0 || r.detenido ? MessageKind::Warning : MessageKind::Information);
}

// Takes the lock, lets the operator choose a document type and hands over to the digital or the
// AdminPAQ generator. An error is noted in the summary and thrown again, so the caller still has
// to handle it.
void TDataModuleBrevantInvoice::GenerarDocumento(bool pImpresora)
{
    // A second call during a run must not touch m_resumen or the progress, which belong to the run
    // under way. ProcesoAutomatico tests and sets the same flag.
    if (m_enProceso)
        return;
    m_enProceso = true;
    m_resumen = ResumenProceso();
    m_progreso->enCurso(true);
    // Declared outside the try so that it runs after the locks inside are let go and after a
    // handler has filled m_resumen.error: termina gets the complete summary whether the run
    // returns or throws.
    AlSalir fin([this] {
        m_enProceso = false;
        m_progreso->enCurso(false);
        m_progreso->termina(m_resumen);
    });
    try {
        std::optional<CandadoDatos> candado;
        std::optional<CandadoEmpresa> candadoEmpresa;
        // On a server the lock is for the active company, or id 0 when there is none; otherwise it
        // is for the data folder, and without a store no lock is taken. The optionals live until
        // the try ends, so the lock is also held while the dialogs are open.
        if (m_store && m_store->enServidor()) {
            candadoEmpresa.emplace(*m_store, m_store->idEmpresaActiva().value_or(0));
            if (!candadoEmpresa->toma(esperaPasada()))
                throw Error(candadoEmpresa->ocupado());
        } else if (m_store) {
            candado.emplace(m_store->dataDirectory());
            if (!candado->toma(esperaPasada()))
                throw Error(candado->ocupado());
        }
        EscribeLog(QStringLiteral("Inicia Generacion de Documentos"));
        std::unique_ptr<MemoryRecordSet> tipos = tiposRecordSet();
        ComboSeleccionDocuemento.DataSource = tipos.get();
        const bool elegido = ComboSeleccionDocuemento.Execute(m_prompts);
        // tipos is destroyed at the end of the try; without this reset the combo would keep a
        // pointer to a dead record set.
        ComboSeleccionDocuemento.DataSource = nullptr;
        if (elegido) {
            const QString id = ComboSeleccionDocuemento.MaestroKey;
            bool ok = false;
            const int n = id.toInt(&ok);
            // An empty or non-numeric key leaves ok false and the || stops there, so the 0 that
            // toInt returns is not tried as a type.
            if (!ok || !seleccionaTipoPorId(n))
                throw Error(QStringLiteral("La empresa activa no tiene el tipo de documento ") + id);
            if (tipoValor(QStringLiteral("DocumentoDigital")).toBool())
                GeneraDocumentosDigitales(pImpresora);
            else
                GeneraDocumentosAdminPaq(pImpresora);
        }
        CierraAdminPaq();
        EscribeLog(QStringLiteral("Termina Generacion de Documentos"));
    } catch (const Error& e) {
        m_resumen.error = e.message();
        throw;
    } catch (const std::exception& e) {
        m_resumen.error = QString::fromLocal8Bit(e.what());
        throw;
    }
}

void TDataModuleBrevantInvoice::GeneraDocumentosDigitales(bool pImpresora)
{
    EscribeLog(QStringLiteral("Inicia Generacion de Documentos Digitales"));
    // The dialog opens in the document type's source folder.
    const QStringList archivos = m_prompts.openFiles(QString(), QStringLiteral("Archivos XML|*.xml"), true,
                                                     tipoValor(QStringLiteral("Directorio")).toString());
    // With no file chosen nothing is loaded and no closing message appears, only the log lines.
    if (!archivos.isEmpty()) {
        const AjustesTipo a = AjustesTipo::lee(*this);
        DireccionaODBC(empresaValor(QStringLiteral("Alias")).toString());
        EscribeLog(QStringLiteral("Inicia Lectura de Archivo de Transformacion"));
        CargaTransformacion(m_settings.LeeRegistro(QStringLiteral("xtrFile")));
        EscribeLog(QStringLiteral("Termina Lectura de Archivo de Transformacion"));
        EscribeLog(QStringLiteral("Inicia Lectura Formato Documento"));
        CargaFormato(a.formato);
        EscribeLog(QStringLiteral("Termina Lectura Formato Documento"));

        // The run works on m_resumen itself, which is how a stop raised inside cfdi reaches the
        // loop below.
        Corrida corrida(*this, pImpresora ? ModoCorrida::Imprimir : ModoCorrida::Generar, m_resumen);
        corrida.setAjustes(a);
        m_progreso->revisando(a.empresa, a.documento);
        int n = 0;
        for (const QString& archivo : archivos) {
            // Asked before ++n, so a file that was not started does not count as tried.
            if (m_progreso->cancelar()) {
                m_resumen.detenido = true;
                break;
            }
            ++n;
            corrida.cfdi(archivo, AvanceDocumento{a.empresa, a.documento, n, int(archivos.size()), archivo});
            if (m_resumen.detenido)
                break;
        }
        // Files not reached count as cancelled: of 10 files, a stop before the fourth leaves n = 3
        // and adds 7, while a stop during the fourth leaves n = 4 and adds 6.
        if (m_resumen.detenido)
            m_resumen.cancelados += int(archivos.size()) - n;
        // Settled before fallas() is read, so that a failure met here still enters the count.
        corrida.asienta();
        m_resumen.conteo = lineaConteo(n, corrida.fallas());
        EscribeLog(m_resumen.conteo);
        informaFin();
    }
    EscribeLog(QStringLiteral("Termina Generacion de Documentos Digitales"));
}

void TDataModuleBrevantInvoice::GeneraDocumentosAdminPaq(bool pImpresora)
{
    EscribeLog(QStringLiteral("Inicia Generacion de Documentos AdminPaq"));
    if (const std::optional<FolioRange> rango = m_prompts.folios()) {
        const AjustesTipo a = AjustesTipo::lee(*this);
        DireccionaODBC(empresaValor(QStringLiteral("Alias")).toString());
        EscribeLog(QStringLiteral("Inicia Lectura Formato Documento"));
        CargaFormato(a.formato);
        EscribeLog(QStringLiteral("Termina Lectura Formato Documento"));

        Corrida corrida(*this, pImpresora ? ModoCorrida::Imprimir : ModoCorrida::Generar, m_resumen);
        corrida.setAjustes(a);
        m_progreso->revisando(a.empresa, a.documento);
        // Fractions are dropped and both ends belong to the range: 10.9 to 12.5 gives folios 10,
        // 11 and 12, a total of 3.
        const qint64 primero = qint64(std::trunc(rango->desde));
        const qint64 ultimo = qint64(std::trunc(rango->hasta));
        // A reversed range gives 0 rather than a negative total; the loop does not run and the
        // line reads "0 de 0".
        const qint64 total = ultimo < primero ? 0 : ultimo - primero + 1;
        qint64 n = 0;
        for (qint64 folio = primero; folio <= ultimo; ++folio) {
            if (m_progreso->cancelar()) {
                m_resumen.detenido = true;
                break;
            }
            ++n;
            corrida.folio(rango->serie, folio,
                          AvanceDocumento{a.empresa, a.documento, int(n), int(total), rango->serie + QString::number(folio)});
            if (m_resumen.detenido)
                break;
        }
        if (m_resumen.detenido)
            m_resumen.cancelados += int(total - n);
        corrida.asienta();
        m_resumen.conteo = lineaConteo(n, corrida.fallas());
        EscribeLog(m_resumen.conteo);
        informaFin();
    }
    EscribeLog(QStringLiteral("Termina Generacion de Documentos AdminPaq"));
}

} // namespace brevant
