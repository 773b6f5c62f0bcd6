// The document ledger under hostile but ordinary conditions: a pass killed in the middle of a
// delivery, a mail host that is down and comes back, two sources that give one PDF, a tracking file
// that is not a database, an unreadable folder, a store on a full device.
#include "batch/Run_p.h"
#include "core/Platform.h"
#include "support/BatchEnv.h"
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

int mails(const QString& dir)
{
    return int(QDir(dir).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

// Starts `automatico`, waits until `marca` exists, lets the pass go on into its next stage for a
// moment and kills it there with SIGKILL. False when the file never came or the pass ended first.
bool killOnceThere(const BatchEnv& env, const QString& mark)
{
    QProcess p;
    p.setProcessEnvironment(withSystemEnvironment(env.env()));
    p.start(binaryPath(), {QStringLiteral("automatico")});
    if (!p.waitForStarted(20000))
        return false;
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(mark) && p.state() == QProcess::Running && t.elapsed() < 60000)
        p.waitForFinished(20);
    // The stage after it talks to a peer that never answers: the pass is stuck there.
    p.waitForFinished(700);
    if (p.state() != QProcess::Running)
        return false;
    p.kill();
    p.waitForFinished(20000);
    return QFileInfo::exists(mark);
}

QStringList pending(const BatchEnv& env)
{
    QStringList out;
    for (const QString& l : env.run(S({"pendientes", "--csv"})).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1)) {
        const QStringList f = csvFields(l);
        out << f.mid(2, 4).join(QLatin1Char('|')); // Documento|Etapa|Estado|Intentos
    }
    return out;
}

// Runs `automatico` without the power to override file permissions.
RunResult noPrivileges(const BatchEnv& env)
{
    QProcess p;
    p.setProcessEnvironment(withSystemEnvironment(env.env()));
    p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--inh-caps=-dac_override,-dac_read_search"),
                                                   QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), binaryPath(),
                                                   QStringLiteral("automatico")});
    RunResult r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// Killed while the mail (non-fiscal) or the upload (fiscal) hangs on a peer that never answers, the
