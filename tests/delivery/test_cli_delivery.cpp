// The delivery commands through the real program, against peers on 127.0.0.1.
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

// Each key is a distinct string that the tests later search for in the log, the settings file or
// the error output, so a hit shows which secret leaked.
const QByteArray SmtpKey = "smtp-clave-7781";
const QByteArray PortalKey = "portal-clave-3390";

// box is declared before data because members are initialised in that order and the initialiser of
// data calls box.file().
struct Cli {
    Sandbox box;
    QString data = box.file(QStringLiteral("datos"));
    RunResult run(const QStringList& a, const QByteArray& in = {}) const { return box.run(a, in); }
    // Builds the setup by running the program's own commands. company holds KEY=value arguments
    // that are appended to "empresa add", so each test decides which delivery settings the company
    // Alfa has. ASSERT_EQ needs a void function and leaves only this helper: the calling test
    // carries on after a failed command.
    void prepareFiles(const QStringList& company) const
    {
        // The order matters: the data folder is created before the setting names it, and Alfa is
        // added before it is selected.
        for (const QStringList& c : QList<QStringList>{S({"datos", "init"}) << data, S({"settings", "set", "DirectorioDatos"}) << data,
                                                       S({"settings", "set", "xtrFile"}) << box.file(QStringLiteral("t.xtr")),
                                                       S({"empresa", "add", "Alfa"}) << company,
                                                       S({"empresa", "selecciona", "Alfa"})}) {
            // Every command gets the SMTP key as input; it is meant for a company added with
            // Passwordmail=-, as in MailAndRegistra.
            const RunResult r = run(c, SmtpKey);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
    }
    QByteArray log() const { return readFile(box.logFile()); }
};

} // namespace

TEST(DeliveryCli, PortalAccountFtpUploadAndItsFailures)
{
    Cli c;
    // Comments and an unrelated section are in place before "portal set" runs, so the checks below
    // can tell an edit of the file from a rewrite.
    writeFile(c.box.installationFile(), "; instalacion de prueba\n[Red]\nTiempoConexion=5000\n\n[Portal]\n; cuenta del portal\nFTPS=F\n");
    // Only the folder for code 7 exists on the server; the later switch to code 9 relies on that
    // to provoke a 550.
    QDir().mkpath(c.box.file(QStringLiteral("srv/BrevantInvoice/7")));
    PythonPeer ftp(QStringLiteral("ftp_peer.py"), {QStringLiteral("--root"), c.box.file(QStringLiteral("srv")), QStringLiteral("--user"),
                                                   QStringLiteral("portal"), QStringLiteral("--password"), QString::fromLatin1(PortalKey)});
    ASSERT_TRUE(ftp.ready()) << ftp.error().toStdString();
    c.prepareFiles(S({"EmpresaFTPC=7", "SubeFTP=T"}));

    const QString host = QStringLiteral("host=127.0.0.1:%1").arg(ftp.port());
    // With password=- the key travels as input and stays off the command line.
    RunResult r = c.run(S({"portal", "set", "usuario=portal", "password=-"}) << host, PortalKey + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = c.run(S({"portal", "show"}));
    EXPECT_TRUE(r.out.contains(QStringLiteral("host\t127.0.0.1:%1\n").arg(ftp.port())));
    EXPECT_TRUE(r.out.contains(QStringLiteral("usuario\tportal\npassword\t********\nftps\tF\n"))) << r.out.toStdString();
    const QByteArray ini = readFile(c.box.installationFile());
    EXPECT_FALSE(ini.contains(PortalKey));
    EXPECT_TRUE(ini.startsWith("; instalacion de prueba\n[Red]\nTiempoConexion=5000\n"));
    EXPECT_TRUE(ini.contains("; cuenta del portal\nFTPS=F\n"));
    // Exit code 2 marks refused arguments, here a password in clear text and an unknown setting
    // name; failures while delivering give 1.
    EXPECT_EQ(c.run(S({"portal", "set", "password=en-claro"})).exitCode, 2);
    EXPECT_EQ(c.run(S({"portal", "set", "puerto=21"})).exitCode, 2);

    const QString pdf = c.box.file(QStringLiteral("FA1001.pdf")), xml = c.box.file(QStringLiteral("FA1001.xml"));
    // The length is explicit because the literal contains a NUL: 8 bytes of header, CR, LF, NUL
    // and 0xFF make 12, while a plain conversion would stop after 10.
    writeFile(pdf, QByteArray("%PDF-1.4\r\n\x00\xff", 12));
    writeFile(xml, "<x/>");
    r = c.run(S({"ftp", "--xml"}) << xml << QStringLiteral("--pdf") << pdf);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(c.box.file(QStringLiteral("srv/BrevantInvoice/7/FA1001.pdf"))), readFile(pdf));
    EXPECT_TRUE(QFile::exists(c.box.file(QStringLiteral("srv/BrevantInvoice/7/FA1001.xml"))));

    // FA2.pdf is never written, so the upload has to fail on the local file.
    r = c.run(S({"ftp", "--pdf"}) << c.box.file(QStringLiteral("FA2.pdf")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No existe archivo "))) << r.err.toStdString();

    ASSERT_EQ(c.run(S({"empresa", "set", "Alfa", "EmpresaFTPC=9"})).exitCode, 0);
    r = c.run(S({"ftp", "--pdf"}) << pdf);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("550"))) << r.err.toStdString();
    EXPECT_TRUE(c.log().contains("Inicia Envio FTP"));
    EXPECT_FALSE(c.log().contains(PortalKey));
    EXPECT_FALSE(r.err.toUtf8().contains(PortalKey));
}

