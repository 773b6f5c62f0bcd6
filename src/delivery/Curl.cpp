#include "delivery/Curl_p.h"

#include "core/Error.h"
#include "core/Settings.h"

#include <QFile>

#include <algorithm>

#include <mutex>

namespace brevant::delivery {

OpcionesRed OpcionesRed::desde(const InstallationSettings& inst)
{
    OpcionesRed r;
    r.conexionMs = inst.intValue(QStringLiteral("Red/TiempoConexion"), r.conexionMs);
    r.esperaMs = inst.intValue(QStringLiteral("Red/TiempoEspera"), r.esperaMs);
    if (r.conexionMs <= 0)
        r.conexionMs = 30000;
    if (r.esperaMs <= 0)
        r.esperaMs = 30000;
    r.archivoCA = inst.value(QStringLiteral("Red/ArchivoCA")).trimmed();
    return r;
}

Curl::Curl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_h = curl_easy_init();
    if (!m_h)
        throw Error(QStringLiteral("No se pudo crear el cliente de red"));
    m_error[0] = 0;
    curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_h, CURLOPT_NOSIGNAL, 1L);
}

Curl::~Curl()
{
    curl_easy_cleanup(m_h);
}

void Curl::aplica(const OpcionesRed& red)
{
    curl_easy_setopt(m_h, CURLOPT_CONNECTTIMEOUT_MS, long(red.conexionMs));
    curl_easy_setopt(m_h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, (red.esperaMs + 999) / 1000)));
    // A transfer that stalls for the reply time-out is given up as well.
    curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (red.esperaMs + 999) / 1000)));
    curl_easy_setopt(m_h, CURLOPT_PROXY, "");
    curl_easy_setopt(m_h, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!red.archivoCA.isEmpty()) {
        // Both the private authorities of the file and the system's ones are trusted.
        curl_easy_setopt(m_h, CURLOPT_CAINFO, QFile::encodeName(red.archivoCA).constData());
        const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
        curl_easy_setopt(m_h, CURLOPT_CAPATH, v && v->capath ? v->capath : "/etc/ssl/certs");
    }
    m_cancelado = red.cancelado;
    if (m_cancelado) {
        // libcurl calls back at least once a second, also while the server keeps silent.
        curl_easy_setopt(m_h, CURLOPT_XFERINFOFUNCTION, &Curl::avance);
        curl_easy_setopt(m_h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(m_h, CURLOPT_NOPROGRESS, 0L);
    }
}

int Curl::avance(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* c = static_cast<Curl*>(self);
    return c->m_cancelado && c->m_cancelado() ? 1 : 0;
}

QString textoCancelado()
{
    return QStringLiteral("Cancelado por el operador");
}

int Curl::depura(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_IN || size == 0)
        return 0;
    auto* c = static_cast<Curl*>(self);
    const QString linea = QString::fromUtf8(data, qsizetype(size)).trimmed();
    if (!linea.isEmpty() && (linea.front() == QLatin1Char('4') || linea.front() == QLatin1Char('5')))
        c->m_negativa = linea;
    return 0;
}

void Curl::registraRespuestas()
{
    curl_easy_setopt(m_h, CURLOPT_DEBUGFUNCTION, &Curl::depura);
    curl_easy_setopt(m_h, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_h, CURLOPT_VERBOSE, 1L); // feeds depura only: nothing is printed
}

void Curl::secretos(const QString& usuario, const QString& password)
{
    if (password.isEmpty())
        return;
    const QByteArray p = password.toUtf8();
    m_secretos << password << QString::fromLatin1(p.toBase64())
               << QString::fromLatin1((QByteArray(1, '\0') + usuario.toUtf8() + QByteArray(1, '\0') + p).toBase64())
               << QString::fromLatin1((usuario.toUtf8() + QByteArray(1, '\0') + usuario.toUtf8() + QByteArray(1, '\0') + p).toBase64());
}

void Curl::ejecuta(const QString& contexto)
{
    m_error[0] = 0;
    m_negativa.clear();
    const CURLcode rc = curl_easy_perform(m_h);
    if (rc == CURLE_OK)
        return;
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        throw Error(contexto + QStringLiteral(": ") + textoCancelado());
    QString texto = QString::fromUtf8(m_error).trimmed();
    if (texto.isEmpty())
        texto = QString::fromUtf8(curl_easy_strerror(rc));
    if (!m_negativa.isEmpty() && !texto.contains(m_negativa))
        texto = m_negativa + QStringLiteral(" (") + texto + QLatin1Char(')');
    throw Error(sinSecretos(contexto + QStringLiteral(": ") + texto, m_secretos));
}

QString sinSecretos(QString texto, const QStringList& secretos)
{
    // Very short passwords are not scrubbed: they would mangle every text and are no secret anyway.
    for (const QString& s : secretos)
        if (s.size() >= 4)
            texto.replace(s, QStringLiteral("********"));
    return texto;
}

} // namespace brevant::delivery
