// EnviaFTP against pyftpdlib on 127.0.0.1: the files arrive byte for byte under BrevantInvoice/<code>,
// and every failure is an error with the server's reply, never with the password.
#include "core/Error.h"
#include "core/RunLog.h"
#include "delivery/EnviaFTP.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::delivery;
using namespace brevant::test;

namespace {

// Shared by server() and portal(), which must agree for a login to succeed.
const QString Password = QStringLiteral("Portal-Clave-99");

// Every test gets its own temporary folder, holding the local files under local and the server's
// tree under servidor. A test starts a peer with server(), describes it with portal() and sends
// through upload(), which feeds log and warnings. The fixed clock lets messages() compare log
// lines exactly.
class Ftp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock must return Now, since messages() removes exactly that time stamp from the
        // lines.
        log.setClock([] { return Now; });
        pdf = tmp.filePath(QStringLiteral("local/FA1001.pdf"));
        xml = tmp.filePath(QStringLiteral("local/FA1001.xml"));
        // 7 and 256 share no factor, so any 256 consecutive bytes contain each byte value once; i
        // = 37 gives 259 % 256 = 3. The 70000 bytes hold 273 such rounds and a part of another.
        for (int i = 0; i < 70000; ++i)
            pdfBytes.append(char((i * 7) % 256)); // CR, LF and NUL bytes: an ASCII transfer would change them
        writeFile(pdf, pdfBytes);
        writeFile(xml, "<?xml version=\"1.0\"?>\r\n<cfdi:Comprobante/>\n");
    }

    // The peer creates BrevantInvoice/7 itself through --mkdir, because the upload is expected
    // never to make folders. extra is appended to the arguments, which is how the TLS test adds
    // its certificate. A helper that returns a value cannot use ASSERT_TRUE, so a peer that is not
    // ready is reported with EXPECT_TRUE and still returned.
    std::unique_ptr<PythonPeer> server(const QStringList& extra = {})
    {
        auto p = std::make_unique<PythonPeer>(QStringLiteral("ftp_peer.py"),
                                              QStringList{QStringLiteral("--root"), root(), QStringLiteral("--user"), QStringLiteral("portal"),
                                                          QStringLiteral("--password"), Password, QStringLiteral("--mkdir"),
                                                          QStringLiteral("BrevantInvoice/7")} + extra);
        EXPECT_TRUE(p->ready()) << p->error().toStdString();
        return p;
    }
    QString root() const { return tmp.filePath(QStringLiteral("servidor")); }
    QString remote(const QString& name) const { return root() + QStringLiteral("/BrevantInvoice/7/") + name; }

    // Leaves ftps at its default; the TLS test switches it on in its own copy.
    ConfigPortal portal(int port) const
    {
        ConfigPortal p;
        p.server = QStringLiteral("127.0.0.1");
        p.port = port;
        p.usuario = QStringLiteral("portal");
        p.password = Password;
        return p;
    }
    // Both limits are in milliseconds and keep a broken peer from holding up the tests for long.
    NetworkOptions red() const
    {
        NetworkOptions r;
        r.connectionMs = 5000;
        r.waitMs = 5000;
        return r;
    }
    // EnviaFTP takes the account as a callable, not as a value. The outcome has three forms: true
    // after an upload, false when the PDF does not exist, and an Error for the other failures
    // tested here. Warnings are collected so that a test can require that there were none.
    bool upload(const ConfigPortal& p, const QString& code, const QString& x, const QString& f, const NetworkOptions& r)
    {
        return EnviaFTP([&] { return p; }, code, r, log, x, f, [this](const QString& m) { warnings << m; });
    }
    bool upload(const ConfigPortal& p, const QString& code, const QString& x, const QString& f) { return upload(p, code, x, f, red()); }

    // Cuts the blank and time stamp from the end of each line; a line without that exact ending is
    // kept whole, so a wrong stamp shows up in the comparison.
    QStringList messages() const
    {
        const QString stamp = QLatin1Char(' ') + RunLog::timestamp(Now);
        QStringList out;
        for (const QString& l : log.lines())
            out << (l.endsWith(stamp) ? l.chopped(stamp.size()) : l);
        return out;
    }

    // Being static, it can be used by the clock lambdas, which capture nothing.
    static inline const QDateTime Now{QDate(2026, 12, 31), QTime(9, 15, 0)};
    QTemporaryDir tmp;
    QString pdf, xml;
    QByteArray pdfBytes;
    RunLog log;
    QStringList warnings;
};

} // namespace

