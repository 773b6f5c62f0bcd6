// The manual run: "Generar" and "Imprimir" over CFDI files or a folio range of one document type.
#include "batch/PassLock_p.h"
#include "batch/Run_p.h"
#include "batch/DataModule.h"

#include "core/Error.h"
#include "store/LocalStore.h"

#include <cmath>

namespace brevant {

namespace {

// Builds the closing line from the documents tried. For n = 8 and failures = 3 it says "5 de 8";
// without failures the pattern uses %1 twice, and one arg(n) replaces both.
QString lineCount(qint64 n, int failures)
{
    if (failures == 0)
        return QStringLiteral("Proceso finalizado exitosamente se generaron %1 de %1").arg(n);
    return QStringLiteral("El Proceso de generacion fallo solo se generaron %1 de %2").arg(n - failures).arg(n);
}

} // namespace

void TDataModuleBrevantInvoice::reportEnd()
{
    // The summary must be complete by now, so the generators call this after setting count. A run
    // that was stopped gets Warning even when failures is 0.
    const PassSummary& r = m_summary;
    m_prompts.message(r.report(), r.failures > 0 || r.stopped ? MessageKind::Warning : MessageKind::Information);
}

// Runs one manual pass from lock to summary. Closing the type dialog without a choice is not an
// error: the generators are skipped and the pass ends normally.
void TDataModuleBrevantInvoice::GenerarDocumento(bool pImpresora)
{
    // Returning before anything is reset keeps the summary of the run in progress intact, and
    // finish is not called for the ignored request.
    if (m_inProcess)
        return;
    m_inProcess = true;
    m_summary = PassSummary();
    m_progress->inProgress(true);
    // Being outside the try, this outlives the locks and runs after the handlers below, so finish
    // sees the error they store. The flag is already down when the progress object is called.
    OnExit fin([this] {
        m_inProcess = false;
        m_progress->inProgress(false);
        m_progress->finish(m_summary);
    });
    try {
        std::optional<DataFolderLock> passLock;
        std::optional<CompanyLock> companyPassLock;
        // Only one of the two locks is used: the company's when the tables are on a server, the
        // data folder's otherwise. Failing to get it within passWait() ends the pass before the
        // type dialog opens, with busy() as the error text.
        if (m_store && m_store->onServer()) {
            companyPassLock.emplace(*m_store, m_store->activeCompanyId().value_or(0));
            if (!companyPassLock->take(passWait()))
                throw Error(companyPassLock->busy());
        } else if (m_store) {
            passLock.emplace(m_store->dataDirectory());
            if (!passLock->take(passWait()))
                throw Error(passLock->busy());
        }
        EscribeLog(QStringLiteral("Inicia Generacion de Documentos"));
        std::unique_ptr<MemoryRecordSet> types = typesRecordSet();
        ComboSeleccionDocuemento.DataSource = types.get();
        const bool chosen = ComboSeleccionDocuemento.Execute(m_prompts);
        // The combo is a member and outlives types, so its pointer is cleared before the record
        // set goes away.
        ComboSeleccionDocuemento.DataSource = nullptr;
        if (chosen) {
            const QString id = ComboSeleccionDocuemento.MaestroKey;
            bool ok = false;
            const int n = id.toInt(&ok);
            // The key must be a whole number and also select a type; failing either one ends the
            // pass with the key in the message.
            if (!ok || !selectTypeById(n))
                throw Error(QStringLiteral("La empresa activa no tiene el tipo de documento ") + id);
            if (typeValue(QStringLiteral("DocumentoDigital")).toBool())
                GeneraDocumentosDigitales(pImpresora);
            else
                GeneraDocumentosAdminPaq(pImpresora);
        }
        closeAdminPaq();
        // Reached on success only; after an error the log has no "Termina" line for the pass.
        EscribeLog(QStringLiteral("Termina Generacion de Documentos"));
    } catch (const Error& e) {
        // This handler stands before the general one so that an Error keeps its own message()
        // instead of going through what() and the local 8-bit decoding.
        m_summary.error = e.message();
        throw;
    } catch (const std::exception& e) {
        m_summary.error = QString::fromLocal8Bit(e.what());
        throw;
    }
}

void TDataModuleBrevantInvoice::GeneraDocumentosDigitales(bool pImpresora)
{
    EscribeLog(QStringLiteral("Inicia Generacion de Documentos Digitales"));
    // The dialog opens in the document type's source folder.
    const QStringList files = m_prompts.openFiles(QString(), QStringLiteral("Archivos XML|*.xml"), true,
                                                     typeValue(QStringLiteral("Directorio")).toString());
    if (!files.isEmpty()) {
        // Settings, transformation and layout are read once for all the files. A failure in any of
        // them ends the run before the first file and goes to the handlers of GenerarDocumento.
        const TypeSettings a = TypeSettings::read(*this);
        DireccionaODBC(companyValue(QStringLiteral("Alias")).toString());
        EscribeLog(QStringLiteral("Inicia Lectura de Archivo de Transformacion"));
        loadTransformation(m_settings.LeeRegistro(QStringLiteral("xtrFile")));
        EscribeLog(QStringLiteral("Termina Lectura de Archivo de Transformacion"));
        EscribeLog(QStringLiteral("Inicia Lectura Formato Documento"));
        loadLayout(a.layout);
        EscribeLog(QStringLiteral("Termina Lectura Formato Documento"));

        // run and this method share m_summary: run can set stopped while it handles a file, and
        // the loop reads it right after.
        Run run(*this, pImpresora ? RunMode::Print : RunMode::Generate, m_summary);
        run.setSettings(a);
        m_progress->checking(a.company, a.document);
        int n = 0;
        for (const QString& file : files) {
            if (m_progress->cancelRequested()) {
                m_summary.stopped = true;
                break;
            }
            // Counted before the work, so the progress shows 1 for the first file and a file that
            // fails is still among those tried.
            ++n;
            run.cfdi(file, DocumentProgress{a.company, a.document, n, int(files.size()), file});
            if (m_summary.stopped)
                break;
        }
        // Adds only the files that were not started. With 6 files and a stop before the third, n
        // is 2 and 4 are added; the file in hand during a stop is already in n.
        if (m_summary.stopped)
            m_summary.cancelledCount += int(files.size()) - n;
        // commit comes before failures() and lineCount, so the line reflects the state after it.
        run.commit();
        m_summary.count = lineCount(n, run.failures());
        EscribeLog(m_summary.count);
        reportEnd();
    }
    EscribeLog(QStringLiteral("Termina Generacion de Documentos Digitales"));
}

void TDataModuleBrevantInvoice::GeneraDocumentosAdminPaq(bool pImpresora)
{
    EscribeLog(QStringLiteral("Inicia Generacion de Documentos AdminPaq"));
    // An empty optional means no range was given: nothing is loaded and reportEnd is not called.
    if (const std::optional<FolioRange> range = m_prompts.folios()) {
        const TypeSettings a = TypeSettings::read(*this);
        DireccionaODBC(companyValue(QStringLiteral("Alias")).toString());
        EscribeLog(QStringLiteral("Inicia Lectura Formato Documento"));
        loadLayout(a.layout);
        EscribeLog(QStringLiteral("Termina Lectura Formato Documento"));

        Run run(*this, pImpresora ? RunMode::Print : RunMode::Generate, m_summary);
        run.setSettings(a);
        m_progress->checking(a.company, a.document);
        // trunc cuts toward zero, so 7.8 to 9.2 becomes folios 7 to 9, both included, and total is
        // 9 - 7 + 1 = 3. When last is below first, total is 0 and the loop body is skipped.
        const qint64 first = qint64(std::trunc(range->from));
        const qint64 last = qint64(std::trunc(range->to));
        const qint64 total = last < first ? 0 : last - first + 1;
        qint64 n = 0;
        for (qint64 folio = first; folio <= last; ++folio) {
            if (m_progress->cancelRequested()) {
                m_summary.stopped = true;
                break;
            }
            ++n;
            run.folio(range->serie, folio,
                          DocumentProgress{a.company, a.document, int(n), int(total), range->serie + QString::number(folio)});
            if (m_summary.stopped)
                break;
        }
        // From 7 to 9, a stop before folio 8 leaves n = 1 and adds 2 cancelled.
        if (m_summary.stopped)
            m_summary.cancelledCount += int(total - n);
        run.commit();
        m_summary.count = lineCount(n, run.failures());
        EscribeLog(m_summary.count);
        reportEnd();
    }
    EscribeLog(QStringLiteral("Termina Generacion de Documentos AdminPaq"));
}

} // namespace brevant
