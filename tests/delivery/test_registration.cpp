// RegistraDocumento through the data module: a real store, the company's settings, a SOAP service on
// 127.0.0.1, and the tracking row it leaves.
#include "batch/DataModule.h"
#include "store/LocalStore.h"
#include "store/StoreFixture.h"
#include "support/Peers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

using namespace brevant::store;

using namespace brevant;
using namespace brevant::test;

namespace {

// Enters only as the input of the setup commands, so finding it in the request proves that it was
// stored and read back.
const QString WsKey = QStringLiteral("clave-ws-5521");

// Builds a data directory with the program's own commands, then opens it through a data module in
// this process. The SOAP peer writes one JSON file per request, and the tests compare those files
// with the tracking rows and the log.
class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started first because its port goes into the company's WEBService setting.
        soap = std::make_unique<PythonPeer>(QStringLiteral("soap_peer.py"), QStringList{QStringLiteral("--dir"), soapDir()});
        ASSERT_TRUE(soap->ready()) << soap->error().toStdString();
        const QString data = box.file(QStringLiteral("datos"));
        const QString url = QStringLiteral("http://127.0.0.1:%1/servicios/ws.asmx").arg(soap->port());
        // The order matters: the store must exist before the settings point to it, and the company
        // before it can be selected. "Password=-" keeps the key off the command line, so the
        // failure message below, which prints the command, does not show it.
        for (const QStringList& c : QList<QStringList>{
                 S({"datos", "init"}) << data,
                 S({"settings", "set", "DirectorioDatos"}) << data,
                 S({"settings", "set", "xtrFile"}) << box.file(QStringLiteral("t.xtr")),
                 S({"empresa", "add", "Alfa", "EmpresaFTPC=7", "SubeFTP=T", "UsuarioWS=ws-alfa", "Password=-"}) << (QStringLiteral("WEBService=") + url),
                 S({"empresa", "selecciona", "Alfa"})}) {
            const RunResult r = box.run(c, WsKey.toUtf8());
            ASSERT_EQ(r.exitCode, 0) << c.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        }
        // Must come before the data module is created, which has to find the company that the
        // commands selected in the sandbox.
        box.applyToProcess();
        dm = std::make_unique<TDataModuleBrevantInvoice>(prompts);
        dm->start();
        ASSERT_TRUE(dm->hasActiveCompany());
    }
    QString soapDir() const { return box.file(QStringLiteral("soap")); }
    // Sets what the service replies from now on. Until the file is written the reply is 1, which
    // the first pass of the row test relies on.
    void answer(const QByteArray& a) const { writeFile(QDir(soapDir()).filePath(QStringLiteral("respuesta")), a); }
    // One file per request, so a count of 0 means that the service was not called.
    int requests() const { return int(QDir(soapDir()).entryList({QStringLiteral("*.json")}).size()); }
    QStringList sent(int n) const
    {
        QStringList out;
        const QJsonObject o = QJsonDocument::fromJson(readFile(QDir(soapDir()).filePath(QString::number(n) + QStringLiteral(".json")))).object();
        // Each entry is a pair of name and value. Only the values are kept, in the order sent.
        for (const QJsonValue& v : o[QStringLiteral("values")].toArray())
            out << v[1].toString();
        return out;
    }
    QList<Row> rows() const { return dm->store()->rows(Table::Tracking); }
    bool logged(const QString& start) const { return findLine(dm->gLog().lines(), start) >= 0; }

    // Each call returns a fresh copy, so a test may change its own and still compare with the
    // original values.
    static delivery::RegistrationDocument document()
    {
        delivery::RegistrationDocument d;
        d.pEmpresa = 7;
        d.pTipoDoc = QStringLiteral("Factura");
        d.pDocumento = QStringLiteral("FA1001");
        d.pImporte = 1000;
        d.pImpuesto = 160;
        d.pTotal = 1160.5;
        d.pArchivoXML = QStringLiteral("FA1001.xml");
        d.pArchivoPDF = QStringLiteral("FA1001.pdf");
        d.pEnvioMail = true;
        d.pEnviadoAMail = QStringLiteral("a@cliente.test;");
        d.pHoraEnvioMail = QDateTime(QDate(2026, 12, 30), QTime(9, 0, 1));
        d.pCargaFTP = true;
        // Four seconds after the mail time, so that the two times would not pass if swapped.
        d.pHoraCarga = QDateTime(QDate(2026, 12, 30), QTime(9, 0, 5));
        // The blanks and hyphens must be gone both in the request and in the row: XAXX010101000.
        d.pRFC = QStringLiteral(" XAXX-0101 01-000 ");
        d.pRazon = QString::fromUtf8("Peña & Hijos <S.A.>");
        // A valid date with a null time means midnight in Qt, so this is a valid date and time.
        d.pFecha = QDateTime(QDate(2026, 12, 30), QTime());
        d.pVencimiento = QDateTime(QDate(2027, 1, 29), QTime());
        // 13 characters. The service gets them all, while the row keeps the first ten, CLI-000012.
        d.pCliente = QStringLiteral("CLI-000012345");
        return d;
    }

    // Members are destroyed in reverse order: the data module goes first, then the prompts it was
    // given and the peer, and the sandbox with their files last.
    Sandbox box;
    std::unique_ptr<PythonPeer> soap;
    HeadlessPrompts prompts;
    std::unique_ptr<TDataModuleBrevantInvoice> dm;
};

} // namespace

