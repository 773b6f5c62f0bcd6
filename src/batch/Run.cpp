#include "batch/Run_p.h"

#include "adminpaq/AdminPaq.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "core/Platform.h"
#include "report/PdfGenerator.h"
#include "store/LocalStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brevant {

using store::LedgerDocument;
using store::Stage;
using store::StageState;

TypeSettings TypeSettings::read(const TDataModuleBrevantInvoice& dm)
{
    TypeSettings a;
    a.companyId = dm.companyValue(QStringLiteral("ID")).toInt();
    a.company = dm.companyValue(QStringLiteral("Empresa")).toString();
    a.storeDir = dm.companyValue(QStringLiteral("ALmacenDIgital")).toString();
    a.printer = dm.companyValue(QStringLiteral("Impresora")).toBool();
    a.envioEMail = dm.companyValue(QStringLiteral("EnvioEMail")).toBool();
    a.subeFTP = dm.companyValue(QStringLiteral("SubeFTP")).toBool();
    a.excel = dm.companyValue(QStringLiteral("excel")).toBool();
    bool ok = false;
    const int code = dm.companyValue(QStringLiteral("EmpresaFTPC")).toString().trimmed().toInt(&ok);
    a.empresaFTP = ok ? code : 0;
    a.typeId = dm.typeValue(QStringLiteral("ID")).toInt();
    a.document = dm.typeValue(QStringLiteral("Documento")).toString();
    a.layout = dm.typeValue(QStringLiteral("Formato")).toString();
    a.directory = dm.typeValue(QStringLiteral("Directorio")).toString();
    a.prefix = dm.typeValue(QStringLiteral("PrefijoXML")).toString();
    a.conceptCode = dm.typeValue(QStringLiteral("IdDocuemnto")).toString();
    a.digital = dm.typeValue(QStringLiteral("DocumentoDigital")).toBool();
    a.query = dm.typeValue(QStringLiteral("Consulta")).toString();
    try {
        a.tipoDomDoc = adminpaq::TipoDomDocFromText(dm.settings().LeeRegistro(QStringLiteral("Tipodoc")));
    } catch (const Error&) {
        // Read when the query asks for it, it is logged there and counts as empty.
    }
    return a;
}

QString inFolder(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QDir::separator() + name;
}

void atomicCopy(const QString& source, const QString& target, platform::PendingGroup* group)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer ") + source + QStringLiteral(": ") + in.errorString());
    // A file of usual size is read here and written on the group's thread.
    if (group && in.size() <= 4 * 1024 * 1024) {
        const QByteArray data = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("No se pudo leer ") + source + QStringLiteral(": ") + in.errorString());
        writeWholeFileLater(*group, target, [data] { return data; }, QStringLiteral("No se pudo copiar a "));
        return;
    }
    auto file = std::make_unique<platform::PendingFile>(target);
    platform::PendingFile& out = *file;
    if (!out.isOpen())
        throw Error(QStringLiteral("No se pudo copiar a ") + target + QStringLiteral(": ") + out.errorString());
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            throw Error(QStringLiteral("No se pudo leer ") + source + QStringLiteral(": ") + in.errorString());
        if (n == 0)
            break;
        if (!out.write(buffer, n))
            throw Error(QStringLiteral("No se pudo copiar a ") + target + QStringLiteral(": ") + out.errorString());
    }
    if (group) {
        group->adopt(std::move(file));
        return;
    }
    if (!out.sync() || !out.commit())
        throw Error(QStringLiteral("No se pudo copiar a ") + target + QStringLiteral(": ") + out.errorString());
}

QDateTime Retries::next(int n, const QDateTime& now) const
{
    if (n >= attempts)
        return {};
    qint64 minutes = std::max(0, waitMinutes);
    for (int i = 1; i < n && minutes < 1000000; ++i)
        minutes *= 2;
    return now.addSecs(minutes * 60);
}

QString cfdiKey(const QString& name)
{
    // The PDF's naming rule, so that two sources that give one PDF give one key.
    return QFileInfo(report::storePath(QString(), name, QString(), QLatin1Char('/'))).fileName();
}

