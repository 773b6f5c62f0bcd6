// EnviaMail against aiosmtpd on 127.0.0.1: what a mail reader sees, what the server is told, and the
// log lines of every failure.
#include "core/RunLog.h"
#include "delivery/EnviaMail.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::delivery;
using namespace brevant::test;

namespace {

// Goes both to the peer as its `--password` and into the client's settings, so the login succeeds
// unless a case changes Passwordmail. The tests also search the log for it.
const QString Password = QStringLiteral("Cl4ve-Secreta-SMTP");

// Each test gets a fresh directory, log and pair of attachments. Only the certificates are shared,
// as making them once per suite is enough. A test starts a peer on a directory, calls send(), then
// reads back the numbered files the peer left there with message() and envelope().
class Mail : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs = new QTemporaryDir;
        // The result is an error text, empty on success. It is kept because the check is made in
        // SetUp(), where a fatal failure stops each test before its body runs.
        certError = makeCertificates(certs->path());
    }
    // Deleting the QTemporaryDir also removes the directory and the keys in it.
    static void TearDownTestSuite() { delete certs; }
    static QString cert(const char* name) { return certs->filePath(QString::fromLatin1(name)); }

    void SetUp() override
    {
        ASSERT_TRUE(certError.isEmpty()) << certError.toStdString();
        pinClock();
        pdf = tmp.filePath(QStringLiteral("FA1001.pdf"));
        xml = tmp.filePath(QString::fromUtf8("Factura ñandú.xml"));
        // 3000 bytes are 11 full rounds of 0 to 255 plus 184 more, so each byte value occurs, NUL,
        // CR and LF included. An attachment treated as text at some point would not come back
        // identical.
        for (int i = 0; i < 3000; ++i)
            pdfBytes.append(char(i % 256));
        writeFile(pdf, pdfBytes);
        writeFile(xml, "<?xml version=\"1.0\"?><cfdi:Comprobante Total=\"10.00\"/>");
    }

    // A server with STARTTLS and AUTH (tls) or a plain one without either.
    std::unique_ptr<PythonPeer> server(bool tls, const QString& dir)
    {
        QStringList args{QStringLiteral("--dir"), dir};
        if (tls)
            args << QStringLiteral("--cert") << cert("server.pem") << QStringLiteral("--key") << cert("server.key")
                 << QStringLiteral("--user") << QStringLiteral("facturas") << QStringLiteral("--password") << Password;
        auto p = std::make_unique<PythonPeer>(QStringLiteral("smtp_peer.py"), args);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(p->ready()) << p->error().toStdString();
        return p;
    }

    // The settings from which the cases start. With tls false the login fields keep their
    // defaults, which suits the plain peer that offers no AUTH.
    MailConfig config(int port, bool tls) const
    {
        MailConfig c;
        c.Email = QStringLiteral("facturas@empresa.test");
        // The blank after the semicolon is deliberate: both addresses must arrive trimmed, as the
        // recipient and Cc checks show.
        c.CCp = QStringLiteral("copia@empresa.test; otra@empresa.test");
        // Whatever the field names suggest, this host and port are where the mail is delivered:
        // they point at the SMTP peer.
        c.Servidorpop3 = QStringLiteral("127.0.0.1");
        c.Puertopop3 = port;
        c.EnvioEMail = true;
        c.AsuntoMail = QStringLiteral("Factura FA1001");
        // The third line is a lone dot, which in SMTP ends the message data. Unless the client
        // doubles it on the wire, the server would cut the body there and lose the last line. The
        // accented letters test the charset.
        c.MensajeEmail = QString::fromUtf8("Estimado cliente:\nAdjuntamos su factura del año.\n.\nGracias, señor");
        if (tls) {
            c.Autentificacion = true;
            c.Usuariomail = QStringLiteral("facturas");
            c.Passwordmail = Password;
        }
        return c;
    }

    // Takes the network options by value and overwrites both time limits, so of a caller's options
    // only the others, such as fileCA, have effect. A test that needs its own limits has to call
    // EnviaMail directly.
    MailResult send(const MailConfig& c, const QString& x, const QString& p, const QString& dest, NetworkOptions red = {})
    {
        red.connectionMs = 5000;
        red.waitMs = 5000;
        return EnviaMail([&] { return c; }, red, log, x, p, dest);
    }

    // The n-th message as a mail reader parses it.
    static QJsonObject message(const QString& dir, int n)
    {
        // The peer numbers its messages from 1 in each directory.
        const QString eml = QDir(dir).filePath(QString::number(n) + QStringLiteral(".eml"));
        const QString out = toolOutput(QStringLiteral("/usr/bin/python3"), {sourcePath(QStringLiteral("tests/support/mail_dump.py")), eml});
        // Output that is not JSON gives an empty object, so a broken message shows up as failed
        // field checks and not as a crash.
        return QJsonDocument::fromJson(out.toUtf8()).object();
    }
    // What the server was told during the session (TLS, login, sender, recipients), as opposed to
    // the headers in the message. The two can differ, so the tests check both.
    static QJsonObject envelope(const QString& dir, int n)
    {
        return QJsonDocument::fromJson(readFile(QDir(dir).filePath(QString::number(n) + QStringLiteral(".json")))).object();
    }
    static QStringList strings(const QJsonValue& v)
    {
        QStringList out;
        for (const QJsonValue& e : v.toArray())
            out << e.toString();
        return out;
    }
    // The content travels as base64 inside the JSON so that binary attachments survive it. A part
    // without the field yields an empty array.
    static QByteArray data(const QJsonValue& part) { return QByteArray::fromBase64(part[QStringLiteral("data_b64")].toString().toLatin1()); }

    // The log lines without their time stamp (the clock is pinned).
    QStringList messages() const
    {
        // A line that does not end in exactly this stamp is returned whole, so a missing or wrong
        // time stamp makes the comparisons fail too.
        const QString stamp = QLatin1Char(' ') + RunLog::timestamp(Now);
        QStringList out;
        for (QString l : log.lines())
            out << (l.endsWith(stamp) ? l.chopped(stamp.size()) : l);
        return out;
    }
    // The clock belongs to the RunLog object, so this must be called again whenever log is
    // replaced.
    void pinClock() { log.setClock([] { return Now; }); }
    static inline const QDateTime Now{QDate(2026, 12, 31), QTime(10, 30, 15)};

    static QTemporaryDir* certs;
    static QString certError;
    QTemporaryDir tmp;
    QString pdf, xml;
    QByteArray pdfBytes;
    RunLog log;
};

