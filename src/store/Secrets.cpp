/*
 * Turns passwords into prefixed base64 text and back, using libsodium's authenticated secret-key
 * encryption. The key lives in a file and is read at most once per object: clave loads it on
 * demand into m_key, and later calls reuse it without looking at the file. Sealing generates the
 * key file if there is none, while unsealing insists on an existing one. Failures of the key file,
 * the library or the sealed data surface as Error.
 */
#include "store/Secrets.h"

#include "core/Error.h"
#include "core/Platform.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>


namespace brevant::store {
namespace {

// Stored values carry this text and isSealed and unseal depend on it: with another prefix, values
// already sealed would be returned as if they were plain.
const QString Prefix = QStringLiteral("sb1:");

void beginSodium()
{
    if (sodium_init() < 0)
        throw Error(QStringLiteral("No se pudo iniciar la biblioteca de cifrado"));
}

} // namespace

bool Secrets::hasSealedIn(const InstallationSettings& inst)
{
    return isSealed(inst.value(QStringLiteral("Portal/PasswordFTP"))) || isSealed(inst.value(QStringLiteral("Almacen/Password")));
}

// The first non-empty source wins, and the path is returned without checking that a file exists
// there.
QString Secrets::keyFile(const InstallationSettings& inst)
{
    const QByteArray env = qgetenv("BREVANT_CLAVE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString conf = inst.value(QStringLiteral("Seguridad/ArchivoClave"));
    if (!conf.isEmpty())
        return conf;
    // With the installation file at /srv/a/conf.ini this gives /srv/a/BrevantInvoiceClave.key.
    return QFileInfo(inst.path()).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key");
}

Secrets::Secrets(QString file) : m_file(std::move(file)) {}

// A case-sensitive prefix test only; whether the rest is intact comes out in unseal.
bool Secrets::isSealed(const QString& v)
{
    return v.startsWith(Prefix);
}

bool Secrets::hasKey() const
{
    return !m_key.isEmpty() || QFileInfo::exists(m_file);
}

// Every use of the key passes through here, which is what guarantees that libsodium is initialised
// before any other call to it.
const QByteArray& Secrets::clave(bool create)
{
    if (!m_key.isEmpty())
        return m_key;
    beginSodium();
    const QFileInfo info(m_file);
    if (info.exists()) {
        if (!info.isFile())
            throw Error(QStringLiteral("El archivo de clave %1 no es un archivo").arg(m_file));
        // Permissions are tested before the content is read, so a key file open to other users
        // stops both sealing and unsealing.
        if (!platform::isOwnerOnly(m_file))
            throw Error(QStringLiteral("El archivo de clave %1 debe ser legible solo por su dueño (modo 0600)").arg(m_file));
        QFile f(m_file);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("No se puede leer el archivo de clave %1: %2").arg(m_file, f.errorString()));
        QByteArray k = f.readAll();
        // The file must hold the raw key bytes and nothing else; even a trailing newline makes the
        // size wrong.
        if (k.size() != crypto_secretbox_KEYBYTES)
            throw Error(QStringLiteral("El archivo de clave %1 no contiene una clave válida").arg(m_file));
        m_key = k;
        return m_key;
    }
    if (!create)
        throw Error(QStringLiteral("No existe el archivo de clave %1: no se pueden descifrar las contraseñas").arg(m_file));
    QDir().mkpath(info.absolutePath());
    QByteArray k(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(k.data()));
    // Owner-only from its creation, written aside and put in place only if no key is there yet: a
    // program that starts at the same time sees no key or the whole key, and the one that comes
    // second uses the first one's.
    platform::PendingFile file(m_file, platform::PendingFile::Mode::OwnerOnly);
    if (!file.isOpen())
        throw Error(QStringLiteral("No se pudo crear el archivo de clave %1: %2").arg(m_file, file.errorString()));
    // The key is synced before commitNew puts the file in place, as losing it would make every
    // value sealed with it unreadable.
    if (!file.write(k) || !file.sync())
        throw Error(QStringLiteral("No se pudo escribir el archivo de clave %1").arg(m_file));
    if (!file.commitNew()) {
        if (file.alreadyExists())
            return clave(false);
        throw Error(QStringLiteral("No se pudo crear el archivo de clave %1: %2").arg(m_file, file.errorString()));
    }
    m_key = k;
    return m_key;
}

QString Secrets::seal(const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    const QByteArray& k = clave(true);
    const QByteArray msg = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A new random nonce for each value, since secretbox must not reuse one under the same key.
    // Sealing the same password twice therefore gives different texts, which cannot be compared
    // for equality.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          msg.size(), nonce, reinterpret_cast<const unsigned char*>(k.constData()));
    return Prefix + QString::fromLatin1(out.toBase64());
}

QString Secrets::unseal(const QString& sealed)
{
    if (sealed.isEmpty())
        return QString();
    if (!isSealed(sealed))
        return sealed; // a row written before sealing; it is sealed at its next write
    const QByteArray& k = clave(false);
    // fromBase64 skips invalid characters by default, so damaged text is caught by the length test
    // below or by the authentication tag.
    const QByteArray raw = QByteArray::fromBase64(sealed.mid(Prefix.size()).toLatin1());
    if (raw.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw Error(QStringLiteral("Una contraseña del almacén local está dañada"));
    QByteArray msg(raw.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    // The tag is verified as part of opening: a wrong key or a single altered byte gives a nonzero
    // result, and msg is not used.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(msg.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   raw.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(k.constData())) != 0)
        throw Error(QStringLiteral("Una contraseña del almacén local no se puede descifrar con la clave %1").arg(m_file));
    return QString::fromUtf8(msg);
}

} // namespace brevant::store