namespace {

// The tracking file's commits durable while it lives.
class DurableCommits {
public:
    explicit DurableCommits(store::LocalStore* s) : m_s(s)
    {
        if (m_s)
            m_s->setDurableCommits(true);
    }
    ~DurableCommits()
    {
        if (m_s)
            m_s->setDurableCommits(false);
    }
    DurableCommits(const DurableCommits&) = delete;
    DurableCommits& operator=(const DurableCommits&) = delete;

private:
    store::LocalStore* m_s;
};

// What the later stages need of the document query's first row, read before the report moves it.
struct DocumentRow {
    bool has = false;
    QString recipients, client, rfc, businessName;
    QDateTime fecha, dueDate;
    double net = 0, impuesto = 0, total = 0;

    static DocumentRow read(RecordSet& q)
    {
        DocumentRow f;
        f.has = q.recordCount() > 0 && q.first();
        if (!f.has)
            return f;
        // A type's own query may leave a column out: it then reads as empty.
        auto v = [&q](const char* name) {
            const int i = q.fieldIndex(QLatin1String(name));
            return i < 0 ? QVariant() : q.value(i);
        };
        f.recipients = recipientList(v("mgw10002_cemail1").toString(), v("mgw10002_cemail2").toString(),
                                        v("mgw10002_cemail3").toString());
        f.client = v("mgw10002_ccodigoc01").toString();
        f.rfc = v("mgw10002_crfc").toString();
        f.businessName = v("mgw10002_crazonso01").toString();
        f.fecha = v("mgw10008_cfecha").toDateTime();
        f.dueDate = v("mgw10008_cfechave01").toDateTime();
        f.net = v("mgw10008_cneto").toDouble();
        f.impuesto = v("mgw10008_cimpuesto1").toDouble();
        f.total = v("mgw10008_ctotal").toDouble();
        return f;
    }
};

// A done mail stage keeps "T", its time and the recipients, "|"-separated; empty when no mail is recorded.
QString sendingDatum(const QDateTime& t, const QString& recipients)
{
    return QStringLiteral("T|") + t.toString(Qt::ISODateWithMs) + QLatin1Char('|') + recipients;
}

void readSending(const QString& datum, bool& sent, QDateTime& time, QString* recipients = nullptr)
{
    const QStringList p = datum.split(QLatin1Char('|'));
    sent = p.size() >= 2 && p[0] == QLatin1String("T");
    time = sent ? QDateTime::fromString(p[1], Qt::ISODateWithMs) : QDateTime();
    if (recipients)
        *recipients = sent ? QStringList(p.mid(2)).join(QLatin1Char('|')) : QString();
}

} // namespace

struct Run::Job {
    bool fiscal = false;
    QString sourcePath;  // what GeneraPDF names the outputs after
    QString xmlFile;     // the CFDI the mail and upload take, empty for a non-fiscal document
    DocumentRow row;
    delivery::RegistrationDocument r;
    QString pdf;         // the PDF's path in the digital store
    bool change = false; // some stage was due in this run
    // The group's member each file stage wrote, -1 for none.
    std::array<int, store::StageCount> member;
    Job() { member.fill(-1); }
};

// A document taken up: in the group until commit, or finished (work null) with its PDF.
struct Run::InProgress {
    QString clave;
    DocumentProgress documentProgress;
    QString sourcePath;         // what its PDF is named after, for the count
    std::unique_ptr<Job> work;  // its later stages are still to run
    QString pdf;                // for the watcher
    QString error;              // the ledger failed for it
};

Run::Run(TDataModuleBrevantInvoice& dm, RunMode mode, PassSummary& summary)
    : m_dm(dm), m_mode(mode), m_summary(summary)
{
    m_retries.attempts = std::max(1, dm.installation().intValue(QStringLiteral("Reintentos/Intentos"), 5));
    m_retries.waitMinutes = dm.installation().intValue(QStringLiteral("Reintentos/EsperaMinutos"), 15);
}

Run::~Run()
{
    commit();
}