QTemporaryDir* Mail::certs = nullptr;
QString Mail::certError;


} // namespace

TEST_F(Mail, StartTlsAuthDeliversEveryHeaderPartAndRecipient)
{
    const QString dir = tmp.filePath(QStringLiteral("recibidos"));
    auto peer = server(true, dir);
    NetworkOptions red;
    // The authority that vouches for the peer's certificate. Without it the connection is refused,
    // as the failure cases below show.
    red.fileCA = cert("ca.pem");
    // The trailing semicolons leave two empty entries, which must not become recipients: the
    // server is to see one customer address and the two copies.
    const MailResult r = send(config(peer->port(), true), xml, pdf, QStringLiteral("cliente@cliente.test;;"), red);
    ASSERT_TRUE(r.sent) << r.error.toStdString();
    EXPECT_EQ(messages(), QStringList({QStringLiteral("Inicia Envio Mail"), QStringLiteral("Termina Envio Mail")}));

    const QJsonObject env = envelope(dir, 1);
    EXPECT_TRUE(env[QStringLiteral("tls")].toBool());
    EXPECT_EQ(env[QStringLiteral("login")].toString(), QStringLiteral("facturas"));
    EXPECT_EQ(env[QStringLiteral("from")].toString(), QStringLiteral("facturas@empresa.test"));
    // The order counts: the customer first, then the copies in the order of CCp.
    EXPECT_EQ(strings(env[QStringLiteral("rcpt")]),
              QStringList({QStringLiteral("cliente@cliente.test"), QStringLiteral("copia@empresa.test"), QStringLiteral("otra@empresa.test")}));

    const QJsonObject m = message(dir, 1);
    const QJsonObject h = m[QStringLiteral("headers")].toObject();
    EXPECT_EQ(h[QStringLiteral("From")].toString(), QStringLiteral("facturas@empresa.test"));
    EXPECT_EQ(h[QStringLiteral("To")].toString(), QStringLiteral("cliente@cliente.test"));
    EXPECT_EQ(h[QStringLiteral("Cc")].toString(), QStringLiteral("copia@empresa.test, otra@empresa.test"));
    // Replies go to the copy addresses, not to the sender.
    EXPECT_EQ(h[QStringLiteral("Reply-To")].toString(), QStringLiteral("copia@empresa.test, otra@empresa.test"));
    EXPECT_EQ(h[QStringLiteral("Subject")].toString(), QStringLiteral("Factura FA1001"));
    EXPECT_FALSE(h[QStringLiteral("Date")].toString().isEmpty());
    EXPECT_TRUE(h[QStringLiteral("Message-ID")].toString().endsWith(QStringLiteral("@empresa.test>")));
    EXPECT_FALSE(h.contains(QStringLiteral("Disposition-Notification-To")));
    EXPECT_EQ(m[QStringLiteral("content_type")].toString(), QStringLiteral("multipart/mixed"));

    const QJsonArray parts = m[QStringLiteral("parts")].toArray();
    // Fatal, because the checks below index the three parts: text, PDF, XML.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0][QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(parts[0][QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
    // Text lines end in CR LF on the wire, so they are brought back to LF before the comparison.
    // The port passed to config() is irrelevant here, as only the body text is read.
    EXPECT_EQ(QString::fromUtf8(data(parts[0])).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              config(0, true).MensajeEmail);
    EXPECT_EQ(parts[1][QStringLiteral("content_type")].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(parts[1][QStringLiteral("filename")].toString(), QStringLiteral("FA1001.pdf"));
    EXPECT_EQ(parts[1][QStringLiteral("encoding")].toString(), QStringLiteral("base64"));
    EXPECT_EQ(data(parts[1]), pdfBytes);
    EXPECT_EQ(parts[2][QStringLiteral("filename")].toString(), QString::fromUtf8("Factura ñandú.xml"));
    EXPECT_EQ(data(parts[2]), readFile(xml));
    EXPECT_FALSE(anyLineHas(log.lines(), Password));
}

TEST_F(Mail, SubjectsRecipientsAndAttachmentsFollowTheSettings)
{
    const QString dir = tmp.filePath(QStringLiteral("recibidos"));
    auto peer = server(false, dir);
    // Nothing creates this file. A missing PDF is left out and the mail still goes, while a
    // missing XML stops the sending (see the last Mail test).
    const QString missingPdf = tmp.filePath(QStringLiteral("no-existe.pdf"));
    struct Case {
        const char* name;
        QString xml, pdf, dest, expectedSubject, ccp;
        // Goes into EnvioEMail. False does not stop the mail: it goes out as plain text without
        // attachments.
        bool sending;
        QString to, subject;
        QStringList rcpt, files; // files: attachment names; empty = single text/plain message
    };
    // Replaces the configured subject when there is no customer address. The mail then goes to the
    // sender itself and the copies, so the first case expects three recipients although dest is
    // empty.
    const QString noClient = QString::fromUtf8("No se envió a cliente email no registrado");
    const QStringList both{QStringLiteral("FA1001.pdf"), QString::fromUtf8("Factura ñandú.xml")};
    const QStringList cc{QStringLiteral("copia@empresa.test"), QStringLiteral("otra@empresa.test")};
    const QString yo = QStringLiteral("facturas@empresa.test"), cli = QStringLiteral("a@cliente.test");
    const std::vector<Case> cases = {
        {"customer without address", xml, pdf, QString(), QStringLiteral("Factura"), QStringLiteral("copia@empresa.test;otra@empresa.test"), true, yo, noClient, QStringList{yo} + cc, both},
        {"empty subject", xml, pdf, cli + QStringLiteral(";b@cliente.test;"), QString(), QString(), true, cli + QStringLiteral(", b@cliente.test"), QStringLiteral("Documento Generado Con BrevantInvoice"), {cli, QStringLiteral("b@cliente.test")}, both},
        {"no xml", QString(), pdf, cli, QStringLiteral("Factura"), QString(), true, cli, QStringLiteral("Factura"), {cli}, {QStringLiteral("FA1001.pdf")}},
        {"pdf missing", xml, missingPdf, cli, QStringLiteral("Factura"), QString(), true, cli, QStringLiteral("Factura"), {cli}, {QString::fromUtf8("Factura ñandú.xml")}},
        {"EnvioEMail false", xml, pdf, cli, QString::fromUtf8("Añadido"), QString(), false, cli, QString::fromUtf8("Añadido"), {cli}, {}},
    };
    // Number of the last message. The cases share one peer and directory, so the third case is
    // read from 3.eml and 3.json. This holds only while each case delivers exactly one message,
    // which is why a failed sending ends the test.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailConfig cfg = config(peer->port(), false);
        cfg.AsuntoMail = c.subject;
        cfg.CCp = c.ccp;
        cfg.EnvioEMail = c.sending;
        const MailResult r = send(cfg, c.xml, c.pdf, c.dest);
        ASSERT_TRUE(r.sent) << r.error.toStdString();
        ++n;
        EXPECT_EQ(strings(envelope(dir, n)[QStringLiteral("rcpt")]), c.rcpt);
        const QJsonObject m = message(dir, n);
        const QJsonObject h = m[QStringLiteral("headers")].toObject();
        EXPECT_EQ(h[QStringLiteral("To")].toString(), c.to);
        EXPECT_EQ(h[QStringLiteral("Subject")].toString(), c.subject);
        // Both headers come from CCp, so with no copies they must be absent and not just empty.
        EXPECT_EQ(h.contains(QStringLiteral("Cc")), !c.ccp.isEmpty());
        EXPECT_EQ(h.contains(QStringLiteral("Reply-To")), !c.ccp.isEmpty());
        const QJsonArray parts = m[QStringLiteral("parts")].toArray();
        if (c.files.isEmpty()) {
            EXPECT_FALSE(m[QStringLiteral("multipart")].toBool());
            EXPECT_EQ(m[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
            // The line break before the end-of-data dot belongs to the body.
            EXPECT_EQ(QString::fromUtf8(data(parts[0])).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), cfg.MensajeEmail + QLatin1Char('\n'));
        } else {
            // One more than the files, since part 0 is the body text. File i is therefore part i +
            // 1.
            ASSERT_EQ(parts.size(), c.files.size() + 1);
            for (int i = 0; i < c.files.size(); ++i)
                EXPECT_EQ(parts[i + 1][QStringLiteral("filename")].toString(), c.files[i]);
        }
    }
}

TEST_F(Mail, FailuresAreLoggedBetweenTheTwoLinesAndNothingIsSent)
{
    const QString dir = tmp.filePath(QStringLiteral("recibidos"));
    auto tls = server(true, dir);
    // A directory of its own, so that the check at the end can tell which of the two servers
    // received something.
    auto plain = server(false, tmp.filePath(QStringLiteral("plano")));
    PythonPeer closed(QStringLiteral("smtp_peer.py"), {QStringLiteral("--dir"), tmp.filePath(QStringLiteral("x"))});
    // Read while the peer still runs. After stop() nothing listens on that port, which gives the
    // unreachable server case a port that was valid a moment ago.
    const int closedPort = closed.port();
    closed.stop();

    struct Case {
        const char* name;
        int port;
        QString ca, password, dest;
        QString expected; // part of the logged error
    };
    // The first five cases fail in the exchange with the server: 535 is the SMTP reply to a
    // rejected login. The last three fail on the address itself. In one of them a line break would
    // let the rest of the address become a Bcc header, so the whole address must be refused.
    const std::vector<Case> cases = {
        {"server without STARTTLS", plain->port(), cert("ca.pem"), Password, QStringLiteral("a@cliente.test"), QStringLiteral("STARTTLS")},
        {"unknown authority", tls->port(), QString(), Password, QStringLiteral("a@cliente.test"), QStringLiteral("certificate")},
        {"other authority", tls->port(), cert("otra-ca.pem"), Password, QStringLiteral("a@cliente.test"), QStringLiteral("certificate")},
        {"wrong password", tls->port(), cert("ca.pem"), QStringLiteral("Otra-Clave-Mala"), QStringLiteral("a@cliente.test"), QStringLiteral("535")},
        {"unreachable server", closedPort, cert("ca.pem"), Password, QStringLiteral("a@cliente.test"), QStringLiteral("127.0.0.1")},
        {"header injection", tls->port(), cert("ca.pem"), Password, QStringLiteral("a@cliente.test\r\nBcc: espia@otro.test"), QString::fromUtf8("no válida")},
        {"address in angle brackets", tls->port(), cert("ca.pem"), Password, QStringLiteral("<a@b.test>"), QString::fromUtf8("no válida")},
        {"address without a domain", tls->port(), cert("ca.pem"), Password, QStringLiteral("juan@"), QString::fromUtf8("no válida")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so that the count of three lines holds. It comes without the
        // pinned clock, and messages() could not strip the stamps without it.
        log = RunLog();
        pinClock();
        // TLS is requested even from the plain server. The client must then fail and not fall back
        // to an open connection.
        MailConfig cfg = config(c.port, true);
        cfg.Passwordmail = c.password;
        NetworkOptions red;
        red.fileCA = c.ca;
        const MailResult r = send(cfg, xml, pdf, c.dest, red);
        EXPECT_FALSE(r.sent);
        const QStringList m = messages();
        ASSERT_EQ(m.size(), 3) << m.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m[0], QStringLiteral("Inicia Envio Mail"));
        EXPECT_TRUE(m[1].contains(c.expected, Qt::CaseInsensitive)) << m[1].toStdString();
        // The caller gets the same text as the log, so neither can tell more than the other.
        EXPECT_EQ(m[1], r.error);
        EXPECT_EQ(m[2], QStringLiteral("Termina Envio Mail"));
        EXPECT_FALSE(anyLineHas(log.lines(), c.password));
        // SMTP logins carry the password in base64, so an error that quoted the exchange would
        // reveal it in that form, which a search for the plain text misses.
        EXPECT_FALSE(r.error.contains(QByteArray(c.password.toUtf8()).toBase64()));
    }
    // The first message accepted would be 1.eml, so its absence after the loop covers all the
    // cases at once.
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("1.eml"))));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("plano/1.eml"))));
}