TEST_F(Ftp, BothFilesArriveByteForByteAndASecondUploadReplacesThem)
{
    auto peer = server();
    ASSERT_TRUE(upload(portal(peer->port()), QStringLiteral("7"), xml, pdf));
    EXPECT_EQ(readFile(remote(QStringLiteral("FA1001.pdf"))), pdfBytes);
    EXPECT_EQ(readFile(remote(QStringLiteral("FA1001.xml"))), readFile(xml));
    EXPECT_EQ(messages(), QStringList({QStringLiteral("Inicia Envio FTP"), QStringLiteral("Termina Envio FTP")}));

    // The new contents are much shorter than the 70000 bytes already there, so a transfer that
    // overwrote without truncating would leave a tail and fail the comparison.
    writeFile(pdf, "segunda version");
    writeFile(xml, "<otro/>");
    ASSERT_TRUE(upload(portal(peer->port()), QStringLiteral("7"), xml, pdf));
    EXPECT_EQ(readFile(remote(QStringLiteral("FA1001.pdf"))), QByteArray("segunda version"));
    EXPECT_EQ(readFile(remote(QStringLiteral("FA1001.xml"))), QByteArray("<otro/>"));

    // Without XML the PDF goes alone; the directories were changed into one at a time, never made.
    QFile::remove(remote(QStringLiteral("FA1001.pdf")));
    // An empty XML path means there is no XML to send; a path that names a missing file is an
    // error, as the "missing xml" case shows.
    ASSERT_TRUE(upload(portal(peer->port()), QStringLiteral("7"), QString(), pdf));
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("FA1001.pdf"))));
    // One peer served all three uploads, so the absence of MKD is checked against its log after
    // the last of them.
    const QString cmds = QString::fromUtf8(readFile(tmp.filePath(QStringLiteral("ftp-commands.log"))));
    EXPECT_TRUE(cmds.contains(QStringLiteral("CWD BrevantInvoice\nCWD 7\n"))) << cmds.toStdString();
    EXPECT_TRUE(cmds.contains(QStringLiteral("TYPE I")));
    // Either command opens a passive data connection; which one is used is left to the client.
    EXPECT_TRUE(cmds.contains(QStringLiteral("PASV")) || cmds.contains(QStringLiteral("EPSV")));
    EXPECT_FALSE(cmds.contains(QStringLiteral("MKD")));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(Ftp, FailuresAreErrorsWithTheServersReplyAndTheNextUploadStillWorks)
{
    auto peer = server();
    // Started only to obtain a port number and then stopped, which leaves a port where a
    // connection should find no listener.
    PythonPeer closed(QStringLiteral("ftp_peer.py"), {QStringLiteral("--root"), tmp.filePath(QStringLiteral("x")), QStringLiteral("--user"),
                                                       QStringLiteral("u"), QStringLiteral("--password"), QStringLiteral("p")});
    const int closedPort = closed.port();
    closed.stop();
    // Each case changes one thing from a working upload; expected is a fragment the error message
    // must contain, whether a reply code, a setting, a file name or the host.
    struct Case {
        const char* name;
        QString code, password, xml;
        int port;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"missing directory", QStringLiteral("8"), Password, xml, peer->port(), QStringLiteral("550")},
        {"wrong password", QStringLiteral("7"), QStringLiteral("Clave-Equivocada"), xml, peer->port(), QStringLiteral("530")},
        {"empty company code", QString(), Password, xml, peer->port(), QStringLiteral("EmpresaFTPC")},
        {"code that climbs out", QStringLiteral("../7"), Password, xml, peer->port(), QString::fromUtf8("no válido")},
        {"code that is the parent", QStringLiteral(".."), Password, xml, peer->port(), QString::fromUtf8("no válido")},
        {"code that is the folder itself", QStringLiteral("."), Password, xml, peer->port(), QString::fromUtf8("no válido")},
        {"missing xml", QStringLiteral("7"), Password, tmp.filePath(QStringLiteral("local/FA2.xml")), peer->port(), QStringLiteral("FA2.xml")},
        {"unreachable server", QStringLiteral("7"), Password, xml, closedPort, QStringLiteral("127.0.0.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new log drops the lines of the previous case and its clock too, so the clock
        // has to be set again before messages() can strip the stamps.
        log = RunLog();
        log.setClock([] { return Now; });
        ConfigPortal p = portal(c.port);
        p.password = c.password;
        // Stays empty if upload() returns without throwing, and then the check for the expected
        // fragment fails.
        QString error;
        try {
            upload(p, c.code, c.xml, pdf);
        } catch (const Error& e) {
            error = e.message();
        }
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        // Looks for the password this case used, so the mistyped one must not appear in the
        // message either.
        EXPECT_FALSE(error.contains(c.password));
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Inicia Envio FTP")}); // no "Termina" after an error
        // This also covers the missing XML: the PDF must not arrive alone when its companion was
        // asked for but cannot be read.
        EXPECT_FALSE(QFile::exists(remote(QStringLiteral("FA1001.pdf"))));
    }
    EXPECT_FALSE(QDir(root() + QStringLiteral("/BrevantInvoice/8")).exists());
    // The same peer takes a correct upload after all the failures, so none of them may leave state
    // behind that spoils the next one.
    ASSERT_TRUE(upload(portal(peer->port()), QStringLiteral("7"), xml, pdf));
    EXPECT_EQ(readFile(remote(QStringLiteral("FA1001.pdf"))), pdfBytes);
}

TEST_F(Ftp, ASilentServerIsGivenUpAfterTheReplyTimeOut)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    // The wait for a reply is the shorter limit.
    NetworkOptions r;
    r.connectionMs = 2000;
    r.waitMs = 1000;
    try {
        upload(portal(silent.port()), QStringLiteral("7"), xml, pdf, r);
        // Reached only when upload() returns normally; without it a missing error would let the
        // test pass.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("timeout"), Qt::CaseInsensitive) || e.message().contains(QStringLiteral("timed out")))
            << e.message().toStdString();
    }
}

