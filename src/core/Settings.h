#pragma once
// Machine-wide settings (string values under one key) and the separate installation settings.
#include <QString>

namespace brevant {

class Prompts;

// The key path under the machine root; set once at start-up.
inline const QString SettingsKeyPath = QStringLiteral("\\SOFTWARE\\BrevantSys\\BrevantInvoice\\");

class SettingsStore {
public:
    // iniPath empty: BREVANT_SETTINGS when set, else the machine-wide store
    // (HKLM on Windows, the system-scope INI file elsewhere).
    explicit SettingsStore(QString iniPath = {});

    // Empty when missing. With ask and an empty value, the operator is asked (caption and prompt = name,
    // field empty); what the box gives (empty when cancelled) is written and returned.
    QString LeeRegistro(const QString& name, bool ask = false, Prompts* prompts = nullptr) const;
    // Throws SettingsError naming the store when the value cannot be written.
    void EscribeRegistro(const QString& name, const QString& value) const;

    // Where the values live, for messages.
    QString location() const;
    bool isIni() const { return !m_iniPath.isEmpty(); }

    // The value names the system knows; no other value is read or written.
    static const QStringList& knownNames();

private:
    QString m_iniPath; // empty on Windows native registry
};

// Installation settings: what the installation supplies (vendor defaults, contact line, portal, CA file,
// time-outs). One INI file beside the machine-wide store, or the one named by BREVANT_INSTALACION.
// Never under the settings key; no built-in credentials.
class InstallationSettings {
public:
    explicit InstallationSettings(QString iniPath = {});
    QString value(const QString& key, const QString& fallback = {}) const; // "Group/Key"
    int intValue(const QString& key, int fallback) const;
    QString path() const { return m_path; }
    static QString defaultPath();

private:
    QString m_path;
};

} // namespace brevant