void Run::setSettings(const TypeSettings& a)
{
    commit();
    m_a = a;
    m_context.reset();
    try {
        m_context = m_dm.registrationContext();
    } catch (const Error&) {
        // The settings cannot be read now: each document tries again and fails with the reason.
    }
    // Grouping holds a document's later stages back until its group is in place: only the automatic
    // pass of a type that sends nothing does it, so that what is sent is kept before the next document.
    const bool send = m_a.envioEMail || m_a.subeFTP || !m_context || m_context->local;
    m_perGroup = m_mode == RunMode::Automatic && !send
        ? std::max(1, m_dm.installation().intValue(QStringLiteral("Almacen/DocumentosPorGrupo"), 32))
        : 1;
}

template <class F>
bool Run::stage(F&& f, QString* error)
{
    QString text;
    try {
        f();
        return true;
    } catch (const Error& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    }
    m_dm.EscribeLog(text);
    if (error)
        *error = text;
    return false;
}

void Run::loadLedger()
{
    if (m_ledgerCompany == m_a.companyId)
        return;
    store::LocalStore* s = m_dm.store();
    if (!s)
        throw DbError(QStringLiteral("No están abiertas las tablas locales"));
    if (!s->isOpen(store::Table::Tracking))
        s->open(store::Table::Tracking);
    m_ledger = store::Ledger(*s).ofCompany(m_a.companyId);
    m_ledgerCompany = m_a.companyId;
}

Run::State Run::state(const QString& clave, const QString& sourcePath, bool previousMark)
{
    loadLedger();
    const auto it = m_ledger.constFind(clave);
    if (it == m_ledger.constEnd())
        return previousMark ? State::Earlier : State::New;
    if (!sourcePath.isEmpty() && !it->sourcePath.isEmpty() && QFileInfo(it->sourcePath).fileName() != QFileInfo(sourcePath).fileName())
        return State::Duplicate;
    if (it->isFinished())
        return State::Finished;
    return it->isDueAt(QDateTime::currentDateTime()) ? State::Due : State::Waiting;
}

LedgerDocument& Run::takeDocument(const QString& clave, const QString& sourcePath)
{
    loadLedger();
    auto it = m_ledger.find(clave);
    const QFileInfo fi(sourcePath);
    if (it != m_ledger.end() && !sourcePath.isEmpty() && !it->sourcePath.isEmpty() &&
        QFileInfo(it->sourcePath).fileName() != fi.fileName())
        throw Error(QStringLiteral("El documento %1 de %2 ya se genero de %3: no se sobrescribe").arg(clave, sourcePath, it->sourcePath));
    const bool fresh = it == m_ledger.end();
    if (fresh) {
        it = m_ledger.insert(clave, LedgerDocument());
        it->company = m_a.companyId;
        it->clave = clave;
    }
    LedgerDocument& d = *it;
    // The manual run makes the document again, stage by stage, with fresh attempts.
    if (fresh || m_mode != RunMode::Automatic) {
        for (int i = 0; i < store::StageCount; ++i) {
            d.mark(Stage(i), StageState::Pending);
            d.stages[size_t(i)].attempts = 0;
        }
    }
    d.type = m_a.typeId;
    if (!sourcePath.isEmpty()) {
        d.sourcePath = fi.absoluteFilePath();
        d.size = fi.size();
        d.modified = fi.lastModified();
    }
    // Taken up, durably, before any file is put in place: a run cut off from here on leaves it to be
    // resumed. A group's documents are taken up together, before its files go in.
    if (fresh || m_mode != RunMode::Automatic) {
        if (m_perGroup > 1) {
            m_toTake << clave;
        } else {
            DurableCommits durable(m_dm.store());
            save(d);
        }
    }
    return d;
}

bool Run::stageDue(const LedgerDocument& d, Stage e) const
{
    const store::LedgerStage& s = d[e];
    if (s.state == StageState::Done)
        return false;
    if (m_mode != RunMode::Automatic)
        return true;
    if (!s.next.isValid())
        return s.state == StageState::Pending;
    return s.next <= m_now;
}

