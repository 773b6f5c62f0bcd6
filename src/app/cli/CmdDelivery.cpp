// Delivery from the command line: mail, portal upload and its account, tracking registration.
#include "app/cli/Cli.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "store/LocalStore.h"

#include <QDateTime>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {
namespace {


// The common start of mail, ftp and registra. They call it after checking their required
// arguments, so a mistyped command fails before the data module is started.
TDataModuleBrevantInvoice& withCompany(CliContext& ctx)
{
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    if (!dm.hasActiveCompany())
        throw Error(QStringLiteral("no hay empresa activa (brevantinvoice empresa selecciona NOMBRE)"));
    return dm;
}

// A log line without its time stamp (as many blank-separated words as the stamp has now).
QString noTime(const QString& line)
{
    // Blanks in a stamp made now, plus one, give its words. If the stamp were "2024-01-31
    // 10:00:00" that would be 2, and "Error X 2024-01-31 10:00:00" would be cut at position 18,
    // then at 7, leaving "Error X". Counting a fresh stamp keeps this in step with the log's
    // format.
    const int words = int(RunLog::timestamp(QDateTime::currentDateTime()).count(QLatin1Char(' '))) + 1;
    qsizetype cut = line.size();
    for (int i = 0; i < words && cut > 0; ++i)
        cut = line.lastIndexOf(QLatin1Char(' '), cut - 1);
    // A line with too few words to hold a stamp runs out of blanks and is returned whole.
    return cut > 0 ? line.left(cut) : line;
}

// The failures a run logged since line `from`: the line after each "Inicia X" that is not "Termina X".
QStringList failures(const RunLog& log, qsizetype from)
{
    QStringList out;
    const QStringList& l = log.lines();
    // Looks at pairs of lines, so an "Inicia" on the last line, with nothing after it, is not
    // counted. Nested steps are not failures either: in "Inicia A", "Inicia B", "no hay red" only
    // the third line is returned, for B.
    for (qsizetype i = from; i + 1 < l.size(); ++i)
        if (l[i].startsWith(QLatin1String("Inicia ")) && !l[i + 1].startsWith(QLatin1String("Termina ")) &&
            !l[i + 1].startsWith(QLatin1String("Inicia ")))
            out << noTime(l[i + 1]);
    return out;
}

} // namespace

BREVANT_TEXT_COMMAND("mail", "mail --para LIST [--xml FILE] --pdf FILE [--tipo ID]",
                "mails the PDF (and XML) of a document to LIST (\";\"-separated) with the active company's settings")
{
    Args a(ctx.args, {QStringLiteral("--para="), QStringLiteral("--xml="), QStringLiteral("--pdf="), QStringLiteral("--tipo=")});
    a.expectPositional(0, 0);
    const QString para = a.required(QStringLiteral("--para")), pdf = a.required(QStringLiteral("--pdf"));
    TDataModuleBrevantInvoice& dm = withCompany(ctx);
    if (a.has(QStringLiteral("--tipo"))) {
        bool ok = false;
        const int id = a.value(QStringLiteral("--tipo")).toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("--tipo lleva el ID de un tipo de documento"));
        if (!dm.selectTypeById(id))
            throw Error(QStringLiteral("la empresa activa no tiene el tipo de documento %1").arg(id));
    } else if (const QList<Row> types = dm.store()->activeTypes(); !types.isEmpty()) {
        // Without --tipo the first active type is selected; when there is none, the mail is sent
        // with no type chosen here.
        dm.selectTypeById(types.front().value(QStringLiteral("ID")).toInt());
    }
    // The outcome is not in a return value: an empty errorSendingMail() afterwards means that it
    // went out. A missing --xml goes on as an empty name.
    dm.EnviaMail(a.value(QStringLiteral("--xml")), pdf, para);
    if (!dm.errorSendingMail().isEmpty())
        throw Error(dm.errorSendingMail());
    ctx.out << "enviado\n";
    return 0;
}

