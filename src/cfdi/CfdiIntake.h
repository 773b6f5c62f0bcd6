#pragma once
// CFDI intake: the current document's flat record, its data sources, the original-string buffers,
// the transformation of the current flow, the load step and the QR image.
#include "core/RecordSet.h"
#include "cfdi/CfdiDataSet.h"
#include "cfdi/Transformation.h"

#include <QImage>
#include <QString>

#include <optional>

namespace brevant {
class RunLog;
}

namespace brevant::cfdi {

// A named handle through which pipelines see a record set; re-pointed, never owning.
struct DataSource {
    RecordSet* DataSet = nullptr;
};

class CfdiIntake {
public:
    explicit CfdiIntake(RunLog& log);
    CfdiIntake(const CfdiIntake&) = delete;
    CfdiIntake& operator=(const CfdiIntake&) = delete;

    CfdiDataSet ClientDataSetXML;
    DataSource DataSourceGenerales;   // the header, fixed
    DataSource DataSourceConcepto;    // re-pointed by every successful load
    DataSource DataSourceRetencion;
    DataSource DataSourceTraslado;
    // Tables of CFDI 3.3 and 4.0, re-pointed by every successful load: the related CFDIs, the
    // payments and the documents each pays, and the current concept's own taxes.
    DataSource DataSourceRelacionados;
    DataSource DataSourcePagos;
    DataSource DataSourceDoctoRelacionado;
    DataSource DataSourceTrasladoConcepto;
    DataSource DataSourceRetencionConcepto;
    // The transport (Carta Porte) and export (Comercio Exterior) complements, re-pointed by every
    // successful load; empty tables when the document has none.
    DataSource DataSourceCartaPorte;
    DataSource DataSourceUbicacionCP;
    DataSource DataSourceMercanciaCP;
    DataSource DataSourceRemolqueCP;
    DataSource DataSourceFiguraCP;
    DataSource DataSourceComercioExterior;
    DataSource DataSourcePropietarioCE;
    DataSource DataSourceDestinatarioCE;
    DataSource DataSourceMercanciaCE;
    // The payslip complement (Nómina 1.2) and its parts; empty tables for any other document.
    DataSource DataSourceNomina;
    DataSource DataSourcePercepcion;
    DataSource DataSourceHorasExtra;
    DataSource DataSourceDeduccion;
    DataSource DataSourceOtroPago;
    DataSource DataSourceIncapacidad;

    QString gCadenaOriginal;
    QString gCadenaOriginalCFDI;
    QString gCadenaOriginalcomplementoCFDI;
    // The tax authority's own strings of the comprobante and of its stamp (empty when the file has
    // a part without a published rule here, or no stamp).
    QString gCadenaOriginalSAT;
    QString gCadenaOriginalTFD;
    QImage gImagenCFDI; // the last QR code drawn

    // Compiles the transformation file for the flow that starts; throws XmlError.
    void loadTransformation(const QString& xtrFile);
    const Transformation& transformation() const { return m_xtr; }

    // Loads one CFDI file as the current document. Never throws: a failure is one log line and
    // false; what was loaded before stays. manualRun adds the manual run's log lines.
    // series receives the document's serie when the load gets that far.
    bool LeeXML(const QString& file, bool manualRun = false, QString* series = nullptr);
    // The failure text of the last LeeXML that failed (empty after a success).
    const QString& lastError() const { return m_lastError; }

    // serie and folio of the current document (empty when none).
    QString serie() const;
    QString folio() const;

    // The current document's QR code into picture (the template image's print handler).
    // Throws when no document is loaded; drawing failures are logged by ImagenQR.
    void ppImageCFDIPrint(QImage& picture);

    // 3.0/3.2 QR codes in the authority's "?re=&rr=&tt=&id=" form instead of the plain payload;
    // unless set, the installation setting [CFDI] QRFormaSAT=T decides when the code is drawn.
    void setQrSat3xForm(bool pSat) { m_qrSat3x = pSat; }

    // Concepts held at once while a large CFDI is read, when the transformation allows reading in
    // parts (0: always whole).
    void setConceptsInParts(int n) { m_inParts = n; }

    // The calculate-fields handler of the header.
    void ClientDataSetXMLCalcFields(CalcFields& calc);

private:
    RunLog& m_log;
    Transformation m_xtr;
    QString m_lastError;
    std::optional<bool> m_qrSat3x;
    int m_inParts = 2000;
};

} // namespace brevant::cfdi