void Run::failStage(LedgerDocument& d, Stage e, const QString& error, bool counted)
{
    store::LedgerStage& s = d[e];
    const int n = s.attempts + 1;
    // Delivery depends on a peer that may come back: its tries are spaced and limited. What fails
    // here (a template, the disk, a file) is tried again on every run until it is mended.
    const bool delivery = e == Stage::Mail || e == Stage::Upload || e == Stage::Registration;
    d.mark(e, StageState::Failed, error, delivery ? m_retries.next(n, m_now) : m_now);
    s.attempts = n;
    ++m_summary.failures;
    m_summary.stageFailures.push_back({d.clave, store::stageName(e), error});
    m_summary.noteReason(d.clave + QStringLiteral(": ") + error);
    if (counted)
        ++m_failures;
}

bool Run::interrupted(LedgerDocument& d, Stage e)
{
    if (!m_dm.progress().cancelled())
        return false;
    d.mark(e, StageState::Pending);
    save(d);
    m_summary.stopped = true;
    ++m_summary.cancelledCount;
    m_dm.EscribeLog(QStringLiteral("Cancelado por el operador: queda pendiente ") + d.clave);
    return true;
}

bool Run::delivery(LedgerDocument& d, Stage e, const std::function<bool(QString*)>& send,
                      const std::function<QString()>& reason, const QString& recipients, int& sentCount)
{
    save(d);
    QString error;
    const bool ok = send(&error);
    if (!ok && interrupted(d, e))
        return false;
    if (ok) {
        d.mark(e, StageState::Done, {}, {}, sendingDatum(QDateTime::currentDateTime(), recipients));
        ++sentCount;
    } else {
        failStage(d, e, error.isEmpty() ? reason() : error);
    }
    save(d);
    return true;
}

QString Run::count(const LedgerDocument& d, const QString& sourcePath)
{
    if (d.isFinished())
        ++m_summary.processed;
    else
        ++m_summary.waiting;
    return d.done(Stage::PDF) ? report::storePath(m_a.storeDir, sourcePath, QStringLiteral(".pdf")) : QString();
}

void Run::failLedger(const QString& clave, const Error& e)
{
    // Without the server nothing more can be recorded: the pass ends at the next document instead of
    // failing every one (not here: this runs from the destructor too).
    if (m_noServer.isEmpty() && m_dm.store())
        m_noServer = m_dm.store()->serverLoss(e);
    // The ledger itself could not be read or written, or the key belongs to another file.
    m_dm.EscribeLog(e.message());
    ++m_summary.failures;
    m_summary.stageFailures.push_back({clave, store::stageName(Stage::Tracking), e.message()});
    ++m_failures;
}

void Run::requireServer() const
{
    if (!m_noServer.isEmpty())
        throw store::NoServer(m_noServer);
}

void Run::save(LedgerDocument& d)
{
    store::Ledger(*m_dm.store()).save(d);
}

RecordSet& Run::queryAdminPaq(const QString& serie, const QString& folio)
{
    return m_dm.LeeDatosAdminPaq(serie, folio, m_a.conceptCode, m_a.query, m_a.tipoDomDoc);
}

void Run::printCfdi(const QString& sourcePath, const QString& name, const DocumentProgress& documentProgress)
{
    QString serie;
    if (!m_dm.LeeXML(sourcePath, true, &serie)) {
        ++m_summary.failures; // logged, not in the count line
        m_dm.progress().documentResult(documentProgress, {});
        return;
    }
    // Printing makes nothing that could be lost, so the copy keeps its place before it.
    if (DocumentRow::read(queryAdminPaq(serie, m_dm.Cfdi().folio())).has)
        atomicCopy(sourcePath, inFolder(m_a.storeDir, name));
    m_dm.EnviaImpresora(true);
    ++m_summary.processed;
    m_dm.progress().documentResult(documentProgress, {});
}

