#include "delivery/EnviaMail.h"

#include "core/Error.h"
#include "core/RunLog.h"
#include "delivery/Curl_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstring>

namespace brevant::delivery {

namespace {

const QString AsuntoPorOmision = QStringLiteral("Documento Generado Con BrevantInvoice");
const QString AsuntoSinCliente = QString::fromUtf8("No se envió a cliente email no registrado");

QString visible(const QString& s)
{
    QString out;
    for (QChar c : s)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QLatin1Char('?') : c;
    return out;
}

// Addresses separated by ";" (or ","), blanks around them dropped, empty entries skipped.
// Anything that could break out of a header line or the SMTP command is refused.
QStringList direcciones(const QString& lista)
{
    static const QString especiales = QStringLiteral("<>()[],;:\"\\");
    QStringList out;
    for (QString d : lista.split(QRegularExpression(QStringLiteral("[;,]")))) {
        d = d.trimmed();
        if (d.isEmpty())
            continue;
        const qsizetype at = d.lastIndexOf(QLatin1Char('@'));
        bool ok = at > 0 && at < d.size() - 1;
        for (QChar c : d)
            if (c.unicode() < 0x21 || c.unicode() == 0x7f || c.isSpace() || especiales.contains(c))
                ok = false;
        if (!ok)
            throw Error(QString::fromUtf8("Dirección de correo no válida: ") + visible(d));
        out << d;
    }
    return out;
}

bool esAsciiImprimible(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Encoded words short enough for a header line of 78 characters, never splitting a character.
QList<QByteArray> palabrasCodificadas(const QString& valor)
{
    QList<QByteArray> out;
    QByteArray trozo;
    auto cierra = [&] {
        if (!trozo.isEmpty())
            out << (QByteArrayLiteral("=?UTF-8?B?") + trozo.toBase64() + QByteArrayLiteral("?="));
        trozo.clear();
    };
    for (qsizetype i = 0; i < valor.size(); ++i) {
        qsizetype n = (valor[i].isHighSurrogate() && i + 1 < valor.size()) ? 2 : 1;
        const QByteArray c = valor.mid(i, n).toUtf8();
        i += n - 1;
        if (trozo.size() + c.size() > 39)
            cierra();
        trozo += c;
    }
    cierra();
    return out;
}

QByteArray listaEncabezado(const QByteArray& nombre, const QStringList& dirs)
{
    QByteArray linea = nombre + ": ";
    qsizetype ancho = linea.size();
    for (qsizetype i = 0; i < dirs.size(); ++i) {
        const QByteArray d = dirs[i].toUtf8();
        if (i > 0) {
            linea += ',';
            ++ancho;
            if (ancho + 1 + d.size() > 76) {
                linea += "\r\n";
                ancho = 0;
            }
            linea += ' ';
            ++ancho;
        }
        linea += d;
        ancho += d.size();
    }
    return linea;
}

QByteArray parametroNombre(const QByteArray& parametro, const QString& nombre)
{
    if (esAsciiImprimible(nombre)) {
        QString q = nombre;
        q.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
        return parametro + "=\"" + q.toUtf8() + '"';
    }
    // Both forms: RFC 2231 for current readers, an encoded word for older ones.
    return parametro + "=\"" + palabrasCodificadas(nombre).join(' ') + "\"; " + parametro + "*=UTF-8''" +
           nombre.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

QByteArray tipoAdjunto(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return "application/pdf";
    if (ext == QLatin1String("xml"))
        return "application/xml";
    return "application/octet-stream";
}

struct Lista {
    curl_slist* l = nullptr;
    ~Lista() { curl_slist_free_all(l); }
    void agrega(const QByteArray& s)
    {
        curl_slist* n = curl_slist_append(l, s.constData());
        if (!n)
            throw Error(QStringLiteral("Sin memoria para el correo"));
        l = n;
    }
};

struct Lectura {
    QByteArray datos;
    qsizetype pos = 0;
    static size_t lee(char* buf, size_t size, size_t n, void* self)
    {
        auto* r = static_cast<Lectura*>(self);
        const size_t resto = size_t(r->datos.size() - r->pos);
        const size_t k = std::min(resto, size * n);
        memcpy(buf, r->datos.constData() + r->pos, k);
        r->pos += qsizetype(k);
        return k;
    }
};

struct Mime {
    curl_mime* m = nullptr;
    ~Mime() { curl_mime_free(m); }
};

bool hostValido(const QString& h)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return re.match(h).hasMatch();
}

void envia(const ConfigCorreo& c, const MensajeCorreo& m, const OpcionesRed& red)
{
    const QString host = c.Servidorpop3.trimmed();
    if (host.isEmpty())
        throw Error(QStringLiteral("No está configurado el servidor de correo saliente (SMTP)"));
    if (!hostValido(host))
        throw Error(QString::fromUtf8("Servidor de correo saliente no válido: ") + visible(host));
    const int puerto = c.Puertopop3 > 0 ? c.Puertopop3 : 25;

    Curl curl;
    CURL* h = curl.h();
    curl.aplica(red);
    curl.registraRespuestas();
    const bool implicito = puerto == 465;
    const QByteArray url = QStringLiteral("%1://%2:%3").arg(implicito ? QStringLiteral("smtps") : QStringLiteral("smtp"), host).arg(puerto).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Encrypted: STARTTLS before anything else, and no mail at all when the server does not offer it.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(c.Autentificacion || implicito ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    QByteArray usuario, password;
    if (!c.Usuariomail.isEmpty()) {
        usuario = c.Usuariomail.toUtf8();
        password = c.Passwordmail.toUtf8();
        curl_easy_setopt(h, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl.secretos(c.Usuariomail, c.Passwordmail);
    }
    const QByteArray from = '<' + m.remitente.toUtf8() + '>';
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    Lista rcpt;
    for (const QString& d : m.destinatarios())
        rcpt.agrega('<' + d.toUtf8() + '>');
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.l);

    Lista encabezados;
    Mime mime;
    Lectura lectura;
    if (m.adjuntos.isEmpty()) {
        lectura.datos = m.textoPlano();
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Lectura::lee);
        curl_easy_setopt(h, CURLOPT_READDATA, &lectura);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(lectura.datos.size()));
    } else {
        for (const QByteArray& e : m.encabezados())
            encabezados.agrega(e);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, encabezados.l);
        mime.m = curl_mime_init(h);
        curl_mimepart* texto = curl_mime_addpart(mime.m);
        const QByteArray qp = quotedPrintable(m.cuerpo);
        curl_mime_data(texto, qp.constData(), size_t(qp.size()));
        curl_mime_type(texto, "text/plain; charset=UTF-8");
        curl_mime_headers(texto, curl_slist_append(nullptr, "Content-Transfer-Encoding: quoted-printable"), 1);
        for (const QString& a : m.adjuntos) {
            curl_mimepart* p = curl_mime_addpart(mime.m);
            if (curl_mime_filedata(p, QFile::encodeName(a).constData()) != CURLE_OK)
                throw Error(QStringLiteral("No se pudo adjuntar ") + a);
            curl_mime_type(p, tipoAdjunto(a).constData());
            curl_mime_encoder(p, "base64");
            const QByteArray disp = "Content-Disposition: attachment; " + parametroNombre("filename", QFileInfo(a).fileName());
            curl_mime_headers(p, curl_slist_append(nullptr, disp.constData()), 1);
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.m);
    }
    curl.ejecuta(QStringLiteral("No se pudo enviar el correo por %1:%2").arg(host).arg(puerto));
}

} // namespace

