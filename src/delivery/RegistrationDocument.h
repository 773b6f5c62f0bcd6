#pragma once
// The twenty values RegistraDocumento records for one document, in its parameter order.
#include <QDateTime>
#include <QString>

namespace brevant::delivery {

struct RegistrationDocument {
    int pEmpresa = 0;          // Emprasidiv: the company's portal code (EmpresaFTPC) as a number
    QString pTipoDoc;          // Tipodoc
    QString pDocumento;        // Documento: series followed by folio
    double pImporte = 0;       // Importe
    double pImpuesto = 0;      // Impuesto
    double pTotal = 0;         // Total
    bool pPagado = false;      // Pagado
    QString pEstado;           // sent to the web service only
    QString pArchivoXML;       // Axml: file name without directory
    QString pArchivoPDF;       // Apdf: file name without directory
    bool pEnvioMail = false;   // Enviomail
    QString pEnviadoAMail;     // Enviadoamail
    QDateTime pHoraEnvioMail;  // HoraEnvioMail; invalid = zero, not written
    bool pCargaFTP = false;    // CargaFTP
    QDateTime pHoraCarga;      // HoraCarga; invalid = zero, not written
    QString pRFC;              // RFC
    QString pRazon;            // RAZON
    QDateTime pFecha;          // Fecha
    QDateTime pVencimiento;    // Vencimiento
    QString pCliente;          // CLIENTE
};

} // namespace brevant::delivery
