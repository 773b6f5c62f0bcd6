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
class ProgresoTerminal : public Progreso {
public:
    explicit ProgresoTerminal(QTextStream& err, const std::atomic<bool>* detener = nullptr)
        : m_err(err), m_tty(platform::isTerminal(stderr)), m_detener(detener) {}

    void documento(const AvanceDocumento& a) override
    {
        // On a terminal the line is rewritten in place, so it keeps to the file's name.
        const QString linea = QStringLiteral("%1 · %2 · documento %3 de %4 · %5")
                                  .arg(a.empresa, a.tipo)
                                  .arg(a.numero)
                                  .arg(a.total)
                                  .arg(m_tty ? QFileInfo(a.archivo).fileName() : a.archivo);
        if (m_tty) {
            m_err << "\r\033[K" << linea;
            m_abierta = true;
        } else {
            m_err << linea << "\n";
        }
        m_err.flush();
    }
    void resultado(const AvanceDocumento&, const QString& pdf) override
    {
        if (!pdf.isEmpty())
            m_pdfs << pdf;
    }
    bool cancelar() override { return m_detener && m_detener->load(); }
    void termina(const ResumenProceso&) override { cierraLinea(); }
    void cierraLinea()
    {
        if (m_abierta) {
            m_err << "\n";
            m_err.flush();
            m_abierta = false;
        }
    }
    const QStringList& pdfs() const { return m_pdfs; }

private:
    QTextStream& m_err;
    bool m_tty;
    const std::atomic<bool>* m_detener;
    bool m_abierta = false;
    QStringList m_pdfs;
};

// The watcher leaves the data module with the command, also when the run throws.
struct ConProgreso {
    ConProgreso(TDataModuleBrevantInvoice& dm, Progreso& p) : m_dm(dm) { m_dm.setProgreso(&p); }
    ~ConProgreso() { m_dm.setProgreso(nullptr); }
    TDataModuleBrevantInvoice& m_dm;
};

double numero(const Args& a, const QString& opcion)
{
    bool ok = false;
    const double v = a.required(opcion).trimmed().toDouble(&ok);
    if (!ok)
        throw UsageError(opcion + QStringLiteral(" no es un número: ") + a.value(opcion));
    return v;
}

// The counts by stage and one line per failure, on standard error.
void cuentaEnError(CliContext& ctx, const ResumenProceso& r)
{
    for (const QString& l : r.detalle())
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
    const bool imprimir = a.has(QStringLiteral("--imprimir"));
    TDataModuleBrevantInvoice& dm = ctx.companyDataModule();
    if (!dm.seleccionaTipoPorId(id))
        throw Error(QStringLiteral("la empresa activa no tiene el tipo de documento %1 (brevantinvoice tipo list)").arg(id));
    const bool folios = a.has(QStringLiteral("--serie")) || a.has(QStringLiteral("--del")) || a.has(QStringLiteral("--al"));
    if (dm.tipoValor(QStringLiteral("DocumentoDigital")).toBool()) {
        if (folios)
            throw UsageError(QStringLiteral("el tipo %1 es fiscal: se genera de archivos XML, no de folios").arg(id));
        a.expectPositional(1, 1 << 20);
        for (const QString& f : a.positional())
            ctx.prompts.answerFiles << QFileInfo(f).absoluteFilePath();
    } else {
        a.expectPositional(0, 0);
        if (!a.has(QStringLiteral("--del")) || !a.has(QStringLiteral("--al")))
            throw UsageError(QStringLiteral("el tipo %1 no es fiscal: faltan --del y --al").arg(id));
        ctx.prompts.answerFolios =
            FolioRange{a.value(QStringLiteral("--serie")), numero(a, QStringLiteral("--del")), numero(a, QStringLiteral("--al"))};
    }
    ctx.prompts.answerPick = QString::number(id);
    ctx.prompts.answerPrint = imprimir;

    ProgresoTerminal progreso(ctx.err);
    {
        ConProgreso con(dm, progreso);
        dm.GenerarDocumento(imprimir);
    }
    for (const QString& pdf : progreso.pdfs())
        ctx.out << pdf << "\n";
    ctx.out << dm.resumen().linea() << "\n" << dm.resumen().conteo << "\n";
    cuentaEnError(ctx, dm.resumen());
    return dm.resumen().conteo.startsWith(QLatin1String("Proceso finalizado exitosamente")) && dm.resumen().fallasEtapa.isEmpty() ? 0 : 1;
}

