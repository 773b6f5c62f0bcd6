#include "delivery/Portal.h"

#include "core/Error.h"
#include "core/Settings.h"
#include "store/Secretos.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

// A value as QSettings reads it back: quoted, so that commas and semicolons stay text.
QByteArray comoValor(const QString& v)
{
    QString q = v;
    q.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    return '"' + q.toUtf8() + '"';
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
    QList<QPair<QByteArray, QByteArray>> valores; // key inside the group, line value
    for (auto it = cambios.begin(); it != cambios.end(); ++it) {
        const QString k = it.key().toLower();
        if (k == QLatin1String("host")) {
            QString host = it.value().trimmed();
            int puerto = 21;
            separaPuerto(host, puerto);
            valores << qMakePair(QByteArray("ServidorFTP"), comoValor(host)) << qMakePair(QByteArray("PuertoFTP"), QByteArray::number(puerto));
        } else if (k == QLatin1String("usuario")) {
            valores << qMakePair(QByteArray("UsuarioFTP"), comoValor(it.value()));
        } else if (k == QLatin1String("password")) {
            valores << qMakePair(QByteArray("PasswordFTP"), comoValor(secretos.cifra(it.value())));
        } else if (k == QLatin1String("ftps")) {
            const QString v = it.value().toUpper();
            if (v != QLatin1String("T") && v != QLatin1String("F"))
                throw Error(QStringLiteral("valor no válido para ftps (T o F): %1").arg(it.value()));
            valores << qMakePair(QByteArray("FTPS"), v.toLatin1());
        } else {
            throw Error(QStringLiteral("dato del portal desconocido: %1 (host, usuario, password, ftps)").arg(it.key()));
        }
    }

    const QString path = inst.path();
    QList<QByteArray> lineas;
    QFile f(path);
    const bool existe = f.exists();
    if (existe) {
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("No se pudo leer %1: %2").arg(path, f.errorString()));
        lineas = f.readAll().split('\n');
        f.close();
        if (!lineas.isEmpty() && lineas.back().isEmpty())
            lineas.removeLast();
    }
    // The group's lines: from its header to the next header.
    qsizetype inicio = -1, fin = lineas.size();
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        const QByteArray t = lineas[i].trimmed();
        if (inicio < 0 && t == "[Portal]") {
            inicio = i;
        } else if (inicio >= 0 && t.startsWith('[')) {
            fin = i;
            break;
        }
    }
    if (inicio < 0) {
        if (!lineas.isEmpty() && !lineas.back().trimmed().isEmpty())
            lineas << QByteArray();
        lineas << "[Portal]";
        inicio = lineas.size() - 1;
        fin = lineas.size();
    }
    for (const auto& [clave, valor] : valores) {
        bool hecho = false;
        for (qsizetype i = inicio + 1; i < fin && !hecho; ++i) {
            const QByteArray t = lineas[i].trimmed();
            const qsizetype eq = t.indexOf('=');
            if (eq > 0 && t.left(eq).trimmed() == clave) {
                lineas[i] = clave + '=' + valor;
                hecho = true;
            }
        }
        if (!hecho) {
            qsizetype pos = fin;
            while (pos - 1 > inicio && lineas[pos - 1].trimmed().isEmpty())
                --pos;
            lineas.insert(pos, clave + '=' + valor);
            ++fin;
        }
    }

    const QFile::Permissions permisos = existe ? QFileInfo(path).permissions() : (QFile::ReadOwner | QFile::WriteOwner);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("No se pudo escribir %1: %2").arg(path, out.errorString()));
    out.write(lineas.join('\n') + '\n');
    out.setPermissions(permisos);
    if (!out.commit())
        throw Error(QStringLiteral("No se pudo escribir %1: %2").arg(path, out.errorString()));
}

} // namespace brevant::delivery