QByteArray encabezadoTexto(const QByteArray& nombre, const QString& valor)
{
    QString v = valor;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (esAsciiImprimible(v) && v.size() + nombre.size() + 2 <= 998)
        return nombre + ": " + v.toLatin1();
    return nombre + ": " + palabrasCodificadas(v).join("\r\n ");
}

QByteArray quotedPrintable(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lineas = t.toUtf8().split('\n');
    for (qsizetype li = 0; li < lineas.size(); ++li) {
        const QByteArray& l = lineas[li];
        QByteArray linea;
        for (qsizetype i = 0; i < l.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(l[i]);
            const bool ultimo = i == l.size() - 1;
            QByteArray e;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !ultimo))
                e = QByteArray(1, char(c));
            else
                e = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            if (linea.size() + e.size() > 75) {
                out += linea + "=\r\n";
                linea.clear();
            }
            linea += e;
        }
        out += linea;
        if (li + 1 < lineas.size())
            out += "\r\n";
    }
    return out;
}

MensajeCorreo::MensajeCorreo(const ConfigCorreo& c, const QString& pArchivoXML, const QString& pArchivoPDF,
                             const QString& pDestinatarios)
{
    const QStringList remitentes = direcciones(c.Email);
    if (remitentes.isEmpty())
        throw Error(QString::fromUtf8("La empresa no tiene dirección de correo electrónico (Email)"));
    remitente = remitentes.front();
    cuerpo = c.MensajeEmail;
    para = direcciones(pDestinatarios);
    if (!para.isEmpty()) {
        asunto = c.AsuntoMail.isEmpty() ? AsuntoPorOmision : c.AsuntoMail;
    } else {
        para = {remitente};
        asunto = AsuntoSinCliente;
    }
    copia = direcciones(c.CCp);
    if (c.EnvioEMail) {
        if (!pArchivoPDF.isEmpty() && QFileInfo(pArchivoPDF).isFile())
            adjuntos << pArchivoPDF;
        if (!pArchivoXML.isEmpty() && QFileInfo(pArchivoXML).isFile())
            adjuntos << pArchivoXML;
    }
    m_fecha = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
    const quint64 a = QRandomGenerator::system()->generate64(), b = QRandomGenerator::system()->generate64();
    QString dominio = remitente.mid(remitente.lastIndexOf(QLatin1Char('@')) + 1);
    if (!c.IdMensaje.isEmpty())
        m_id = '<' + c.IdMensaje.toLatin1() + '@' + dominio.toUtf8() + '>';
    else
        m_id = '<' + QByteArray::number(a, 16) + QByteArray::number(b, 16) + '.' +
               QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '@' + dominio.toUtf8() + '>';
}

