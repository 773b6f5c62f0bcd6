#include "delivery/Portal.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "store/Secretos.h"

#include <QFile>
#include <QFileInfo>

using namespace brevant::store; // the local store's tables and rows

namespace brevant::delivery {

namespace {

void separaPuerto(QString& host, int& puerto)
{
    const qsizetype c = host.lastIndexOf(QLatin1Char(':'));
    if (c <= 0)
        return;
    bool ok = false;
    const int p = host.mid(c + 1).toInt(&ok);
    if (ok && p > 0 && p < 65536) {
        puerto = p;
        host = host.left(c);
    }
}

} // namespace

QString ConfigPortal::direccion() const
{
    return puerto == 21 ? servidor : QStringLiteral("%1:%2").arg(servidor).arg(puerto);
}

ConfigPortal leePortal(const InstallationSettings& inst, Secretos& secretos)
{
    ConfigPortal p;
    p.puerto = inst.intValue(PortalPuerto, 21);
    p.servidor = inst.value(PortalServidor).trimmed();
    separaPuerto(p.servidor, p.puerto);
    p.usuario = inst.value(PortalUsuario);
    const QString sellado = inst.value(PortalPassword);
    p.password = Secretos::estaCifrado(sellado) ? secretos.descifra(sellado) : sellado;
    p.ftps = inst.value(PortalFtps).compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    return p;
}

void escribePortal(const InstallationSettings& inst, Secretos& secretos, const QMap<QString, QString>& cambios)
{
    QList<QPair<QString, QString>> valores; // key inside the group, value
    for (auto it = cambios.begin(); it != cambios.end(); ++it) {
        const QString k = it.key().toLower();
        if (k == QLatin1String("host")) {
            QString host = it.value().trimmed();
            int puerto = 21;
            separaPuerto(host, puerto);
            valores << qMakePair(QStringLiteral("ServidorFTP"), host) << qMakePair(QStringLiteral("PuertoFTP"), QString::number(puerto));
        } else if (k == QLatin1String("usuario")) {
            valores << qMakePair(QStringLiteral("UsuarioFTP"), it.value());
        } else if (k == QLatin1String("password")) {
            valores << qMakePair(QStringLiteral("PasswordFTP"), secretos.cifra(it.value()));
        } else if (k == QLatin1String("ftps")) {
            const QString v = it.value().toUpper();
            if (v != QLatin1String("T") && v != QLatin1String("F"))
                throw Error(QString::fromUtf8("valor no válido para ftps (T o F): %1").arg(it.value()));
            valores << qMakePair(QStringLiteral("FTPS"), v);
        } else {
            throw Error(QStringLiteral("dato del portal desconocido: %1 (host, usuario, password, ftps)").arg(it.key()));
        }
    }
    // It holds an account: readable by its owner only, unless the installation chose otherwise.
    writeIniValues(inst.path(), QStringLiteral("Portal"), valores);
}

} // namespace brevant::delivery