bool Run::readCfdi(LedgerDocument& d, Job& t, const QString& name)
{
    QString serie;
    if (!m_dm.LeeXML(t.sourcePath, m_mode != RunMode::Automatic, &serie)) {
        // LeeXML logged why; the count line leaves it out. The records still hold the previous
        // document: nothing of it may be used for this one.
        failStage(d, Stage::PDF,
                   m_dm.Cfdi().lastError().isEmpty() ? QStringLiteral("No se pudo leer ") + t.sourcePath
                                                       : m_dm.Cfdi().lastError(),
                   false);
        return false;
    }
    const QString folio = m_dm.Cfdi().folio();
    RecordSet& x = m_dm.ClientDataSetXML();
    x.first();
    // Amounts are read through their text: the record keeps them as exact decimals.
    delivery::RegistrationDocument& r = t.r;
    r.pDocumento = serie + folio;
    r.pImporte = x.text(QStringLiteral("subTotal")).toDouble();
    r.pImpuesto = x.text(QStringLiteral("totalImpuestosTrasladados")).toDouble();
    r.pTotal = x.text(QStringLiteral("total")).toDouble();
    r.pRFC = x.text(QStringLiteral("Receptor_rfc"));
    r.pRazon = x.text(QStringLiteral("Receptor_nombre"));
    r.pArchivoXML = name;
    t.row = DocumentRow::read(queryAdminPaq(serie, folio));
    r.pCliente = t.row.client;
    r.pFecha = t.row.fecha;
    r.pVencimiento = t.row.dueDate;
    return true;
}

void Run::cfdi(const QString& sourcePath, const DocumentProgress& documentProgress)
{
    requireServer();
    m_dm.progress().document(documentProgress);
    ++m_summary.found;
    m_now = QDateTime::currentDateTime();
    const QString name = QFileInfo(sourcePath).fileName();
    if (m_mode == RunMode::Print) {
        printCfdi(sourcePath, name, documentProgress);
        return;
    }
    InProgress e;
    e.clave = cfdiKey(name);
    e.documentProgress = documentProgress;
    e.sourcePath = sourcePath;
    try {
        LedgerDocument& d = takeDocument(e.clave, sourcePath);
        auto t = std::make_unique<Job>();
        t->fiscal = true;
        t->sourcePath = sourcePath;
        t->xmlFile = sourcePath;
        if (readCfdi(d, *t, name)) {
            files(d, *t);
            e.work = std::move(t);
        } else {
            save(d);
            e.pdf = count(d, sourcePath);
        }
    } catch (const Error& x) {
        failLedger(e.clave, x);
    }
    enqueue(std::move(e));
}

void Run::folio(const QString& serie, qint64 folio, const DocumentProgress& documentProgress)
{
    requireServer();
    Progress& progress = m_dm.progress();
    progress.document(documentProgress);
    ++m_summary.found;
    m_now = QDateTime::currentDateTime();
    const QString text = QString::number(folio);

    if (m_mode != RunMode::Automatic && !DocumentRow::read(queryAdminPaq(serie, text)).has) {
        // A folio of the range that AdminPAQ does not have: nothing to print, make or send.
        ++m_summary.unknown;
        progress.documentResult(documentProgress, {});
        return;
    }
    if (m_mode == RunMode::Print) {
        m_dm.EnviaImpresora(true);
        ++m_summary.processed;
        progress.documentResult(documentProgress, {});
        return;
    }
    InProgress e;
    e.clave = report::nonFiscalName(m_a.typeId, serie, folio);
    e.documentProgress = documentProgress;
    try {
        LedgerDocument& d = takeDocument(e.clave, QString());
        auto t = std::make_unique<Job>();
        t->sourcePath = e.sourcePath = report::nonFiscalSource(m_a.storeDir, m_a.typeId, serie, folio);
        t->row = DocumentRow::read(queryAdminPaq(serie, text));
        delivery::RegistrationDocument& r = t->r;
        r.pDocumento = serie + text;
        r.pImporte = t->row.net;
        r.pImpuesto = t->row.impuesto;
        r.pTotal = t->row.total;
        r.pRFC = t->row.rfc;
        r.pRazon = t->row.businessName;
        r.pFecha = t->row.fecha;
        r.pVencimiento = t->row.dueDate;
        r.pCliente = t->row.client;
        files(d, *t);
        e.work = std::move(t);
    } catch (const Error& x) {
        failLedger(e.clave, x);
    }
    enqueue(std::move(e));
}

void Run::enqueue(InProgress&& e)
{
    m_inProgress.push_back(std::move(e));
    if (int(m_inProgress.size()) >= m_perGroup)
        commit();
}

