#include "delivery/RegistraDocumento.h"

#include "core/Error.h"
#include "core/NumberFormat.h"
#include "core/RunLog.h"

#include <QLocale>

namespace brevant::delivery {

QString NormalizaRFC(const QString& rfc)
{
    QString r = rfc;
    r.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    return r;
}

QString TextoGeneral(double v)
{
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1.5e+20 -> 1.5E20, 1e-07 -> 1E-7
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        exp.remove(0, (exp.startsWith(QLatin1Char('+')) || neg) ? 1 : 0);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = s.left(e) + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(QLatin1Char('.'), DecimalSeparatorRegional());
    return s;
}

namespace {
QString fechaCorta(const QDateTime& d)
{
    return d.isValid() ? QLocale::system().toString(d.date(), QLocale::ShortFormat) : QString();
}
} // namespace

QStringList TextosRegistra(const DocumentoRegistro& d, const QString& usuario, const QString& clave)
{
    return {usuario,
            clave,
            QString::number(d.pEmpresa),
            NormalizaRFC(d.pRFC),
            d.pDocumento,
            d.pArchivoXML,
            d.pArchivoPDF,
            d.pPagado ? QStringLiteral("-1") : QStringLiteral("0"),
            d.pEstado,
            d.pTipoDoc,
            fechaCorta(d.pFecha),
            fechaCorta(d.pVencimiento),
            TextoGeneral(d.pTotal),
            d.pCliente};
}

QVariantMap FilaSeguimiento(const DocumentoRegistro& d, const QString& estatus)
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
    f.insert(QStringLiteral("Estatus"), estatus);
    f.insert(QStringLiteral("Axml"), d.pArchivoXML);
    f.insert(QStringLiteral("Apdf"), d.pArchivoPDF);
    f.insert(QStringLiteral("Enviomail"), d.pEnvioMail);
    f.insert(QStringLiteral("Enviadoamail"), d.pEnviadoAMail);
    if (d.pHoraEnvioMail.isValid())
        f.insert(QStringLiteral("HoraEnvioMail"), d.pHoraEnvioMail);
    f.insert(QStringLiteral("CargaFTP"), d.pCargaFTP);
    if (d.pHoraCarga.isValid())
        f.insert(QStringLiteral("HoraCarga"), d.pHoraCarga);
    f.insert(QStringLiteral("RFC"), NormalizaRFC(d.pRFC));
    f.insert(QStringLiteral("RAZON"), d.pRazon);
    f.insert(QStringLiteral("Fecha"), d.pFecha.isValid() ? QVariant(d.pFecha.date()) : QVariant());
    f.insert(QStringLiteral("Vencimiento"), d.pVencimiento.isValid() ? QVariant(d.pVencimiento.date()) : QVariant());
    return f;
}

namespace {
template <typename F>
bool etapa(RunLog& log, const QString& nombre, F&& cuerpo, QString* error = nullptr)
{
    log.EscribeLog(QStringLiteral("Inicia ") + nombre);
    try {
        cuerpo();
        log.EscribeLog(QStringLiteral("Termina ") + nombre);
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

ResultadoRegistro RegistraDocumento(const DocumentoRegistro& d, const ContextoRegistro& ctx, RunLog& log)
{
    ResultadoRegistro r;
    if (ctx.estatusPrevio) {
        r.estatus = *ctx.estatusPrevio;
    } else if ((ctx.subeFTP && d.pCargaFTP) || ctx.local) {
        r.registro = true;
        r.registrado = etapa(
            log, QStringLiteral("Registro Pagina"),
            [&] {
                const auto [usuario, clave] = ctx.credenciales ? ctx.credenciales() : std::pair<QString, QString>();
                const QString respuesta = ctx.registraPaginaWeb(TextosRegistra(d, usuario, clave));
                r.estatus = respuesta.left(1);
            },
            &r.errorRegistro);
        if (!r.registrado)
            r.estatus = QStringLiteral("0");
        if (ctx.alRegistrar)
            ctx.alRegistrar(r);
    }
    r.fila = etapa(log, QStringLiteral("Registro Local"), [&] { ctx.guardaFila(FilaSeguimiento(d, r.estatus)); }, &r.errorFila);
    return r;
}

} // namespace brevant::delivery
