#pragma once
// The central data module: owns every long-lived object for the life of the process.
// Windows and headless commands call its operations; they hold no processing of their own.
#include "app/core/Prompts.h"
#include "app/core/RunLog.h"
#include "app/core/Settings.h"
#include "cfdi/CfdiIntake.h"

#include <QString>

namespace brevant {

class TDataModuleBrevantInvoice {
public:
    // Creates the run log; nothing is opened until start().
    explicit TDataModuleBrevantInvoice(Prompts& prompts, SettingsStore settings = SettingsStore());
    // Saves the run log to its file (and closes the tables).
    ~TDataModuleBrevantInvoice();
    TDataModuleBrevantInvoice(const TDataModuleBrevantInvoice&) = delete;
    TDataModuleBrevantInvoice& operator=(const TDataModuleBrevantInvoice&) = delete;

    // Start-up: data directory, transformation file, tables, active company.
    void start();
    bool started() const { return m_started; }

    void EscribeLog(const QString& message) { gLog.EscribeLog(message); }
    // Writes the run log to its file now; failures are reported on standard error only.
    void saveLog();

    Prompts& prompts() { return m_prompts; }
    const SettingsStore& settings() const { return m_settings; }
    const InstallationSettings& instalacion() const { return m_instalacion; }

    RunLog gLog;
    int gContador = 0;

    // ---- local store

    // ---- AdminPAQ source

    // ---- CFDI intake
    // The current document's flat record, data sources, strings and transformation.
    cfdi::CfdiIntake Cfdi{gLog};
    cfdi::CfdiDataSet& ClientDataSetXML = Cfdi.ClientDataSetXML;
    cfdi::DataSource& DataSourceGenerales = Cfdi.DataSourceGenerales;
    cfdi::DataSource& DataSourceConcepto = Cfdi.DataSourceConcepto;
    cfdi::DataSource& DataSourceRetencion = Cfdi.DataSourceRetencion;
    cfdi::DataSource& DataSourceTraslado = Cfdi.DataSourceTraslado;
    cfdi::DataSource& DataSourceDatosCompaq = Cfdi.DataSourceDatosCompaq;
    QString& gCadenaOriginal = Cfdi.gCadenaOriginal;
    QString& gCadenaOriginalCFDI = Cfdi.gCadenaOriginalCFDI;
    QString& gCadenaOriginalcomplementoCFDI = Cfdi.gCadenaOriginalcomplementoCFDI;
    QImage& gImagenCFDI = Cfdi.gImagenCFDI;
    // The flow's transformation file, compiled once; throws XmlError.
    void CargaTransformacion(const QString& xtrFile) { Cfdi.CargaTransformacion(xtrFile); }
    bool LeeXML(const QString& pArchivo, bool pCorridaManual = false, QString* pSerie = nullptr)
    {
        return Cfdi.LeeXML(pArchivo, pCorridaManual, pSerie);
    }
    // Print handler of the templates' "ppImageCFDI" image.
    void ppImageCFDIPrint(QImage& picture) { Cfdi.ppImageCFDIPrint(picture); }

    // ---- report

private:
    Prompts& m_prompts;
    SettingsStore m_settings;
    InstallationSettings m_instalacion;
    bool m_started = false;
    bool m_logSaved = false;
};

} // namespace brevant
