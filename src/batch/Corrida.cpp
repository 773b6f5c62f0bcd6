#include "batch/Corrida_p.h"

#include "adminpaq/AdminPaq.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "report/GeneradorPdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace brevant {

AjustesTipo AjustesTipo::lee(const TDataModuleBrevantInvoice& dm)
{
    AjustesTipo a;
    a.empresa = dm.empresaValor(QStringLiteral("Empresa")).toString();
    a.almacen = dm.empresaValor(QStringLiteral("ALmacenDIgital")).toString();
    a.impresora = dm.empresaValor(QStringLiteral("Impresora")).toBool();
    a.envioEMail = dm.empresaValor(QStringLiteral("EnvioEMail")).toBool();
    a.subeFTP = dm.empresaValor(QStringLiteral("SubeFTP")).toBool();
    bool ok = false;
    const int codigo = dm.empresaValor(QStringLiteral("EmpresaFTPC")).toString().trimmed().toInt(&ok);
    a.empresaFTP = ok ? codigo : 0;
    a.idTipo = dm.tipoValor(QStringLiteral("ID")).toInt();
    a.documento = dm.tipoValor(QStringLiteral("Documento")).toString();
    a.formato = dm.tipoValor(QStringLiteral("Formato")).toString();
    a.directorio = dm.tipoValor(QStringLiteral("Directorio")).toString();
    a.prefijo = dm.tipoValor(QStringLiteral("PrefijoXML")).toString();
    a.concepto = dm.tipoValor(QStringLiteral("IdDocuemnto")).toString();
    a.digital = dm.tipoValor(QStringLiteral("DocumentoDigital")).toBool();
    return a;
}

QString EnCarpeta(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QDir::separator() + name;
}

void CopiaAtomica(const QString& origen, const QString& destino)
{
    QFile in(origen);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer ") + origen + QStringLiteral(": ") + in.errorString());
    QSaveFile out(destino);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("No se pudo copiar a ") + destino + QStringLiteral(": ") + out.errorString());
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            throw Error(QStringLiteral("No se pudo leer ") + origen + QStringLiteral(": ") + in.errorString());
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            throw Error(QStringLiteral("No se pudo copiar a ") + destino + QStringLiteral(": ") + out.errorString());
    }
    if (!out.commit())
        throw Error(QStringLiteral("No se pudo copiar a ") + destino + QStringLiteral(": ") + out.errorString());
}

namespace {

// What the later stages need of the document query's first row, read before the report moves it.
struct FilaDocumento {
    bool hay = false;
    QString destinatarios, cliente, rfc, razon;
    QDateTime fecha, vencimiento;
    double neto = 0, impuesto = 0, total = 0;

