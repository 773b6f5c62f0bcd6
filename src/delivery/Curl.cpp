/*
 * Wraps a libcurl easy handle with the time-outs, certificate checks, cancelling and error texts
 * that the FTP and mail code share. A client calls apply, then registerReplies and secrets, sets
 * its own options on h(), and runs the transfer with execute. While it runs, libcurl calls back
 * into the object: debug stores the server's latest refusal and documentProgress asks whether to
 * stop. execute then turns a failure into one Error, with the registered secrets blanked out.
 */
#include "delivery/Curl_p.h"

#include "core/Error.h"
#include "core/Settings.h"

#include <QFile>

#include <algorithm>

#include <mutex>

namespace brevant::delivery {

NetworkOptions NetworkOptions::from(const InstallationSettings& inst)
{
    NetworkOptions r;
    // The defaults already in r serve as fallbacks for values that are missing or not numbers.
    r.connectionMs = inst.intValue(QStringLiteral("Red/TiempoConexion"), r.connectionMs);
    r.waitMs = inst.intValue(QStringLiteral("Red/TiempoEspera"), r.waitMs);
    // Zero would not mean "no waiting": libcurl takes it as its own default, so it is replaced
    // along with negative values.
    if (r.connectionMs <= 0)
        r.connectionMs = 30000;
    if (r.waitMs <= 0)
        r.waitMs = 30000;
    r.fileCA = inst.value(QStringLiteral("Red/ArchivoCA")).trimmed();
    return r;
}

Curl::Curl()
{
    static std::once_flag once;
    // The global set-up must be done once per process, even when several threads create their
    // first client together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_h = curl_easy_init();
    if (!m_h)
        throw Error(QStringLiteral("No se pudo crear el cliente de red"));
    m_error[0] = 0;
    // libcurl keeps the addresses of m_error and, later, of this object, which is why the class
    // cannot be copied.
    curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_h, CURLOPT_NOSIGNAL, 1L);
}

Curl::~Curl()
{
    // The members are still alive at this point, so callbacks made while the connection closes
    // find a valid object.
    curl_easy_cleanup(m_h);
}

void Curl::apply(const NetworkOptions& red)
{
    curl_easy_setopt(m_h, CURLOPT_CONNECTTIMEOUT_MS, long(red.connectionMs));
    curl_easy_setopt(m_h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, (red.waitMs + 999) / 1000)));
    // A transfer that stalls for the reply time-out is given up as well.
    curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, rounded up: 1500 ms gives (1500 + 999) / 1000 = 2. The minimum of 1 matters
    // because 0 would switch this limit off.
    curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (red.waitMs + 999) / 1000)));
    curl_easy_setopt(m_h, CURLOPT_PROXY, "");
    curl_easy_setopt(m_h, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!red.fileCA.isEmpty()) {
        // Both the private authorities of the file and the system's ones are trusted.
        curl_easy_setopt(m_h, CURLOPT_CAINFO, QFile::encodeName(red.fileCA).constData());
        // CAINFO replaces libcurl's default bundle, so the system's certificate folder is added
        // through CAPATH; the fixed path serves when this libcurl has none built in.
        const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
        curl_easy_setopt(m_h, CURLOPT_CAPATH, v && v->capath ? v->capath : "/etc/ssl/certs");
    }
    m_cancelled = red.cancelled;
    if (m_cancelled) {
        // libcurl calls back at least once a second, also while the server keeps silent.
        curl_easy_setopt(m_h, CURLOPT_XFERINFOFUNCTION, &Curl::documentProgress);
        curl_easy_setopt(m_h, CURLOPT_XFERINFODATA, this);
        // Without this libcurl never calls the progress function, and cancelling would have no
        // effect.
        curl_easy_setopt(m_h, CURLOPT_NOPROGRESS, 0L);
    }
}

int Curl::documentProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* c = static_cast<Curl*>(self);
    // A non-zero result makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which execute
    // reports as cancelledText().
    return c->m_cancelled && c->m_cancelled() ? 1 : 0;
}

QString cancelledText()
{
    return QStringLiteral("Cancelado por el operador");
}

int Curl::debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_IN || size == 0)
        return 0;
    auto* c = static_cast<Curl*>(self);
    // The data has no terminating zero, so the size must be passed along. "550 Denied" is stored
    // and "226 Done" ignored; a later refusal replaces an earlier one.
    const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
    if (!line.isEmpty() && (line.front() == QLatin1Char('4') || line.front() == QLatin1Char('5')))
        c->m_negative = line;
    return 0;
}

void Curl::registerReplies()
{
    curl_easy_setopt(m_h, CURLOPT_DEBUGFUNCTION, &Curl::debug);
    curl_easy_setopt(m_h, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_h, CURLOPT_VERBOSE, 1L); // feeds debug only: nothing is printed
}

void Curl::secrets(const QString& usuario, const QString& password)
{
    if (password.isEmpty())
        return;
    const QByteArray p = password.toUtf8();
    // Besides the password itself, these are the forms in which a login can carry it: Base64
    // alone, and the PLAIN form with an empty or a repeated user name. "clave" also registers
    // "Y2xhdmU=".
    m_secrets << password << QString::fromLatin1(p.toBase64())
               << QString::fromLatin1((QByteArray(1, '\0') + usuario.toUtf8() + QByteArray(1, '\0') + p).toBase64())
               << QString::fromLatin1((usuario.toUtf8() + QByteArray(1, '\0') + usuario.toUtf8() + QByteArray(1, '\0') + p).toBase64());
}

void Curl::execute(const QString& context)
{
    // Cleared for each transfer, as libcurl does not fill the buffer for every error and an older
    // text would be reported.
    m_error[0] = 0;
    m_negative.clear();
    const CURLcode rc = curl_easy_perform(m_h);
    if (rc == CURLE_OK)
        return;
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        throw Error(context + QStringLiteral(": ") + cancelledText());
    QString text = QString::fromUtf8(m_error).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(rc));
    // Puts the server's words first: "530 Login incorrect (Access denied: 530)". It is left out
    // when curl's text already contains it.
    if (!m_negative.isEmpty() && !text.contains(m_negative))
        text = m_negative + QStringLiteral(" (") + text + QLatin1Char(')');
    throw Error(noSecrets(context + QStringLiteral(": ") + text, m_secrets));
}

// The length test applies to each entry by itself: the password "abc" stays, while its Base64 form
// "YWJj" has four characters and is replaced.
QString noSecrets(QString text, const QStringList& secrets)
{
    // Very short passwords are not scrubbed: they would mangle every text and are no secret anyway.
    for (const QString& s : secrets)
        if (s.size() >= 4)
            text.replace(s, QStringLiteral("********"));
    return text;
}

} // namespace brevant::delivery