TEST_F(Registration, OneRowPerDocumentWhoseTimesSurviveAZeroSecondPass)
{
    dm->RegistraDocumento(document());
    ASSERT_EQ(requests(), 1);
    const QStringList v = sent(1);
    // Dates go in the workstation's short date format.
    const auto shortForm = [](QDate d) { return QLocale::system().toString(d, QLocale::ShortFormat); };
    // All fourteen at once: issue and due dates, file names and flags are easy to swap unseen.
    const QStringList expected{QStringLiteral("ws-alfa"), WsKey, QStringLiteral("7"),
                               QStringLiteral("XAXX010101000"), QStringLiteral("FA1001"), QStringLiteral("FA1001.xml"),
                               QStringLiteral("FA1001.pdf"), QStringLiteral("0"), QString(), QStringLiteral("Factura"),
                               shortForm(QDate(2026, 12, 30)), shortForm(QDate(2027, 1, 29)), QStringLiteral("1160.5"),
                               QStringLiteral("CLI-000012345") /* sent whole, stored cut */};
    EXPECT_EQ(v, expected);

    QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    // The status is one character, the first of the service's answer: 1 here, and below "-1" gives
    // "-" and "10" gives "1". A fault gives "0".
    EXPECT_EQ(r[0].value(QStringLiteral("Estatus")).toString(), QStringLiteral("1"));
    EXPECT_EQ(r[0].value(QStringLiteral("RFC")).toString(), QStringLiteral("XAXX010101000"));
    EXPECT_EQ(r[0].value(QStringLiteral("CLIENTE")).toString(), QStringLiteral("CLI-000012"));
    EXPECT_EQ(r[0].value(QStringLiteral("RAZON")).toString(), QString::fromUtf8("Peña & Hijos <S.A.>"));
    EXPECT_EQ(r[0].value(QStringLiteral("Fecha")).toDate(), QDate(2026, 12, 30));

    // Second pass: new amounts and flags, zero times, and other answers of the service.
    struct Case {
        QByteArray answer;
        QString status;
    };
    // Each round registers the same document again, so the row must be updated and not added.
    // Total goes from 1160.5 to 99.25 and the mail flag to false, but the null times must leave
    // the stored ones as they were.
    for (const Case& c : {Case{"-1", QStringLiteral("-")}, Case{"10", QStringLiteral("1")}, Case{"fault", QStringLiteral("0")}}) {
        SCOPED_TRACE(c.answer.constData());
        answer(c.answer);
        delivery::RegistrationDocument d = document();
        d.pTotal = 99.25;
        d.pEnvioMail = false;
        d.pHoraEnvioMail = QDateTime();
        d.pHoraCarga = QDateTime();
        dm->RegistraDocumento(d);
        r = rows();
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].value(QStringLiteral("Estatus")).toString(), c.status);
        EXPECT_DOUBLE_EQ(r[0].value(QStringLiteral("Total")).toDouble(), 99.25);
        EXPECT_FALSE(r[0].value(QStringLiteral("Enviomail")).toBool());
        EXPECT_EQ(r[0].value(QStringLiteral("HoraEnvioMail")).toDateTime(), document().pHoraEnvioMail);
        EXPECT_EQ(r[0].value(QStringLiteral("HoraCarga")).toDateTime(), document().pHoraCarga);
    }
    // Left by the last round. The line after it shows that a fault does not keep the row from
    // being written.
    EXPECT_TRUE(logged(QStringLiteral("El servicio web respondió con un error SOAP: Documento rechazado")));
    EXPECT_TRUE(dm->gLog().lines().back().startsWith(QStringLiteral("Termina Registro Local")));

    // The service password is in no log line and in no table file in the clear.
    for (const QString& l : dm->gLog().lines())
        EXPECT_FALSE(l.contains(WsKey)) << l.toStdString();
    // Looks at the files directly in the data directory, for the key as plain UTF-8 bytes.
    for (const QString& f : QDir(box.file(QStringLiteral("datos"))).entryList(QDir::Files))
        EXPECT_FALSE(readFile(box.file(QStringLiteral("datos/")) + f).contains(WsKey.toUtf8())) << f.toStdString();
}

