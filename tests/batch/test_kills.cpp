// Passes over AdminPAQ folios cut off with SIGKILL: at random moments over several rounds, while the
// registration is in flight at the web service, and while the tracking-row write waits for the
// tracking file another connection holds. The next pass leaves every document done once.
#include "support/BatchEnv.h"
#include "support/Spreadsheets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <random>

using namespace brevant::test;

namespace {

// A pass run as a child process, its standard error read line by line as it comes.
class Child {
public:
    Child(const BatchEnv& env, const QStringList& args)
    {
        m_p.setProcessEnvironment(withSystemEnvironment(env.env()));
        m_clock.start();
        m_p.start(binaryPath(), args);
        m_p.waitForStarted(20000);
        m_p.closeWriteChannel();
    }
    ~Child()
    {
        kill();
    }

    // Waits for a line of standard error that matches; false when the pass ended (or `ms` went by) first.
    bool wait(const QRegularExpression& patron, int ms = 60000, QRegularExpressionMatch* m = nullptr)
    {
        QElapsedTimer t;
        t.start();
        bool last = false;
        for (;;) {
            while (m_next < m_lines.size()) {
                const QRegularExpressionMatch has = patron.match(m_lines[m_next++]);
                if (has.hasMatch()) {
                    if (m)
                        *m = has;
                    return true;
                }
            }
            if (last || t.elapsed() > ms)
                return false;
            // Once it has ended, what it left in the pipe is read one last time.
            last = m_p.state() != QProcess::Running;
            read(last ? 0 : 20);
        }
    }
    bool wait(const QString& text, int ms = 60000)
    {
        return wait(QRegularExpression(QRegularExpression::escape(text)), ms);
    }
    // Reads for `ms`; false when the pass has ended.
    bool sigue(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (m_p.state() == QProcess::Running && t.elapsed() < ms)
            read(int(std::clamp<qint64>(ms - t.elapsed(), 1, 20)));
        return m_p.state() == QProcess::Running;
    }
    // SIGKILL; true when it was still running.
    bool kill()
    {
        if (m_p.state() == QProcess::NotRunning)
            return false;
        m_p.kill();
        m_p.waitForFinished(20000);
        return m_p.exitStatus() == QProcess::CrashExit;
    }
    QString output() const
    {
        return m_lines.join(QLatin1Char('\n'));
    }
    // When (ms from its start) each line that matches came.
    QList<qint64> tiempos(const QRegularExpression& patron) const
    {
        QList<qint64> out;
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (patron.match(m_lines[i]).hasMatch())
                out << m_arrival[i];
        return out;
    }

private:
    void read(int ms)
    {
        m_p.waitForReadyRead(ms);
        m_pending += m_p.readAllStandardError();
        qsizetype nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_pending.left(nl));
            m_arrival << m_clock.elapsed();
            m_pending.remove(0, nl + 1);
        }
    }

    QProcess m_p;
    QByteArray m_pending;
    QStringList m_lines;
    QList<qint64> m_arrival;
    QElapsedTimer m_clock;
    qsizetype m_next = 0;
};

QString nonFiscalName(int type, const QString& rest)
{
    return QString::number(type, 16).toUpper().rightJustified(4, QLatin1Char('0')) + rest;
}

// Documento of every Registra request the web service heard, in order.
QStringList registeredCount(const QString& dir)
{
    QMap<int, QString> byNumber;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject o = QJsonDocument::fromJson(readFile(QDir(dir).filePath(f))).object();
        if (o.value(QStringLiteral("operation")).toString() != QLatin1String("Registra"))
            continue;
        for (const QJsonValue& v : o.value(QStringLiteral("values")).toArray())
            if (v.toArray().at(0).toString() == QLatin1String("Documento"))
                byNumber.insert(f.section(QLatin1Char('.'), 0, 0).toInt(), v.toArray().at(1).toString());
    }
    return byNumber.values();
}

// Whether a file of the store under a final name is whole: a PDF that reads, a compound file of
// whole sectors.
QString incomplete(const QString& file)
{
    const QByteArray data = readFile(file);
    if (file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        if (!data.startsWith("%PDF-") || !data.trimmed().endsWith("%%EOF") ||
            !toolOutput(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("Pages:")))
            return file + QStringLiteral(" is not a whole PDF");
    } else if (file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) {
        if (!data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || data.size() % 512 != 0)
            return file + QStringLiteral(" is not a whole spreadsheet");
    }
    return {};
}

// The tracking file's write lock, held by a second connection of this test until release.
class TrackingLock {
public:
    explicit TrackingLock(const QString& file)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        m_taken = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_taken)
            m_error = db.lastError().text();
    }
    ~TrackingLock()
    {
        release();
    }
    bool taken() const { return m_taken; }
    const QString& error() const { return m_error; }
    void release()
    {
        if (m_name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (m_taken)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    QString m_name, m_error;
    bool m_taken = false;
};

} // namespace

