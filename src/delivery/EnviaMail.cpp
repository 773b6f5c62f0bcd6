/*
 * Builds a mail from the company's settings and the document's files and hands it to an SMTP
 * server through libcurl. EnviaMail loads the settings, constructs a MailMessage, which validates
 * the addresses and fixes subject, attachments, date and identifier, and passes it to send.
 * Without attachments, send streams the finished text of plainText; with them, libcurl assembles
 * the parts around the lines from headers(). The steps below EnviaMail throw, and EnviaMail itself
 * turns these exceptions into a MailResult and log lines.
 */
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

const QString DefaultSubject = QStringLiteral("Documento Generado Con BrevantInvoice");
const QString SubjectWithoutClient = QString::fromUtf8("No se envió a cliente email no registrado");

// Makes refused input fit for an error text: each control character becomes "?", so a line break
// in it cannot split the message or the log line.
QString visible(const QString& s)
{
    QString out;
    for (QChar c : s)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QLatin1Char('?') : c;
    return out;
}

// Addresses separated by ";" (or ","), blanks around them dropped, empty entries skipped.
// Anything that could break out of a header line or the SMTP command is refused.
QStringList addresses(const QString& list)
{
    static const QString special = QStringLiteral("<>()[],;:\"\\");
    QStringList out;
    // "ana@x; eva@y,;" gives two entries. Repeated addresses are kept, and the order matters to
    // callers that take the first one.
    for (QString d : list.split(QRegularExpression(QStringLiteral("[;,]")))) {
        d = d.trimmed();
        if (d.isEmpty())
            continue;
        const qsizetype at = d.lastIndexOf(QLatin1Char('@'));
        // There must be text on both sides of the "@": "@x" has it at 0 and "ana@" at the last
        // place, so both are refused.
        bool ok = at > 0 && at < d.size() - 1;
        for (QChar c : d)
            if (c.unicode() < 0x21 || c.unicode() == 0x7f || c.isSpace() || special.contains(c))
                ok = false;
        // One bad entry rejects the whole list, so no mail goes out to just some of the addresses.
        if (!ok)
            throw Error(QString::fromUtf8("Dirección de correo no válida: ") + visible(d));
        out << d;
    }
    return out;
}

