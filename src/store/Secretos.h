#pragma once
// Secrets at rest: values sealed with a key kept in a file readable only by its owner.
#include <QByteArray>
#include <QString>

namespace brevant {
class InstallationSettings;
}

namespace brevant::store {


class Secretos {
public:
    // The key file: BREVANT_CLAVE, else the installation's "Seguridad/ArchivoClave",
    // else "BrevantInvoiceClave.key" beside the installation file.
    static QString archivoClave(const InstallationSettings& inst);

    explicit Secretos(QString archivoClave);
    const QString& archivo() const { return m_archivo; }

    // Sealed text ("sb1:" + base64 of nonce and box); empty stays empty. Creates the key file (0600) when missing.
    QString cifra(const QString& plano);
    // The plain text; throws Error when the key is missing or the value was not sealed with it.
    QString descifra(const QString& sellado);
    static bool estaCifrado(const QString& v);
    // The installation file holds a value sealed with the key (the portal's or the server's password).
    static bool haySelladosEn(const InstallationSettings& inst);
    // The key is loaded or its file exists.
    bool hayClave() const;

private:
    const QByteArray& clave(bool crear);
    QString m_archivo;
    QByteArray m_clave;
};

} // namespace brevant::store
