// Several workstations on one store on a PostgreSQL server: passes for two companies at once, and a
// server that goes away in the middle of a pass.
#include "support/BatchEnv.h"
#include "support/PgServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

// `automatico` started in the background with the environment's variables.
class Pass {
public:
    explicit Pass(const BatchEnv& env, const QStringList& options = {})
    {
        m_p.setProcessEnvironment(withSystemEnvironment(env.env()));
        m_p.start(binaryPath(), options + QStringList{QStringLiteral("automatico")});
        m_p.waitForStarted(20000);
    }
    ~Pass()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(20000);
        }
    }
    bool running() const { return m_p.state() == QProcess::Running; }
    // Waits (up to a minute) until `archivo` exists; false when the pass ended first or it never came.
    bool waitForFile(const QString& file)
    {
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(file) && running() && t.elapsed() < 60000)
            m_p.waitForFinished(5);
        return QFileInfo::exists(file) && running();
    }
    RunResult finish()
    {
        RunResult r;
        if (!m_p.waitForFinished(300000))
            return r;
        r.exitCode = m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1;
        r.out = QString::fromUtf8(m_p.readAllStandardOutput());
        r.err = QString::fromUtf8(m_p.readAllStandardError());
        return r;
    }

private:
    QProcess m_p;
};

QStringList filesIn(const QString& dir, const QString& filter)
{
    return QDir(dir).entryList({filter}, QDir::Files, QDir::Name);
}

} // namespace

// Two companies on one server: a pass that finds the first company held by another goes on with the
// second, so both passes work at the same time; every document of each is made and mailed once.
TEST(Workstations, TwoPassesForTwoCompaniesBothProceed)
{
    PgServer pg;
    BatchEnv env;
    const QString mail = env.demo.box.file(QStringLiteral("correo"));
    PythonPeer smtp(QStringLiteral("smtp_peer.py"), {QStringLiteral("--dir"), mail});
    ASSERT_TRUE(smtp.ready()) << smtp.error().toStdString();
    const QStringList companyMail = {QStringLiteral("EnvioEMail=T"), QStringLiteral("Email=facturas@demo.test"),
                                       QStringLiteral("Servidorpop3=127.0.0.1"), QStringLiteral("Puertopop3=%1").arg(smtp.port()),
                                       QStringLiteral("Autentificacion=F"), QStringLiteral("Usuariomail=")};
    // "Demo" (the first in the table, portal code 7) has more documents than "Beta" (8), whose folders are its own.
    const QString storeBeta = env.demo.box.file(QStringLiteral("almacenBeta")), sourceBeta = env.demo.box.file(QStringLiteral("origenBeta"));
    ASSERT_TRUE(QDir().mkpath(storeBeta) && QDir().mkpath(sourceBeta));
    const QList<QStringList> beta = {
        S({"empresa", "add", "Beta", "Alias=ODBCBrevantInvoice", "EmpresaFTPC=8"}) << (QStringLiteral("ALmacenDIgital=") + storeBeta)
                                                                                  << companyMail,
        S({"empresa", "selecciona", "Beta"}),
        S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "DocumentoDigital=T", "PrefijoXML=FA"})
            << (QStringLiteral("Directorio=") + sourceBeta) << (QStringLiteral("Formato=") + sourcePath(QStringLiteral("data/templates/factura.rtm"))),
        S({"empresa", "selecciona", "Demo"}),
    };
    ASSERT_EQ(env.prepare(companyMail, beta), QString());
    const int nDemo = 40, nBeta = 12;
    ASSERT_EQ(env.generateInvoices(nDemo), QString());
    for (int i = 1; i <= nBeta; ++i)
        ASSERT_TRUE(QFile::copy(QDir(env.source).filePath(QStringLiteral("FAG%1.xml").arg(i)), QDir(sourceBeta).filePath(QStringLiteral("FAG%1.xml").arg(i))));
    // No waiting for a held company: the pass goes on with the next one.
    ASSERT_EQ(env.onServer(pg, QStringLiteral("dos_empresas"), 0), QString());

    // The second starts once the first is working on Demo.
    Pass first(env);
    ASSERT_TRUE(first.waitForFile(QDir(env.storeDir).filePath(QStringLiteral("FAG1.pdf"))));
    Pass second(env, {QStringLiteral("-v")}); // its run log on standard error
    const RunResult a = first.finish(), b = second.finish();
    EXPECT_EQ(a.exitCode, 0) << a.err.toStdString();
    EXPECT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_TRUE(a.out.startsWith(QStringLiteral("Documentos %1,").arg(nDemo))) << a.out.toStdString();
    EXPECT_TRUE(b.out.startsWith(QStringLiteral("Documentos %1,").arg(nBeta))) << b.out.toStdString();
    EXPECT_TRUE(b.err.contains(QStringLiteral("Se omite la empresa Demo"))) << b.err.toStdString();

    EXPECT_EQ(filesIn(env.storeDir, QStringLiteral("*.pdf")).size(), nDemo);
    EXPECT_EQ(filesIn(storeBeta, QStringLiteral("*.pdf")).size(), nBeta);
    EXPECT_EQ(filesIn(mail, QStringLiteral("*.eml")).size(), nDemo + nBeta);
    QMap<QString, int> byCompany;
    for (const QString& row : env.tracking(S({"Emprasidiv", "Enviomail"})))
        ++byCompany[row];
    EXPECT_EQ(byCompany.keys(), S({"7|T", "8|T"}));
    EXPECT_EQ(byCompany, (QMap<QString, int>{{QStringLiteral("7|T"), nDemo}, {QStringLiteral("8|T"), nBeta}}));
    // Nothing left for a third pass.
    const RunResult c = env.run(S({"automatico"}));
    EXPECT_TRUE(c.out.startsWith(QStringLiteral("Documentos 0,"))) << c.out.toStdString();
    EXPECT_EQ(filesIn(mail, QStringLiteral("*.eml")).size(), nDemo + nBeta);
}