BREVANT_TEXT_COMMAND("ftp", "ftp [--xml FILE] --pdf FILE",
                "uploads XML and PDF to BrevantInvoice/<EmpresaFTPC> on the portal (brevantinvoice portal set)")
{
    Args a(ctx.args, {QStringLiteral("--xml="), QStringLiteral("--pdf=")});
    a.expectPositional(0, 0);
    const QString pdf = a.required(QStringLiteral("--pdf"));
    TDataModuleBrevantInvoice& dm = withCompany(ctx);
    // Marks the end of the log, so that only lines written by this upload are searched for the
    // reason.
    const qsizetype from = dm.gLog().size();
    if (!dm.EnviaFTP(a.value(QStringLiteral("--xml")), pdf)) {
        QStringList reason;
        // Takes every new line that is not a start or end mark, where failures() takes only the
        // line right after a start.
        for (const QString& l : dm.gLog().lines().mid(from))
            if (!l.startsWith(QLatin1String("Inicia ")) && !l.startsWith(QLatin1String("Termina ")))
                reason << noTime(l);
        throw Error(reason.isEmpty() ? QString::fromUtf8("no se cargó") : reason.join(QStringLiteral("; ")));
    }
    ctx.out << "cargado\n";
    return 0;
}

BREVANT_TEXT_COMMAND("portal", "portal set [host=HOST[:PORT]] [usuario=NAME] [password=-] [ftps=T|F]\nportal show",
                "the portal's FTP account for every company (password read from standard input, shown masked)")
{
    Args a(ctx.args, {});
    a.expectPositional(1, 10);
    const QStringList words = a.positional();
    // The account serves every company, so no active one is asked for here.
    TDataModuleBrevantInvoice& dm = ctx.dataModule();
    if (words[0] == QLatin1String("show")) {
        a.expectPositional(1, 1);
        const delivery::ConfigPortal p = dm.readPortal();
        // The mask has a fixed width, so it tells that a password is set but not how long it is;
        // an unset one is shown empty.
        ctx.out << "host\t" << p.address() << "\n"
                << "usuario\t" << p.usuario << "\n"
                << "password\t" << (p.password.isEmpty() ? QString() : QStringLiteral("********")) << "\n"
                << "ftps\t" << (p.ftps ? "T" : "F") << "\n"
                << "archivo\t" << dm.installation().path() << "\n";
        return 0;
    }
    if (words[0] != QLatin1String("set") || words.size() < 2)
        throw UsageError(QStringLiteral("portal set DATO=VALOR ... o portal show"));
    // Every name is checked before writePortal() is called, so one unknown name leaves the whole
    // account as it was.
    const QMap<QString, QString> changes = settingsFromWords(words.mid(1));
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it.key() != QLatin1String("host") && it.key() != QLatin1String("usuario") && it.key() != QLatin1String("ftps") &&
            it.key() != QLatin1String("password"))
            throw UsageError(QStringLiteral("dato del portal desconocido: %1 (host, usuario, password, ftps)").arg(it.key()));
    dm.writePortal(changes);
    return 0;
}

