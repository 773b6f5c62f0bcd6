/*
 * Seals short secrets with libsodium's secretbox under one symmetric key, and opens them again.
 * Both directions get the key from clave, which initialises libsodium, loads the key file on first
 * use and then keeps the key in m_clave. Only sealing may create a missing key file; unsealing
 * throws instead, because a fresh key could not open values sealed earlier. A prefix marks sealed
 * text, so values without it pass through descifra unchanged.
 */
#include "store/Secretos.h"

#include "core/Error.h"
#include "core/Platform.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>


namespace brevant::store {
namespace {

const QString Prefijo = QStringLiteral("sb1:");

void iniciaSodium()
{
    // sodium_init returns 1 when the library is already initialised and -1 on failure, so repeated
    // calls are harmless and only a negative result throws.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("No se pudo iniciar la biblioteca de cifrado"));
}

} // namespace

// Looks only for the prefix in two settings, so it needs no key and does not prove that the values
// can be opened.
bool Secretos::haySelladosEn(const InstallationSettings& inst)
{
    return estaCifrado(inst.value(QStringLiteral("Portal/PasswordFTP"))) || estaCifrado(inst.value(QStringLiteral("Almacen/Password")));
}

QString Secretos::archivoClave(const InstallationSettings& inst)
{
    // A variable that is set but empty counts as unset and falls through to the setting.
    const QByteArray env = qgetenv("BREVANT_CLAVE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString conf = inst.value(QStringLiteral("Seguridad/ArchivoClave"));
    if (!conf.isEmpty())
        return conf;
    return QFileInfo(inst.path()).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key");
}

Secretos::Secretos(QString archivo) : m_archivo(std::move(archivo)) {}

bool Secretos::estaCifrado(const QString& v)
{
    return v.startsWith(Prefijo);
}

// The file is not opened or checked here, so clave can still throw after this returns true.
bool Secretos::hayClave() const
{
    return !m_clave.isEmpty() || QFileInfo::exists(m_archivo);
}

// Returns a reference to m_clave, which is either empty or a key of exactly
// crypto_secretbox_KEYBYTES bytes. With crear false, a missing file is an error.
const QByteArray& Secretos::clave(bool crear)
{
    if (!m_clave.isEmpty())
        return m_clave;
    iniciaSodium();
    const QFileInfo info(m_archivo);
    if (info.exists()) {
        // exists() is also true for a directory, hence the separate test.
        if (!info.isFile())
            throw Error(QStringLiteral("El archivo de clave %1 no es un archivo").arg(m_archivo));
        if (!platform::isOwnerOnly(m_archivo))
            throw Error(QStringLiteral("El archivo de clave %1 debe ser legible solo por su dueño (modo 0600)").arg(m_archivo));
        QFile f(m_archivo);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("No se puede leer el archivo de clave %1: %2").arg(m_archivo, f.errorString()));
        QByteArray k = f.readAll();
        if (k.size() != crypto_secretbox_KEYBYTES)
            throw Error(QStringLiteral("El archivo de clave %1 no contiene una clave válida").arg(m_archivo));
        m_clave = k;
        return m_clave;
    }
    if (!crear)
        throw Error(QStringLiteral("No existe el archivo de clave %1: no se pueden descifrar las contraseñas").arg(m_archivo));
    QDir().mkpath(info.absolutePath());
    QByteArray k(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(k.data()));
    // Owner-only from its creation, written aside and put in place only if no key is there yet: a
    // program that starts at the same time sees no key or the whole key, and the one that comes
    // second uses the first one's.
    platform::PendingFile file(m_archivo, platform::PendingFile::Mode::OwnerOnly);
    if (!file.isOpen())
        throw Error(QStringLiteral("No se pudo crear el archivo de clave %1: %2").arg(m_archivo, file.errorString()));
    if (!file.write(k) || !file.sync())
        throw Error(QStringLiteral("No se pudo escribir el archivo de clave %1").arg(m_archivo));
    // Losing the race to another program is not an error: its key is read with the same checks.
    // Passing false keeps this second call from trying to create a file again.
    if (!file.commitNew()) {
        if (file.alreadyExists())
            return clave(false);
        throw Error(QStringLiteral("No se pudo crear el archivo de clave %1: %2").arg(m_archivo, file.errorString()));
    }
    // The key is kept only once its file is in place, so nothing gets sealed with a key that was
    // never stored.
    m_clave = k;
    return m_clave;
}

QString Secretos::cifra(const QString& plano)
{
    // Returning before clave means that an empty value never creates a key file.
    if (plano.isEmpty())
        return QString();
    const QByteArray& k = clave(true);
    const QByteArray msg = plano.toUtf8();
    // Layout is nonce (24 bytes), authentication tag (16), then ciphertext as long as the message.
    // A 5-byte password gives 45 bytes, 60 base64 characters, and 64 with the prefix.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          msg.size(), nonce, reinterpret_cast<const unsigned char*>(k.constData()));
    return Prefijo + QString::fromLatin1(out.toBase64());
}

QString Secretos::descifra(const QString& sellado)
{
    if (sellado.isEmpty())
        return QString();
    if (!estaCifrado(sellado))
        return sellado; // a row written before sealing; it is sealed at its next write
    const QByteArray& k = clave(false);
    const QByteArray raw = QByteArray::fromBase64(sellado.mid(Prefijo.size()).toLatin1());
    // Anything under 40 bytes cannot hold nonce and tag, and the size computed for msg would go
    // negative.
    if (raw.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw Error(QStringLiteral("Una contraseña del almacén local está dañada"));
    QByteArray msg(raw.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(msg.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   raw.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(k.constData())) != 0)
        throw Error(QStringLiteral("Una contraseña del almacén local no se puede descifrar con la clave %1").arg(m_archivo));
    return QString::fromUtf8(msg);
}

} // namespace brevant::store