// document is taken up again by the next pass at that stage: delivered once, its row written, its
// PDF not made again.
TEST(Ledger, AKillDuringDeliveryIsResumedAtThatStage)
{
    struct Case {
        const char* name;
        bool fiscal;
    };
    for (const Case& c : {Case{"non-fiscal, during the mail", false}, Case{"fiscal, during the upload", true}}) {
        SCOPED_TRACE(c.name);
        BatchEnv env;
        const QString mail = env.demo.box.file(QStringLiteral("correo")), srv = env.demo.box.file(QStringLiteral("srv"));
        PythonPeer smtp(QStringLiteral("smtp_peer.py"), {QStringLiteral("--dir"), mail});
        PythonPeer ftp(QStringLiteral("ftp_peer.py"), {QStringLiteral("--root"), srv, QStringLiteral("--user"), QStringLiteral("portal"),
                                                       QStringLiteral("--password"), QStringLiteral("clave"), QStringLiteral("--mkdir"),
                                                       QStringLiteral("BrevantInvoice/7")});
        PythonPeer soap(QStringLiteral("soap_peer.py"), {QStringLiteral("--dir"), env.demo.box.file(QStringLiteral("soap"))});
        ASSERT_TRUE(smtp.ready() && ftp.ready() && soap.ready());
        SilentServer silent;
        writeFile(env.demo.box.installationFile(), "[Red]\nTiempoConexion=30000\nTiempoRespuesta=30000\n[Portal]\nFTPS=F\n");
        const int mailPort = c.fiscal ? smtp.port() : silent.port();
        ASSERT_EQ(env.prepare({QStringLiteral("EnvioEMail=%1").arg(c.fiscal ? "F" : "T"), QStringLiteral("SubeFTP=%1").arg(c.fiscal ? "T" : "F"),
                               QStringLiteral("Email=facturas@demo.test"), QStringLiteral("Servidorpop3=127.0.0.1"),
                               QStringLiteral("Puertopop3=%1").arg(mailPort), QStringLiteral("Autentificacion=F"),
                               QStringLiteral("Usuariomail="),
                               QStringLiteral("WEBService=http://127.0.0.1:%1/servicios/ws.asmx").arg(soap.port())}),
                  QString());
        auto portal = [&](int port) {
            return runBrevant(S({"portal", "set", "usuario=portal", "password=-"}) << QStringLiteral("host=127.0.0.1:%1").arg(port),
                              env.demo.env(), "clave\n")
                .exitCode;
        };
        ASSERT_EQ(portal(c.fiscal ? silent.port() : ftp.port()), 0);
        QString pdf;
        if (c.fiscal) {
            env.copy(QStringLiteral("FA1001.xml"));
            pdf = QStringLiteral("FA1001.pdf");
        } else {
            ASSERT_EQ(env.todaysDeliveryNote(), QString());
            pdf = QString::number(env.type(QStringLiteral("REM")), 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                QStringLiteral("RE7.pdf");
        }
        ASSERT_TRUE(killOnceThere(env, QDir(env.storeDir).filePath(pdf)));
        const QDateTime made = QFileInfo(QDir(env.storeDir).filePath(pdf)).lastModified();
        EXPECT_TRUE(env.tracking().isEmpty());

        // The peer answers again.
        if (c.fiscal)
            ASSERT_EQ(portal(ftp.port()), 0);
        else
            ASSERT_EQ(env.run(S({"empresa", "set", "Demo"}) << QStringLiteral("Puertopop3=%1").arg(smtp.port())).exitCode, 0);
        RunResult r = env.run(S({"automatico"}));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 1, procesados 1, PDF 0,"))) << r.out.toStdString();
        EXPECT_EQ(QFileInfo(QDir(env.storeDir).filePath(pdf)).lastModified(), made);
        if (c.fiscal)
            EXPECT_EQ(QDir(srv + QStringLiteral("/BrevantInvoice/7")).entryList(QDir::Files, QDir::Name), S({"FA1001.pdf", "FA1001.xml"}));
        else
            EXPECT_EQ(mails(mail), 1);
        EXPECT_EQ(env.tracking(S({"Documento", "Enviomail", "CargaFTP"})).size(), 1);
        // A pass after it has nothing left to do.
        r = env.run(S({"automatico"}));
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 0,"))) << r.out.toStdString();
        EXPECT_EQ(mails(mail), c.fiscal ? 0 : 1);
        EXPECT_TRUE(pending(env).isEmpty());
    }
}

// A mail host that is down: the mail fails, is told and waits; a pass before its time does not try;
// once asked again and with the host back, the next pass mails it exactly once.
TEST(Ledger, AFailedMailWaitsIsRetriedOnRequestAndDeliveredOnce)
{
    BatchEnv env;
    const QString mail = env.demo.box.file(QStringLiteral("correo"));
    auto smtp = std::make_unique<PythonPeer>(QStringLiteral("smtp_peer.py"), QStringList{QStringLiteral("--dir"), mail});
    ASSERT_TRUE(smtp->ready());
    const int port = smtp->port();
    smtp.reset(); // down
    writeFile(env.demo.box.installationFile(), "[Red]\nTiempoConexion=3000\n[Reintentos]\nIntentos=2\nEsperaMinutos=15\n");
    ASSERT_EQ(env.prepare({QStringLiteral("EnvioEMail=T"), QStringLiteral("Email=facturas@demo.test"), QStringLiteral("Servidorpop3=127.0.0.1"),
                           QStringLiteral("Puertopop3=%1").arg(port), QStringLiteral("Autentificacion=F"), QStringLiteral("Usuariomail=")}),
              QString());
    env.copy(QStringLiteral("FA1001.xml"));

    RunResult r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1001 correo: "))) << r.err.toStdString();
    EXPECT_EQ(pending(env), S({"FA1001|correo|fallida|1"}));
    const QStringList rows = env.run(S({"pendientes"})).out.split(QLatin1Char('\n'));
    ASSERT_GE(rows.size(), 2);
    EXPECT_FALSE(rows[1].split(QLatin1Char('\t')).value(7).isEmpty()) << rows[1].toStdString(); // its next try

    r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 0,"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("en espera 1"))) << r.err.toStdString();

    smtp = std::make_unique<PythonPeer>(QStringLiteral("smtp_peer.py"),
                                        QStringList{QStringLiteral("--dir"), mail, QStringLiteral("--port"), QString::number(port)});
    ASSERT_TRUE(smtp->ready()) << smtp->error().toStdString();
    EXPECT_EQ(env.run(S({"reintenta", "FA1001"})).out, QStringLiteral("1\n"));
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(env.run(S({"automatico"})).exitCode, 0);
    EXPECT_EQ(mails(mail), 1);
    EXPECT_TRUE(pending(env).isEmpty());
    EXPECT_EQ(env.tracking(S({"Documento", "Enviomail"})), S({"FA1001|T"}));
    EXPECT_EQ(env.run(S({"reintenta", "FA1001"})).exitCode, 1); // nothing left to retry
}

// FA1002.xml and FA1002.xml.xml name one PDF: the second is refused, naming both, and the PDF
// stays the first one's.
TEST(Ledger, TwoSourcesOfOnePdfAreRefusedForTheSecond)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    env.copy(QStringLiteral("FA1002.xml"));
    env.copy(QStringLiteral("FA1003.xml"), QStringLiteral("FA1002.xml.xml"));
    const RunResult r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("FA1002.xml.xml ya se genero de ") + QDir(env.source).filePath(QStringLiteral("FA1002.xml"))))
        << r.err.toStdString();
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QDir(env.storeDir).filePath(QStringLiteral("FA1002.pdf")), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Distribuidora López"))) << text.toStdString();
    EXPECT_EQ(env.tracking(S({"Documento", "Axml"})), S({"FA1002|FA1002.xml"}));
}

