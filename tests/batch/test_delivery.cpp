// The automatic process and the manual run delivering for real: mail to an SMTP server, upload to
// an FTP server and registration with a SOAP service, all on 127.0.0.1; then the same with the
// servers gone.
#include "support/BatchEnv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

// Both ends use this value: the FTP peer gets it as its password, and the portal command gets it
// as the text handed to the process, not as an argument. The upload can log in only while the two
// agree.
const QByteArray PortalKey = "portal-clave-8812";

// Text that does not parse gives an empty object, so the lookups on it give empty arrays and
// strings, and the expectations fail without the test crashing.
QJsonObject json(const QString& file)
{
    return QJsonDocument::fromJson(readFile(file)).object();
}

} // namespace

// Three runs share one environment, so their order matters: an automatic run with every server up,
// an automatic run with only the SOAP peer left, and a manual run in that same state. Tracking
// rows and copied files stay from one run to the next.
TEST(Delivery, EachDocumentIsMailedUploadedAndRegisteredAndFailuresAreRecorded)
{
    BatchEnv env;
    const QString mail = env.demo.box.file(QStringLiteral("correo")), srv = env.demo.box.file(QStringLiteral("srv")),
                  soapDir = env.demo.box.file(QStringLiteral("soap"));
    // The mail and FTP peers are held by pointer so that they can be destroyed halfway through the
    // test; the SOAP peer is a plain local and lives until the end.
    auto smtp = std::make_unique<PythonPeer>(QStringLiteral("smtp_peer.py"), QStringList{QStringLiteral("--dir"), mail});
    auto ftp = std::make_unique<PythonPeer>(
        QStringLiteral("ftp_peer.py"), QStringList{QStringLiteral("--root"), srv, QStringLiteral("--user"), QStringLiteral("portal"),
                                                   QStringLiteral("--password"), QString::fromLatin1(PortalKey),
                                                   QStringLiteral("--mkdir"), QStringLiteral("BrevantInvoice/7")});
    PythonPeer soap(QStringLiteral("soap_peer.py"), {QStringLiteral("--dir"), soapDir});
    // The peers must be ready before the company is prepared, because their port numbers go into
    // its settings and into the portal host.
    ASSERT_TRUE(smtp->ready()) << smtp->error().toStdString();
    ASSERT_TRUE(ftp->ready()) << ftp->error().toStdString();
    ASSERT_TRUE(soap.ready()) << soap.error().toStdString();
    writeFile(env.demo.box.installationFile(), "[Red]\nTiempoConexion=3000\n[Portal]\nFTPS=F\n");
    ASSERT_EQ(env.prepare({QStringLiteral("EnvioEMail=T"), QStringLiteral("SubeFTP=T"), QStringLiteral("Email=facturas@demo.test"),
                           QStringLiteral("Servidorpop3=127.0.0.1"), QStringLiteral("Puertopop3=%1").arg(smtp->port()),
                           QStringLiteral("Autentificacion=F"), QStringLiteral("Usuariomail="),
                           QStringLiteral("WEBService=http://127.0.0.1:%1/servicios/ws.asmx").arg(soap.port())}),
              QString());
    RunResult r = runBrevant(S({"portal", "set", "usuario=portal", "password=-"}) << QStringLiteral("host=127.0.0.1:%1").arg(ftp->port()),
                             env.demo.env(), PortalKey + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // This supplies the third document, RE7, which needs no XML file; only two CFDI files are
    // copied below.
    ASSERT_EQ(env.todaysDeliveryNote(), QString());
    env.copy(QStringLiteral("FA1001.xml"));
    env.copy(QStringLiteral("FA1002.xml"));
    const int rem = env.type(QStringLiteral("REM"));
    // The PDF name of a non-fiscal document starts with the type's ID in upper-case hexadecimal,
    // padded to four digits: an ID of 10 would give 000A and so 000ARE7.pdf.
    const QString re7 = QString::number(rem, 16).toUpper().rightJustified(4, QLatin1Char('0')) + QStringLiteral("RE7.pdf");

    r = env.run(S({"automatico"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // There are two uploads against three of everything else, because RE7 takes the non-fiscal
    // path.
    EXPECT_EQ(r.out, QStringLiteral("Documentos 3, procesados 3, PDF 3, correos 3, cargas 2, registros 3, fallas 0\n"));

    // Mail: the customers' addresses (empty entries name nobody), PDF and XML attached.
    QStringList rcpts;
    // The peer numbers its messages from 1. Nothing here relies on which document comes first:
    // each message becomes one line of text, and the lines are sorted before they are compared.
    for (int i = 1; i <= 3; ++i) {
        const QJsonObject m = json(QDir(mail).filePath(QStringLiteral("%1.json").arg(i)));
        QStringList to;
        for (const QJsonValue& v : m.value(QStringLiteral("rcpt")).toArray())
            to << v.toString();
        const QByteArray eml = readFile(QDir(mail).filePath(QStringLiteral("%1.eml").arg(i)));
        const bool withXml = eml.contains(".xml\"");
        // FA1002 and RE7 go to the same two addresses, so the XML mark is what tells their
        // messages apart.
        rcpts << to.join(QLatin1Char(',')) + (withXml ? QStringLiteral(" +xml") : QString());
        EXPECT_TRUE(eml.contains(".pdf\"")) << eml.left(2000).constData();
    }
    rcpts.sort();
    EXPECT_EQ(rcpts, S({"compras@ferreteria-nunez.example +xml", "pagos@lopez-asoc.example,contabilidad@lopez-asoc.example",
                        "pagos@lopez-asoc.example,contabilidad@lopez-asoc.example +xml"}));
    // Upload: both files of each CFDI; the non-fiscal path uploads nothing.
    EXPECT_EQ(QDir(srv + QStringLiteral("/BrevantInvoice/7")).entryList(QDir::Files, QDir::Name),
              S({"FA1001.pdf", "FA1001.xml", "FA1002.pdf", "FA1002.xml"}));
    EXPECT_EQ(readFile(srv + QStringLiteral("/BrevantInvoice/7/FA1002.pdf")), readFile(QDir(env.storeDir).filePath(QStringLiteral("FA1002.pdf"))));
    // Registration: the web service heard every document.
    QStringList registeredCount;
    for (const QString& f : QDir(soapDir).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject o = json(QDir(soapDir).filePath(f));
        if (o.value(QStringLiteral("operation")).toString() != QLatin1String("Registra"))
            continue;
        // The peer stores the call's values as pairs, with the name at 0 and the value at 1; only
        // the one named Documento is kept.
        for (const QJsonValue& v : o.value(QStringLiteral("values")).toArray())
            if (v.toArray().at(0).toString() == QLatin1String("Documento"))
                registeredCount << v.toArray().at(1).toString();
    }
    registeredCount.sort();
    EXPECT_EQ(registeredCount, S({"FA1001", "FA1002", "RE7"}));
    // Enviadoamail keeps the customer's address list as it stands, empty entries included: FA1001
    // has "compras@ferreteria-nunez.example;;" here, while its message above had a single
    // recipient. CargaFTP is T for RE7 too, although the server received no file of it, so the
    // flag alone does not tell that a file was uploaded.
    EXPECT_EQ(env.tracking(S({"Documento", "Apdf", "Enviomail", "Enviadoamail", "CargaFTP"})),
              QStringList({QStringLiteral("FA1001|FA1001.pdf|T|compras@ferreteria-nunez.example;;|T"),
                           QStringLiteral("FA1002|FA1002.pdf|T|pagos@lopez-asoc.example;contabilidad@lopez-asoc.example;|T"),
                           QStringLiteral("RE7|") + re7 + QStringLiteral("|T|pagos@lopez-asoc.example;contabilidad@lopez-asoc.example;|T")}));

    // The mail and FTP servers gone: both failures are logged and told, the documents are still made
    // and recorded as neither mailed nor uploaded, and wait for their next try.
    smtp.reset();
    // The settings still hold the old ports, so the next runs try to reach servers that no longer
    // answer.
    ftp.reset();
    env.copy(QStringLiteral("FA1003.xml"));
    r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 1);
    // Only FA1003 is taken; the three documents of the first run are not picked up again. Its PDF
    // and its registration succeed, but the failed mail and upload make two failures and keep it
    // out of the processed count.
    EXPECT_EQ(r.out, QStringLiteral("Documentos 1, procesados 0, PDF 1, correos 0, cargas 0, registros 1, fallas 2\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("generados 1, enviados 0, cargados 0, registrados 0, fallidos 2, en espera 1\n")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1003 correo: No se pudo enviar el correo"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1003 carga: "))) << r.err.toStdString();
    const QStringList log = env.log();
    EXPECT_GE(env.logIndex(log, QStringLiteral("Inicia Envio Mail")), 0);
    EXPECT_GE(env.logIndex(log, QStringLiteral("Inicia Envio FTP")), 0);
    // The address and both times stay empty next to the F flags, so a failed try leaves no trace
    // of a delivery.
    EXPECT_TRUE(env.tracking(S({"Documento", "Enviomail", "Enviadoamail", "HoraEnvioMail", "CargaFTP", "HoraCarga"}))
                    .contains(QStringLiteral("FA1003|F|||F|")));

    // The manual run counts each failing stage: two documents whose mail and upload fail.
    r = env.run(S({"generar", "--tipo"}) << QString::number(env.type(QStringLiteral("FAC"))) << env.copy(QStringLiteral("FA1004.xml"))
                                          << QDir(env.source).filePath(QStringLiteral("FA1001.xml")));
    EXPECT_EQ(r.exitCode, 1);
    // The count is the documents less the failed stages, not less the failed documents: two
    // documents with two failures each give 2 - 4 = -2.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("El Proceso de generacion fallo solo se generaron -2 de 2\n"))) << r.out.toStdString();
}
