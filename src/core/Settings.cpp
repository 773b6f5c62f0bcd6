#include "core/Settings.h"

#include "core/Error.h"
#include "core/Prompts.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace brevant {
namespace {

QString defaultSettingsPath()
{
    const QByteArray env = qgetenv("BREVANT_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
#ifdef Q_OS_WIN
    return {};
#else
    QSettings system(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("BrevantSys"),
                     QStringLiteral("BrevantInvoice"));
    return system.fileName();
#endif
}

// Values live in one group named after the key, so the INI file reads like the registry key.
const QString Group = QStringLiteral("BrevantInvoice");

} // namespace

SettingsStore::SettingsStore(QString iniPath)
    : m_iniPath(iniPath.isEmpty() ? defaultSettingsPath() : std::move(iniPath))
{
}

const QStringList& SettingsStore::knownNames()
{
    static const QStringList names = {QStringLiteral("Empresa"),         QStringLiteral("DirectorioDatos"),
                                      QStringLiteral("xtrFile"),         QStringLiteral("EnvioAutomatico"),
                                      QStringLiteral("Milisegundos para proceso automatico"),
                                      QStringLiteral("Tipodoc"),         QStringLiteral("Local")};
    return names;
}

QString SettingsStore::location() const
{
    return m_iniPath.isEmpty() ? QStringLiteral("HKEY_LOCAL_MACHINE") + SettingsKeyPath : m_iniPath;
}

QString SettingsStore::LeeRegistro(const QString& name, bool ask, Prompts* prompts) const
{
    QString value;
    if (m_iniPath.isEmpty()) {
        QSettings reg(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\BrevantSys\\BrevantInvoice"),
                      QSettings::NativeFormat);
        value = reg.value(name).toString();
    } else {
        const QFileInfo fi(m_iniPath);
        if (fi.exists() && (!fi.isFile() || !fi.isReadable()))
            throw SettingsError(QStringLiteral("El almacén de configuración %1 no se puede leer").arg(location()));
        QSettings ini(m_iniPath, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            throw SettingsError(QStringLiteral("El almacén de configuración %1 no se puede leer").arg(location()));
        value = ini.value(Group + QLatin1Char('/') + name).toString();
    }
    if (value.isEmpty() && ask) {
        std::optional<QString> answer = prompts ? prompts->inputQuery(name, name, QString()) : std::nullopt;
        value = answer.value_or(QString());
        EscribeRegistro(name, value);
    }
    return value;
}

void SettingsStore::EscribeRegistro(const QString& name, const QString& value) const
{
    const QString fail = QStringLiteral("No se pudo escribir \"%1\" en el almacén de configuración %2").arg(name, location());
    if (m_iniPath.isEmpty()) {
        QSettings reg(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\BrevantSys\\BrevantInvoice"),
                      QSettings::NativeFormat);
        reg.setValue(name, value);
        reg.sync();
        if (reg.status() != QSettings::NoError)
            throw SettingsError(fail);
        return;
    }
    QSettings ini(m_iniPath, QSettings::IniFormat);
    if (ini.status() == QSettings::FormatError)
        throw SettingsError(fail + QStringLiteral(": el archivo no es un archivo INI válido"));
    ini.setValue(Group + QLatin1Char('/') + name, value);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw SettingsError(fail);
}

QString InstallationSettings::defaultPath()
{
    const QByteArray env = qgetenv("BREVANT_INSTALACION");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QByteArray settings = qgetenv("BREVANT_SETTINGS");
    QString base = settings.isEmpty() ? SettingsStore().location() : QString::fromLocal8Bit(settings);
#ifdef Q_OS_WIN
    if (settings.isEmpty())
        return QStringLiteral("C:/ProgramData/BrevantSys/BrevantInvoiceInstalacion.ini");
#endif
    const QFileInfo fi(base);
    return fi.absolutePath() + QStringLiteral("/BrevantInvoiceInstalacion.ini");
}

InstallationSettings::InstallationSettings(QString iniPath)
    : m_path(iniPath.isEmpty() ? defaultPath() : std::move(iniPath))
{
}

QString InstallationSettings::value(const QString& key, const QString& fallback) const
{
    QSettings ini(m_path, QSettings::IniFormat);
    return ini.value(key, fallback).toString();
}

int InstallationSettings::intValue(const QString& key, int fallback) const
{
    bool ok = false;
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}

} // namespace brevant