    static FilaDocumento lee(RecordSet& q)
    {
        FilaDocumento f;
        f.hay = q.recordCount() > 0 && q.first();
        if (!f.hay)
            return f;
        // A type's own query may leave a column out: it then reads as empty.
        auto v = [&q](const char* name) {
            const int i = q.fieldIndex(QLatin1String(name));
            return i < 0 ? QVariant() : q.value(i);
        };
        f.destinatarios = Destinatarios(v("mgw10002_cemail1").toString(), v("mgw10002_cemail2").toString(),
                                        v("mgw10002_cemail3").toString());
        f.cliente = v("mgw10002_ccodigoc01").toString();
        f.rfc = v("mgw10002_crfc").toString();
        f.razon = v("mgw10002_crazonso01").toString();
        f.fecha = v("mgw10008_cfecha").toDateTime();
        f.vencimiento = v("mgw10008_cfechave01").toDateTime();
        f.neto = v("mgw10008_cneto").toDouble();
        f.impuesto = v("mgw10008_cimpuesto1").toDouble();
        f.total = v("mgw10008_ctotal").toDouble();
        return f;
    }
};

bool existe(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

template <class F>
bool Corrida::etapa(F&& f)
{
    m_error.clear();
    try {
        f();
        return true;
    } catch (const Error& e) {
        m_error = e.message();
    } catch (const std::exception& e) {
        m_error = QString::fromLocal8Bit(e.what());
    }
    m_dm.EscribeLog(m_error);
    return false;
}

void Corrida::falla(const QString& motivo)
{
    ++m_fallas;
    ++m_resumen.fallas;
    m_resumen.anotaMotivo(motivo);
}

bool Corrida::interrumpido(const AvanceDocumento& avance)
{
    if (!m_dm.progreso().cancelado())
        return false;
    m_resumen.detenido = true;
    ++m_resumen.cancelados;
    m_dm.EscribeLog(QStringLiteral("Cancelado por el operador: queda pendiente ") + avance.archivo);
    m_dm.progreso().resultado(avance, {});
    return true;
}

void Corrida::cfdi(const QString& fuente, const AvanceDocumento& avance)
{
    Progreso& progreso = m_dm.progreso();
    progreso.documento(avance);
    ++m_resumen.encontrados;
    const bool manual = m_modo != ModoCorrida::Automatico;
    const QString destino = EnCarpeta(m_a.almacen, QFileInfo(fuente).fileName());

    QString serie;
    if (!m_dm.LeeXML(fuente, manual, &serie)) {
        // LeeXML logged why. The records still hold the previous document: nothing of it may be
        // used for this one, which stays pending.
        ++m_resumen.fallas;
        m_resumen.anotaMotivo(QFileInfo(fuente).fileName() + QStringLiteral(": no se pudo leer el CFDI"));
        progreso.resultado(avance, {});
        return;
    }
    const QString folio = m_dm.Cfdi().folio();
    RecordSet& x = m_dm.ClientDataSetXML();
    x.first();
    // Amounts are read through their text: the record keeps them as exact decimals.
    delivery::DocumentoRegistro r;
    r.pEmpresa = m_a.empresaFTP;
    r.pTipoDoc = m_a.documento;
    r.pDocumento = serie + folio;
    r.pImporte = x.text(QStringLiteral("subTotal")).toDouble();
    r.pImpuesto = x.text(QStringLiteral("totalImpuestosTrasladados")).toDouble();
    r.pTotal = x.text(QStringLiteral("total")).toDouble();
    r.pRFC = x.text(QStringLiteral("Receptor_rfc"));
    r.pRazon = x.text(QStringLiteral("Receptor_nombre"));
    r.pArchivoXML = QFileInfo(fuente).fileName();

    const FilaDocumento fila = FilaDocumento::lee(m_dm.LeeDatosAdminPaq(serie, folio, m_a.concepto));
    r.pCliente = fila.cliente;
    r.pFecha = fila.fecha;
    r.pVencimiento = fila.vencimiento;

    if (m_modo == ModoCorrida::Imprimir) {
        // Printing makes nothing that could be lost, so the copy keeps its place before it.
        if (fila.hay)
            CopiaAtomica(fuente, destino);
        m_dm.EnviaImpresora(true);
        ++m_resumen.procesados;
        progreso.resultado(avance, {});
        return;
    }
    if (m_a.impresora && !etapa([&] { m_dm.EnviaImpresora(false); }))
        falla(m_error);

    const QString pdf = m_dm.GeneraPDF(fuente);
    if (existe(pdf))
        ++m_resumen.pdfs;

    bool mailOk = true;
    if (m_a.envioEMail) {
        // EnviaMail logs its own failures; the run counts them and records no mail.
        mailOk = etapa([&] { m_dm.EnviaMail(fuente, pdf, fila.destinatarios); }) && m_dm.errorEnvioMail().isEmpty();
        if (!mailOk && interrumpido(avance))
            return;
        if (mailOk)
            ++m_resumen.correos;
        else
            falla(m_error.isEmpty() ? m_dm.errorEnvioMail() : m_error);
    }
    // The manual run records a mail only when one was asked for; the automatic process whenever
    // the step did not fail.
    if (mailOk && (m_a.envioEMail || m_modo == ModoCorrida::Automatico)) {
        r.pEnvioMail = true;
        r.pHoraEnvioMail = QDateTime::currentDateTime();
        r.pEnviadoAMail = fila.destinatarios;
    }

    if (m_a.subeFTP) {
        bool subido = false;
        const bool sinError = etapa([&] { subido = m_dm.EnviaFTP(fuente, pdf); });
        if ((!sinError || !subido) && interrumpido(avance))
            return;
        if (!sinError || !subido) {
            falla(sinError ? QFileInfo(fuente).fileName() + QStringLiteral(": el portal no guardó los archivos") : m_error);
        } else {
            ++m_resumen.cargas;
            r.pCargaFTP = true;
            r.pHoraCarga = QDateTime::currentDateTime();
        }
    }

    if (existe(pdf)) {
        r.pArchivoPDF = QFileInfo(pdf).fileName();
        m_dm.RegistraDocumento(r);
        ++m_resumen.registros;
        // Only now does the file count as processed: a pass that ends or is killed before this
        // point leaves it pending, and the next pass makes it again.
        if (fila.hay) {
            CopiaAtomica(fuente, destino);
            ++m_resumen.procesados;
        }
    }
    progreso.resultado(avance, existe(pdf) ? pdf : QString());
}

void Corrida::folio(const QString& serie, qint64 folio, const AvanceDocumento& avance)
{
    Progreso& progreso = m_dm.progreso();
    progreso.documento(avance);
    ++m_resumen.encontrados;
    const QString texto = QString::number(folio);

    const FilaDocumento fila = FilaDocumento::lee(m_dm.LeeDatosAdminPaq(serie, texto, m_a.concepto));
    if (!fila.hay) {
        // A folio of the range that AdminPAQ does not have: nothing to print, make or send.
        ++m_resumen.desconocidos;
        progreso.resultado(avance, {});
        return;
    }
    if (m_modo == ModoCorrida::Imprimir) {
        m_dm.EnviaImpresora(true);
        ++m_resumen.procesados;
        progreso.resultado(avance, {});
        return;
    }
    if (m_a.impresora && !etapa([&] { m_dm.EnviaImpresora(false); }))
        falla(m_error);

    const QString pdf = m_dm.GeneraPDF(report::FuenteNoFiscal(m_a.almacen, m_a.idTipo, serie, folio));
    if (existe(pdf))
        ++m_resumen.pdfs;

    bool mailOk = true;
    if (m_a.envioEMail) {
        mailOk = etapa([&] { m_dm.EnviaMail(QString(), pdf, fila.destinatarios); }) && m_dm.errorEnvioMail().isEmpty();
        if (!mailOk && interrumpido(avance))
            return;
        if (mailOk)
            ++m_resumen.correos;
        else
            falla(m_error.isEmpty() ? m_dm.errorEnvioMail() : m_error);
    }

    if (existe(pdf)) {
        delivery::DocumentoRegistro r;
        r.pEmpresa = m_a.empresaFTP;
        r.pTipoDoc = m_a.documento;
        r.pDocumento = serie + texto;
        r.pImporte = fila.neto;
        r.pImpuesto = fila.impuesto;
        r.pTotal = fila.total;
        r.pArchivoPDF = QFileInfo(pdf).fileName();
        // No upload here: the upload flag follows the mail step and only opens the web registration.
        r.pEnvioMail = mailOk;
        r.pEnviadoAMail = fila.destinatarios;
        r.pHoraEnvioMail = QDateTime::currentDateTime();
        r.pCargaFTP = mailOk;
        r.pHoraCarga = r.pHoraEnvioMail;
        r.pRFC = fila.rfc;
        r.pRazon = fila.razon;
        r.pFecha = fila.fecha;
        r.pVencimiento = fila.vencimiento;
        r.pCliente = fila.cliente;
        m_dm.RegistraDocumento(r);
        ++m_resumen.registros;
        ++m_resumen.procesados;
    }
    progreso.resultado(avance, existe(pdf) ? pdf : QString());
}

} // namespace brevant
