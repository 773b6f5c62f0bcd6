#pragma once
// Network settings shared by the mail, FTP and web-service clients.
#include <QString>

#include <functional>

namespace brevant {
class InstallationSettings;
}

namespace brevant::delivery {

struct NetworkOptions {
    int connectionMs = 30000; // connecting, TLS handshake included
    int waitMs = 30000;       // waiting for one server reply (or a stalled transfer)
    QString fileCA;           // extra trusted authorities, on top of the system's
    // Polled about once a second during a transfer (from the transfer's thread): true aborts it.
    std::function<bool()> cancelled;

    // [Red] TiempoConexion, TiempoEspera (milliseconds) and ArchivoCA of the installation file.
    static NetworkOptions from(const InstallationSettings& inst);
};

} // namespace brevant::delivery