// The server stops while a pass is under way: the pass ends with an error that names the server, its
// port and its database (never the password), exit 1; what was done stays done, and once the server is
// back the next pass does every other document, each once.
TEST(Workstations, AServerThatGoesAwayMidPassLosesNothing)
{
    PgServer pg;
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    const int n = 30;
    ASSERT_EQ(env.generateInvoices(n), QString());
    ASSERT_EQ(env.onServer(pg, QStringLiteral("caida"), 0), QString());
    // Documents are put in place and recorded four at a time.
    QByteArray ini = readFile(env.demo.box.installationFile());
    writeFile(env.demo.box.installationFile(), ini.replace("[Almacen]", "[Almacen]\nDocumentosPorGrupo=4"));

    RunResult r;
    {
        Pass pass(env);
        // Files are taken in name order: FAG1, FAG10, FAG11 ...; FAG13 is in the second group, so
        // the first is recorded by the time its PDF is in place.
        ASSERT_TRUE(pass.waitForFile(QDir(env.storeDir).filePath(QStringLiteral("FAG13.pdf"))));
        pg.stop();
        r = pass.finish();
    }
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("el almacén en el servidor PostgreSQL"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos "))) << r.out.toStdString(); // the pass's count still
    for (const QString& part : {PgServer::host(), QString::number(pg.port()), QStringLiteral("caida")})
        EXPECT_TRUE(r.err.contains(part)) << part.toStdString() << ": " << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(pg.password()) || r.out.contains(pg.password()));
    EXPECT_FALSE(readFile(env.demo.box.logFile()).contains(pg.password().toUtf8()));

    ASSERT_TRUE(pg.start()) << pg.error().toStdString();
    // What the ledger kept as done before the stop is not made again.
    const QStringList done = env.tracking(S({"Documento"}));
    EXPECT_GE(done.size(), 4);
    QMap<QString, QDateTime> before;
    for (const QString& d : done)
        before[d] = QFileInfo(QDir(env.storeDir).filePath(d + QStringLiteral(".pdf"))).lastModified();
    r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos %1,").arg(n - done.size()))) << r.out.toStdString();
    const QStringList all = env.tracking(S({"Documento"}));
    EXPECT_EQ(all.size(), n);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), n);
    EXPECT_EQ(filesIn(env.storeDir, QStringLiteral("*.pdf")).size(), n);
    for (auto i = before.cbegin(); i != before.cend(); ++i)
        EXPECT_EQ(QFileInfo(QDir(env.storeDir).filePath(i.key() + QStringLiteral(".pdf"))).lastModified(), i.value()) << i.key().toStdString();
    EXPECT_EQ(env.run(S({"pendientes", "--csv"})).out.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(env.run(S({"automatico"})).out.startsWith(QStringLiteral("Documentos 0,")));
}