TEST_F(Registration, TheServiceIsCalledOnlyWhenDue)
{
    // SubeFTP true but the upload failed, "Local" not set: no call, empty status.
    delivery::RegistrationDocument d = document();
    d.pCargaFTP = false;
    dm->RegistraDocumento(d);
    EXPECT_EQ(requests(), 0);
    // Not even the opening line of the web step may appear when no call is due.
    EXPECT_FALSE(logged(QStringLiteral("Inicia Registro Pagina")));
    ASSERT_EQ(rows().size(), 1);
    // A null QString equals an empty one, so an empty and a NULL column both pass.
    EXPECT_EQ(rows()[0].value(QStringLiteral("Estatus")).toString(), QString());

    // "Local" = "T": called also without an upload.
    dm->settings().EscribeRegistro(QStringLiteral("Local"), QStringLiteral("T"));
    // From here on the service is due, so this answer reaches the row as "-".
    answer("-1");
    dm->RegistraDocumento(d);
    // Still counts from the start of the test: the first pass added nothing, so this is the only
    // request.
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(rows()[0].value(QStringLiteral("Estatus")).toString(), QStringLiteral("-"));

    // An unreachable service: status "0", the row still written.
    soap->stop();
    // "Local" is still set, so the call is attempted and fails to connect.
    dm->RegistraDocumento(d);
    EXPECT_EQ(rows()[0].value(QStringLiteral("Estatus")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(dm->gLog().lines().back().startsWith(QStringLiteral("Termina Registro Local")));
}

TEST_F(Registration, AFailedWriteLeavesNoRowAndIsLogged)
{
    // Makes SQLite abort each insert into the tracking table with this text, which stands for a
    // full disk. The file is in the directory that the setup commands initialised.
    sqlIn(box.file(QStringLiteral("datos/DocumentosIdIv.db")),
          {QStringLiteral("CREATE TRIGGER lleno BEFORE INSERT ON DocumentosIdIv BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")});
    dm->RegistraDocumento(document());
    EXPECT_TRUE(rows().isEmpty());
    const QStringList& l = dm->gLog().lines();
    // Guards the index l.size() - 2 below.
    ASSERT_GE(l.size(), 2);
    // The error takes the place of the usual "Termina Registro Local", directly after the opening
    // line.
    EXPECT_TRUE(l[l.size() - 2].startsWith(QStringLiteral("Inicia Registro Local")));
    EXPECT_TRUE(l.back().contains(QStringLiteral("disco lleno"))) << l.back().toStdString();
}
