// Delivery: the tracking stage without the web call into a table of 100,000 rows, building one mail,
// and sending a mail with a 200 KB PDF to a local SMTP server.
#include "core/RunLog.h"
#include "core/Settings.h"
#include "delivery/EnviaMail.h"
#include "delivery/RegistraDocumento.h"
#include "store/LocalStore.h"
#include "TrackingStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevant::store;

using namespace brevant;

namespace {

// Each benchmark sets up its input ahead of the timed loop and passes it to the delivery
// functions. document() supplies registration data that differs by number, mail() the mail
// settings, and pdf200() an attachment inside a temporary directory that the caller must keep
// alive. The tracking benchmark writes through a callback into a pre-filled store, while the
// sending one starts a helper script, learns its port from the script's first output line and
// sends to it until the loop ends or a mail fails.
delivery::RegistrationDocument document(int n)
{
    delivery::RegistrationDocument d;
    d.pEmpresa = 7;
    d.pTipoDoc = QStringLiteral("Factura");
    d.pDocumento = QStringLiteral("FA%1").arg(n);
    d.pImporte = 1000;
    d.pImpuesto = 160;
    d.pTotal = 1160;
    d.pArchivoXML = d.pDocumento + QStringLiteral(".xml");
    d.pArchivoPDF = d.pDocumento + QStringLiteral(".pdf");
    d.pEnvioMail = true;
    d.pEnviadoAMail = QStringLiteral("a@cliente.test;");
    d.pHoraEnvioMail = QDateTime::currentDateTime();
    d.pRFC = QStringLiteral("XAXX-010101-000");
    d.pRazon = QStringLiteral("Cliente de prueba");
    d.pFecha = QDateTime(QDate(2026, 12, 30), QTime());
    d.pVencimiento = QDateTime(QDate(2027, 1, 29), QTime());
    d.pCliente = QStringLiteral("C0001");
    return d;
}

// A 200 KB PDF-like file.
QString pdf200(const QTemporaryDir& dir)
{
    // The file lives in dir, so the returned path is good only while the caller's QTemporaryDir
    // exists; f closes on return, which flushes the bytes before anyone reads them.
    const QString p = dir.filePath(QStringLiteral("FA1001.pdf"));
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    QByteArray b(200 * 1024, '\0');
    // 251 is prime, so the bytes run through all values from 0 to 250 before the pattern repeats:
    // i = 8 gives 248 and i = 9 gives 279 % 251 = 28.
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 31) % 251);
    f.write(b);
    return p;
}

delivery::MailConfig mail(int port)
{
    delivery::MailConfig c;
    c.Email = QStringLiteral("facturas@empresa.test");
    c.CCp = QStringLiteral("copia@empresa.test");
    // Despite pop3 in the names, this host and port are where BM_EnviaMail200KB reaches its SMTP
    // server.
    c.Servidorpop3 = QStringLiteral("127.0.0.1");
    c.Puertopop3 = port;
    c.EnvioEMail = true;
    c.AsuntoMail = QString::fromUtf8("Factura electrónica FA1001");
    c.MensajeEmail = QString::fromUtf8("Estimado cliente:\nAdjuntamos su factura electrónica.\nGracias.");
    return c;
}

} // namespace

// Half of the documents are new, half already have their row; the service is not due.
static void BM_RegistraDocumento(benchmark::State& state)
{
    const int rows = int(state.range(0));
    bench::TrackingStore a(rows, 7, QStringLiteral("FA"));
    RunLog log;
    delivery::RegistrationContext ctx;
    // The callback holds a by reference, so a has to be declared before ctx and outlive the loop.
    ctx.saveRow = [&](const QVariantMap& f) { a.store->registerTracking(f); };
    int i = 0;
    for (auto _ : state) {
        // With 100,000 rows, i = 0, 1, 2, 3 give 0, 100001, 15838 and 100003. Odd passes count
        // upwards from rows, so none of them meets a number that an earlier odd pass added.
        const int n = (i % 2 == 0) ? (i * 7919) % rows : rows + i;
        delivery::RegistraDocumento(document(n), ctx, log);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistraDocumento)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Everything of the message that is ours: addresses, subject, headers, body encoding.
static void BM_BuildMessage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString pdf = pdf200(dir);
    // Port 25 is only a filler, since this benchmark never calls EnviaMail.
    const delivery::MailConfig c = mail(25);
    for (auto _ : state) {
        delivery::MailMessage m(c, QString(), pdf, QStringLiteral("a@cliente.test;b@cliente.test;"));
        benchmark::DoNotOptimize(m.headers());
        benchmark::DoNotOptimize(delivery::quotedPrintable(m.body));
    }
}
BENCHMARK(BM_BuildMessage)->Unit(benchmark::kMicrosecond);

// One whole mail with a 200 KB PDF to aiosmtpd on 127.0.0.1 (connect, send, disconnect).
static void BM_EnviaMail200KB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString pdf = pdf200(dir);
    // Declared after dir, so it is destroyed first: QProcess ends a script that is still running
    // before the directory is removed, on the early return as well.
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(BREVANT_SOURCE_DIR "/tests/support/smtp_peer.py"),
                                                     QStringLiteral("--dir"), dir.filePath(QStringLiteral("recibidos"))});
    QByteArray line;
    // Output may arrive in pieces, so it is collected up to the first newline; the wait gives up
    // after 20 s without output or when the process ends.
    while (!line.contains('\n') && peer.waitForReadyRead(20000))
        line += peer.readAllStandardOutput();
    // "READY 2525" gives 2525; another first line, or text that is no number, gives 0 and leads to
    // the skip below.
    const int port = line.startsWith("READY ") ? line.mid(6).trimmed().toInt() : 0;
    if (port <= 0) {
        state.SkipWithError("smtp_peer.py did not start");
        return;
    }
    const delivery::MailConfig c = mail(port);
    RunLog log;
    for (auto _ : state) {
        const delivery::MailResult r = delivery::EnviaMail([&] { return c; }, {}, log, QString(), pdf, QStringLiteral("a@cliente.test"));
        if (!r.sent) {
            state.SkipWithError(r.error.toStdString().c_str());
            break;
        }
    }
    // Closing the channel gives the script end of file on its standard input, and it then has up
    // to 5 s to exit.
    peer.closeWriteChannel();
    peer.waitForFinished(5000);
}
BENCHMARK(BM_EnviaMail200KB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
