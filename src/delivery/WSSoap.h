#pragma once
// The vendor's web service: a small SOAP 1.2 document/literal client (libcurl + libxml2).
#include "delivery/Network.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace brevant {
class InstallationSettings;
}

namespace brevant::delivery {

// Where the service is when a company names no address, and its namespace.
struct ServiceOptions {
    QString defaultAddress; // [Servicio] URL, or https://<Host>/servicios/ws.asmx
    QString namespaceUri = QStringLiteral("http://www.brevantsys.com/servicios/WS");
    static ServiceOptions from(const InstallationSettings& inst);
};

// The HTTP transport: one POST at a time, time-outs and certificate checks of NetworkOptions, no proxy.
class HttpClient {
public:
    explicit HttpClient(NetworkOptions red = {}) : m_red(std::move(red)) {}
    struct Reply {
        long state = 0;
        QString businessName; // the status line's text
        QByteArray body;
    };
    // Throws Error when the server cannot be reached or does not answer in time.
    Reply post(const QString& url, const QByteArray& type, const QByteArray& body) const;

private:
    NetworkOptions m_red;
};

class WSSoap {
public:
    WSSoap(QString address, std::shared_ptr<HttpClient> http, QString namespaceUri);

    int Registra(const QString& usuario, const QString& clave, const QString& Empresa, const QString& RFCCliente,
                 const QString& Documento, const QString& XML, const QString& PDF, const QString& pagado,
                 const QString& State, const QString& TipoDoc, const QString& Fecha, const QString& Vencimiento,
                 const QString& Total, const QString& NoCliente);
    int ValidaEmpresaWeb(const QString& clave);
    QString ValidaEmpresaWeb2(const QString& clave);

    // One operation: the request element named after it, one child per input in order; the text of
    // the first child of <operation>Response. Throws Error for a fault, an HTTP error or a bad answer.
    QString llama(const QString& operation, const QList<QPair<QString, QString>>& entries);

    const QString& address() const { return m_address; }
    // The SOAP 1.2 request exactly as llama sends it.
    QByteArray over(const QString& operation, const QList<QPair<QString, QString>>& entries) const;

private:
    QString m_address;
    std::shared_ptr<HttpClient> m_http;
    QString m_ns;
};

// pDireccion empty: the default address (its "?WSDL" form when pUsaWSDL). No client: one of its own that
// lives as long as the proxy. The description is not fetched: the proxy posts to the address either way.
std::unique_ptr<WSSoap> ObtenWSSoap(bool pUsaWSDL, const QString& pDireccion, std::shared_ptr<HttpClient> pClienteHTTP,
                                    const ServiceOptions& service = {});

// Registra at pDireccion with the fourteen texts in the contract's order: the decimal text of its answer.
QString RegistraPaginaWeb(const QString& pDireccion, const QStringList& texts, const NetworkOptions& red,
                          const ServiceOptions& service = {});

} // namespace brevant::delivery
