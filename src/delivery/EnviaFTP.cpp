/*
 * Uploads a document's PDF, and its XML if one is given, to the company's directory on the portal
 * over a single FTP connection. EnviaFTP checks the PDF, loads the account, and lets FtpClient log
 * in before any directory or file name is used. Directory changes are only collected in m_dirs;
 * save turns them into the URL of each upload. Failures in the dialogue leave as exceptions, and
 * the destructors then close the local file and the connection.
 */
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

const QString PortalDirectory = QStringLiteral("BrevantInvoice");

// A path component that the server can only take as one name in the current directory.
bool safeName(const QString& n)
{
    // "." and ".." would name a directory instead of a file or folder of that name.
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return false;
    // Percent-encoding in the URL is no substitute for this check: libcurl decodes the path again
    // before it splits it and sends the commands, where a slash or a line break would act as such.
    for (QChar c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

// Closes the file on each way out of save, also when execute throws; it must stay open until the
// transfer has ended.
struct File {
    FILE* f = nullptr;
    ~File()
    {
        if (f)
            std::fclose(f);
    }
};

// One connection per call: logged in by connect(), reused for every store, closed with the object.
class FtpClient {
public:
    // Only prepares the handle; the network is first used in connect(). The portal is held by
    // reference, so the ConfigPortal must outlive the client.
    FtpClient(const ConfigPortal& p, const NetworkOptions& red) : m_portal(p)
    {
        static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
        if (p.server.isEmpty())
            throw Error(QStringLiteral("No está configurado el servidor FTP del portal (brevantinvoice portal set host=...)"));
        if (!host.match(p.server).hasMatch())
            throw Error(QString::fromUtf8("Servidor FTP del portal no válido: ") + p.server);
        // The check above lets no "%" through, so the server name cannot be taken for a
        // placeholder when the port is filled in.
        m_base = QStringLiteral("ftp://%1:%2/").arg(p.server).arg(p.port).toUtf8();
        CURL* h = m_curl.h();
        m_curl.apply(red);
        m_curl.registerReplies();
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        m_user = p.usuario.toUtf8();
        m_password = p.password.toUtf8();
        curl_easy_setopt(h, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.constData());
        // Registered before the first transfer, so that even a failed login gives an error text
        // without the password.
        m_curl.secrets(p.usuario, p.password);
        // With ftps on, CURLUSESSL_ALL demands TLS for both control and data connections and fails
        // if the server refuses. The scheme stays ftp because the encryption is negotiated after
        // connecting.
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(p.ftps ? CURLUSESSL_ALL : CURLUSESSL_NONE));
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD)); // one CWD per directory
        // A directory missing on the portal is therefore an error of the upload and is not
        // created.
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
        curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L); // binary
    }

    // Connects and logs in (the home directory, no transfer).
    void connect()
    {
        CURL* h = m_curl.h();
        curl_easy_setopt(h, CURLOPT_URL, m_base.constData());
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        m_curl.execute(QStringLiteral("No se pudo conectar con el servidor FTP %1").arg(m_portal.address()));
        // Must be reset, or the handle would stay in its mode without a transfer body.
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    }

    // Asks for the socket of the last connection; libcurl returns CURL_SOCKET_BAD when it is no
    // longer open for reuse.
    bool connected() const
    {
        curl_socket_t s = CURL_SOCKET_BAD;
        return curl_easy_getinfo(m_curl.h(), CURLINFO_ACTIVESOCKET, &s) == CURLE_OK && s != CURL_SOCKET_BAD;
    }

    // Sends nothing: the name is added to the path of later saves, so a directory that does not
    // exist shows up only there.
    void changeDirectory(const QString& d) { m_dirs << d; }

    // Stores the local file under remoteName in the current directory, replacing a file of that name.
    void save(const QString& local, const QString& remote)
    {
        File a;
        // The isFile test is needed because fopen can succeed on a directory on some systems.
        if (!QFileInfo(local).isFile() || !(a.f = std::fopen(QFile::encodeName(local).constData(), "rb")))
            throw Error(QStringLiteral("No existe el archivo ") + local);
        if (!safeName(remote))
            throw Error(QString::fromUtf8("Nombre de archivo no válido para el portal: ") + remote);
        QByteArray url = m_base;
        // With the directories BrevantInvoice and "E 01", the file F1.xml gets the path
        // BrevantInvoice/E%2001/F1.xml, relative to the login directory.
        for (const QString& d : m_dirs)
            url += QUrl::toPercentEncoding(d) + '/';
        url += QUrl::toPercentEncoding(remote);
        CURL* h = m_curl.h();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        // No read function is set, so libcurl reads the FILE pointer with fread. Each save sets
        // its own pointer, as this one is closed on return.
        curl_easy_setopt(h, CURLOPT_READDATA, a.f);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(QFileInfo(local).size()));
        m_curl.execute(QStringLiteral("No se pudo cargar %1 en %2/%3").arg(remote, m_portal.address(), m_dirs.join(QLatin1Char('/'))));
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    }

private:
    const ConfigPortal& m_portal;
    Curl m_curl;
    QByteArray m_base, m_user, m_password;
    QStringList m_dirs;
};

} // namespace

bool EnviaFTP(const std::function<ConfigPortal()>& loadPortal, const QString& empresaFTPC, const NetworkOptions& red, RunLog& log,
              const QString& pArchivoXML, const QString& pArchivoPDF,
              const std::function<void(const QString&)>& notConnected)
{
    // Tested before the start line is logged, so a missing PDF leaves neither a start nor an end
    // line.
    if (!QFileInfo(pArchivoPDF).isFile()) {
        log.EscribeLog(QStringLiteral("No existe archivo ") + pArchivoPDF);
        return false;
    }
    log.EscribeLog(QStringLiteral("Inicia Envio FTP"));
    bool result = false;
    {
        // Declared before the client, which refers to it and is destroyed first.
        const ConfigPortal portal = loadPortal();
        FtpClient ftp(portal, red); // closes the connection on every way out
        ftp.connect();
        if (ftp.connected()) {
            ftp.changeDirectory(PortalDirectory);
            const QString code = empresaFTPC.trimmed();
            // Without this stop the files would land in the directory shared by the companies
            // instead of one of their own.
            if (code.isEmpty())
                throw Error(QString::fromUtf8("La empresa no tiene código del sitio BrevantWeb (EmpresaFTPC): no hay directorio ") +
                            PortalDirectory + QStringLiteral("/ al que cargar"));
            if (!safeName(code))
                throw Error(QString::fromUtf8("Código del sitio BrevantWeb no válido para un directorio: ") + code);
            ftp.changeDirectory(code);
            // The XML goes first; if the PDF then fails, the XML already stored remains on the
            // portal and the caller gets the exception.
            if (!pArchivoXML.isEmpty())
                ftp.save(pArchivoXML, QFileInfo(pArchivoXML).fileName());
            ftp.save(pArchivoPDF, QFileInfo(pArchivoPDF).fileName());
            result = true;
        } else {
            notConnected(NotConnectedMessage);
        }
    }
    // Logged after the block has closed the connection, for stored files as well as for a
    // connection that did not stay open. An exception skips this line.
    log.EscribeLog(QStringLiteral("Termina Envio FTP"));
    return result;
}

} // namespace brevant::delivery