// True for empty text; a tab or a line break makes it false, which sends such values to the
// encoded forms.
bool isPrintableAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Encoded words short enough for a header line of 78 characters, never splitting a character.
QList<QByteArray> wordsEncoded(const QString& value)
{
    QList<QByteArray> out;
    QByteArray piece;
    auto close = [&] {
        if (!piece.isEmpty())
            out << (QByteArrayLiteral("=?UTF-8?B?") + piece.toBase64() + QByteArrayLiteral("?="));
        piece.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Characters beyond the 16-bit range take two QChars. They are converted together, as half
        // a pair has no valid UTF-8 form.
        qsizetype n = (value[i].isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
        const QByteArray c = value.mid(i, n).toUtf8();
        i += n - 1;
        // 39 bytes make 52 Base64 characters, and with 12 for the frame a word has 64, below the
        // 75 allowed for an encoded word. Being a multiple of 3, 39 also fills up without padding.
        if (piece.size() + c.size() > 39)
            close();
        piece += c;
    }
    // Writes the last, partly filled word; for an empty value there is none and the list stays
    // empty.
    close();
    return out;
}

QByteArray headerList(const QByteArray& name, const QStringList& dirs)
{
    QByteArray line = name + ": ";
    qsizetype width = line.size();
    for (qsizetype i = 0; i < dirs.size(); ++i) {
        const QByteArray d = dirs[i].toUtf8();
        if (i > 0) {
            line += ',';
            ++width;
            // Folds only after a comma, never inside an address. After "To: " and a 40-character
            // address the width is 45 with the comma; another 40 would make 86, so a new line
            // starts. The blank added next marks it as a continuation.
            if (width + 1 + d.size() > 76) {
                line += "\r\n";
                width = 0;
            }
            line += ' ';
            ++width;
        }
        line += d;
        width += d.size();
    }
    return line;
}

QByteArray parameterName(const QByteArray& parameter, const QString& name)
{
    if (isPrintableAscii(name)) {
        QString q = name;
        // Backslashes are doubled first; the other way round, those added before the quotes would
        // be doubled too. The name a"b.pdf becomes a\"b.pdf.
        q.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
        return parameter + "=\"" + q.toUtf8() + '"';
    }
    // Both forms: RFC 2231 for current readers, an encoded word for older ones.
    return parameter + "=\"" + wordsEncoded(name).join(' ') + "\"; " + parameter + "*=UTF-8''" +
           name.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

// Goes by the extension alone, in any case of letters; the content is not examined.
QByteArray attachmentType(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return "application/pdf";
    if (ext == QLatin1String("xml"))
        return "application/xml";
    return "application/octet-stream";
}

// Owns a libcurl string list. libcurl does not copy the lists set as options, so the object has to
// live until the transfer is over.
struct List {
    curl_slist* l = nullptr;
    ~List() { curl_slist_free_all(l); }
    void add(const QByteArray& s)
    {
        // On failure the old list is still intact in l, and the destructor frees it during the
        // throw.
        curl_slist* n = curl_slist_append(l, s.constData());
        if (!n)
            throw Error(QStringLiteral("Sin memoria para el correo"));
        l = n;
    }
};

// Feeds the message text to libcurl piece by piece: 10 bytes through a buffer of 4 give 4, 4, 2
// and then 0, which ends the upload. The object must stay in place during the transfer.
struct Reading {
    QByteArray data;
    qsizetype pos = 0;
    static size_t read(char* buf, size_t size, size_t n, void* self)
    {
        auto* r = static_cast<Reading*>(self);
        const size_t rest = size_t(r->data.size() - r->pos);
        const size_t k = std::min(rest, size * n);
        memcpy(buf, r->data.constData() + r->pos, k);
        r->pos += qsizetype(k);
        return k;
    }
};

// Frees the whole tree of parts, also when an attachment fails halfway and the handle never
// received it.
struct Mime {
    curl_mime* m = nullptr;
    ~Mime() { curl_mime_free(m); }
};

bool hostValid(const QString& h)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return re.match(h).hasMatch();
}

// Throws on any failure and returns only when the transfer succeeded. The objects handed to
// libcurl by pointer are locals of this function, so they outlast the call to execute.
void send(const MailConfig& c, const MailMessage& m, const NetworkOptions& red)
{
    const QString host = c.Servidorpop3.trimmed();
    if (host.isEmpty())
        throw Error(QStringLiteral("No está configurado el servidor de correo saliente (SMTP)"));
    if (!hostValid(host))
        throw Error(QString::fromUtf8("Servidor de correo saliente no válido: ") + visible(host));
    // A port that is not set, zero or negative, means 25.
    const int port = c.Puertopop3 > 0 ? c.Puertopop3 : 25;

    Curl curl;
    CURL* h = curl.h();
    curl.apply(red);
    curl.registerReplies();
    // On port 465 TLS starts with the connection, hence the smtps scheme; on other ports a plain
    // connection is upgraded if Autentificacion asks for it.
    const bool implicit = port == 465;
    const QByteArray url = QStringLiteral("%1://%2:%3").arg(implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"), host).arg(port).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Encrypted: STARTTLS before anything else, and no mail at all when the server does not offer it.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(c.Autentificacion || implicit ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    QByteArray usuario, password;
    // Without a user name no login is set up, and a configured password is ignored.
    if (!c.Usuariomail.isEmpty()) {
        usuario = c.Usuariomail.toUtf8();
        password = c.Passwordmail.toUtf8();
        curl_easy_setopt(h, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl.secrets(c.Usuariomail, c.Passwordmail);
    }
    const QByteArray from = '<' + m.sender.toUtf8() + '>';
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    // These envelope entries decide who receives the mail; the To and Cc lines are only text for
    // the reader.
    List rcpt;
    for (const QString& d : m.recipients())
        rcpt.add('<' + d.toUtf8() + '>');
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.l);

    List headers;
    Mime mime;
    Reading reading;
    // A plain mail is complete text, so it is uploaded through the read function. With attachments
    // libcurl writes the MIME structure and needs only the general header lines.
    if (m.attachments.isEmpty()) {
        reading.data = m.plainText();
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Reading::read);
        curl_easy_setopt(h, CURLOPT_READDATA, &reading);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(reading.data.size()));
    } else {
        for (const QByteArray& e : m.headers())
            headers.add(e);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.l);
        mime.m = curl_mime_init(h);
        curl_mimepart* text = curl_mime_addpart(mime.m);
        const QByteArray qp = quotedPrintable(m.body);
        curl_mime_data(text, qp.constData(), size_t(qp.size()));
        curl_mime_type(text, "text/plain; charset=UTF-8");
        // The body is already encoded, so the header is added by hand; curl_mime_encoder would
        // encode it a second time. The final 1 passes ownership of the list to libcurl.
        curl_mime_headers(text, curl_slist_append(nullptr, "Content-Transfer-Encoding: quoted-printable"), 1);
        for (const QString& a : m.attachments) {
            curl_mimepart* p = curl_mime_addpart(mime.m);
            // Checked because the file may have vanished or become unreadable since the message
            // was built. A mail lacking a chosen attachment is not sent.
            if (curl_mime_filedata(p, QFile::encodeName(a).constData()) != CURLE_OK)
                throw Error(QStringLiteral("No se pudo adjuntar ") + a);
            curl_mime_type(p, attachmentType(a).constData());
            curl_mime_encoder(p, "base64");
            // Given explicitly so that the file name takes the forms of parameterName instead of
            // the one libcurl would derive.
            const QByteArray disp = "Content-Disposition: attachment; " + parameterName("filename", QFileInfo(a).fileName());
            curl_mime_headers(p, curl_slist_append(nullptr, disp.constData()), 1);
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.m);
    }
    curl.execute(QStringLiteral("No se pudo enviar el correo por %1:%2").arg(host).arg(port));
}

} // namespace

