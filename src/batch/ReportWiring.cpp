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

void TDataModuleBrevantInvoice::linkPipelines()
{
    m_report.setPipeline(QStringLiteral("DatosCompaqW"), &DataSourceDatosCompaq());
}

void TDataModuleBrevantInvoice::loadLayout(const QString& layout)
{
    linkPipelines();
    // An unattended run must never hang on a template's script: its time and memory are bounded.
    m_report.setScriptLimits(m_installation.intValue(QStringLiteral("Plantillas/LimiteScript"), 10000),
                             m_installation.intValue(QStringLiteral("Plantillas/MemoriaScript"), 512));
    m_builtInLayout = layout.trimmed().isEmpty();
    if (m_builtInLayout)
        m_report.loadBuiltIn();
    else
        m_report.load(layout);
}

namespace {

// The currency of a CFDI in words: pesos for MXN, the code itself for any other.
QString cfdiAmountInWords(const RecordSet& h)
{
    const QString currency = h.text(QStringLiteral("Moneda")).trimmed().toUpper();
    const long double total = h.text(QStringLiteral("total")).toDouble();
    if (currency.isEmpty() || currency == QLatin1String("MXN") || currency == QLatin1String("PESOS"))
        return numwords::CantidadConLetra(10, QStringLiteral("PESOS"), QStringLiteral("PESOS"), total, QStringLiteral("M.N."),
                                QStringLiteral("M.N."));
    if (currency == QLatin1String("USD"))
        return numwords::CantidadConLetra(10, QStringLiteral("DÓLARES"), QStringLiteral("DÓLARES"), total, QStringLiteral("USD"),
                                QStringLiteral("USD"));
    return numwords::CantidadConLetra(10, currency, currency, total, currency, currency);
}

} // namespace

void TDataModuleBrevantInvoice::chooseBuiltInLayout()
{
    if (!m_builtInLayout && m_report.loaded())
        return;
    // The built-in layout follows the document: 3.3/4.0 prints what the authority asks of them.
    QString name = QStringLiteral("factura");
    const cfdi::CfdiDataSet& h = m_cfdi.ClientDataSetXML;
    if (!h.isEmpty() && cfdi::isCfdi33(h)) {
        // A payslip without its complement is printed as any other CFDI, seals and all.
        const QString type = h.text(QStringLiteral("tipoDeComprobante")).trimmed();
        const RecordSet* payroll = m_cfdi.DataSourceNomina.DataSet;
        name = type == QLatin1String("P")                                      ? QStringLiteral("pago40")
                 : type == QLatin1String("N") && payroll && !payroll->isEmpty() ? QStringLiteral("nomina40")
                                                                                : QStringLiteral("factura40");
    }
    if (m_report.fileName() != report::Report::builtInPath(name))
        m_report.loadBuiltIn(name);
}

report::PageModel TDataModuleBrevantInvoice::fillReport()
{
    linkPipelines();
    chooseBuiltInLayout();
    const cfdi::CfdiDataSet& h = m_cfdi.ClientDataSetXML;
    m_report.setParameter(QStringLiteral("ImporteConLetraCFDI"), h.isEmpty() ? QString() : cfdiAmountInWords(h));
    return m_report.fill();
}

void TDataModuleBrevantInvoice::loadTransformation(const QString& xtrFile)
{
    m_cfdi.loadTransformation(xtrFile);
}

bool TDataModuleBrevantInvoice::LeeXML(const QString& file, bool manualRun, QString* series)
{
    return m_cfdi.LeeXML(file, manualRun, series);
}

void TDataModuleBrevantInvoice::ppImageCFDIPrint(QImage& picture)
{
    m_cfdi.ppImageCFDIPrint(picture);
}

void TDataModuleBrevantInvoice::loadCfdiTemplate(const QString& file)
{
    const QString xtr = settings().LeeRegistro(QStringLiteral("xtrFile"));
    if (xtr.isEmpty())
        throw Error(QStringLiteral("No está configurado el archivo de transformación (xtrFile)"));
    loadTransformation(xtr);
    if (!LeeXML(file))
        throw Error(m_cfdi.lastError());
}

} // namespace brevant
