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
class Pasada {
public:
    explicit Pasada(const BatchEnv& env, const QStringList& opciones = {})
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(env.env());
        m_p.setProcessEnvironment(e);
        m_p.start(binaryPath(), opciones + QStringList{QStringLiteral("automatico")});
        m_p.waitForStarted(20000);
    }
    ~Pasada()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(20000);
        }
    }
    bool corriendo() const { return m_p.state() == QProcess::Running; }
    // Waits (up to a minute) until `archivo` exists; false when the pass ended first or it never came.
    bool esperaArchivo(const QString& archivo)
    {
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(archivo) && corriendo() && t.elapsed() < 60000)
            m_p.waitForFinished(5);
        return QFileInfo::exists(archivo) && corriendo();
    }
    RunResult termina()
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

QStringList archivosEn(const QString& dir, const QString& filtro)
{
    return QDir(dir).entryList({filtro}, QDir::Files, QDir::Name);
}

} // namespace

// Two companies on one server: a pass that finds the first company held by another goes on with the
// second, so both passes work at the same time; every document of each is made and mailed once.
TEST(Puestos, TwoPassesForTwoCompaniesBothProceed)
{
    PgServer pg;
    BatchEnv env;
    const QString correo = env.demo.box.file(QStringLiteral("correo"));
    PythonPeer smtp(QStringLiteral("smtp_peer.py"), {QStringLiteral("--dir"), correo});
    ASSERT_TRUE(smtp.ready()) << smtp.error().toStdString();
    const QStringList correoEmpresa = {QStringLiteral("EnvioEMail=T"), QStringLiteral("Email=facturas@demo.test"),
                                       QStringLiteral("Servidorpop3=127.0.0.1"), QStringLiteral("Puertopop3=%1").arg(smtp.port()),
                                       QStringLiteral("Autentificacion=F"), QStringLiteral("Usuariomail=")};
    // "Demo" (the first in the table, portal code 7) has more documents than "Beta" (8), whose folders are its own.
    const QString almacenBeta = env.demo.box.file(QStringLiteral("almacenBeta")), origenBeta = env.demo.box.file(QStringLiteral("origenBeta"));
    ASSERT_TRUE(QDir().mkpath(almacenBeta) && QDir().mkpath(origenBeta));
    const QList<QStringList> beta = {
        S({"empresa", "add", "Beta", "Alias=ODBCBrevantInvoice", "EmpresaFTPC=8"}) << (QStringLiteral("ALmacenDIgital=") + almacenBeta)
                                                                                  << correoEmpresa,
        S({"empresa", "selecciona", "Beta"}),
        S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "DocumentoDigital=T", "PrefijoXML=FA"})
            << (QStringLiteral("Directorio=") + origenBeta) << (QStringLiteral("Formato=") + sourcePath(QStringLiteral("data/templates/factura.rtm"))),
        S({"empresa", "selecciona", "Demo"}),
    };
    ASSERT_EQ(env.prepare(correoEmpresa, beta), QString());
    const int nDemo = 40, nBeta = 12;
    ASSERT_EQ(env.generaFacturas(nDemo), QString());
    for (int i = 1; i <= nBeta; ++i)
        ASSERT_TRUE(QFile::copy(QDir(env.origen).filePath(QStringLiteral("FAG%1.xml").arg(i)), QDir(origenBeta).filePath(QStringLiteral("FAG%1.xml").arg(i))));
    // No waiting for a held company: the pass goes on with the next one.
    ASSERT_EQ(env.alServidor(pg, QStringLiteral("dos_empresas"), 0), QString());

    // The second starts once the first is working on Demo.
    Pasada primera(env);
    ASSERT_TRUE(primera.esperaArchivo(QDir(env.almacen).filePath(QStringLiteral("FAG1.pdf"))));
    Pasada segunda(env, {QStringLiteral("-v")}); // its run log on standard error
    const RunResult a = primera.termina(), b = segunda.termina();
    EXPECT_EQ(a.exitCode, 0) << a.err.toStdString();
    EXPECT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_TRUE(a.out.startsWith(QStringLiteral("Documentos %1,").arg(nDemo))) << a.out.toStdString();
    EXPECT_TRUE(b.out.startsWith(QStringLiteral("Documentos %1,").arg(nBeta))) << b.out.toStdString();
    EXPECT_TRUE(b.err.contains(QStringLiteral("Se omite la empresa Demo"))) << b.err.toStdString();

    EXPECT_EQ(archivosEn(env.almacen, QStringLiteral("*.pdf")).size(), nDemo);
    EXPECT_EQ(archivosEn(almacenBeta, QStringLiteral("*.pdf")).size(), nBeta);
    EXPECT_EQ(archivosEn(correo, QStringLiteral("*.eml")).size(), nDemo + nBeta);
    QMap<QString, int> porEmpresa;
    for (const QString& fila : env.seguimiento(S({"Emprasidiv", "Enviomail"})))
        ++porEmpresa[fila];
    EXPECT_EQ(porEmpresa.keys(), S({"7|T", "8|T"}));
    EXPECT_EQ(porEmpresa, (QMap<QString, int>{{QStringLiteral("7|T"), nDemo}, {QStringLiteral("8|T"), nBeta}}));
    // Nothing left for a third pass.
    const RunResult c = env.run(S({"automatico"}));
    EXPECT_TRUE(c.out.startsWith(QStringLiteral("Documentos 0,"))) << c.out.toStdString();
    EXPECT_EQ(archivosEn(correo, QStringLiteral("*.eml")).size(), nDemo + nBeta);
}