// Writes that fail are failures: a tracking file that is no database, a source folder the program
// may not read (the pass runs without the power to override permissions).
TEST(Ledger, WritesAndReadsThatFailAreFailures)
{
    {
        BatchEnv env;
        ASSERT_EQ(env.prepare(), QString());
        env.copy(QStringLiteral("FA1001.xml"));
        const QString tracking = QDir(env.demo.box.file(QStringLiteral("datos"))).filePath(QStringLiteral("DocumentosIdIv.db"));
        ASSERT_TRUE(QFileInfo::exists(tracking)) << tracking.toStdString();
        writeFile(tracking, QByteArray(4096, 'x'));
        const RunResult r = env.run(S({"automatico"}));
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("falla Demo / Factura tipo: No se puede abrir la tabla DocumentosIdIv")))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("file is not a database"))) << r.err.toStdString();
    }
    {
        BatchEnv env;
        ASSERT_EQ(env.prepare(), QString());
        env.copy(QStringLiteral("FA1001.xml"));
        ASSERT_TRUE(QFile::setPermissions(env.source, QFileDevice::Permissions()));
        const RunResult r = noPrivileges(env);
        QFile::setPermissions(env.source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString& err = r.err;
        EXPECT_EQ(r.exitCode, 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("falla Demo / Factura tipo: No se puede leer la carpeta ") + env.source)) << err.toStdString();
    }
}

// The store on a device that fills up after the first document: the others fail with the reason,
// nothing is stranded, and once there is room the next pass finishes them.
TEST(Ledger, AFullStoreLeavesTheRestResumable)
{
    BatchEnv env;
    const SmallDevice disk(env.storeDir, QStringLiteral("1m"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    ASSERT_EQ(env.prepare(), QString());
    env.copy(QStringLiteral("FA1001.xml"));
    env.copy(QStringLiteral("FA1002.xml"));
    const QString padding = disk.fill();
    RunResult r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1001 pdf: "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1002 pdf: "))) << r.err.toStdString();
    EXPECT_EQ(env.inStore(), S({"relleno"})); // no partial file left
    ASSERT_TRUE(QFile::remove(padding));
    r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(env.inStore(), S({"FA1001.pdf", "FA1001.xml", "FA1002.pdf", "FA1002.xml"}));
    EXPECT_EQ(env.tracking(S({"Documento"})), S({"FA1001", "FA1002"}));
}