TEST_F(Mail, ASilentServerIsGivenUpAfterTheReplyTimeOut)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    NetworkOptions red;
    red.connectionMs = 2000;
    red.waitMs = 1000;
    // Calls EnviaMail directly because send() would replace these limits with its own 5000 ms.
    const MailResult r = EnviaMail([&] { return config(silent.port(), true); }, red, log, xml, pdf, QStringLiteral("a@cliente.test"));
    EXPECT_FALSE(r.sent);
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 3);
    // Either wording of a time-out is accepted.
    EXPECT_TRUE(m[1].contains(QStringLiteral("timeout"), Qt::CaseInsensitive) || m[1].contains(QStringLiteral("timed out"))) << m[1].toStdString();
    EXPECT_EQ(m[2], QStringLiteral("Termina Envio Mail"));
}

TEST_F(Mail, MissingXmlSendsNothingAndLogsOneLine)
{
    const QString missing = tmp.filePath(QStringLiteral("FA9.xml"));
    // No peer is started, and port 1 is only a filler. A single log line, without "Inicia Envio
    // Mail", shows that the file is checked before the sending begins.
    const MailResult r = send(config(1, false), missing, pdf, QStringLiteral("a@cliente.test"));
    EXPECT_FALSE(r.sent);
    ASSERT_EQ(messages(), QStringList{QStringLiteral("No se envio por correo no existe ") + missing});
}

