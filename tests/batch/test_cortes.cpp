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
class Hijo {
public:
    Hijo(const BatchEnv& env, const QStringList& args)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(env.env());
        m_p.setProcessEnvironment(e);
        m_reloj.start();
        m_p.start(binaryPath(), args);
        m_p.waitForStarted(20000);
        m_p.closeWriteChannel();
    }
    ~Hijo()
    {
        mata();
    }

    // Waits for a line of standard error that matches; false when the pass ended (or `ms` went by) first.
    bool espera(const QRegularExpression& patron, int ms = 60000, QRegularExpressionMatch* m = nullptr)
    {
        QElapsedTimer t;
        t.start();
        bool ultima = false;
        for (;;) {
            while (m_siguiente < m_lineas.size()) {
                const QRegularExpressionMatch hay = patron.match(m_lineas[m_siguiente++]);
                if (hay.hasMatch()) {
                    if (m)
                        *m = hay;
                    return true;
                }
            }
            if (ultima || t.elapsed() > ms)
                return false;
            // Once it has ended, what it left in the pipe is read one last time.
            ultima = m_p.state() != QProcess::Running;
            lee(ultima ? 0 : 20);
        }
    }
    bool espera(const QString& texto, int ms = 60000)
    {
        return espera(QRegularExpression(QRegularExpression::escape(texto)), ms);
    }
    // Reads for `ms`; false when the pass has ended.
    bool sigue(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (m_p.state() == QProcess::Running && t.elapsed() < ms)
            lee(int(std::clamp<qint64>(ms - t.elapsed(), 1, 20)));
        return m_p.state() == QProcess::Running;
    }
    // SIGKILL; true when it was still running.
    bool mata()
    {
        if (m_p.state() == QProcess::NotRunning)
            return false;
        m_p.kill();
        m_p.waitForFinished(20000);
        return m_p.exitStatus() == QProcess::CrashExit;
    }
    QString salida() const
    {
        return m_lineas.join(QLatin1Char('\n'));
    }
    // When (ms from its start) each line that matches came.
    QList<qint64> tiempos(const QRegularExpression& patron) const
    {
        QList<qint64> out;
        for (qsizetype i = 0; i < m_lineas.size(); ++i)
            if (patron.match(m_lineas[i]).hasMatch())
                out << m_llegada[i];
        return out;
    }

private:
    void lee(int ms)
    {
        m_p.waitForReadyRead(ms);
        m_pendiente += m_p.readAllStandardError();
        qsizetype nl;
        while ((nl = m_pendiente.indexOf('\n')) >= 0) {
            m_lineas << QString::fromUtf8(m_pendiente.left(nl));
            m_llegada << m_reloj.elapsed();
            m_pendiente.remove(0, nl + 1);
        }
    }

    QProcess m_p;
    QByteArray m_pendiente;
    QStringList m_lineas;
    QList<qint64> m_llegada;
    QElapsedTimer m_reloj;
    qsizetype m_siguiente = 0;
};

QString nombreNoFiscal(int tipo, const QString& resto)
{
    return QString::number(tipo, 16).toUpper().rightJustified(4, QLatin1Char('0')) + resto;
}

// Documento of every Registra request the web service heard, in order.
QStringList registrados(const QString& dir)
{
    QMap<int, QString> porNumero;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject o = QJsonDocument::fromJson(readFile(QDir(dir).filePath(f))).object();
        if (o.value(QStringLiteral("operation")).toString() != QLatin1String("Registra"))
            continue;
        for (const QJsonValue& v : o.value(QStringLiteral("values")).toArray())
            if (v.toArray().at(0).toString() == QLatin1String("Documento"))
                porNumero.insert(f.section(QLatin1Char('.'), 0, 0).toInt(), v.toArray().at(1).toString());
    }
    return porNumero.values();
}

// Whether a file of the store under a final name is whole: a PDF that reads, a compound file of
// whole sectors.
QString incompleto(const QString& archivo)
{
    const QByteArray datos = readFile(archivo);
    if (archivo.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        if (!datos.startsWith("%PDF-") || !datos.trimmed().endsWith("%%EOF") ||
            !toolOutput(QStringLiteral("pdfinfo"), {archivo}).contains(QStringLiteral("Pages:")))
            return archivo + QStringLiteral(" is not a whole PDF");
    } else if (archivo.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) {
        if (!datos.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || datos.size() % 512 != 0)
            return archivo + QStringLiteral(" is not a whole spreadsheet");
    }
    return {};
}