void Run::files(LedgerDocument& d, Job& t)
{
    t.pdf = report::storePath(m_a.storeDir, t.sourcePath, QStringLiteral(".pdf"));
    // The XML copy of a document AdminPAQ knows comes first, as the process has it.
    xmlCopy(d, t);
    makePdf(d, t);
    if (d.done(Stage::PDF) || t.member[size_t(Stage::PDF)] >= 0)
        sheet(d, t);
}

void Run::xmlCopy(LedgerDocument& d, Job& t)
{
    if (!stageDue(d, Stage::XmlCopy) || !(t.row.has || !t.fiscal))
        return;
    t.change = true;
    const QString target = inFolder(m_a.storeDir, QFileInfo(t.xmlFile).fileName());
    if (!t.fiscal || QFileInfo(t.xmlFile).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) {
        d.mark(Stage::XmlCopy, StageState::Done);
        return;
    }
    QString error;
    const int n = m_group.size();
    if (stage([&] { atomicCopy(t.xmlFile, target, &m_group); }, &error))
        t.member[size_t(Stage::XmlCopy)] = n;
    else
        failStage(d, Stage::XmlCopy, error);
}

// PDF, with the printing that goes with making it.
void Run::makePdf(LedgerDocument& d, Job& t)
{
    if (!stageDue(d, Stage::PDF))
        return;
    t.change = true;
    if (m_a.printer && !stage([&] { m_dm.EnviaImpresora(false); })) {
        ++m_summary.failures;
        ++m_failures;
    }
    report::GeneraPdfData data;
    data.digitalStore = m_a.storeDir;
    data.document = m_a.document;
    data.group = &m_group;
    QString made, error;
    const int n = m_group.size();
    if (!stage([&] { made = m_dm.GeneraPDF(t.sourcePath, data); }, &error)) {
        failStage(d, Stage::PDF, error);
    } else if (made.isEmpty()) {
        // AdminPAQ does not know it (yet): it waits, neither made nor mailed, and is looked at again.
        // A manual run fails for it, outside the count line, which leaves it out.
        d.mark(Stage::PDF, StageState::Pending, QStringLiteral("no se encontraron datos en adminpaq"));
        if (m_mode != RunMode::Automatic) {
            ++m_summary.failures;
            m_summary.stageFailures.push_back({d.clave, store::stageName(Stage::PDF), d[Stage::PDF].error});
        }
    } else {
        t.member[size_t(Stage::PDF)] = n; // done once the group is in place
    }
}

void Run::sheet(LedgerDocument& d, Job& t)
{
    if (!stageDue(d, Stage::Sheet))
        return;
    t.change = true;
    if (!m_a.excel) {
        d.mark(Stage::Sheet, StageState::Done);
        return;
    }
    report::GeneraPdfData data;
    data.digitalStore = m_a.storeDir;
    data.document = m_a.document;
    data.pdf = false;
    data.excel = true;
    data.group = &m_group;
    QString error;
    const int n = m_group.size();
    if (!stage([&] { m_dm.GeneraPDF(t.sourcePath, data); }, &error))
        failStage(d, Stage::Sheet, error);
    else if (m_group.size() > n)
        t.member[size_t(Stage::Sheet)] = n;
    else
        d.mark(Stage::Sheet, StageState::Done); // nothing to write
}

void Run::commitFiles(std::vector<InProgress>& batch)
{
    if (m_group.isEmpty())
        return;
    m_group.commit();
    for (InProgress& e : batch) {
        if (!e.work)
            continue;
        LedgerDocument& d = m_ledger[e.clave];
        for (int i = 0; i < store::StageCount; ++i) {
            const int m = e.work->member[size_t(i)];
            if (m < 0)
                continue;
            const Stage stage = Stage(i);
            if (m_group.committed(m)) {
                d.mark(stage, StageState::Done);
                if (stage == Stage::PDF)
                    ++m_summary.pdfs;
                continue;
            }
            const QString target = stage == Stage::Sheet ? QDir::toNativeSeparators(m_group.target(m)) : m_group.target(m);
            const QString error = m_group.writeFailed(m) ? m_group.errorString(m)
                : (stage == Stage::PDF        ? QStringLiteral("No se pudo escribir el PDF ")
                   : stage == Stage::XmlCopy ? QStringLiteral("No se pudo copiar a ")
                                              : QStringLiteral("No se pudo escribir la hoja de cálculo "))
                    + target + QStringLiteral(": ") + m_group.errorString(m);
            m_dm.EscribeLog(error);
            failStage(d, stage, error);
        }
    }
    m_group.clear();
}

