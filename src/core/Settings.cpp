/*
 * Reads and writes named text values in the machine-wide store, and reads optional installation
 * values from a separate INI file. An empty m_iniPath selects the Windows registry and any other
 * value an INI file; the constructor settles this once and every access follows it. Nothing is
 * cached: each read or write opens the store again, so changes made by other programs are seen.
 * SettingsStore reports trouble by throwing SettingsError, whereas InstallationSettings falls back
 * to the caller's default.
 */
#include "core/Settings.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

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
    // Created only to learn where Qt keeps the system-wide INI file; no value is read through it,
    // as IniFile does the reading.
    QSettings system(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("BrevantSys"),
                     QStringLiteral("BrevantInvoice"));
    return system.fileName();
#endif
}

// Values live in one group named after the key, so the INI file reads like the registry key.
const QString Group = QStringLiteral("BrevantInvoice");

#ifdef Q_OS_WIN
// The key in the registry's 32-bit view, where the installer writes it and a 32-bit build looks
// whatever the build's own bitness.
QSettings machineKey()
{
    // SettingsKeyPath ends in a backslash, which chopped(1) drops to leave a plain key path for
    // QSettings.
    return QSettings(QStringLiteral("HKEY_LOCAL_MACHINE") + SettingsKeyPath.chopped(1), QSettings::Registry32Format);
}

QString statusText(QSettings::Status status)
{
    return status == QSettings::AccessError ? QStringLiteral("sin permiso de escritura en la clave")
                                            : QStringLiteral("la clave no se pudo escribir");
}
#endif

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
#ifdef Q_OS_WIN
        value = machineKey().value(name).toString();
#endif
    } else {
        IniFile ini;
        if (!ini.load(m_iniPath))
            throw SettingsError(QStringLiteral("El almacén de configuración %1 no se puede leer").arg(location()));
        value = ini.value(Group, name);
    }
    // A missing value and an empty one count as the same here, so both lead to the question.
    if (value.isEmpty() && ask) {
        std::optional<QString> answer = prompts ? prompts->inputQuery(name, name, QString()) : std::nullopt;
        value = answer.value_or(QString());
        // A cancelled box, or no Prompts object at all, stores an empty value, so the question
        // returns at the next read with ask. Since this writes, such a read can also fail with the
        // SettingsError of a store that refuses writing.
        EscribeRegistro(name, value);
    }
    return value;
}

void SettingsStore::EscribeRegistro(const QString& name, const QString& value) const
{
    const QString fail = QStringLiteral("No se pudo escribir \"%1\" en el almacén de configuración %2").arg(name, location());
    if (m_iniPath.isEmpty()) {
#ifdef Q_OS_WIN
        QSettings reg = machineKey();
        reg.setValue(name, value);
        // setValue only changes memory; the sync makes the write happen now, so that status() can
        // report its failure here.
        reg.sync();
        if (reg.status() != QSettings::NoError)
            throw SettingsError(fail + QStringLiteral(": ") + statusText(reg.status()));
#endif
        return;
    }
    IniFile ini;
    QString why;
    // The existing content is loaded first because save writes the whole object back, not just the
    // one value.
    if (!ini.load(m_iniPath, &why))
        throw SettingsError(fail + QStringLiteral(": ") + why);
    QString copy;
    if (!ini.legible()) {
        // Not settings at all: kept aside whole before a new file takes its place, and said so.
        copy = m_iniPath + QStringLiteral(".ilegible");
        // Looks for a free name so that an earlier copy is kept: .ilegible, then .ilegible2,
        // .ilegible3 and so on.
        for (int n = 2; QFileInfo::exists(copy); ++n)
            copy = m_iniPath + QStringLiteral(".ilegible%1").arg(n);
        // The copy must succeed before the content is cleared; otherwise the throw leaves the
        // original file as it was.
        if (!QFile::copy(m_iniPath, copy))
            throw SettingsError(fail + QStringLiteral(": el archivo no se puede leer como configuración y no se pudo "
                                                      "guardar una copia en ") + copy);
        ini.clear();
    }
    if (!ini.setValue(Group, name, value))
        throw SettingsError(fail + QStringLiteral(": el valor ocupa más de una línea"));
    if (!ini.save(m_iniPath, &why))
        throw SettingsError(fail + QStringLiteral(": ") + why);
    // Reported only after the save succeeded, since the message says that the store was written
    // again.
    if (!copy.isEmpty())
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("El almacén de configuración %1 no se podía leer como configuración: se guardó una copia en %2 "
                                    "y se escribió de nuevo")
                         .arg(m_iniPath, copy)
                         .toLocal8Bit()
                         .constData());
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
    // The installation file sits in the folder of the settings file: /srv/a/conf.ini gives
    // /srv/a/BrevantInvoiceInstalacion.ini. A relative path is resolved against the working
    // directory.
    const QFileInfo fi(base);
    return fi.absolutePath() + QStringLiteral("/BrevantInvoiceInstalacion.ini");
}

InstallationSettings::InstallationSettings(QString iniPath)
    : m_path(iniPath.isEmpty() ? defaultPath() : std::move(iniPath))
{
}

QString InstallationSettings::value(const QString& key, const QString& fallback) const
{
    IniFile ini;
    ini.load(m_path); // an unreadable file gives the fallbacks, as a missing one does
    // Splits at the first slash: Red/ArchivoCA reads ArchivoCA in group Red. A key without a slash
    // is looked up under the empty group name.
    const qsizetype bar = key.indexOf(QLatin1Char('/'));
    const QString v = bar < 0 ? ini.value(QString(), key) : ini.value(key.left(bar), key.mid(bar + 1));
    // Only a null string brings the fallback; an empty but non-null value is returned as it is.
    return v.isNull() ? fallback : v;
}

int InstallationSettings::intValue(const QString& key, int fallback) const
{
    // Text that is not a whole number, such as "30s", gives the fallback. Zero and negative
    // numbers pass, so the caller has to check the range, as NetworkOptions::from does.
    bool ok = false;
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}

} // namespace brevant
