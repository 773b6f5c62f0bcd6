#include "delivery/EnviaFTP.h"

#include "core/Error.h"
#include "core/RunLog.h"
#include "delivery/Curl_p.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

namespace brevant::delivery {

namespace {

const QString DirectorioPortal = QStringLiteral("BrevantInvoice");

// A path component that the server can only take as one name in the current directory.
bool nombreSeguro(const QString& n)
{
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return false;
    for (QChar c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

struct Archivo {
    FILE* f = nullptr;
    ~Archivo()
    {
        if (f)
            std::fclose(f);
    }
};

// One connection per call: logged in by conecta(), reused for every store, closed with the object.
class ClienteFtp {
public:
    ClienteFtp(const ConfigPortal& p, const OpcionesRed& red) : m_portal(p)
    {
        static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
        if (p.servidor.isEmpty())
            throw Error(QStringLiteral("No está configurado el servidor FTP del portal (brevantinvoice portal set host=...)"));
        if (!host.match(p.servidor).hasMatch())
            throw Error(QString::fromUtf8("Servidor FTP del portal no válido: ") + p.servidor);
        m_base = QStringLiteral("ftp://%1:%2/").arg(p.servidor).arg(p.puerto).toUtf8();
        CURL* h = m_curl.h();
        m_curl.aplica(red);
        m_curl.registraRespuestas();
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        m_usuario = p.usuario.toUtf8();
        m_password = p.password.toUtf8();
        curl_easy_setopt(h, CURLOPT_USERNAME, m_usuario.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.constData());
        m_curl.secretos(p.usuario, p.password);
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(p.ftps ? CURLUSESSL_ALL : CURLUSESSL_NONE));
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD)); // one CWD per directory
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
        curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L); // binary
    }

    // Connects and logs in (the home directory, no transfer).
    void conecta()
    {
        CURL* h = m_curl.h();
        curl_easy_setopt(h, CURLOPT_URL, m_base.constData());
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        m_curl.ejecuta(QStringLiteral("No se pudo conectar con el servidor FTP %1").arg(m_portal.direccion()));
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    }

    bool conectado() const
    {
        curl_socket_t s = CURL_SOCKET_BAD;
        return curl_easy_getinfo(m_curl.h(), CURLINFO_ACTIVESOCKET, &s) == CURLE_OK && s != CURL_SOCKET_BAD;
    }

    void cambiaDirectorio(const QString& d) { m_dirs << d; }

    // Stores the local file under remoteName in the current directory, replacing a file of that name.
    void guarda(const QString& local, const QString& remoto)
    {
        Archivo a;
        if (!QFileInfo(local).isFile() || !(a.f = std::fopen(QFile::encodeName(local).constData(), "rb")))
            throw Error(QStringLiteral("No existe el archivo ") + local);
        if (!nombreSeguro(remoto))
            throw Error(QString::fromUtf8("Nombre de archivo no válido para el portal: ") + remoto);
        QByteArray url = m_base;
        for (const QString& d : m_dirs)
            url += QUrl::toPercentEncoding(d) + '/';
        url += QUrl::toPercentEncoding(remoto);
        CURL* h = m_curl.h();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READDATA, a.f);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(QFileInfo(local).size()));
        m_curl.ejecuta(QStringLiteral("No se pudo cargar %1 en %2/%3").arg(remoto, m_portal.direccion(), m_dirs.join(QLatin1Char('/'))));
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    }

private:
    const ConfigPortal& m_portal;
    Curl m_curl;
    QByteArray m_base, m_usuario, m_password;
    QStringList m_dirs;
};

} // namespace

bool EnviaFTP(const std::function<ConfigPortal()>& leePortal, const QString& empresaFTPC, const OpcionesRed& red, RunLog& log,
              const QString& pArchivoXML, const QString& pArchivoPDF,
              const std::function<void(const QString&)>& noConectado)
{
    if (!QFileInfo(pArchivoPDF).isFile()) {
        log.EscribeLog(QStringLiteral("No existe archivo ") + pArchivoPDF);
        return false;
    }
    log.EscribeLog(QStringLiteral("Inicia Envio FTP"));
    bool resultado = false;
    {
        const ConfigPortal portal = leePortal();
        ClienteFtp ftp(portal, red); // closes the connection on every way out
        ftp.conecta();
        if (ftp.conectado()) {
            ftp.cambiaDirectorio(DirectorioPortal);
            const QString codigo = empresaFTPC.trimmed();
            if (codigo.isEmpty())
                throw Error(QString::fromUtf8("La empresa no tiene código del sitio BrevantWeb (EmpresaFTPC): no hay directorio ") +
                            DirectorioPortal + QStringLiteral("/ al que cargar"));
            if (!nombreSeguro(codigo))
                throw Error(QString::fromUtf8("Código del sitio BrevantWeb no válido para un directorio: ") + codigo);
            ftp.cambiaDirectorio(codigo);
            if (!pArchivoXML.isEmpty())
                ftp.guarda(pArchivoXML, QFileInfo(pArchivoXML).fileName());
            ftp.guarda(pArchivoPDF, QFileInfo(pArchivoPDF).fileName());
            resultado = true;
        } else {
            noConectado(MensajeNoConectado);
        }
    }
    log.EscribeLog(QStringLiteral("Termina Envio FTP"));
    return resultado;
}

} // namespace brevant::delivery