TEST_F(Ftp, MissingPdfTouchesNothing)
{
    const QString missing = tmp.filePath(QStringLiteral("local/FA3.pdf"));
    // Nothing is started on port 1. The result is false instead of an exception, and the log lacks
    // "Inicia Envio FTP", so the PDF is checked before the upload begins.
    EXPECT_FALSE(upload(portal(1), QStringLiteral("7"), xml, missing));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("No existe archivo ") + missing});
}

TEST_F(Ftp, ExplicitTlsWithAVerifiedCertificate)
{
    QTemporaryDir certs;
    // makeCertificates returns an error text, so anything but an empty result ends the test here.
    ASSERT_EQ(makeCertificates(certs.path()), QString());
    auto peer = server({QStringLiteral("--cert"), certs.filePath(QStringLiteral("server.pem")), QStringLiteral("--key"),
                        certs.filePath(QStringLiteral("server.key"))});
    ConfigPortal p = portal(peer->port());
    NetworkOptions r = red();
    // Names the authority that signed the peer's certificate, which the client needs to verify it.
    r.fileCA = certs.filePath(QStringLiteral("ca.pem"));

    // The server insists on TLS: without FTPS the login is refused.
    EXPECT_THROW(upload(p, QStringLiteral("7"), xml, pdf, r), Error);
    // Only this flag differs from the refused attempt above.
    p.ftps = true;
    ASSERT_TRUE(upload(p, QStringLiteral("7"), xml, pdf, r));
    EXPECT_EQ(readFile(remote(QStringLiteral("FA1001.pdf"))), pdfBytes);
    const QString cmds = QString::fromUtf8(readFile(tmp.filePath(QStringLiteral("ftp-commands.log"))));
    EXPECT_TRUE(cmds.contains(QStringLiteral("AUTH TLS")) || cmds.contains(QStringLiteral("AUTH SSL")));
    // AUTH protects the control connection only; PROT P asks for encryption of the data
    // connection, which carries the files.
    EXPECT_TRUE(cmds.contains(QStringLiteral("PROT P")));

    // A certificate from an authority we do not trust.
    r.fileCA = certs.filePath(QStringLiteral("otra-ca.pem"));
    // Everything but the authority matches the upload that just worked, so the refusal comes from
    // certificate verification.
    EXPECT_THROW(upload(p, QStringLiteral("7"), xml, pdf, r), Error);
}