QByteArray headerText(const QByteArray& name, const QString& value)
{
    QString v = value;
    // A line break in the value would otherwise begin a new header line: "Factura", a break and
    // "Mayo" become "Factura Mayo".
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // 998 is the longest line the mail format allows without its CR LF; the 2 counts the colon and
    // the blank.
    if (isPrintableAscii(v) && v.size() + name.size() + 2 <= 998)
        return name + ": " + v.toLatin1();
    // Each encoded word gets a continuation line of its own. Readers drop the white space between
    // adjacent encoded words, so the text joins up again.
    return name + ": " + wordsEncoded(v).join("\r\n ");
}

QByteArray quotedPrintable(const QString& text)
{
    QString t = text;
    // Brings all line ends to a single LF before splitting, so that a CR LF does not count as two
    // breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = t.toUtf8().split('\n');
    for (qsizetype li = 0; li < lines.size(); ++li) {
        const QByteArray& l = lines[li];
        QByteArray line;
        for (qsizetype i = 0; i < l.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(l[i]);
            const bool last = i == l.size() - 1;
            QByteArray e;
            // A blank or tab at the end of a line is encoded, since mail systems may strip it: "a
            // " becomes "a=20". "=" itself becomes "=3D" and "ñ" becomes "=C3=B1".
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                e = QByteArray(1, char(c));
            else
                e = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            // Leaves room for the "=" of the soft break, so a line has at most 76 characters. An
            // escape is added as one unit and so never split.
            if (line.size() + e.size() > 75) {
                out += line + "=\r\n";
                line.clear();
            }
            line += e;
        }
        out += line;
        // Breaks go between lines only; plainText adds the final one itself.
        if (li + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

MailMessage::MailMessage(const MailConfig& c, const QString& pArchivoXML, const QString& pArchivoPDF,
                             const QString& pDestinatarios)
{
    // Several addresses may be configured, but all must be valid and only the first becomes the
    // sender.
    const QStringList senders = addresses(c.Email);
    if (senders.isEmpty())
        throw Error(QString::fromUtf8("La empresa no tiene dirección de correo electrónico (Email)"));
    sender = senders.front();
    body = c.MensajeEmail;
    para = addresses(pDestinatarios);
    if (!para.isEmpty()) {
        subject = c.AsuntoMail.isEmpty() ? DefaultSubject : c.AsuntoMail;
    } else {
        // Without a recipient the mail goes to the company itself, under a subject that says so;
        // the configured subject is then not used. The copies are added in either case.
        para = {sender};
        subject = SubjectWithoutClient;
    }
    copy = addresses(c.CCp);
    // With EnvioEMail off the list stays empty, and send takes its plain-text way. A file that
    // does not exist is passed over without an error.
    if (c.EnvioEMail) {
        if (!pArchivoPDF.isEmpty() && QFileInfo(pArchivoPDF).isFile())
            attachments << pArchivoPDF;
        if (!pArchivoXML.isEmpty() && QFileInfo(pArchivoXML).isFile())
            attachments << pArchivoXML;
    }
    // Date and identifier are fixed here, so repeated calls of headers() describe the same
    // message.
    m_date = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
    const quint64 a = QRandomGenerator::system()->generate64(), b = QRandomGenerator::system()->generate64();
    QString domain = sender.mid(sender.lastIndexOf(QLatin1Char('@')) + 1);
    // A configured identifier is used as given; otherwise two 64-bit random numbers and the time
    // make it unique. Either way the sender's domain follows the "@".
    if (!c.MessageId.isEmpty())
        m_id = '<' + c.MessageId.toLatin1() + '@' + domain.toUtf8() + '>';
    else
        m_id = '<' + QByteArray::number(a, 16) + QByteArray::number(b, 16) + '.' +
               QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '@' + domain.toUtf8() + '>';
}

QList<QByteArray> MailMessage::headers() const
{
    QList<QByteArray> out;
    out << ("Date: " + m_date) << ("From: " + sender.toUtf8());
    // Replies go to the same addresses as the copies; without any, the line is left out and they
    // go to the sender.
    if (!copy.isEmpty())
        out << headerList("Reply-To", copy);
    out << headerList("To", para);
    if (!copy.isEmpty())
        out << headerList("Cc", copy);
    // trimmed() removes the blank that would remain at the end when the application has no version
    // set.
    out << headerText("Subject", subject) << ("Message-ID: " + m_id)
        << ("X-Mailer: BrevantInvoice " + QCoreApplication::applicationVersion().toLatin1()).trimmed();
    return out;
}

QByteArray MailMessage::plainText() const
{
    QByteArray out;
    for (const QByteArray& e : headers())
        out += e + "\r\n";
    // headers() leaves these lines out because libcurl writes its own in the case with
    // attachments. The empty line at the end separates headers from body.
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += quotedPrintable(body);
    out += "\r\n";
    return out;
}

MailResult EnviaMail(const std::function<MailConfig()>& config, const NetworkOptions& red, RunLog& log,
                        const QString& pArchivoXML, const QString& pArchivoPDF, const QString& pDestinatarios)
{
    MailResult r;
    // Only the XML is required here, and before the start line is logged; a missing PDF is later
    // just not attached.
    if (!pArchivoXML.isEmpty() && !QFileInfo::exists(pArchivoXML)) {
        r.error = QStringLiteral("No se envio por correo no existe ") + pArchivoXML;
        log.EscribeLog(r.error);
        return r;
    }
    log.EscribeLog(QStringLiteral("Inicia Envio Mail"));
    try {
        // Loaded inside the try, so settings that cannot be read are reported in the result like a
        // failed transfer.
        const MailConfig c = config();
        const MailMessage m(c, pArchivoXML, pArchivoPDF, pDestinatarios);
        send(c, m, red);
        // Reached only if send did not throw, so sent and a non-empty error exclude each other.
        r.sent = true;
    } catch (const Error& e) {
        r.error = e.message();
    } catch (const std::exception& e) {
        r.error = QString::fromLocal8Bit(e.what());
    }
    if (!r.error.isEmpty())
        log.EscribeLog(r.error);
    // Written after a failure too, as the exceptions have been caught by then.
    log.EscribeLog(QStringLiteral("Termina Envio Mail"));
    return r;
}

} // namespace brevant::delivery
