// The automatic process: one pass over every company and document type, taking up the documents
// not processed yet; and the timer that starts it.
#include "batch/PassLock_p.h"
#include "batch/Run_p.h"
#include "batch/DataModule.h"

#include "adminpaq/AdminPaq.h"
#include "cfdi/XmlSelection.h"
#include "core/Error.h"
#include "core/Platform.h"
#include "report/PdfGenerator.h"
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

int TDataModuleBrevantInvoice::automaticInterval(const QString& text)
{
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    return ok && ms > 0 ? ms : DefaultInterval;
}

void TDataModuleBrevantInvoice::configureTimer1(int interval)
{
    Timer1.setInterval(interval > 0 ? interval : DefaultInterval);
    Timer1Active(automaticSending() && !m_inProcess);
}

void TDataModuleBrevantInvoice::Timer1Active(bool active)
{
    // A timer is started and stopped on its own thread; a run on a worker asks it there.
    if (QThread::currentThread() != Timer1.thread()) {
        QMetaObject::invokeMethod(&Timer1, [this, active] { Timer1Active(active); }, Qt::QueuedConnection);
        return;
    }
    if (active)
        Timer1.start();
    else
        Timer1.stop();
}

void TDataModuleBrevantInvoice::replaceTimer1Timer(QObject* recipient, std::function<void()> tick)
{
    QObject::disconnect(&Timer1, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(&Timer1, &QTimer::timeout, recipient, std::move(tick));
}

void TDataModuleBrevantInvoice::changeAutomaticSending(bool enabled)
{
    m_settings.EscribeRegistro(QStringLiteral("EnvioAutomatico"), enabled ? QStringLiteral("T") : QStringLiteral("F"));
    // During a pass the timer stays off; the end of the pass reads the switch again.
    Timer1Active(enabled && !m_inProcess);
}

namespace {

// What a writer cut off leaves in a digital store: the temporary file beside its target (ours,
// "FA1001.pdf.1a2b3c4d.tmp"; other writers', "FA1001.pdf.AbC123", "0002RE113.xls.XtxESF.tmp") and a
// spreadsheet library's ".gsf-save-*". The pass holds the data folder, so no writer of ours is at
// work on them.
void cleanTemporaries(const QString& storeDir, TDataModuleBrevantInvoice& dm)
{
    static const QRegularExpression patron(
        QStringLiteral("^(.+\\.(pdf|xml|xls|xlsx)\\.[A-Za-z0-9]{6}(\\.tmp)?|\\.gsf-save-.*)$"), QRegularExpression::CaseInsensitiveOption);
    if (storeDir.trimmed().isEmpty())
        return;
    QDir d(storeDir);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden)) {
        if (!patron.match(n).hasMatch() && !platform::isTempName(n))
            continue;
        if (d.remove(n))
            dm.EscribeLog(QStringLiteral("Se borro el archivo temporal ") + d.filePath(n));
    }
}

void requireFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        throw Error(QStringLiteral("No existe la carpeta ") + folder);
}

} // namespace

int TDataModuleBrevantInvoice::passWait() const
{
    return m_installation.intValue(QStringLiteral("Almacen/EsperaPasada"), 10000);
}

void TDataModuleBrevantInvoice::Timer1Timer()
{
    m_delTimer = true;
    OnExit fin([this] { m_delTimer = false; });
    automaticProcess();
}