// The copy into the store cut short by a file-size limit (RLIMIT_FSIZE) on the pass: its write
// refused, or the pass killed by the limit's signal inside the copy. Either way no file is left under
// the XML's name, and the next pass copies it whole.
TEST(Ledger, ACopyCutShortLeavesNoFileAndIsDoneByTheNextPass)
{
    constexpr qint64 limit = 2 * 1024 * 1024;
    struct Case {
        const char* name;
        bool dies; // the signal's default action; otherwise ignored and the write fails
    };
    for (const Case& c : {Case{"the write refused", false}, Case{"killed inside the copy", true}}) {
        SCOPED_TRACE(c.name);
        BatchEnv env;
        ASSERT_EQ(env.prepare(), QString());
        const QString xml = QDir(env.source).filePath(QStringLiteral("FA1001.xml"));
        writeFile(xml, readFile(sourcePath(QStringLiteral("data/cfdi/FA1001.xml"))) + "<!--" + QByteArray(limit + 65536, 'x') + "-->\n");
        QProcess p;
        p.setProcessEnvironment(withSystemEnvironment(env.env()));
        p.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("%1exec prlimit --core=0 --fsize=%2 \"$0\" automatico").arg(c.dies ? "" : "trap '' XFSZ; ").arg(limit),
                 binaryPath()});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (c.dies) {
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << err.toStdString();
        } else {
            EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("falla FA1001 xml: No se pudo copiar a "))) << err.toStdString();
            EXPECT_EQ(env.inStore(), S({"FA1001.pdf"}));
        }
        EXPECT_FALSE(QFileInfo::exists(QDir(env.storeDir).filePath(QStringLiteral("FA1001.xml"))));
        const QDateTime made = QFileInfo(QDir(env.storeDir).filePath(QStringLiteral("FA1001.pdf"))).lastModified();

        const RunResult r = env.run(S({"automatico"}));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 1, procesados 1,"))) << r.out.toStdString();
        EXPECT_EQ(env.inStore(), S({"FA1001.pdf", "FA1001.xml"}));
        EXPECT_EQ(readFile(QDir(env.storeDir).filePath(QStringLiteral("FA1001.xml"))), readFile(xml));
        // The refused copy was kept as a failed stage; a kill took the unsaved stages with it.
        if (!c.dies) {
            EXPECT_EQ(QFileInfo(QDir(env.storeDir).filePath(QStringLiteral("FA1001.pdf"))).lastModified(), made);
        }
    }
}

TEST(Ledger, RetriesWaitLongerEachTimeAndStop)
{
    const brevant::Retries r{4, 15};
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00"), Qt::ISODate);
    EXPECT_EQ(r.next(1, t0), t0.addSecs(15 * 60));
    EXPECT_EQ(r.next(2, t0), t0.addSecs(30 * 60));
    EXPECT_EQ(r.next(3, t0), t0.addSecs(60 * 60));
    EXPECT_FALSE(r.next(4, t0).isValid());
}

// Two passes started at once: one waits for the other and finds the work done; with no time to
// wait, the second says who holds the data folder. Each document is made once.
TEST(Ledger, TwoPassesAtOnceDoEachDocumentOnce)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    ASSERT_EQ(env.generateInvoices(12), QString());
    // A wait longer than any pass, however slow the machine: the second waits, then finds nothing new.
    writeFile(env.demo.box.installationFile(), "[Almacen]\nEsperaPasada=600000\n");
    QList<RunResult> r = runBrevantTogether({S({"automatico"}), S({"automatico"})}, env.env());
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].exitCode, 0) << r[0].err.toStdString();
    EXPECT_EQ(r[1].exitCode, 0) << r[1].err.toStdString();
    QStringList counts = {r[0].out.section(QLatin1Char(','), 0, 0), r[1].out.section(QLatin1Char(','), 0, 0)};
    counts.sort();
    EXPECT_EQ(counts, S({"Documentos 0", "Documentos 12"}));
    EXPECT_EQ(env.tracking(S({"Documento"})).size(), 12);

    // Without a wait, a pass that finds the data folder held says who holds it and does nothing.
    ASSERT_EQ(env.generateInvoices(12, 13), QString());
    writeFile(env.demo.box.installationFile(), "[Almacen]\nEsperaPasada=0\n");
    {
        brevant::platform::FileLock held(QDir(env.demo.data()).filePath(QStringLiteral("BrevantInvoice.lock")));
        ASSERT_TRUE(held.tryLock()) << held.errorString().toStdString();
        const RunResult busy = env.run(S({"automatico"}));
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_TRUE(busy.err.contains(QStringLiteral("está ocupado por otro proceso (pid %1").arg(QCoreApplication::applicationPid())))
            << busy.err.toStdString();
        EXPECT_EQ(env.tracking(S({"Documento"})).size(), 12);
    }
    EXPECT_EQ(env.run(S({"automatico"})).exitCode, 0);
    EXPECT_EQ(env.tracking(S({"Documento"})).size(), 24);
}