TEST(MailHeaders, NonAsciiSubjectsAreEncodedWordsThatNeverSplitACharacter)
{
    const QString longForm = QString::fromUtf8("Señor cliente: su factura electrónica número 1001 del año 2026 está lista — ¡gracias!");
    const QByteArray h = headerText("Subject", longForm);
    // Splitting at LF leaves any CR on the line, so it counts towards the 78. The cast to uchar is
    // needed because char may be signed: bytes from 0x80 up would be negative and pass the
    // comparison.
    for (const QByteArray& line : h.split('\n')) {
        EXPECT_LE(line.size(), 78);
        for (char c : line)
            EXPECT_TRUE(uchar(c) < 0x80);
    }
    // CR and LF each become a blank, hence the two blanks in a row. The text stays on one header
    // line and cannot start a second header.
    EXPECT_EQ(headerText("Subject", QStringLiteral("Linea\r\nBcc: x@y")), QByteArray("Subject: Linea  Bcc: x@y"));
    // The two UTF-8 bytes of ñ become =C3=B1 and the equals sign =3D. The blank before the line
    // break becomes =20, since blanks at a line end may be lost in transit, and LF becomes CR LF.
    EXPECT_EQ(quotedPrintable(QString::fromUtf8("año = 1 \nfin")), QByteArray("a=C3=B1o =3D 1=20\r\nfin"));
}