bool Run::takeGroup(std::vector<InProgress>& batch)
{
    if (m_toTake.isEmpty())
        return true;
    const QStringList keys = std::move(m_toTake);
    m_toTake.clear();
    store::LocalStore* s = m_dm.store();
    DurableCommits durable(s);
    try {
        if (!s)
            throw DbError(QStringLiteral("No están abiertas las tablas locales"));
        s->beginTransaction();
        for (const QString& clave : keys)
            save(m_ledger[clave]);
        s->commitTransaction();
        return true;
    } catch (const Error& x) {
        if (s)
            s->rollTransaction();
        // Not in the ledger, none of their files may go in: a file alone would pass for one made
        // before there was a ledger.
        m_group.clear();
        for (InProgress& e : batch)
            if (e.work && keys.contains(e.clave))
                e.error = x.message();
        return false;
    }
}

void Run::commit()
{
    if (m_inProgress.empty())
        return;
    std::vector<InProgress> batch = std::move(m_inProgress);
    m_inProgress.clear();
    if (takeGroup(batch))
        commitFiles(batch);
    // The ledger and tracking rows of a group commit together, after its files are in place.
    store::LocalStore* s = m_dm.store();
    const bool juntos = batch.size() > 1 && s;
    QString batchError;
    try {
        if (juntos)
            s->beginTransaction();
        for (InProgress& e : batch) {
            if (!e.work || !e.error.isEmpty())
                continue;
            try {
                deliveries(m_ledger[e.clave], *e.work);
            } catch (const Error& x) {
                e.error = x.message();
            }
        }
        if (juntos)
            s->commitTransaction();
    } catch (const Error& x) {
        if (juntos)
            s->rollTransaction();
        batchError = x.message();
    }
    for (InProgress& e : batch) {
        if (e.work) {
            if (!batchError.isEmpty() || !e.error.isEmpty())
                failLedger(e.clave, Error(batchError.isEmpty() ? e.error : batchError));
            else
                e.pdf = count(m_ledger[e.clave], e.sourcePath);
        }
        m_dm.progress().documentResult(e.documentProgress, e.pdf);
    }
}

void Run::deliveries(LedgerDocument& d, Job& t)
{
    if (!d.done(Stage::PDF)) {
        save(d);
        return;
    }
    bool goOn = true;
    mail(d, t, goOn);
    if (goOn)
        upload(d, t, goOn);
    if (!goOn)
        return;
    if (!t.change && d.done(Stage::Tracking) && !stageDue(d, Stage::Registration)) {
        save(d);
        return;
    }
    registerRow(d, t);
}

void Run::mail(LedgerDocument& d, Job& t, bool& goOn)
{
    if (!stageDue(d, Stage::Mail))
        return;
    t.change = true;
    // The automatic process (and every non-fiscal document) records a mail whenever the step did
    // not fail; the manual run of a CFDI only when one was asked for.
    const bool note = m_mode == RunMode::Automatic || !t.fiscal;
    if (!m_a.envioEMail) {
        d.mark(Stage::Mail, StageState::Done, {}, {},
                note ? sendingDatum(QDateTime::currentDateTime(), t.row.recipients) : QString(""));
        return;
    }
    // One Message-ID for every send of this document: a resend after a cut-off run is recognisable.
    const QString id = QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("%1|%2|%3|%4|%5")
                                                                        .arg(d.company)
                                                                        .arg(d.clave, QFileInfo(d.sourcePath).fileName())
                                                                        .arg(d.size)
                                                                        .arg(d.modified.toString(Qt::ISODateWithMs))
                                                                        .toUtf8(),
                                                                    QCryptographicHash::Sha1)
                                               .toHex()
                                               .left(32));
    const auto send = [&](QString* error) {
        return stage([&] { m_dm.EnviaMail(t.xmlFile, t.pdf, t.row.recipients, id); }, error) &&
            m_dm.errorSendingMail().isEmpty();
    };
    goOn = delivery(d, Stage::Mail, send, [&] { return m_dm.errorSendingMail(); }, t.row.recipients,
                    m_summary.mails);
}