QList<QByteArray> MensajeCorreo::encabezados() const
{
    QList<QByteArray> out;
    out << ("Date: " + m_fecha) << ("From: " + remitente.toUtf8());
    if (!copia.isEmpty())
        out << listaEncabezado("Reply-To", copia);
    out << listaEncabezado("To", para);
    if (!copia.isEmpty())
        out << listaEncabezado("Cc", copia);
    out << encabezadoTexto("Subject", asunto) << ("Message-ID: " + m_id)
        << ("X-Mailer: BrevantInvoice " + QCoreApplication::applicationVersion().toLatin1()).trimmed();
    return out;
}

QByteArray MensajeCorreo::textoPlano() const
{
    QByteArray out;
    for (const QByteArray& e : encabezados())
        out += e + "\r\n";
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += quotedPrintable(cuerpo);
    out += "\r\n";
    return out;
}

ResultadoMail EnviaMail(const std::function<ConfigCorreo()>& config, const OpcionesRed& red, RunLog& log,
                        const QString& pArchivoXML, const QString& pArchivoPDF, const QString& pDestinatarios)
{
    ResultadoMail r;
    if (!pArchivoXML.isEmpty() && !QFileInfo::exists(pArchivoXML)) {
        r.error = QStringLiteral("No se envio por correo no existe ") + pArchivoXML;
        log.EscribeLog(r.error);
        return r;
    }
    log.EscribeLog(QStringLiteral("Inicia Envio Mail"));
    try {
        const ConfigCorreo c = config();
        const MensajeCorreo m(c, pArchivoXML, pArchivoPDF, pDestinatarios);
        envia(c, m, red);
        r.enviado = true;
    } catch (const Error& e) {
        r.error = e.message();
    } catch (const std::exception& e) {
        r.error = QString::fromLocal8Bit(e.what());
    }
    if (!r.error.isEmpty())
        log.EscribeLog(r.error);
    log.EscribeLog(QStringLiteral("Termina Envio Mail"));
    return r;
}

} // namespace brevant::delivery