// The server stops while a pass is under way: the pass ends with an error that names the server, its
// port and its database (never the password), exit 1; what was done stays done, and once the server is
// back the next pass does every other document, each once.
TEST(Puestos, AServerThatGoesAwayMidPassLosesNothing)
{
    PgServer pg;
    BatchEnv env;
    ASSERT_EQ(env.prepare(), QString());
    const int n = 30;
    ASSERT_EQ(env.generaFacturas(n), QString());
    ASSERT_EQ(env.alServidor(pg, QStringLiteral("caida"), 0), QString());
    // Documents are put in place and recorded four at a time.
    QByteArray ini = readFile(env.demo.box.installationFile());
    writeFile(env.demo.box.installationFile(), ini.replace("[Almacen]", "[Almacen]\nDocumentosPorGrupo=4"));

    RunResult r;
    {
        Pasada pasada(env);
        // Files are taken in name order: FAG1, FAG10, FAG11 ...; FAG13 is in the second group, so
        // the first is recorded by the time its PDF is in place.
        ASSERT_TRUE(pasada.esperaArchivo(QDir(env.almacen).filePath(QStringLiteral("FAG13.pdf"))));
        pg.stop();
        r = pasada.termina();
    }
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("el almacén en el servidor PostgreSQL"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos "))) << r.out.toStdString(); // the pass's count still
    for (const QString& parte : {PgServer::host(), QString::number(pg.port()), QStringLiteral("caida")})
        EXPECT_TRUE(r.err.contains(parte)) << parte.toStdString() << ": " << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(pg.password()) || r.out.contains(pg.password()));
    EXPECT_FALSE(readFile(env.demo.box.logFile()).contains(pg.password().toUtf8()));

    ASSERT_TRUE(pg.start()) << pg.error().toStdString();
    // What the ledger kept as done before the stop is not made again.
    const QStringList hechos = env.seguimiento(S({"Documento"}));
    EXPECT_GE(hechos.size(), 4);
    QMap<QString, QDateTime> antes;
    for (const QString& d : hechos)
        antes[d] = QFileInfo(QDir(env.almacen).filePath(d + QStringLiteral(".pdf"))).lastModified();
    r = env.run(S({"automatico"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Documentos %1,").arg(n - hechos.size()))) << r.out.toStdString();
    const QStringList todos = env.seguimiento(S({"Documento"}));
    EXPECT_EQ(todos.size(), n);
    EXPECT_EQ(QSet<QString>(todos.begin(), todos.end()).size(), n);
    EXPECT_EQ(archivosEn(env.almacen, QStringLiteral("*.pdf")).size(), n);
    for (auto i = antes.cbegin(); i != antes.cend(); ++i)
        EXPECT_EQ(QFileInfo(QDir(env.almacen).filePath(i.key() + QStringLiteral(".pdf"))).lastModified(), i.value()) << i.key().toStdString();
    EXPECT_EQ(env.run(S({"pendientes", "--csv"})).out.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(env.run(S({"automatico"})).out.startsWith(QStringLiteral("Documentos 0,")));
}