// The tracking file's write lock, held by a second connection of this test until release.
class BloqueoSeguimiento {
public:
    explicit BloqueoSeguimiento(const QString& archivo)
        : m_nombre(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nombre);
        db.setDatabaseName(archivo);
        m_tomado = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_tomado)
            m_error = db.lastError().text();
    }
    ~BloqueoSeguimiento()
    {
        suelta();
    }
    bool tomado() const { return m_tomado; }
    const QString& error() const { return m_error; }
    void suelta()
    {
        if (m_nombre.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_nombre, false);
            if (m_tomado)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_nombre);
        m_nombre.clear();
    }

private:
    QString m_nombre, m_error;
    bool m_tomado = false;
};

} // namespace

// Twenty delivery notes (more while passes run out before a kill), each made into a PDF and a
// spreadsheet: mailed and registered one by one, or, sending nothing, put in place in groups; and
// twenty CFDI in groups, with their XML copies. Passes killed at random moments, then one clean pass.
// After every kill each file under a final name is whole; in the end each document has its files and
// one tracking row, it was mailed and registered at least once, every mail of one document carries
// the same Message-ID, and the store holds nothing else.
TEST(Cortes, APassKilledAtRandomMomentsLeavesEachDocumentDoneOnce)
{
    // CORTES_SEMILLA=N draws the same kill delays as the run that printed seed N.
    const QByteArray fijada = qgetenv("CORTES_SEMILLA");
    const unsigned seed = fijada.isEmpty() ? std::random_device{}() : fijada.toUInt();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::printf("seed %u (CORTES_SEMILLA=%u replays it)\n", seed, seed);
    std::mt19937 random(seed);
    struct Caso {
        const char* nombre;
        bool fiscal, envia;
    };
    for (const Caso& c : {Caso{"folios, mailed and registered", false, true}, Caso{"folios, sending nothing", false, false},
                          Caso{"CFDI, sending nothing", true, false}}) {
        SCOPED_TRACE(c.nombre);
        const bool envia = c.envia;
        BatchEnv env;
        const QString correo = env.demo.box.file(QStringLiteral("correo")), soapDir = env.demo.box.file(QStringLiteral("soap"));
        PythonPeer smtp(QStringLiteral("smtp_peer.py"), {QStringLiteral("--dir"), correo});
        PythonPeer soap(QStringLiteral("soap_peer.py"), {QStringLiteral("--dir"), soapDir});
        ASSERT_TRUE(smtp.ready()) << smtp.error().toStdString();
        ASSERT_TRUE(soap.ready()) << soap.error().toStdString();
        // Groups smaller than a pass, so that kills land within a group and between two.
        writeFile(env.demo.box.installationFile(), "[Almacen]\nDocumentosPorGrupo=4\n");
        QStringList campos = {QStringLiteral("excel=T")};
        if (envia)
            campos << QStringLiteral("EnvioEMail=T") << QStringLiteral("SubeFTP=T") << QStringLiteral("Email=facturas@demo.test")
                   << QStringLiteral("Servidorpop3=127.0.0.1") << QStringLiteral("Puertopop3=%1").arg(smtp.port())
                   << QStringLiteral("Autentificacion=F") << QStringLiteral("Usuariomail=")
                   << QStringLiteral("WEBService=http://127.0.0.1:%1/servicios/ws.asmx").arg(soap.port());
        ASSERT_EQ(env.prepare(campos), QString());
        const auto genera = [&](int n, int desde) { return c.fiscal ? env.generaFacturas(n, desde) : env.generaRemisiones(n, desde); };
        int documentos = 20;
        ASSERT_EQ(genera(documentos, 1), QString());
        const int rem = env.tipo(QStringLiteral("REM"));

        const QRegularExpression avance(QStringLiteral(" · documento (\\d+) de (\\d+)"));
        double porDocumento = 5; // ms, as each round measures it
        int kills = 0;
        QHash<QString, QString> vistos;
        for (int round = 0; round < 10 && kills < 4; ++round) {
            Hijo hijo(env, {QStringLiteral("automatico")});
            QRegularExpressionMatch m;
            bool muerto = false;
            if (hijo.espera(avance, 60000, &m) && m.captured(2).toInt() >= 3) {
                // A moment within one of the first half of what is pending (the files of a group go into
                // place within its last one), so that the next round still finds work.
                const int k = std::uniform_int_distribution<int>(1, m.captured(2).toInt() / 2)(random);
                while (m.captured(1).toInt() < k && hijo.espera(avance, 60000, &m)) {
                }
                hijo.sigue(std::uniform_int_distribution<int>(0, int(porDocumento * 3 / 2))(random));
                muerto = hijo.mata();
                const QList<qint64> t = hijo.tiempos(avance);
                if (t.size() > 1)
                    porDocumento = std::max(1.0, double(t.back() - t.front()) / double(t.size() - 1));
            }
            hijo.sigue(60000);
            // Every file new or changed since the last round, read.
            for (const QFileInfo& f : QDir(env.almacen).entryInfoList(QDir::Files | QDir::Hidden)) {
                const QString huella = QStringLiteral("%1 %2").arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
                if (vistos.value(f.fileName()) == huella)
                    continue;
                vistos.insert(f.fileName(), huella);
                const QString falla = incompleto(f.filePath());
                EXPECT_TRUE(falla.isEmpty()) << "round " << round << ": " << falla.toStdString();
            }
            // A pass that ran out before the kill (a busy machine lets it run ahead) gets more to do.
            if (muerto) {
                ++kills;
            } else {
                ASSERT_EQ(genera(10, documentos + 1), QString());
                documentos += 10;
            }
        }
        std::printf("%s: %d kills landed, %d documents\n", c.nombre, kills, documentos);
        EXPECT_GE(kills, 4);

        const RunResult r = env.run(S({"automatico"}));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList esperados, filas;
        for (int i = 1; i <= documentos; ++i) {
            if (c.fiscal) {
                esperados << QStringLiteral("FAG%1.pdf").arg(i) << QStringLiteral("FAG%1.xls").arg(i) << QStringLiteral("FAG%1.xml").arg(i);
                filas << QStringLiteral("FG%1|FAG%1.pdf|T|F|").arg(i);
                continue;
            }
            const QString pdf = nombreNoFiscal(rem, QStringLiteral("RG%1.pdf").arg(i));
            esperados << pdf << nombreNoFiscal(rem, QStringLiteral("RG%1.xls").arg(i));
            filas << QStringLiteral("RG%1|%2|T|%3").arg(i).arg(pdf, envia ? QStringLiteral("T|1") : QStringLiteral("T|"));
        }
        esperados.sort();
        filas.sort();
        // Nothing else in the store: what a cut-off write leaves is cleaned by the pass.
        ASSERT_EQ(env.enAlmacen(), esperados);
        // Each whole, and each PDF showing its own folio.
        for (const QString& f : esperados) {
            const QString archivo = QDir(env.almacen).filePath(f);
            const QString folio = f.section(c.fiscal ? QStringLiteral("FAG") : QStringLiteral("RG"), 1).section(QLatin1Char('.'), 0, 0);
            if (f.endsWith(QLatin1String(".pdf"))) {
                const QString texto = pdfText(archivo);
                EXPECT_TRUE(texto.contains(QRegularExpression(QString::fromLatin1(c.fiscal ? "\\bFG ?%1\\b" : "\\bRG %1\\b").arg(folio))))
                    << f.toStdString() << "\n" << texto.left(800).toStdString();
            } else if (f.endsWith(QLatin1String(".xml"))) {
                EXPECT_EQ(readFile(archivo), readFile(QDir(env.origen).filePath(f))) << f.toStdString();
            } else {
                EXPECT_EQ(incompleto(archivo), QString());
            }
        }
        // An independent reader opens one spreadsheet.
        EXPECT_FALSE(readSpreadsheet(QDir(env.almacen).filePath(esperados.front()).replace(QStringLiteral(".pdf"), QStringLiteral(".xls")), 2)
                         .contains(QStringLiteral("error")));
        EXPECT_EQ(env.seguimiento(S({"Documento", "Apdf", "Enviomail", "CargaFTP", "Estatus"})), filas);

        // Mail and registration at least once; one Message-ID for all the mails of a document, and
        // another for each other document.
        QMap<QString, QSet<QString>> ids;
        const QRegularExpression idMensaje(QStringLiteral("^Message-ID: *(\\S+)"), QRegularExpression::MultilineOption |
                                                                                       QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression adjunto(QStringLiteral("RG(\\d+)\\.pdf\""));
        for (const QString& f : QDir(correo).entryList({QStringLiteral("*.eml")}, QDir::Files)) {
            const QString eml = QString::fromUtf8(readFile(QDir(correo).filePath(f)));
            const QRegularExpressionMatch a = adjunto.match(eml), id = idMensaje.match(eml);
            ASSERT_TRUE(a.hasMatch() && id.hasMatch()) << eml.left(1500).toStdString();
            ids[QStringLiteral("RG") + a.captured(1)].insert(id.captured(1));
        }
        QSet<QString> todos;
        const QStringList reg = registrados(soapDir);
        for (int i = 1; i <= documentos && envia; ++i) {
            const QString doc = QStringLiteral("RG%1").arg(i);
            EXPECT_EQ(ids.value(doc).size(), 1) << doc.toStdString();
            todos.unite(ids.value(doc));
            EXPECT_TRUE(reg.contains(doc)) << doc.toStdString();
        }
        EXPECT_EQ(todos.size(), envia ? documentos : 0);
        EXPECT_EQ(reg.isEmpty(), !envia);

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
TEST(Cortes, AKillDuringTheRegistrationOrTheTrackingRowIsTakenUpByTheNextPass)
{
    struct Caso {
        const char* nombre;
        bool fiscal, enFila;
    };
    for (const Caso& c : {Caso{"folio, during the registration", false, false}, Caso{"folio, during the tracking-row write", false, true},
                          Caso{"CFDI, during the registration", true, false}, Caso{"CFDI, during the tracking-row write", true, true}}) {
        SCOPED_TRACE(c.nombre);
        BatchEnv env;
        const QString soapDir = env.demo.box.file(QStringLiteral("soap"));
        PythonPeer soap(QStringLiteral("soap_peer.py"), {QStringLiteral("--dir"), soapDir});
        ASSERT_TRUE(soap.ready()) << soap.error().toStdString();
        // The child waits for the service and for the tracking file far longer than the test takes.
        writeFile(env.demo.box.installationFile(), "[Red]\nTiempoConexion=60000\nTiempoEspera=60000\n[Almacen]\nEsperaBloqueo=60000\n");
        // A folio is registered once it counts as uploaded (SubeFTP and its mail); a CFDI that is not
        // uploaded, with "Local".
        const QString servicio = QStringLiteral("WEBService=http://127.0.0.1:%1/servicios/ws.asmx").arg(soap.port());
        QString documento, pdf;
        if (c.fiscal) {
            ASSERT_EQ(env.prepare({servicio}, {S({"settings", "set", "Local", "T"})}), QString());
            env.copia(QStringLiteral("FA1001.xml"));
            documento = QStringLiteral("FA1001");
            pdf = QDir(env.almacen).filePath(QStringLiteral("FA1001.pdf"));
        } else {
            ASSERT_EQ(env.prepare({QStringLiteral("SubeFTP=T"), servicio}), QString());
            ASSERT_EQ(env.remisionDeHoy(), QString());
            documento = QStringLiteral("RE7");
            pdf = QDir(env.almacen).filePath(nombreNoFiscal(env.tipo(QStringLiteral("REM")), QStringLiteral("RE7.pdf")));
        }
        const QString respuesta = QDir(soapDir).filePath(QStringLiteral("respuesta"));
        writeFile(respuesta, "retiene");

        {
            Hijo hijo(env, {QStringLiteral("-v"), QStringLiteral("automatico")});
            ASSERT_TRUE(hijo.espera(QStringLiteral("Inicia Registro Pagina"))) << hijo.salida().toStdString();
            QElapsedTimer t;
            t.start();
            while (registrados(soapDir).isEmpty() && t.elapsed() < 30000)
                QThread::msleep(10);
            ASSERT_EQ(registrados(soapDir), QStringList{documento});
            std::unique_ptr<BloqueoSeguimiento> bloqueo;
            if (c.enFila) {
                bloqueo = std::make_unique<BloqueoSeguimiento>(QDir(env.demo.datos()).filePath(QStringLiteral("DocumentosIdIv.db")));
                ASSERT_TRUE(bloqueo->tomado()) << bloqueo->error().toStdString();
                QFile::remove(respuesta); // the service answers "1"
                ASSERT_TRUE(hijo.espera(QStringLiteral("Termina Registro Pagina"))) << hijo.salida().toStdString();
                ASSERT_TRUE(hijo.espera(QStringLiteral("Inicia Registro Local"))) << hijo.salida().toStdString();
            }
            // Still there: held by the service, or by the lock.
            ASSERT_TRUE(hijo.sigue(300)) << hijo.salida().toStdString();
            ASSERT_TRUE(hijo.mata());
        }
        QFile::remove(respuesta);
        ASSERT_TRUE(QFileInfo::exists(pdf));
        const QDateTime hecho = QFileInfo(pdf).lastModified();
        EXPECT_TRUE(env.seguimiento().isEmpty());

        const RunResult r = env.run(S({"automatico"}));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos 1, procesados 1, PDF 0,"))) << r.out.toStdString();
        EXPECT_EQ(registrados(soapDir), QStringList({documento, documento}));
        EXPECT_EQ(env.seguimiento(S({"Documento", "Apdf", "Estatus"})),
                  QStringList{documento + QLatin1Char('|') + QFileInfo(pdf).fileName() + QStringLiteral("|1")});
        EXPECT_EQ(QFileInfo(pdf).lastModified(), hecho);
        EXPECT_EQ(incompleto(pdf), QString());
        const RunResult again = env.run(S({"automatico"}));
        EXPECT_TRUE(again.out.startsWith(QStringLiteral("Documentos 0,"))) << again.out.toStdString();
        EXPECT_EQ(registrados(soapDir).size(), 2);
    }
}
