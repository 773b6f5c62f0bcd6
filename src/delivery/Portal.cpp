/*
 * Reads and writes the vendor portal's FTP account. loadPortal turns the stored texts into a
 * ConfigPortal, unsealing the password, and savePortal goes the other way, sealing it before it is
 * written. Both pass the server text through splitPort, so a port may stand behind the host name;
 * address() joins the two again.
 */
#include "delivery/Portal.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "store/Secrets.h"

#include <QFile>
#include <QFileInfo>

using namespace brevant::store; // the local store's tables and rows

namespace brevant::delivery {

namespace {

// Changes its arguments only when a number from 1 to 65535 follows the last colon: "ftp1:2121"
// gives "ftp1" and 2121, while "ftp1:abc" and "ftp1:70000" stay whole and keep the caller's port.
void splitPort(QString& host, int& port)
{
    const qsizetype c = host.lastIndexOf(QLatin1Char(':'));
    if (c <= 0)
        return;
    bool ok = false;
    const int p = host.mid(c + 1).toInt(&ok);
    if (ok && p > 0 && p < 65536) {
        port = p;
        host = host.left(c);
    }
}

} // namespace

QString ConfigPortal::address() const
{
    return port == 21 ? server : QStringLiteral("%1:%2").arg(server).arg(port);
}

ConfigPortal loadPortal(const InstallationSettings& inst, Secrets& secrets)
{
    ConfigPortal p;
    p.port = inst.intValue(PortalPort, 21);
    p.server = inst.value(PortalServer).trimmed();
    // Must follow the reading of PuertoFTP, because a port in the server text wins: "ftp1:2121"
    // with PuertoFTP 990 gives 2121.
    splitPort(p.server, p.port);
    p.usuario = inst.value(PortalUser);
    const QString sealed = inst.value(PortalPassword);
    // A password entered in the file as plain text is used as it stands.
    p.password = Secrets::isSealed(sealed) ? secrets.unseal(sealed) : sealed;
    p.ftps = inst.value(PortalFtps).compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    return p;
}

void savePortal(const InstallationSettings& inst, Secrets& secrets, const QMap<QString, QString>& changes)
{
    // Changes are collected first and written in one call after the loop, so an unknown key or a
    // bad ftps value throws with the file untouched.
    QList<QPair<QString, QString>> values; // key inside the group, value
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString k = it.key().toLower();
        if (k == QLatin1String("host")) {
            QString host = it.value().trimmed();
            // A new host without a port sets PuertoFTP back to 21 instead of keeping the old
            // host's port.
            int port = 21;
            splitPort(host, port);
            values << qMakePair(QStringLiteral("ServidorFTP"), host) << qMakePair(QStringLiteral("PuertoFTP"), QString::number(port));
        } else if (k == QLatin1String("usuario")) {
            values << qMakePair(QStringLiteral("UsuarioFTP"), it.value());
        } else if (k == QLatin1String("password")) {
            values << qMakePair(QStringLiteral("PasswordFTP"), secrets.seal(it.value()));
        } else if (k == QLatin1String("ftps")) {
            const QString v = it.value().toUpper();
            if (v != QLatin1String("T") && v != QLatin1String("F"))
                throw Error(QString::fromUtf8("valor no válido para ftps (T o F): %1").arg(it.value()));
            values << qMakePair(QStringLiteral("FTPS"), v);
        } else {
            throw Error(QStringLiteral("dato del portal desconocido: %1 (host, usuario, password, ftps)").arg(it.key()));
        }
    }
    // It holds an account: readable by its owner only, unless the installation chose otherwise.
    writeIniValues(inst.path(), QStringLiteral("Portal"), values);
}

} // namespace brevant::delivery
