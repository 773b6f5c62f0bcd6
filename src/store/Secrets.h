#pragma once
// Secrets at rest: values sealed with a key kept in a file readable only by its owner.
#include <QByteArray>
#include <QString>

namespace brevant {
class InstallationSettings;
}

namespace brevant::store {


class Secrets {
public:
    // The key file: BREVANT_CLAVE, else the installation's "Seguridad/ArchivoClave",
    // else "BrevantInvoiceClave.key" beside the installation file.
    static QString keyFile(const InstallationSettings& inst);

    explicit Secrets(QString keyFile);
    const QString& file() const { return m_file; }

    // Sealed text ("sb1:" + base64 of nonce and box); empty stays empty. Creates the key file (0600) when missing.
    QString seal(const QString& plain);
    // The plain text; throws Error when the key is missing or the value was not sealed with it.
    QString unseal(const QString& sealed);
    static bool isSealed(const QString& v);
    // The installation file holds a value sealed with the key (the portal's or the server's password).
    static bool hasSealedIn(const InstallationSettings& inst);
    // The key is loaded or its file exists.
    bool hasKey() const;

private:
    const QByteArray& clave(bool create);
    QString m_file;
    QByteArray m_key;
};

} // namespace brevant::store