BREVANT_TEXT_COMMAND("registra", "registra pEmpresa=N pTipoDoc=TEXT pDocumento=TEXT ... pCliente=TEXT",
                "registers a document with the web service (when due) and in the tracking table; the twenty values by name")
{
    Args a(ctx.args, {});
    delivery::RegistrationDocument d;
    // Empty counts as 0. ok stays false in that case because nothing was converted, hence the
    // second test for an empty text.
    const auto numero = [](const QString& n, const QString& v) {
        bool ok = false;
        const double x = v.isEmpty() ? 0 : v.toDouble(&ok);
        if (!ok && !v.isEmpty())
            throw UsageError(QStringLiteral("%1 lleva un número: %2").arg(n, v));
        return x;
    };
    // T and F are taken in either case, and empty counts as F; anything else is an error and not a
    // silent false.
    const auto boolean = [](const QString& n, const QString& v) {
        if (v.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
            return true;
        if (v.isEmpty() || v.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0)
            return false;
        throw UsageError(QStringLiteral("%1 lleva T o F: %2").arg(n, v));
    };
    // Empty or 0 is the zero time (not written).
    const auto fecha = [](const QString& n, const QString& v) {
        if (v.isEmpty() || v == QLatin1String("0"))
            return QDateTime();
        // A date alone stands for midnight: 2024-01-31 becomes 2024-01-31T00:00.
        QDateTime t = QDateTime::fromString(v, Qt::ISODate);
        if (!t.isValid())
            t = QDateTime(QDate::fromString(v, Qt::ISODate), QTime(0, 0));
        if (!t.isValid())
            throw UsageError(QStringLiteral("%1 lleva una fecha AAAA-MM-DD o AAAA-MM-DDTHH:MM:SS: %2").arg(n, v));
        return t;
    };
    for (const QString& w : a.positional()) {
        // Only the first equals sign separates, so pRazon=A=B gives the value "A=B". A word
        // without one, or with nothing before it, is refused.
        const qsizetype eq = w.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw UsageError(QStringLiteral("se esperaba NOMBRE=VALOR: %1").arg(w));
        const QString n = w.left(eq), v = w.mid(eq + 1);
        // Names are compared in lower case, while messages show them as typed. A name given twice
        // keeps its last value, and one not given leaves the field as the structure starts it.
        const QString k = n.toLower();
        // Unlike the amounts, an empty company number is refused, since toInt() fails on it.
        if (k == QLatin1String("pempresa")) {
            bool ok = false;
            d.pEmpresa = v.toInt(&ok);
            if (!ok)
                throw UsageError(QStringLiteral("pEmpresa lleva un número entero: %1").arg(v));
        } else if (k == QLatin1String("ptipodoc")) d.pTipoDoc = v;
        else if (k == QLatin1String("pdocumento")) d.pDocumento = v;
        else if (k == QLatin1String("pimporte")) d.pImporte = numero(n, v);
        else if (k == QLatin1String("pimpuesto")) d.pImpuesto = numero(n, v);
        else if (k == QLatin1String("ptotal")) d.pTotal = numero(n, v);
        else if (k == QLatin1String("ppagado")) d.pPagado = boolean(n, v);
        else if (k == QLatin1String("pestado")) d.pEstado = v;
        else if (k == QLatin1String("parchivoxml")) d.pArchivoXML = v;
        else if (k == QLatin1String("parchivopdf")) d.pArchivoPDF = v;
        else if (k == QLatin1String("penviomail")) d.pEnvioMail = boolean(n, v);
        else if (k == QLatin1String("penviadoamail")) d.pEnviadoAMail = v;
        else if (k == QLatin1String("phoraenviomail")) d.pHoraEnvioMail = fecha(n, v);
        else if (k == QLatin1String("pcargaftp")) d.pCargaFTP = boolean(n, v);
        else if (k == QLatin1String("phoracarga")) d.pHoraCarga = fecha(n, v);
        else if (k == QLatin1String("prfc")) d.pRFC = v;
        else if (k == QLatin1String("prazon")) d.pRazon = v;
        else if (k == QLatin1String("pfecha")) d.pFecha = fecha(n, v);
        else if (k == QLatin1String("pvencimiento")) d.pVencimiento = fecha(n, v);
        else if (k == QLatin1String("pcliente")) d.pCliente = v;
        else throw UsageError(QStringLiteral("valor desconocido: %1").arg(n));
    }
    if (d.pTipoDoc.isEmpty() || d.pDocumento.isEmpty())
        throw UsageError(QStringLiteral("pTipoDoc y pDocumento forman la clave del registro"));
    TDataModuleBrevantInvoice& dm = withCompany(ctx);
    // RegistraDocumento() is judged by what it logs, so the log's length is taken first and
    // failures() reads only from there on.
    const qsizetype from = dm.gLog().size();
    dm.RegistraDocumento(d);
    const QStringList f = failures(dm.gLog(), from);
    if (!f.isEmpty())
        throw Error(f.join(QStringLiteral("; ")));
    ctx.out << "registrado\n";
    return 0;
}

} // namespace brevant
