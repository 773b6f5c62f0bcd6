#pragma once
// The vendor's web service: a small SOAP 1.2 document/literal client (libcurl + libxml2).
#include "delivery/Red.h"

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
struct OpcionesServicio {
    QString direccionPorOmision; // [Servicio] URL, or https://<Host>/servicios/ws.asmx
    QString espacioNombres = QStringLiteral("http://www.brevantsys.com/servicios/WS");
    static OpcionesServicio desde(const InstallationSettings& inst);
};

// The HTTP transport: one POST at a time, time-outs and certificate checks of OpcionesRed, no proxy.
class ClienteHTTP {
public:
    explicit ClienteHTTP(OpcionesRed red = {}) : m_red(std::move(red)) {}
    struct Respuesta {
        long estado = 0;
        QString razon; // the status line's text
        QByteArray cuerpo;
    };
    // Throws Error when the server cannot be reached or does not answer in time.
    Respuesta post(const QString& url, const QByteArray& tipo, const QByteArray& cuerpo) const;

private:
    OpcionesRed m_red;
};

class WSSoap {
public:
    WSSoap(QString direccion, std::shared_ptr<ClienteHTTP> http, QString espacioNombres);

    int Registra(const QString& usuario, const QString& clave, const QString& Empresa, const QString& RFCCliente,
                 const QString& Documento, const QString& XML, const QString& PDF, const QString& pagado,
                 const QString& Estado, const QString& TipoDoc, const QString& Fecha, const QString& Vencimiento,
                 const QString& Total, const QString& NoCliente);
    int ValidaEmpresaWeb(const QString& clave);
    QString ValidaEmpresaWeb2(const QString& clave);

    // One operation: the request element named after it, one child per input in order; the text of
    // the first child of <operation>Response. Throws Error for a fault, an HTTP error or a bad answer.
    QString llama(const QString& operacion, const QList<QPair<QString, QString>>& entradas);

    const QString& direccion() const { return m_direccion; }
    // The SOAP 1.2 request exactly as llama sends it.
    QByteArray sobre(const QString& operacion, const QList<QPair<QString, QString>>& entradas) const;

private:
    QString m_direccion;
    std::shared_ptr<ClienteHTTP> m_http;
    QString m_ns;
};

// pDireccion empty: the default address (its "?WSDL" form when pUsaWSDL). No client: one of its own that
// lives as long as the proxy. The description is not fetched: the proxy posts to the address either way.
std::unique_ptr<WSSoap> ObtenWSSoap(bool pUsaWSDL, const QString& pDireccion, std::shared_ptr<ClienteHTTP> pClienteHTTP,
                                    const OpcionesServicio& servicio = {});

// Registra at pDireccion with the fourteen texts in the contract's order: the decimal text of its answer.
QString RegistraPaginaWeb(const QString& pDireccion, const QStringList& textos, const OpcionesRed& red,
                          const OpcionesServicio& servicio = {});

} // namespace brevant::delivery