// What a cut-off writer left in the store goes at the next pass; other files stay.
TEST(Ledger, LeftoversOfACutOffWriteAreCleanedByThePass)
{
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    for (const char* n : {"FA1001.pdf.AbC123", "0002RE113.xls.XtxESF.tmp", "FA1001.xml.1a2b3c4d.tmp", ".gsf-save-Q1W2E3", "notas.txt",
                          "FA1001.pdf.viejo"})
        writeFile(QDir(env.storeDir).filePath(QString::fromLatin1(n)), "x");
    ASSERT_EQ(env.run(S({"automatico"})).exitCode, 0);
    EXPECT_EQ(env.inStore(), S({"FA1001.pdf.viejo", "notas.txt"}));
}

// The data folder on a full device, or a tracking file that cannot be written: no file of a document
// is made before its ledger row is; the failure is told, exit 1, none counts as processed.
TEST(Ledger, ADataFolderThatCannotBeWrittenFailsTheDocuments)
{
    {
        BatchEnv env;
        ASSERT_TRUE(QDir().mkpath(env.demo.data()));
        const SmallDevice disk(env.demo.data(), QStringLiteral("2m"));
        if (!disk.mounted())
            GTEST_SKIP() << disk.why().toStdString();
        ASSERT_EQ(env.prepare(), QString());
        env.copy(QStringLiteral("FA1001.xml"));
        disk.fill();
        const RunResult r = env.run(S({"automatico"}));
        EXPECT_EQ(r.exitCode, 1);
        // The tracking file does not even open for writing there: the type fails with it.
        EXPECT_TRUE(r.err.contains(QStringLiteral("falla Demo / Factura tipo: No se puede abrir la tabla DocumentosIdIv")))
            << r.err.toStdString();
        EXPECT_TRUE(env.inStore().isEmpty());
    }
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    env.copy(QStringLiteral("FA1001.xml"));
    const QString tracking = QDir(env.demo.data()).filePath(QStringLiteral("DocumentosIdIv.db"));
    ASSERT_TRUE(QFile::setPermissions(tracking, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    RunResult r = noPrivileges(env);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("falla FA1001 seguimiento: "))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(", procesados 0,"))) << r.out.toStdString();
    ASSERT_TRUE(QFile::setPermissions(tracking, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(env.tracking(S({"Documento"})), S({"FA1001"}));
}

// With the tables on a server the pass takes the company's lock there: two passes for the same
// company started at once do each document once, the second finding the work done.
TEST(Ledger, TwoPassesOnTheServerForOneCompanyDoEachDocumentOnce)
{
    brevant::test::PgServer pg;
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    ASSERT_EQ(env.generateInvoices(12), QString());
    // A wait longer than any pass, however slow the machine: the second waits, then finds nothing new.
    ASSERT_EQ(env.onServer(pg, QStringLiteral("puestos"), 600000), QString());

    const QList<RunResult> dos = runBrevantTogether({S({"automatico"}), S({"automatico"})}, env.env());
    ASSERT_EQ(dos.size(), 2);
    EXPECT_EQ(dos[0].exitCode, 0) << dos[0].err.toStdString();
    EXPECT_EQ(dos[1].exitCode, 0) << dos[1].err.toStdString();
    QStringList counts = {dos[0].out.section(QLatin1Char(','), 0, 0), dos[1].out.section(QLatin1Char(','), 0, 0)};
    counts.sort();
    EXPECT_EQ(counts, S({"Documentos 0", "Documentos 12"}));
    EXPECT_EQ(env.tracking(S({"Documento"})).size(), 12);
    EXPECT_EQ(env.inStore().filter(QStringLiteral(".pdf")).size(), 12);
}
