// The data module's report: its pipelines over the AdminPAQ rows and the CFDI data sources, the
// QR handler, and loading and filling a template with the current document.
#include "batch/DataModule.h"

#include "core/Error.h"
#include "cfdi/ImagenQR.h"
#include "numwords/CantidadConLetra.h"

namespace brevant {

void TDataModuleBrevantInvoice::wireReport()
{
    report::Report& r = m_report;
    r.setMasterPipeline(QStringLiteral("DatosCompaqW"));
    r.setPipeline(QStringLiteral("DatosCompaqW"), nullptr); // the query is created on first use
    r.bindPipeline(QStringLiteral("DatosFactura"), &m_cfdi.DataSourceGenerales.DataSet);
    r.bindPipeline(QStringLiteral("DatosDetalleFactura"), &m_cfdi.DataSourceConcepto.DataSet);
    r.bindPipeline(QStringLiteral("DatosRetencion"), &m_cfdi.DataSourceRetencion.DataSet);
    r.bindPipeline(QStringLiteral("DatosTraslado"), &m_cfdi.DataSourceTraslado.DataSet);
    // CFDI 3.3 and 4.0: related CFDIs, payments and the documents they pay, a concept's own taxes.
    r.bindPipeline(QStringLiteral("DatosRelacionados"), &m_cfdi.DataSourceRelacionados.DataSet);
    r.bindPipeline(QStringLiteral("DatosPagos"), &m_cfdi.DataSourcePagos.DataSet);
    r.bindPipeline(QStringLiteral("DatosDoctoRelacionado"), &m_cfdi.DataSourceDoctoRelacionado.DataSet);
    r.bindPipeline(QStringLiteral("DatosTrasladoConcepto"), &m_cfdi.DataSourceTrasladoConcepto.DataSet);
    r.bindPipeline(QStringLiteral("DatosRetencionConcepto"), &m_cfdi.DataSourceRetencionConcepto.DataSet);
    // Transport and export complements.
    r.bindPipeline(QStringLiteral("DatosCartaPorte"), &m_cfdi.DataSourceCartaPorte.DataSet);
    r.bindPipeline(QStringLiteral("DatosUbicacion"), &m_cfdi.DataSourceUbicacionCP.DataSet);
    r.bindPipeline(QStringLiteral("DatosMercanciaCP"), &m_cfdi.DataSourceMercanciaCP.DataSet);
    r.bindPipeline(QStringLiteral("DatosRemolque"), &m_cfdi.DataSourceRemolqueCP.DataSet);
    r.bindPipeline(QStringLiteral("DatosFiguraTransporte"), &m_cfdi.DataSourceFiguraCP.DataSet);
    r.bindPipeline(QStringLiteral("DatosComercioExterior"), &m_cfdi.DataSourceComercioExterior.DataSet);
    r.bindPipeline(QStringLiteral("DatosPropietarioCE"), &m_cfdi.DataSourcePropietarioCE.DataSet);
    r.bindPipeline(QStringLiteral("DatosDestinatarioCE"), &m_cfdi.DataSourceDestinatarioCE.DataSet);
    r.bindPipeline(QStringLiteral("DatosMercanciaCE"), &m_cfdi.DataSourceMercanciaCE.DataSet);
    // Payslips.
    r.bindPipeline(QStringLiteral("DatosNomina"), &m_cfdi.DataSourceNomina.DataSet);
    r.bindPipeline(QStringLiteral("DatosPercepcion"), &m_cfdi.DataSourcePercepcion.DataSet);
    r.bindPipeline(QStringLiteral("DatosHorasExtra"), &m_cfdi.DataSourceHorasExtra.DataSet);
    r.bindPipeline(QStringLiteral("DatosDeduccion"), &m_cfdi.DataSourceDeduccion.DataSet);
    r.bindPipeline(QStringLiteral("DatosOtroPago"), &m_cfdi.DataSourceOtroPago.DataSet);
    r.bindPipeline(QStringLiteral("DatosIncapacidad"), &m_cfdi.DataSourceIncapacidad.DataSet);
    r.setParameter(QStringLiteral("ImporteConLetraCFDI"), QString());
    r.setParameter(QStringLiteral("RAP"), QStringLiteral("True"));
    // Only the image called "ppImageCFDI" gets the QR code, and only when a CFDI is loaded
    // (a non-fiscal document prints the image as designed).
    r.registerHandler(QStringLiteral("ppImageCFDIPrint"), [this](const QString& name, QImage& picture) {
        if (name != QLatin1String("ppImageCFDI") || m_cfdi.ClientDataSetXML.isEmpty())
            return;
        ppImageCFDIPrint(picture);
    });
}

void TDataModuleBrevantInvoice::EnlazaPipelines()
{
    m_report.setPipeline(QStringLiteral("DatosCompaqW"), &DataSourceDatosCompaq());
}

void TDataModuleBrevantInvoice::CargaFormato(const QString& pFormato)
{
    EnlazaPipelines();
    // An unattended run must never hang on a template's script: its time and memory are bounded.
    m_report.setScriptLimits(m_instalacion.intValue(QStringLiteral("Plantillas/LimiteScript"), 10000),
                             m_instalacion.intValue(QStringLiteral("Plantillas/MemoriaScript"), 512));
    m_formatoIntegrado = pFormato.trimmed().isEmpty();
    if (m_formatoIntegrado)
        m_report.loadBuiltIn();
    else
        m_report.load(pFormato);
}

namespace {

// The currency of a CFDI in words: pesos for MXN, the code itself for any other.
QString importeConLetraCfdi(const RecordSet& h)
{
    const QString moneda = h.text(QStringLiteral("Moneda")).trimmed().toUpper();
    const long double total = h.text(QStringLiteral("total")).toDouble();
    if (moneda.isEmpty() || moneda == QLatin1String("MXN") || moneda == QLatin1String("PESOS"))
        return numwords::CantidadConLetra(10, QStringLiteral("PESOS"), QStringLiteral("PESOS"), total, QStringLiteral("M.N."),
                                QStringLiteral("M.N."));
    if (moneda == QLatin1String("USD"))
        return numwords::CantidadConLetra(10, QStringLiteral("DÓLARES"), QStringLiteral("DÓLARES"), total, QStringLiteral("USD"),
                                QStringLiteral("USD"));
    return numwords::CantidadConLetra(10, moneda, moneda, total, moneda, moneda);
}

} // namespace

void TDataModuleBrevantInvoice::EligeFormatoIntegrado()
{
    if (!m_formatoIntegrado && m_report.loaded())
        return;
    // The built-in layout follows the document: 3.3/4.0 prints what the authority asks of them.
    QString nombre = QStringLiteral("factura");
    const cfdi::CfdiDataSet& h = m_cfdi.ClientDataSetXML;
    if (!h.isEmpty() && cfdi::EsCfdi33(h)) {
        // A payslip without its complement is printed as any other CFDI, seals and all.
        const QString tipo = h.text(QStringLiteral("tipoDeComprobante")).trimmed();
        const RecordSet* nomina = m_cfdi.DataSourceNomina.DataSet;
        nombre = tipo == QLatin1String("P")                                      ? QStringLiteral("pago40")
                 : tipo == QLatin1String("N") && nomina && !nomina->isEmpty() ? QStringLiteral("nomina40")
                                                                                : QStringLiteral("factura40");
    }
    if (m_report.fileName() != report::Report::builtInPath(nombre))
        m_report.loadBuiltIn(nombre);
}

report::PageModel TDataModuleBrevantInvoice::LlenaReporte()
{
    EnlazaPipelines();
    EligeFormatoIntegrado();
    const cfdi::CfdiDataSet& h = m_cfdi.ClientDataSetXML;
    m_report.setParameter(QStringLiteral("ImporteConLetraCFDI"), h.isEmpty() ? QString() : importeConLetraCfdi(h));
    return m_report.fill();
}

void TDataModuleBrevantInvoice::CargaTransformacion(const QString& xtrFile)
{
    m_cfdi.CargaTransformacion(xtrFile);
}

bool TDataModuleBrevantInvoice::LeeXML(const QString& pArchivo, bool pCorridaManual, QString* pSerie)
{
    return m_cfdi.LeeXML(pArchivo, pCorridaManual, pSerie);
}

void TDataModuleBrevantInvoice::ppImageCFDIPrint(QImage& picture)
{
    m_cfdi.ppImageCFDIPrint(picture);
}

void TDataModuleBrevantInvoice::CargaCfdiPlantilla(const QString& pArchivo)
{
    const QString xtr = settings().LeeRegistro(QStringLiteral("xtrFile"));
    if (xtr.isEmpty())
        throw Error(QStringLiteral("No está configurado el archivo de transformación (xtrFile)"));
    CargaTransformacion(xtr);
    if (!LeeXML(pArchivo))
        throw Error(m_cfdi.ultimoError());
}

} // namespace brevant