// Twenty delivery notes (more while passes run out before a kill), each made into a PDF and a
// spreadsheet: mailed and registered one by one, or, sending nothing, put in place in groups; and
// twenty CFDI in groups, with their XML copies. Passes killed at random moments, then one clean pass.
// After every kill each file under a final name is whole; in the end each document has its files and
// one tracking row, it was mailed and registered at least once, every mail of one document carries
// the same Message-ID, and the store holds nothing else.
TEST(Kills, APassKilledAtRandomMomentsLeavesEachDocumentDoneOnce)
{
    // CORTES_SEMILLA=N draws the same kill delays as the run that printed seed N.
    const QByteArray fijada = qgetenv("CORTES_SEMILLA");
    const unsigned seed = fijada.isEmpty() ? std::random_device{}() : fijada.toUInt();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::printf("seed %u (CORTES_SEMILLA=%u replays it)\n", seed, seed);
    std::mt19937 random(seed);
    struct Case {
        const char* name;
        bool fiscal, send;
    };
    for (const Case& c : {Case{"folios, mailed and registered", false, true}, Case{"folios, sending nothing", false, false},
                          Case{"CFDI, sending nothing", true, false}}) {
        SCOPED_TRACE(c.name);
        const bool send = c.send;
        BatchEnv env;
        const QString mail = env.demo.box.file(QStringLiteral("correo")), soapDir = env.demo.box.file(QStringLiteral("soap"));
        PythonPeer smtp(QStringLiteral("smtp_peer.py"), {QStringLiteral("--dir"), mail});
        PythonPeer soap(QStringLiteral("soap_peer.py"), {QStringLiteral("--dir"), soapDir});
        ASSERT_TRUE(smtp.ready()) << smtp.error().toStdString();
        ASSERT_TRUE(soap.ready()) << soap.error().toStdString();
        // Groups smaller than a pass, so that kills land within a group and between two.
        writeFile(env.demo.box.installationFile(), "[Almacen]\nDocumentosPorGrupo=4\n");
        QStringList campos = {QStringLiteral("excel=T")};
        if (send)
            campos << QStringLiteral("EnvioEMail=T") << QStringLiteral("SubeFTP=T") << QStringLiteral("Email=facturas@demo.test")
                   << QStringLiteral("Servidorpop3=127.0.0.1") << QStringLiteral("Puertopop3=%1").arg(smtp.port())
                   << QStringLiteral("Autentificacion=F") << QStringLiteral("Usuariomail=")
                   << QStringLiteral("WEBService=http://127.0.0.1:%1/servicios/ws.asmx").arg(soap.port());
        ASSERT_EQ(env.prepare(campos), QString());
        const auto genera = [&](int n, int from) { return c.fiscal ? env.generateInvoices(n, from) : env.generaRemisiones(n, from); };
        int documents = 20;
        ASSERT_EQ(genera(documents, 1), QString());
        const int rem = env.type(QStringLiteral("REM"));

        const QRegularExpression documentProgress(QStringLiteral(" · documento (\\d+) de (\\d+)"));
        double perDocument = 5; // ms, as each round measures it
        int kills = 0;
        QHash<QString, QString> seen;
        for (int round = 0; round < 10 && kills < 4; ++round) {
            Child child(env, {QStringLiteral("automatico")});
            QRegularExpressionMatch m;
            bool muerto = false;
            if (child.wait(documentProgress, 60000, &m) && m.captured(2).toInt() >= 3) {
                // A moment within one of the first half of what is pending (the files of a group go into
                // place within its last one), so that the next round still finds work.
                const int k = std::uniform_int_distribution<int>(1, m.captured(2).toInt() / 2)(random);
                while (m.captured(1).toInt() < k && child.wait(documentProgress, 60000, &m)) {
                }
                child.sigue(std::uniform_int_distribution<int>(0, int(perDocument * 3 / 2))(random));
                muerto = child.kill();
                const QList<qint64> t = child.tiempos(documentProgress);
                if (t.size() > 1)
                    perDocument = std::max(1.0, double(t.back() - t.front()) / double(t.size() - 1));
            }
            child.sigue(60000);
            // Every file new or changed since the last round, read.
            for (const QFileInfo& f : QDir(env.storeDir).entryInfoList(QDir::Files | QDir::Hidden)) {
                const QString fingerprint = QStringLiteral("%1 %2").arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
                if (seen.value(f.fileName()) == fingerprint)
                    continue;
                seen.insert(f.fileName(), fingerprint);
                const QString fail = incomplete(f.filePath());
                EXPECT_TRUE(fail.isEmpty()) << "round " << round << ": " << fail.toStdString();
            }
            // A pass that ran out before the kill (a busy machine lets it run ahead) gets more to do.
            if (muerto) {
                ++kills;
            } else {
                ASSERT_EQ(genera(10, documents + 1), QString());
                documents += 10;
            }
        }
        std::printf("%s: %d kills landed, %d documents\n", c.name, kills, documents);
        EXPECT_GE(kills, 4);

        const RunResult r = env.run(S({"automatico"}));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList expected, rows;
        for (int i = 1; i <= documents; ++i) {
            if (c.fiscal) {
                expected << QStringLiteral("FAG%1.pdf").arg(i) << QStringLiteral("FAG%1.xls").arg(i) << QStringLiteral("FAG%1.xml").arg(i);
                rows << QStringLiteral("FG%1|FAG%1.pdf|T|F|").arg(i);
                continue;
            }
            const QString pdf = nonFiscalName(rem, QStringLiteral("RG%1.pdf").arg(i));
            expected << pdf << nonFiscalName(rem, QStringLiteral("RG%1.xls").arg(i));
            rows << QStringLiteral("RG%1|%2|T|%3").arg(i).arg(pdf, send ? QStringLiteral("T|1") : QStringLiteral("T|"));
        }
        expected.sort();
        rows.sort();
        // Nothing else in the store: what a cut-off write leaves is cleaned by the pass.
        ASSERT_EQ(env.inStore(), expected);
        // Each whole, and each PDF showing its own folio.
        for (const QString& f : expected) {
            const QString file = QDir(env.storeDir).filePath(f);
            const QString folio = f.section(c.fiscal ? QStringLiteral("FAG") : QStringLiteral("RG"), 1).section(QLatin1Char('.'), 0, 0);
            if (f.endsWith(QLatin1String(".pdf"))) {
                const QString text = pdfText(file);
                EXPECT_TRUE(text.contains(QRegularExpression(QString::fromLatin1(c.fiscal ? "\\bFG ?%1\\b" : "\\bRG %1\\b").arg(folio))))
                    << f.toStdString() << "\n" << text.left(800).toStdString();
            } else if (f.endsWith(QLatin1String(".xml"))) {
                EXPECT_EQ(readFile(file), readFile(QDir(env.source).filePath(f))) << f.toStdString();
            } else {
                EXPECT_EQ(incomplete(file), QString());
            }
        }
        // An independent reader opens one spreadsheet.
        EXPECT_FALSE(readSpreadsheet(QDir(env.storeDir).filePath(expected.front()).replace(QStringLiteral(".pdf"), QStringLiteral(".xls")), 2)
                         .contains(QStringLiteral("error")));
        EXPECT_EQ(env.tracking(S({"Documento", "Apdf", "Enviomail", "CargaFTP", "Estatus"})), rows);

        // Mail and registration at least once; one Message-ID for all the mails of a document, and
        // another for each other document.
        QMap<QString, QSet<QString>> ids;
        const QRegularExpression messageId(QStringLiteral("^Message-ID: *(\\S+)"), QRegularExpression::MultilineOption |
                                                                                       QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression attachment(QStringLiteral("RG(\\d+)\\.pdf\""));
        for (const QString& f : QDir(mail).entryList({QStringLiteral("*.eml")}, QDir::Files)) {
            const QString eml = QString::fromUtf8(readFile(QDir(mail).filePath(f)));
            const QRegularExpressionMatch a = attachment.match(eml), id = messageId.match(eml);
            ASSERT_TRUE(a.hasMatch() && id.hasMatch()) << eml.left(1500).toStdString();
            ids[QStringLiteral("RG") + a.captured(1)].insert(id.captured(1));
        }
        QSet<QString> all;
        const QStringList reg = registeredCount(soapDir);
        for (int i = 1; i <= documents && send; ++i) {
            const QString doc = QStringLiteral("RG%1").arg(i);
            EXPECT_EQ(ids.value(doc).size(), 1) << doc.toStdString();
            all.unite(ids.value(doc));
            EXPECT_TRUE(reg.contains(doc)) << doc.toStdString();
        }
        EXPECT_EQ(all.size(), send ? documents : 0);
        EXPECT_EQ(reg.isEmpty(), !send);

        // Nothing waits, and a further pass finds nothing to do.
        EXPECT_EQ(env.run(S({"pendientes", "--csv"})).out.count(QLatin1Char('\n')), 1);
        const RunResult again = env.run(S({"automatico"}));
        EXPECT_TRUE(again.out.startsWith(QStringLiteral("Documentos 0,"))) << again.out.toStdString();
    }
}

// A pass killed while its registration is in flight (the web service holds the request), and one
// killed while its tracking-row write waits for the tracking file that this test holds locked
// (after the service answered), on both paths: the next pass registers the document again and
// writes its one tracking row, with the PDF made once.
TEST(Kills, AKillDuringTheRegistrationOrTheTrackingRowIsTakenUpByTheNextPass)
{
    struct Case {
        const char* name;
        bool fiscal, duringRowWrite;
    };
    for (const Case& c : {Case{"folio, during the registration", false, false}, Case{"folio, during the tracking-row write", false, true},
                          Case{"CFDI, during the registration", true, false}, Case{"CFDI, during the tracking-row write", true, true}}) {
        SCOPED_TRACE(c.name);
        BatchEnv env;
        const QString soapDir = env.demo.box.file(QStringLiteral("soap"));
        PythonPeer soap(QStringLiteral("soap_peer.py"), {QStringLiteral("--dir"), soapDir});
        ASSERT_TRUE(soap.ready()) << soap.error().toStdString();
        // The child waits for the service and for the tracking file far longer than the test takes.
        writeFile(env.demo.box.installationFile(), "[Red]\nTiempoConexion=60000\nTiempoEspera=60000\n[Almacen]\nEsperaBloqueo=60000\n");
        // A folio is registered once it counts as uploaded (SubeFTP and its mail); a CFDI that is not
        // uploaded, with "Local".
        const QString service = QStringLiteral("WEBService=http://127.0.0.1:%1/servicios/ws.asmx").arg(soap.port());
        QString document, pdf;
        if (c.fiscal) {
            ASSERT_EQ(env.prepare({service}, {S({"settings", "set", "Local", "T"})}), QString());
            env.copy(QStringLiteral("FA1001.xml"));
            document = QStringLiteral("FA1001");
            pdf = QDir(env.storeDir).filePath(QStringLiteral("FA1001.pdf"));
        } else {
            ASSERT_EQ(env.prepare({QStringLiteral("SubeFTP=T"), service}), QString());
            ASSERT_EQ(env.todaysDeliveryNote(), QString());
            document = QStringLiteral("RE7");
            pdf = QDir(env.storeDir).filePath(nonFiscalName(env.type(QStringLiteral("REM")), QStringLiteral("RE7.pdf")));
        }
        const QString reply = QDir(soapDir).filePath(QStringLiteral("respuesta"));
        writeFile(reply, "retiene");

        {
            Child child(env, {QStringLiteral("-v"), QStringLiteral("automatico")});
            ASSERT_TRUE(child.wait(QStringLiteral("Inicia Registro Pagina"))) << child.output().toStdString();
            QElapsedTimer t;
            t.start();
            while (registeredCount(soapDir).isEmpty() && t.elapsed() < 30000)
                QThread::msleep(10);
            ASSERT_EQ(registeredCount(soapDir), QStringList{document});
            std::unique_ptr<TrackingLock> lock;
            if (c.duringRowWrite) {
                lock = std::make_unique<TrackingLock>(QDir(env.demo.data()).filePath(QStringLiteral("DocumentosIdIv.db")));
                ASSERT_TRUE(lock->taken()) << lock->error().toStdString();
                QFile::remove(reply); // the service answers "1"
                ASSERT_TRUE(child.wait(QStringLiteral("Termina Registro Pagina"))) << child.output().toStdString();
                ASSERT_TRUE(child.wait(QStringLiteral("Inicia Registro Local"))) << child.output().toStdString();
            }
            // Still there: held by the service, or by the lock.
            ASSERT_TRUE(child.sigue(300)) << child.output().toStdString();
            ASSERT_TRUE(child.kill());
        }
        QFile::remove(reply);
        ASSERT_TRUE(QFileInfo::exists(pdf));
        const QDateTime made = QFileInfo(pdf).lastModified();
        EXPECT_TRUE(env.tracking().isEmpty());

        const RunResult r = env.run(S({"automatico"}));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 1, procesados 1, PDF 0,"))) << r.out.toStdString();
        EXPECT_EQ(registeredCount(soapDir), QStringList({document, document}));
        EXPECT_EQ(env.tracking(S({"Documento", "Apdf", "Estatus"})),
                  QStringList{document + QLatin1Char('|') + QFileInfo(pdf).fileName() + QStringLiteral("|1")});
        EXPECT_EQ(QFileInfo(pdf).lastModified(), made);
        EXPECT_EQ(incomplete(pdf), QString());
        const RunResult again = env.run(S({"automatico"}));
        EXPECT_TRUE(again.out.startsWith(QStringLiteral("Documentos 0,"))) << again.out.toStdString();
        EXPECT_EQ(registeredCount(soapDir).size(), 2);
    }
}
