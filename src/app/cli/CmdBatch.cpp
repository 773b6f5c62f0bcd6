// generar, automatico, servicio: the manual run and the automatic process without a window.
#include "app/cli/Cli.h"
#include "batch/DataModule.h"
#include "core/Error.h"

#include "core/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <cstdio>

namespace brevant {

namespace {

// Progress on standard error: one line rewritten in place on a terminal, plain lines otherwise.
class TerminalProgress : public Progress {
public:
    // Whether standard error is a terminal is asked once, here. The stop flag is optional and only
    // pointed to, so it must outlive this object; without one the run cannot be cancelled through
    // it.
    explicit TerminalProgress(QTextStream& err, const std::atomic<bool>* stop = nullptr)
        : m_err(err), m_tty(platform::isTerminal(stderr)), m_stop(stop) {}

    // Builds a line such as "Empresa · Tipo · documento 3 de 10 · f.xml"; off a terminal the last
    // part is the file as the run gave it.
    void document(const DocumentProgress& a) override
    {
        // On a terminal the line is rewritten in place, so it keeps to the file's name.
        const QString line = QStringLiteral("%1 · %2 · documento %3 de %4 · %5")
                                  .arg(a.company, a.type)
                                  .arg(a.numero)
                                  .arg(a.total)
                                  .arg(m_tty ? QFileInfo(a.file).fileName() : a.file);
        if (m_tty) {
            // The carriage return goes back to the first column and the escape sequence erases to
            // the end of the line, so a shorter text leaves no remains of a longer one. No line
            // break is written, which is what m_open records.
            m_err << "\r\033[K" << line;
            m_open = true;
        } else {
            m_err << line << "\n";
        }
        m_err.flush();
    }
    void documentResult(const DocumentProgress&, const QString& pdf) override
    {
        // An empty path means that the document left no PDF to list. The others are kept until the
        // run is over, so generar can print them on standard output apart from the progress.
        if (!pdf.isEmpty())
            m_pdfs << pdf;
    }
    bool cancelRequested() override { return m_stop && m_stop->load(); }
    void finish(const PassSummary&) override { closeLine(); }
    void closeLine()
    {
        // m_open is set only on a terminal and cleared here, so a second call, or one without any
        // document before it, writes nothing.
        if (m_open) {
            m_err << "\n";
            m_err.flush();
            m_open = false;
        }
    }
    const QStringList& pdfs() const { return m_pdfs; }

private:
    QTextStream& m_err;
    bool m_tty;
    const std::atomic<bool>* m_stop;
    bool m_open = false;
    QStringList m_pdfs;
};

// The watcher leaves the data module with the command, also when the run throws.
struct WithProgress {
    // The data module keeps a pointer to the watcher, so the watcher must be declared before this
    // guard and outlive it.
    WithProgress(TDataModuleBrevantInvoice& dm, Progress& p) : m_dm(dm) { m_dm.setProgress(&p); }
    // Sets no watcher at all; one that was set before the guard is not brought back.
    ~WithProgress() { m_dm.setProgress(nullptr); }
    TDataModuleBrevantInvoice& m_dm;
};

double numero(const Args& a, const QString& option)
{
    bool ok = false;
    const double v = a.required(option).trimmed().toDouble(&ok);
    if (!ok)
        throw UsageError(option + QStringLiteral(" no es un número: ") + a.value(option));
    return v;
}

// The counts by stage and one line per failure, on standard error.
void countInError(CliContext& ctx, const PassSummary& r)
{
    for (const QString& l : r.detail())
        ctx.err << l << "\n";
    ctx.err.flush();
}

} // namespace

BREVANT_COMMAND("generar",
                "generar --tipo ID [--imprimir] FILE.xml ...\n"
                "generar --tipo ID --serie S --del N --al M [--imprimir]",
                "the manual run of a document type: PDFs, printing, mail, upload and tracking (--imprimir: print only)")
{
    Args a(ctx.args, {QStringLiteral("--tipo="), QStringLiteral("--imprimir"), QStringLiteral("--serie="),
                      QStringLiteral("--del="), QStringLiteral("--al=")});
    bool ok = false;
    const int id = a.required(QStringLiteral("--tipo")).toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--tipo no es un ID de tipo de documento: ") + a.value(QStringLiteral("--tipo")));
    const bool printButton = a.has(QStringLiteral("--imprimir"));
    TDataModuleBrevantInvoice& dm = ctx.companyDataModule();
    // The type has to be selected before typeValue() is asked, since the selected type decides
    // whether the run takes XML files or a range of folios.
    if (!dm.selectTypeById(id))
        throw Error(QStringLiteral("la empresa activa no tiene el tipo de documento %1 (brevantinvoice tipo list)").arg(id));
    // One of the three options is enough to count as asking for folios, so a fiscal type refuses
    // even a lone --serie instead of ignoring it.
    const bool folios = a.has(QStringLiteral("--serie")) || a.has(QStringLiteral("--del")) || a.has(QStringLiteral("--al"));
    if (dm.typeValue(QStringLiteral("DocumentoDigital")).toBool()) {
        if (folios)
            throw UsageError(QStringLiteral("el tipo %1 es fiscal: se genera de archivos XML, no de folios").arg(id));
        // At least one file is needed; the upper bound, 1048576, is there only because the call
        // wants one.
        a.expectPositional(1, 1 << 20);
        for (const QString& f : a.positional())
            ctx.prompts.answerFiles << QFileInfo(f).absoluteFilePath();
    } else {
        a.expectPositional(0, 0);
        // Only the two ends of the range are compulsory. A missing --serie goes on as an empty
        // series.
        if (!a.has(QStringLiteral("--del")) || !a.has(QStringLiteral("--al")))
            throw UsageError(QStringLiteral("el tipo %1 no es fiscal: faltan --del y --al").arg(id));
        ctx.prompts.answerFolios =
            FolioRange{a.value(QStringLiteral("--serie")), numero(a, QStringLiteral("--del")), numero(a, QStringLiteral("--al"))};
    }
    // The answers have to be in place before GenerarDocumento() starts, because the call itself
    // receives nothing but the print flag.
    ctx.prompts.answerPick = QString::number(id);
    ctx.prompts.answerPrint = printButton;

    TerminalProgress progress(ctx.err);
    {
        // The inner block takes the watcher off as soon as the run ends or throws, while progress
        // lives on for its list of PDFs to be printed below.
        WithProgress con(dm, progress);
        dm.GenerarDocumento(printButton);
    }
    for (const QString& pdf : progress.pdfs())
        ctx.out << pdf << "\n";
    ctx.out << dm.summary().line() << "\n" << dm.summary().count << "\n";
    countInError(ctx, dm.summary());
    // Success is read from the wording of the count line, so changing that phrase where it is made
    // changes this exit code. A failed stage gives 1 even when the phrase is there.
    return dm.summary().count.startsWith(QLatin1String("Proceso finalizado exitosamente")) && dm.summary().stageFailures.isEmpty() ? 0 : 1;
}

BREVANT_COMMAND("automatico", "automatico",
                "one pass of the automatic process over every company and document type, then exit")
{
    Args(ctx.args, {}).expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    TerminalProgress progress(ctx.err);
    {
        WithProgress con(dm, progress);
        // The pass runs within this call, so the summary read afterwards is that of this pass.
        dm.automaticProcess();
    }
    ctx.out << dm.summary().line() << "\n";
    countInError(ctx, dm.summary());
    // The error that ended the pass was shown on standard error.
    return dm.summary().error.isEmpty() && dm.summary().stageFailures.isEmpty() && dm.summary().failures == 0 ? 0 : 1;
}

BREVANT_TEXT_COMMAND("pendientes", "pendientes [--csv]",
                     "documents with a failed or waiting stage: stage, attempts, last error and next try")
{
    Args a(ctx.args, {QStringLiteral("--csv")});
    a.expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    const bool csv = a.has(QStringLiteral("--csv"));
    const QStringList head = {QStringLiteral("Empresa"), QStringLiteral("Tipo"), QStringLiteral("Documento"), QStringLiteral("Etapa"),
                                QStringLiteral("Estado"), QStringLiteral("Intentos"), QStringLiteral("Error"), QStringLiteral("Proximo")};
    // Header and rows go through the same function, which keeps the eight columns in step in both
    // forms. The tab form is joined as it is; only the CSV form passes through csvField().
    const auto line = [&](const QStringList& campos) {
        if (!csv) {
            ctx.out << campos.join(QLatin1Char('\t')) << "\n";
            return;
        }
        QStringList f;
        for (const QString& c : campos)
            f << csvField(c);
        ctx.out << f.join(QLatin1Char(',')) << "\n";
    };
    line(head);
    // One document gives a line for each of its pending stages, with company, type and key
    // repeated.
    for (const store::LedgerDocument& d : dm.pending())
        for (const store::PendingRow& p : store::pendingRows(d))
            line({QString::number(d.company), QString::number(d.type), d.clave, p.stage, p.state, QString::number(p.attempts), p.error,
                   p.next});
    return 0;
}

BREVANT_TEXT_COMMAND("reintenta", "reintenta DOCUMENT|--todos",
                     "makes the failed and waiting stages of a document (or of all) due at the next pass, with fresh attempts")
{
    Args a(ctx.args, {QStringLiteral("--todos")});
    const bool all = a.has(QStringLiteral("--todos"));
    a.expectPositional(all ? 0 : 1, all ? 0 : 1);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    const QString document = all ? QString() : a.positional().front();
    const int n = dm.retry(document);
    if (n == 0 && !all)
        throw Error(QStringLiteral("no hay etapas pendientes del documento %1 (brevantinvoice pendientes)").arg(document));
    ctx.out << n << "\n";
    return 0;
}

BREVANT_COMMAND("servicio", "servicio",
                "the automatic process on its timer (\"Milisegundos para proceso automatico\") until SIGTERM or SIGINT (Ctrl+C, closing the console, logoff or shutdown on Windows)")
{
    Args(ctx.args, {}).expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    if (!dm.automaticSending())
        throw Error(QStringLiteral("el envío automático está apagado (brevantinvoice settings set EnvioAutomatico T)"));

    // A stop request (SIGTERM, SIGINT; the console's events on Windows) ends the wait at once and a
    // running pass after its current document.
    platform::StopRequest stop([&dm] {
        dm.stopTimer1();
        QCoreApplication::quit();
    });
    TerminalProgress progress(ctx.err, &platform::StopRequest::flag());
    WithProgress con(dm, progress);
    const QString text = dm.settings().LeeRegistro(QStringLiteral("Milisegundos para proceso automatico"));
    const int interval = TDataModuleBrevantInvoice::automaticInterval(text);
    ctx.err << "brevantinvoice servicio: un proceso automático cada " << interval << " ms\n";
    ctx.err.flush();
    // Qt calls the slots of a signal in the order they were connected, and this one relies on it:
    // connected ahead of the data module's own, it would report the summary of the pass before.
    QObject::connect(&dm.timer1(), &QTimer::timeout, [&] {
        // The pass ran inside the tick (the data module's own connection comes first).
        ctx.out << dm.summary().line() << "\n";
        ctx.out.flush();
        dm.saveLog();
        // The stop request is tested first because its callback also stops the timer; the other
        // way round, an ordinary stop would be reported as automatic sending switched off.
        if (stop.requested()) {
            dm.stopTimer1();
            QCoreApplication::quit();
        } else if (!dm.timer1().isActive()) {
            // Without an active timer no further tick would come and the event loop would wait for
            // nothing, so it is ended here.
            ctx.err << "brevantinvoice servicio: el envío automático se apagó\n";
            ctx.err.flush();
            QCoreApplication::quit();
        }
    });
    dm.configureTimer1(interval);
    // quit() has no effect on a loop that has not started, so a stop that came during the setup
    // has to be caught here or exec() would wait on regardless.
    if (!stop.requested())
        QCoreApplication::exec();
    dm.stopTimer1();
    ctx.err << "brevantinvoice servicio: detenido\n";
    return 0;
}

} // namespace brevant