void TDataModuleBrevantInvoice::automaticProcess()
{
    // A tick or "Todos" while a run is going on is ignored.
    if (m_inProcess)
        return;
    // Another process's pass on the same data folder: a tick is skipped, anything else waits a
    // moment and then says who holds it.
    std::optional<DataFolderLock> passLock;
    if (m_store && !m_store->onServer()) // on a server each company has its own (automaticPass)
        passLock.emplace(m_store->dataDirectory());
    if (passLock && !passLock->take(m_delTimer ? 0 : passWait())) {
        m_summary = PassSummary();
        if (m_delTimer) {
            EscribeLog(QStringLiteral("Se omite el Proceso Automatico: ") + passLock->busy());
            Timer1Active(automaticSending());
        } else {
            m_summary.error = passLock->busy();
            EscribeLog(m_summary.error);
            m_prompts.message(m_summary.error, MessageKind::Error);
        }
        m_progress->finish(m_summary);
        return;
    }
    m_inProcess = true;
    m_summary = PassSummary();
    m_progress->inProgress(true);
    Timer1Active(false);
    EscribeLog(QStringLiteral("Inicia Proceso Automatico"));

    // The pass walks the companies as the active one; the operator's company comes back afterwards.
    std::optional<int> companyBefore, typeBefore;
    if (m_store) {
        companyBefore = m_store->activeCompanyId();
        typeBefore = m_store->currentTypeId();
    }
    QString error;
    try {
        automaticPass();
    } catch (const Error& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
        m_summary.error = error;
        EscribeLog(error);
        m_prompts.message(error, MessageKind::Error);
    }
    try {
        closeAdminPaq();
    } catch (const Error& e) {
        EscribeLog(e.message());
    }
    if (m_store) {
        try {
            if (!companyBefore || !m_store->locateCompanyById(*companyBefore))
                m_store->noCompany();
            else if (typeBefore)
                m_store->selectTypeById(*typeBefore);
        } catch (const Error& e) {
            // A server that went away: the pass's own error says so already.
            m_store->noCompany();
            EscribeLog(e.message());
        }
    }
    m_inProcess = false;
    Timer1Active(automaticSending());
    if (error.isEmpty())
        EscribeLog(QStringLiteral("Termina Proceso Automatico"));
    m_progress->inProgress(false);
    m_progress->finish(m_summary);
}

void TDataModuleBrevantInvoice::automaticPass()
{
    if (!m_store)
        throw Error(QStringLiteral("No están abiertas las tablas locales"));
    m_store->open(Table::Companies);
    m_store->open(Table::Types);
    Run run(*this, RunMode::Automatic, m_summary);
    for (const Row& company : m_store->companies()) {
        const int id = company.value(QStringLiteral("ID")).toInt();
        CompanyLock passLock(*m_store, id);
        if (m_store->onServer() && !passLock.take(m_delTimer ? 0 : passWait())) {
            EscribeLog(QStringLiteral("Se omite la empresa %1: %2").arg(company.value(QStringLiteral("Empresa")).toString(), passLock.busy()));
            continue;
        }
        if (!m_store->locateCompanyById(id))
            continue;
        EscribeLog(QStringLiteral("Revisando ") + company.value(QStringLiteral("Empresa")).toString());
        cleanTemporaries(company.value(QStringLiteral("ALmacenDIgital")).toString(), *this);
        for (const Row& type : m_store->activeTypes()) {
            if (!m_store->selectTypeById(type.value(QStringLiteral("ID")).toInt()))
                continue;
            const TypeSettings a = TypeSettings::read(*this);
            run.setSettings(a);
            EscribeLog(QStringLiteral("Revisando ") + a.document);
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            m_progress->checking(a.company, a.document);
            // What ends a document type's run (its template, its folder, its AdminPAQ database) is that
            // type's failure: the pass goes on with the next type and company.
            try {
                EscribeLog(QStringLiteral("Inicia Lectura Formato Documento"));
                loadLayout(a.layout);
                EscribeLog(QStringLiteral("Termina Lectura Formato Documento"));
                DireccionaODBC(companyValue(QStringLiteral("Alias")).toString());
                if (a.digital)
                    cfdiPass(run);
                else
                    adminPaqPass(run);
                run.requireServer();
            } catch (const store::NoServer&) {
                throw; // no type nor company can go on without the server
            } catch (const std::exception& e) {
                run.commit(); // what was made of the type before is finished
                run.requireServer();
                const Error* err = dynamic_cast<const Error*>(&e);
                const QString loss = err ? m_store->serverLoss(*err) : QString();
                if (!loss.isEmpty())
                    throw store::NoServer(loss);
                const QString text = err ? err->message() : QString::fromLocal8Bit(e.what());
                const QString where = a.company + QStringLiteral(" / ") + a.document;
                EscribeLog(text + QStringLiteral(" (") + where + QLatin1Char(')'));
                m_prompts.message(text, MessageKind::Error);
                ++m_summary.failures;
                m_summary.stageFailures.push_back({where, QStringLiteral("tipo"), text});
            }
            if (m_summary.stopped) {
                EscribeLog(QStringLiteral("Proceso Automatico detenido"));
                return;
            }
        }
    }
}

