#pragma once
// The vendor portal's FTP account: one installation-wide group ([Portal] of the installation file),
// the same for every company. The password is kept sealed like the companies' passwords.
#include <QMap>
#include <QString>

namespace brevant {
class InstallationSettings;
namespace store {
class Secrets;
}
}

namespace brevant::delivery {

struct ConfigPortal {
    QString server;  // host name; "host:port" in the file sets the port too
    int port = 21;
    QString usuario;
    QString password;  // plain, in memory only
    bool ftps = false; // explicit FTPS (AUTH TLS), certificate verified

    // "host" or "host:port" when the port is not 21.
    QString address() const;
};

// Keys of the group, as the file spells them.
inline const QString PortalServer = QStringLiteral("Portal/ServidorFTP");
inline const QString PortalPort = QStringLiteral("Portal/PuertoFTP");
inline const QString PortalUser = QStringLiteral("Portal/UsuarioFTP");
inline const QString PortalPassword = QStringLiteral("Portal/PasswordFTP");
inline const QString PortalFtps = QStringLiteral("Portal/FTPS");

// Reads the group; the password is unsealed with secrets (Error when the key does not open it).
ConfigPortal loadPortal(const InstallationSettings& inst, store::Secrets& secrets);

// Changes the given fields of the group (host, usuario, password, ftps; host may carry ":port"),
// sealing the password, keeping every other line of the file. Throws Error naming the file.
void savePortal(const InstallationSettings& inst, store::Secrets& secrets, const QMap<QString, QString>& changes);

} // namespace brevant::delivery
