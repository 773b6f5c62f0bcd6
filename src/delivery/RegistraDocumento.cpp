/*
 * Closes the work on one document: registers it with the web service when that is due, then saves
 * its tracking row. RegistraDocumento runs both steps through stage, which turns a failure into a
 * log line and an error text, so a failed registration still gets its row. The same
 * RegistrationDocument feeds registraTexts for the service and trackingRow for the table. The two
 * steps are linked by the status, which the first one settles and the second one stores.
 */
#include "delivery/RegistraDocumento.h"

#include "core/Error.h"
#include "core/NumberFormat.h"
#include "core/RunLog.h"

#include <QLocale>

namespace brevant::delivery {

QString normalizeRfc(const QString& rfc)
{
    QString r = rfc;
    r.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    return r;
}

QString generalText(double v)
{
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 comes out as 0.3. From 1e15 upwards
    // and below 0.0001 the result has an exponent, which is rewritten below.
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1.5e+20 -> 1.5E20, 1e-07 -> 1E-7
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        exp.remove(0, (exp.startsWith(QLatin1Char('+')) || neg) ? 1 : 0);
        // Stops at one digit so that the exponent cannot become empty.
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = s.left(e) + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(QLatin1Char('.'), DecimalSeparatorRegional());
    return s;
}

namespace {
QString shortDate(const QDateTime& d)
{
    return d.isValid() ? QLocale::system().toString(d.date(), QLocale::ShortFormat) : QString();
}
} // namespace

QStringList registraTexts(const RegistrationDocument& d, const QString& usuario, const QString& clave)
{
    // The order is a contract with RegistraPaginaWeb, which passes the texts on by position and
    // takes index 1 as the password to keep out of error messages. True is written as -1, and an
    // invalid date as an empty text.
    return {usuario,
            clave,
            QString::number(d.pEmpresa),
            normalizeRfc(d.pRFC),
            d.pDocumento,
            d.pArchivoXML,
            d.pArchivoPDF,
            d.pPagado ? QStringLiteral("-1") : QStringLiteral("0"),
            d.pEstado,
            d.pTipoDoc,
            shortDate(d.pFecha),
            shortDate(d.pVencimiento),
            generalText(d.pTotal),
            d.pCliente};
}

QVariantMap trackingRow(const RegistrationDocument& d, const QString& status)
{
    QVariantMap f;
    f.insert(QStringLiteral("Emprasidiv"), d.pEmpresa);
    f.insert(QStringLiteral("Tipodoc"), d.pTipoDoc);
    f.insert(QStringLiteral("CLIENTE"), d.pCliente);
    f.insert(QStringLiteral("Documento"), d.pDocumento);
    f.insert(QStringLiteral("Importe"), d.pImporte);
    f.insert(QStringLiteral("Impuesto"), d.pImpuesto);
    f.insert(QStringLiteral("Total"), d.pTotal);
    f.insert(QStringLiteral("Pagado"), d.pPagado);
    f.insert(QStringLiteral("Estatus"), status);
    f.insert(QStringLiteral("Axml"), d.pArchivoXML);
    f.insert(QStringLiteral("Apdf"), d.pArchivoPDF);
    f.insert(QStringLiteral("Enviomail"), d.pEnvioMail);
    f.insert(QStringLiteral("Enviadoamail"), d.pEnviadoAMail);
    // An invalid time leaves its key out of the map, whereas Fecha and Vencimiento below keep
    // their key with a null value.
    if (d.pHoraEnvioMail.isValid())
        f.insert(QStringLiteral("HoraEnvioMail"), d.pHoraEnvioMail);
    f.insert(QStringLiteral("CargaFTP"), d.pCargaFTP);
    if (d.pHoraCarga.isValid())
        f.insert(QStringLiteral("HoraCarga"), d.pHoraCarga);
    f.insert(QStringLiteral("RFC"), normalizeRfc(d.pRFC));
    f.insert(QStringLiteral("RAZON"), d.pRazon);
    f.insert(QStringLiteral("Fecha"), d.pFecha.isValid() ? QVariant(d.pFecha.date()) : QVariant());
    f.insert(QStringLiteral("Vencimiento"), d.pVencimiento.isValid() ? QVariant(d.pVencimiento.date()) : QVariant());
    return f;
}

namespace {
// Runs body between an "Inicia" and a "Termina" log line. On failure the message takes the place
// of the "Termina" line and goes to error as well, if given; the result is then false.
template <typename F>
bool stage(RunLog& log, const QString& name, F&& body, QString* error = nullptr)
{
    log.EscribeLog(QStringLiteral("Inicia ") + name);
    try {
        body();
        log.EscribeLog(QStringLiteral("Termina ") + name);
        return true;
    } catch (const Error& e) {
        if (error)
            *error = e.message();
        log.EscribeLog(e.message());
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        log.EscribeLog(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
} // namespace

RegistrationResult RegistraDocumento(const RegistrationDocument& d, const RegistrationContext& ctx, RunLog& log)
{
    RegistrationResult r;
    // A status from an earlier run goes straight into the row, and registration stays false. When
    // neither branch applies, the row gets an empty status.
    if (ctx.previousStatus) {
        r.status = *ctx.previousStatus;
    } else if ((ctx.subeFTP && d.pCargaFTP) || ctx.local) {
        r.registration = true;
        r.registered = stage(
            log, QStringLiteral("Registro Pagina"),
            [&] {
                // Read inside the stage so that credentials which cannot be read count as a failed
                // registration and the row is still saved.
                const auto [usuario, clave] = ctx.credentials ? ctx.credentials() : std::pair<QString, QString>();
                const QString reply = ctx.registerWebPage(registraTexts(d, usuario, clave));
                // The status is the first character of the answer.
                r.status = reply.left(1);
            },
            &r.registrationError);
        // A failed call is stored as "0", which keeps it apart from the empty status of a document
        // that was not due.
        if (!r.registered)
            r.status = QStringLiteral("0");
        // Comes before the row is saved, so the caller learns the service's answer even if the
        // saving then fails.
        if (ctx.onRegister)
            ctx.onRegister(r);
    }
    r.row = stage(log, QStringLiteral("Registro Local"), [&] { ctx.saveRow(trackingRow(d, r.status)); }, &r.rowError);
    return r;
}

} // namespace brevant::delivery
