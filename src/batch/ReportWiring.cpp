// The data module's report: its pipelines over the AdminPAQ rows and the CFDI data sources, the
// QR handler, and loading and filling a template with the current document.
#include "batch/DataModule.h"

#include "core/Error.h"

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
    if (pFormato.trimmed().isEmpty())
        m_report.loadBuiltIn();
    else
        m_report.load(pFormato);
}

report::PageModel TDataModuleBrevantInvoice::LlenaReporte()
{
    EnlazaPipelines();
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