TEST(DeliveryCli, MailAndRegistra)
{
    Cli c;
    PythonPeer smtp(QStringLiteral("smtp_peer.py"), {QStringLiteral("--dir"), c.box.file(QStringLiteral("correo"))});
    ASSERT_TRUE(smtp.ready()) << smtp.error().toStdString();
    // Passwordmail=- pairs with the SmtpKey input in prepareFiles, and the port can be filled in
    // only once the peer is running.
    c.prepareFiles(S({"Email=facturas@alfa.test", "Servidorpop3=127.0.0.1", "EnvioEMail=T", "Autentificacion=F", "Usuariomail=", "Passwordmail=-"})
              << QStringLiteral("Puertopop3=%1").arg(smtp.port()));
    // The mail command below gives no subject, so the one in the message has to come from this
    // document type.
    ASSERT_EQ(c.run(S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "AsuntoMail=Su factura"})).exitCode, 0);
    const QString pdf = c.box.file(QStringLiteral("FA1001.pdf"));
    writeFile(pdf, "%PDF-1.4");

    RunResult r = c.run(S({"mail", "--para", "a@cliente.test", "--pdf"}) << pdf);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray eml = readFile(c.box.file(QStringLiteral("correo/1.eml")));
    EXPECT_TRUE(eml.contains("Subject: Su factura\r\n")) << eml.constData();
    EXPECT_TRUE(eml.contains("filename=\"FA1001.pdf\""));

    // With the peer stopped, the same command now meets a port where nobody answers.
    smtp.stop();
    r = c.run(S({"mail", "--para", "a@cliente.test", "--pdf"}) << pdf);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No se pudo enviar el correo"))) << r.err.toStdString();
    EXPECT_TRUE(c.log().contains("Termina Envio Mail"));
    EXPECT_FALSE(c.log().contains(SmtpKey));
    EXPECT_EQ(c.run(S({"mail", "--para", "a@cliente.test", "--pdf", "x.pdf", "--tipo", "99"})).exitCode, 1);

    r = c.run(S({"registra", "pEmpresa=7", "pTipoDoc=Factura", "pDocumento=FA1001", "pTotal=1160.5", "pRFC=XAXX-0101 01000",
                 "pCargaFTP=T", "pHoraCarga=2026-12-30T09:00:05", "pFecha=2026-12-30", "pCliente=C1"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Same company, type and document as before, so the row is updated: the listing has a header
    // and one row. pHoraCarga=0 leaves the earlier load time standing, while the omitted pRFC
    // empties the stored one.
    r = c.run(S({"registra", "pEmpresa=7", "pTipoDoc=Factura", "pDocumento=FA1001", "pTotal=5", "pHoraCarga=0"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList rows = c.run(S({"seguimiento", "--csv"})).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral("2026-12-30T09:00:05"))) << rows[1].toStdString();
    EXPECT_FALSE(rows[1].contains(QStringLiteral("XAXX010101000"))); // the second pass wrote an empty RFC
    // An unknown parameter and a company code that is not a number are both argument errors, hence
    // 2.
    EXPECT_EQ(c.run(S({"registra", "pEmpresa=7", "pTipoDoc=Factura", "pDocumento=FA1", "pDesconocido=1"})).exitCode, 2);
    EXPECT_EQ(c.run(S({"registra", "pEmpresa=siete", "pTipoDoc=Factura", "pDocumento=FA1"})).exitCode, 2);
}