void Run::upload(LedgerDocument& d, Job& t, bool& goOn)
{
    if (!stageDue(d, Stage::Upload))
        return;
    t.change = true;
    if (!t.fiscal || !m_a.subeFTP) {
        d.mark(Stage::Upload, StageState::Done, {}, {}, QString(""));
        return;
    }
    const auto send = [&](QString* error) {
        bool uploaded = false;
        return stage([&] { uploaded = m_dm.EnviaFTP(t.xmlFile, t.pdf); }, error) && uploaded;
    };
    goOn = delivery(d, Stage::Upload, send, [] { return QStringLiteral("no se cargaron los archivos al portal"); },
                    QString(), m_summary.loads);
}

// What the registration and the tracking row say of the stages before, from the ledger.
void Run::registrationData(const LedgerDocument& d, Job& t)
{
    delivery::RegistrationDocument& r = t.r;
    r.pEmpresa = m_a.empresaFTP;
    r.pTipoDoc = m_a.document;
    r.pArchivoPDF = QFileInfo(t.pdf).fileName();
    readSending(d[Stage::Mail].datum, r.pEnvioMail, r.pHoraEnvioMail, &r.pEnviadoAMail);
    if (t.fiscal) {
        QDateTime time;
        readSending(d[Stage::Upload].datum, r.pCargaFTP, time);
        r.pHoraCarga = time;
    } else {
        // No upload here: the upload flag follows the mail step and only opens the web registration.
        r.pCargaFTP = r.pEnvioMail;
        r.pHoraCarga = r.pHoraEnvioMail;
        if (!d.done(Stage::Mail)) {
            r.pEnvioMail = r.pCargaFTP = false;
            r.pEnviadoAMail = t.row.recipients;
        }
    }
}

// Registration and tracking row.
void Run::registerRow(LedgerDocument& d, Job& t)
{
    registrationData(d, t);
    const delivery::RegistrationDocument& r = t.r;
    delivery::RegistrationContext ctx = m_context ? *m_context : m_dm.registrationContext();
    const bool needed = (ctx.subeFTP && r.pCargaFTP) || ctx.local;
    if (d.done(Stage::Registration)) {
        ctx.previousStatus = d[Stage::Registration].datum;
    } else if (!needed) {
        // Not due while the stage it follows may still succeed; otherwise there is nothing to register.
        const bool wait = ctx.subeFTP && !d.done(t.fiscal ? Stage::Upload : Stage::Mail);
        if (!wait)
            d.mark(Stage::Registration, StageState::Done, {}, {}, QString(""));
        ctx.previousStatus = QString();
    } else if (!stageDue(d, Stage::Registration)) {
        ctx.previousStatus = QStringLiteral("0"); // failed before, waiting for its next try
    } else {
        // The web service may keep us waiting: what is made stays made if the run is cut off there.
        save(d);
    }
    ctx.onRegister = [&](const delivery::RegistrationResult& rr) {
        if (!rr.registration)
            return;
        if (rr.registered) {
            d.mark(Stage::Registration, StageState::Done, {}, {}, rr.status);
            ++m_summary.registeredCount;
        } else {
            failStage(d, Stage::Registration, rr.registrationError);
        }
    };
    store::LocalStore& s = *m_dm.store();
    ctx.saveRow = [&](const QVariantMap& row) {
        // The tracking row and the ledger that says it is written commit together.
        if (!s.isOpen(store::Table::Tracking))
            s.open(store::Table::Tracking);
        s.beginTransaction();
        try {
            m_dm.registerTracking(row);
            d.mark(Stage::Tracking, StageState::Done);
            save(d);
            s.commitTransaction();
        } catch (...) {
            s.rollTransaction();
            throw;
        }
    };
    const delivery::RegistrationResult rr = m_dm.RegistraDocumento(r, ctx);
    ++m_summary.records;
    if (!rr.row) {
        failStage(d, Stage::Tracking, rr.rowError);
        for (store::LedgerStage& e : d.stages)
            e.change = true; // the rolled-back write took them along
        save(d);
    }
}

} // namespace brevant