namespace {

// A document the pass takes up now; one waiting for its next try is counted as waiting.
bool isTaken(Run::State e, PassSummary& summary)
{
    switch (e) {
    case Run::State::New:
    case Run::State::Due:
    case Run::State::Duplicate: // refused with its reason when taken up
        return true;
    case Run::State::Waiting:
        ++summary.waiting;
        return false;
    case Run::State::Finished:
    case Run::State::Earlier:
        break;
    }
    return false;
}

void requireReadable(const QString& folder)
{
    requireFolder(folder);
    const QFileInfo fi(folder);
    // An unreadable folder must not pass for an empty one.
    if (!fi.isReadable() || !fi.isExecutable())
        throw Error(QStringLiteral("No se puede leer la carpeta ") + folder);
}

} // namespace

void TDataModuleBrevantInvoice::cfdiPass(Run& run)
{
    const TypeSettings& a = run.settings();
    requireReadable(a.storeDir);
    const QString folder = a.directory.isEmpty() ? a.storeDir : a.directory;
    requireReadable(folder);
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    loadTransformation(m_settings.LeeRegistro(QStringLiteral("xtrFile")));

    // Files the digital store held before there was a ledger mark what was processed then.
    QSet<QString> inStore;
    for (const QString& n : folder == a.storeDir ? QStringList() : QDir(a.storeDir).entryList(QDir::Files))
        inStore.insert(n);

    struct Candidate {
        QString name;
        bool take;
    };
    std::vector<Candidate> candidates;
    int pending = 0;
    for (const QString& n : names) {
        if (!cfdi::classifyXmlFile(n, a.prefix))
            continue;
        const bool take = isTaken(run.state(cfdiKey(n), inFolder(folder, n), inStore.contains(n)), m_summary);
        pending += take ? 1 : 0;
        candidates.push_back({n, take});
    }
    int numero = 0;
    for (const Candidate& c : candidates) {
        EscribeLog(QStringLiteral("verficando proceso de ") + inFolder(a.storeDir, c.name));
        if (!c.take)
            continue;
        if (m_progress->cancelRequested()) {
            run.commit();
            m_summary.stopped = true;
            m_summary.cancelledCount += pending - numero;
            return;
        }
        ++numero;
        const QString sourcePath = inFolder(folder, c.name);
        run.cfdi(sourcePath, DocumentProgress{a.company, a.document, numero, pending, sourcePath});
        if (m_summary.stopped) {
            m_summary.cancelledCount += pending - numero;
            return;
        }
    }
    run.commit();
}

void TDataModuleBrevantInvoice::adminPaqPass(Run& run)
{
    const TypeSettings& a = run.settings();
    struct Pending {
        QString serie;
        qint64 folio;
    };
    std::vector<Pending> pending;
    {
        adminpaq::TQueryAdminPaq& q = QueryFolios(a.conceptCode, QDate::currentDate().addDays(-3));
        const int iSeries = q.indexOrThrow(QStringLiteral("mgw10008_cseriedo01"));
        const int iFolio = q.indexOrThrow(QStringLiteral("mgw10008_cfolio"));
        for (bool ok = q.first(); ok; ok = q.next()) {
            const QString serie = q.value(iSeries).toString();
            // A folio that is not a whole number ends the type's run, as it ends the document read.
            const qint64 folio = adminpaq::folioFromText(q.text(iFolio));
            const QString clave = report::nonFiscalName(a.typeId, serie, folio);
            const bool pdf = QFileInfo::exists(inFolder(a.storeDir, clave + QStringLiteral(".pdf")));
            if (isTaken(run.state(clave, QString(), pdf), m_summary))
                pending.push_back({serie, folio});
        }
    }
    int numero = 0;
    for (const Pending& p : pending) {
        if (m_progress->cancelRequested()) {
            run.commit();
            m_summary.stopped = true;
            m_summary.cancelledCount += int(pending.size()) - numero;
            return;
        }
        ++numero;
        run.folio(p.serie, p.folio,
                      DocumentProgress{a.company, a.document, numero, int(pending.size()), p.serie + QString::number(p.folio)});
        if (m_summary.stopped) {
            m_summary.cancelledCount += int(pending.size()) - numero;
            return;
        }
    }
    run.commit();
}

} // namespace brevant
