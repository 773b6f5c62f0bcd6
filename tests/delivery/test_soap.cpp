// The SOAP 1.2 client against a small service on 127.0.0.1: what arrives, and how each kind of answer
// comes back.
#include "core/Error.h"
#include "delivery/WSSoap.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::delivery;
using namespace brevant::test;

namespace {

// The peer shares the test's temporary directory: it reads the answer to give from "respuesta" and
// leaves each request there as 1.json, 2.json and so on.
class Soap : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<PythonPeer>(QStringLiteral("soap_peer.py"), QStringList{QStringLiteral("--dir"), tmp.path()});
        ASSERT_TRUE(peer->ready()) << peer->error().toStdString();
        red.connectionMs = 3000;
        // Bounds the wait for the slow answer, so the time-out case ends after about a second and
        // a half.
        red.waitMs = 1500;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/servicios/ws.asmx").arg(peer->port()); }
    void answer(const QByteArray& a) const { writeFile(tmp.filePath(QStringLiteral("respuesta")), a); }
    QJsonObject request(int n) const
    {
        return QJsonDocument::fromJson(readFile(tmp.filePath(QString::number(n) + QStringLiteral(".json")))).object();
    }
    // Fourteen values in the order of the service's parameters. The empty ninth must still be
    // sent, or the later ones would move up. The accents, & and < > come back unchanged only if
    // encoding and XML escaping are right.
    static QStringList texts()
    {
        return {QStringLiteral("usuario-ws"), QStringLiteral("clave-ws-123"), QStringLiteral("7"), QStringLiteral("XAXX010101000"),
                QStringLiteral("FA1001"), QStringLiteral("FA1001.xml"), QStringLiteral("FA1001.pdf"), QStringLiteral("0"), QString(),
                QString::fromUtf8("Factura electrónica"), QStringLiteral("31/12/2026"), QStringLiteral("30/01/2027"),
                QStringLiteral("1160.5"), QString::fromUtf8("Peña & Hijos <S.A.>")};
    }

    QTemporaryDir tmp;
    std::unique_ptr<PythonPeer> peer;
    NetworkOptions red;
};

} // namespace

TEST_F(Soap, RegistraSendsTheFourteenValuesInOrderAndAsGiven)
{
    // No answer has been set, and the peer then replies 1.
    EXPECT_EQ(RegistraPaginaWeb(url(), texts(), red), QStringLiteral("1"));
    const QJsonObject r = request(1);
    EXPECT_EQ(r[QStringLiteral("path")].toString(), QStringLiteral("/servicios/ws.asmx"));
    EXPECT_EQ(r[QStringLiteral("operation")].toString(), QStringLiteral("Registra"));
    // SOAP 1.2 carries the action as a parameter of the content type, not in a SOAPAction header
    // as 1.1 does.
    EXPECT_EQ(r[QStringLiteral("content_type")].toString(),
              QStringLiteral("application/soap+xml; charset=utf-8; action=\"http://www.brevantsys.com/servicios/WS/Registra\""));
    const QStringList names{QStringLiteral("usuario"), QStringLiteral("clave"), QStringLiteral("Empresa"), QStringLiteral("RFCCliente"),
                            QStringLiteral("Documento"), QStringLiteral("XML"), QStringLiteral("PDF"), QStringLiteral("pagado"),
                            QStringLiteral("Estado"), QStringLiteral("TipoDoc"), QStringLiteral("Fecha"), QStringLiteral("Vencimiento"),
                            QStringLiteral("Total"), QStringLiteral("NoCliente")};
    // Names and values are compared as separate lists, so a right value under a wrong name is
    // caught as well as a wrong order.
    QStringList gotNames, gotValues;
    for (const QJsonValue& v : r[QStringLiteral("values")].toArray()) {
        gotNames << v[0].toString();
        gotValues << v[1].toString();
    }
    EXPECT_EQ(gotNames, names);
    EXPECT_EQ(gotValues, texts());
}

TEST_F(Soap, AnswersAndFailures)
{
    // Each case fills either result or expected, never both. The loop uses the empty one to tell
    // which outcome is wanted.
    struct Case {
        const char* name;
        QByteArray answer;
        QString result;   // when it succeeds
        QString expected; // part of the error otherwise
    };
    // A fault must be recognised by its content, since it may come with status 200. An answer that
    // is not a number is also an error, and the message quotes it.
    const std::vector<Case> cases = {
        {"one", "1", QStringLiteral("1"), {}},
        {"minus one", "-1", QStringLiteral("-1"), {}},
        {"ten", "10", QStringLiteral("10"), {}},
        {"fault", "fault", {}, QStringLiteral("Documento rechazado")},
        {"fault with 200 OK", "fault200", {}, QStringLiteral("Documento rechazado")},
        {"http error", "http404", {}, QStringLiteral("HTTP 404")},
        {"not xml", "basura", {}, QStringLiteral("no es XML")},
        {"not a number", "uno", {}, QStringLiteral("uno")},
        {"time-out", "lento", {}, QStringLiteral("timed out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        try {
            EXPECT_EQ(RegistraPaginaWeb(url(), texts(), red), c.result);
            // Reached only if nothing was thrown, so a case that expects an error fails here. The
            // first check in the handler covers the reverse.
            EXPECT_TRUE(c.expected.isEmpty());
        } catch (const Error& e) {
            EXPECT_FALSE(c.expected.isEmpty()) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.expected, Qt::CaseInsensitive)) << e.message().toStdString();
            // The password is among the values sent, so an error that quoted the request would
            // reveal it.
            EXPECT_FALSE(e.message().contains(QStringLiteral("clave-ws-123")));
        }
    }
}

TEST_F(Soap, ProxyTakesTheDefaultAddressAndTheOtherOperations)
{
    ServiceOptions s;
    s.defaultAddress = url();
    // With an empty address the proxy falls back to defaultAddress.
    auto ws = ObtenWSSoap(true, QString(), nullptr, s); // the description address, but no fetch of it
    EXPECT_EQ(ws->address(), url());
    answer("Empresa valida");
    EXPECT_EQ(ws->ValidaEmpresaWeb2(QStringLiteral("k")), QStringLiteral("Empresa valida"));
    answer("3");
    // This operation returns the answer as a number, while ValidaEmpresaWeb2 above returns the
    // text.
    EXPECT_EQ(ObtenWSSoap(false, QString(), std::make_shared<HttpClient>(red), s)->ValidaEmpresaWeb(QStringLiteral("k")), 3);
    // As this is request 2, the only one before it was ValidaEmpresaWeb2: creating the proxies
    // sent nothing that the peer recorded.
    EXPECT_EQ(request(2)[QStringLiteral("operation")].toString(), QStringLiteral("ValidaEmpresaWeb"));

    // No address at all, or one that is not a web address, is an error before anything is sent.
    EXPECT_THROW(ObtenWSSoap(false, QString(), nullptr, ServiceOptions())->ValidaEmpresaWeb(QStringLiteral("k")), Error);
    // Only web addresses are accepted. A file address must not make the client read a local file.
    EXPECT_THROW(RegistraPaginaWeb(QStringLiteral("file:///etc/passwd"), texts(), red), Error);
    // Two requests were recorded above, so a third would have been 3.json.
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("3.json"))));
}
