#pragma once
// FTP upload of one document's XML and PDF to "BrevantInvoice/<EmpresaFTPC>" on the portal (libcurl).
#include "delivery/Portal.h"
#include "delivery/Network.h"

#include <QString>

#include <functional>

namespace brevant {
class RunLog;
}

namespace brevant::delivery {

// True when both files (or the PDF alone, for an empty pArchivoXML) were stored; false when the PDF
// is missing or the connection did not stay open (notConnected gets the operator's message then).
// Every error of the FTP dialogue is thrown as Error with the server's reply; the connection is
// closed first. The account is read after "Inicia Envio FTP": one that cannot be read is such an error.
bool EnviaFTP(const std::function<ConfigPortal()>& portal, const QString& empresaFTPC, const NetworkOptions& red, RunLog& log,
              const QString& pArchivoXML, const QString& pArchivoPDF,
              const std::function<void(const QString&)>& notConnected);

inline const QString NotConnectedMessage =
    QString::fromUtf8("No se estableció la conexión con el servidor el archivo no se cargara al sitio BrevantWeb");

} // namespace brevant::delivery
