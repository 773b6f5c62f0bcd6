#pragma once
// The vendor portal's FTP account: one installation-wide group ([Portal] of the installation file),
// the same for every company. The password is kept sealed like the companies' passwords.
#include <QMap>
#include <QString>

namespace brevant {
class InstallationSettings;
namespace store {
class Secretos;
}
}

namespace brevant::delivery {

struct ConfigPortal {
    QString servidor;  // host name; "host:port" in the file sets the port too
    int puerto = 21;
    QString usuario;
    QString password;  // plain, in memory only
    bool ftps = false; // explicit FTPS (AUTH TLS), certificate verified

    // "host" or "host:port" when the port is not 21.
    QString direccion() const;
};

// Keys of the group, as the file spells them.
inline const QString PortalServidor = QStringLiteral("Portal/ServidorFTP");
inline const QString PortalPuerto = QStringLiteral("Portal/PuertoFTP");
inline const QString PortalUsuario = QStringLiteral("Portal/UsuarioFTP");
inline const QString PortalPassword = QStringLiteral("Portal/PasswordFTP");
inline const QString PortalFtps = QStringLiteral("Portal/FTPS");

// Reads the group; the password is unsealed with secretos (Error when the key does not open it).
ConfigPortal leePortal(const InstallationSettings& inst, store::Secretos& secretos);

// Changes the given fields of the group (host, usuario, password, ftps; host may carry ":port"),
// sealing the password, keeping every other line of the file. Throws Error naming the file.
void escribePortal(const InstallationSettings& inst, store::Secretos& secretos, const QMap<QString, QString>& cambios);

} // namespace brevant::delivery