BREVANT_COMMAND("automatico", "automatico",
                "one pass of the automatic process over every company and document type, then exit")
{
    Args(ctx.args, {}).expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    ProgresoTerminal progreso(ctx.err);
    {
        ConProgreso con(dm, progreso);
        dm.ProcesoAutomatico();
    }
    ctx.out << dm.resumen().linea() << "\n";
    cuentaEnError(ctx, dm.resumen());
    // The error that ended the pass was shown on standard error.
    return dm.resumen().error.isEmpty() && dm.resumen().fallasEtapa.isEmpty() && dm.resumen().fallas == 0 ? 0 : 1;
}

BREVANT_TEXT_COMMAND("pendientes", "pendientes [--csv]",
                     "documents with a failed or waiting stage: stage, attempts, last error and next try")
{
    Args a(ctx.args, {QStringLiteral("--csv")});
    a.expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    const bool csv = a.has(QStringLiteral("--csv"));
    const QStringList cabeza = {QStringLiteral("Empresa"), QStringLiteral("Tipo"), QStringLiteral("Documento"), QStringLiteral("Etapa"),
                                QStringLiteral("Estado"), QStringLiteral("Intentos"), QStringLiteral("Error"), QStringLiteral("Proximo")};
    const auto linea = [&](const QStringList& campos) {
        if (!csv) {
            ctx.out << campos.join(QLatin1Char('\t')) << "\n";
            return;
        }
        QStringList f;
        for (const QString& c : campos)
            f << csvField(c);
        ctx.out << f.join(QLatin1Char(',')) << "\n";
    };
    linea(cabeza);
    for (const store::DocumentoBitacora& d : dm.pendientes())
        for (const store::FilaPendiente& p : store::filasPendientes(d))
            linea({QString::number(d.empresa), QString::number(d.tipo), d.clave, p.etapa, p.estado, QString::number(p.intentos), p.error,
                   p.proximo});
    return 0;
}

BREVANT_TEXT_COMMAND("reintenta", "reintenta DOCUMENT|--todos",
                     "makes the failed and waiting stages of a document (or of all) due at the next pass, with fresh attempts")
{
    Args a(ctx.args, {QStringLiteral("--todos")});
    const bool todos = a.has(QStringLiteral("--todos"));
    a.expectPositional(todos ? 0 : 1, todos ? 0 : 1);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    const QString documento = todos ? QString() : a.positional().front();
    const int n = dm.reintenta(documento);
    if (n == 0 && !todos)
        throw Error(QStringLiteral("no hay etapas pendientes del documento %1 (brevantinvoice pendientes)").arg(documento));
    ctx.out << n << "\n";
    return 0;
}

BREVANT_COMMAND("servicio", "servicio",
                "the automatic process on its timer (\"Milisegundos para proceso automatico\") until SIGTERM or SIGINT (Ctrl+C, closing the console, logoff or shutdown on Windows)")
{
    Args(ctx.args, {}).expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    if (!dm.EnvioAutomatico())
        throw Error(QStringLiteral("el envío automático está apagado (brevantinvoice settings set EnvioAutomatico T)"));

    // A stop request (SIGTERM, SIGINT; the console's events on Windows) ends the wait at once and a
    // running pass after its current document.
    platform::StopRequest detener([&dm] {
        dm.DetenTimer1();
        QCoreApplication::quit();
    });
    ProgresoTerminal progreso(ctx.err, &platform::StopRequest::flag());
    ConProgreso con(dm, progreso);
    const QString texto = dm.settings().LeeRegistro(QStringLiteral("Milisegundos para proceso automatico"));
    const int intervalo = TDataModuleBrevantInvoice::IntervaloAutomatico(texto);
    ctx.err << "brevantinvoice servicio: un proceso automático cada " << intervalo << " ms\n";
    ctx.err.flush();
    QObject::connect(&dm.timer1(), &QTimer::timeout, [&] {
        // The pass ran inside the tick (the data module's own connection comes first).
        ctx.out << dm.resumen().linea() << "\n";
        ctx.out.flush();
        dm.saveLog();
        if (detener.requested()) {
            dm.DetenTimer1();
            QCoreApplication::quit();
        } else if (!dm.timer1().isActive()) {
            ctx.err << "brevantinvoice servicio: el envío automático se apagó\n";
            ctx.err.flush();
            QCoreApplication::quit();
        }
    });
    dm.ConfiguraTimer1(intervalo);
    if (!detener.requested())
        QCoreApplication::exec();
    dm.DetenTimer1();
    ctx.err << "brevantinvoice servicio: detenido\n";
    return 0;
}

} // namespace brevant
