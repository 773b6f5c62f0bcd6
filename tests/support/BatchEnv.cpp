/*
 * Builds the setting for batch tests on top of a demo environment: a store folder, a source folder
 * for XML files, and a company with three document types pointing at them. prepare comes first,
 * since onServer copies whatever store already exists to PostgreSQL and then switches the program
 * over to it. The copy and generator methods then supply input, as files in the source folder,
 * rows in the AdminPAQ tables or both. After a run, inStore, log and tracking read the results
 * back as plain string lists that a test can compare.
 */
#include "support/BatchEnv.h"

#include "support/PgServer.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace brevant::test {


BatchEnv::BatchEnv()
    : storeDir(demo.box.file(QStringLiteral("almacen"))), source(demo.box.file(QStringLiteral("origen")))
{
    QDir().mkpath(storeDir);
    QDir().mkpath(source);
}

// The three types are created before the commands in extra, so those can refer to them. FAC and
// NCR read XML from the source folder; REM is set up with DocumentoDigital=F and gets neither a
// folder nor a prefix.
QString BatchEnv::prepare(const QStringList& companyFields, const QList<QStringList>& extra)
{
    QStringList fields = {QStringLiteral("ALmacenDIgital=") + storeDir, QStringLiteral("EmpresaFTPC=7"),
                          QStringLiteral("EnvioEMail=F")};
    fields << companyFields;
    const QString templates = sourcePath(QStringLiteral("data/templates/"));
    QList<QStringList> commands = {
        S({"settings", "set", "xtrFile"}) << sourcePath(QStringLiteral("data/Transformation.xtr")),
        S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "DocumentoDigital=T", "PrefijoXML=FA"})
            << (QStringLiteral("Directorio=") + source) << (QStringLiteral("Formato=") + templates + QStringLiteral("factura.rtm")),
        S({"tipo", "add", "IdDocuemnto=NCR", "Documento=Nota de Credito", "DocumentoDigital=T", "PrefijoXML=NC"})
            << (QStringLiteral("Directorio=") + source) << (QStringLiteral("Formato=") + templates + QStringLiteral("notacredito.rtm")),
        S({"tipo", "add", "IdDocuemnto=REM", "Documento=Remision", "DocumentoDigital=F"})
            << (QStringLiteral("Formato=") + templates + QStringLiteral("remision.rtm")),
    };
    commands << extra;
    return demo.prepare(fields, commands);
}

// Returns an empty string on success, otherwise the error text of the step that stopped it.
QString BatchEnv::onServer(PgServer& pg, const QString& base, int passWait) const
{
    if (!pg.error().isEmpty())
        return pg.error();
    QString e = pg.createDatabase(base);
    if (!e.isEmpty())
        return e;
    // password=- makes the program read the password from standard input; it refuses one given on
    // the command line.
    const QStringList server{QStringLiteral("datos"), QStringLiteral("servidor"), QStringLiteral("servidor=") + PgServer::host(),
                               QStringLiteral("puerto=%1").arg(pg.port()), QStringLiteral("base=") + base,
                               QStringLiteral("usuario=") + pg.user(), QStringLiteral("sslmode=disable"), QStringLiteral("password=-")};
    RunResult r = runBrevant(server, env(), pg.password().toUtf8());
    // The copy must run before motor=postgresql: it takes its rows from the engine in use, which
    // until then is the data folder.
    if (r.exitCode == 0)
        r = run(S({"datos", "copia", "postgresql"}));
    if (r.exitCode == 0)
        r = run(S({"datos", "servidor", "motor=postgresql"}));
    if (r.exitCode != 0)
        return r.err;
    const QString installation = demo.box.installationFile();
    // Read only after the commands have run, so that whatever they wrote to the file is kept. The
    // new line goes directly under the section header: a passWait of 5 gives [Almacen] followed by
    // EsperaPasada=5.
    QByteArray ini = readFile(installation);
    writeFile(installation, ini.replace("[Almacen]", "[Almacen]\nEsperaPasada=" + QByteArray::number(passWait)));
    return {};
}

QProcessEnvironment BatchEnv::env() const
{
    QProcessEnvironment e = demo.env();
    // Inserted last, so a variable in extraEnv replaces the demo's value of the same name.
    e.insert(extraEnv);
    return e;
}

// Finds the ID in the first column of the first row having a field equal to the code, or -1 if
// there is none. Whole fields are compared, so FAC does not match Factura.
int BatchEnv::type(const QString& conceptCode) const
{
    const RunResult r = run(S({"tipo", "list"}));
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.contains(conceptCode))
            return f.value(0).toInt();
    }
    return -1;
}

QString BatchEnv::copy(const QString& demoFile, const QString& como) const
{
    const QString to = QDir(source).filePath(como.isEmpty() ? demoFile : como);
    // QFile::copy does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(to);
    QFile::copy(sourcePath(QStringLiteral("data/cfdi/") + demoFile), to);
    return to;
}

namespace {

// SQL that clones AdminPAQ document `id` (and its lines) as series `serie`, folios from .. to, each
// with document ID base + folio; `fecha` (an SQL expression) replaces its date when given.
QString cloneDocument(int id, const QString& serie, int base, int from, int to, const QString& fecha = {})
{
    return QStringLiteral(
               "CREATE TEMP TABLE d AS SELECT * FROM MGW10008 WHERE CIDDOCUM01 = %1;\n"
               "CREATE TEMP TABLE m AS SELECT * FROM MGW10010 WHERE CIDDOCUM01 = %1;\n"
               "CREATE TEMP TABLE n(i INTEGER);\n"
               "WITH RECURSIVE s(i) AS (SELECT %2 UNION ALL SELECT i + 1 FROM s WHERE i < %3) INSERT INTO n SELECT i FROM s;\n"
               "CREATE TEMP TABLE dd AS SELECT * FROM d, n;\n"
               "UPDATE dd SET CIDDOCUM01 = %4 + i, CSERIEDO01 = '%5', CFOLIO = i%6;\n"
               "ALTER TABLE dd DROP COLUMN i;\n"
               "INSERT INTO MGW10008 SELECT * FROM dd;\n"
               "CREATE TEMP TABLE mm AS SELECT * FROM m, n;\n"
               "UPDATE mm SET CIDDOCUM01 = %4 + i, CIDMOVIM01 = %4 * 50 + i * 10 + CNUMEROM01;\n"
               "ALTER TABLE mm DROP COLUMN i;\n"
               "INSERT INTO MGW10010 SELECT * FROM mm;\n")
        .arg(id)
        .arg(from)
        .arg(to)
        .arg(base)
        .arg(serie, fecha.isEmpty() ? QString() : QStringLiteral(", CFECHA = ") + fecha);
}

} // namespace

QString BatchEnv::generateInvoices(int n, int from) const
{
    // FA 1001 (document 101) cloned as series FG.
    const QString e = demo.dsn.execSql(cloneDocument(101, QStringLiteral("FG"), 200000, from, from + n - 1));
    if (!e.isEmpty())
        return e;
    const QByteArray xml = readFile(sourcePath(QStringLiteral("data/cfdi/FA1001.xml")));
    for (int i = from; i < from + n; ++i) {
        QByteArray x = xml;
        // Matches the sample's exact text; if that attribute order or spacing changed, the files
        // would silently keep FA 1001.
        x.replace("serie=\"FA\" folio=\"1001\"", "serie=\"FG\" folio=\"" + QByteArray::number(i) + "\"");
        writeFile(QDir(source).filePath(QStringLiteral("FAG%1.xml").arg(i)), x);
    }
    return {};
}

// Writes no XML. IDs start from 300000, clear of the FG invoices while their folios stay below
// 100000.
QString BatchEnv::generaRemisiones(int n, int from) const
{
    // RE 7 (document 106) cloned as series RG, dated today.
    return demo.dsn.execSql(cloneDocument(106, QStringLiteral("RG"), 300000, from, from + n - 1,
                                           QStringLiteral("'%1 09:00:00'").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
}

QString BatchEnv::todaysDeliveryNote() const
{
    return demo.dsn.execSql(QStringLiteral("UPDATE MGW10008 SET CFECHA = '%1 09:00:00' WHERE CIDDOCUM01 = 106;")
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
}

// Hidden files are listed too, so a leftover dot file shows up; subfolders are not searched.
QStringList BatchEnv::inStore() const
{
    return QDir(storeDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList BatchEnv::log() const
{
    return QString::fromLocal8Bit(readFile(demo.box.logFile())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

int BatchEnv::logIndex(const QStringList& log, const QString& start, int from) const
{
    return findLine(log, start, from);
}

// The single field * returns the raw CSV lines, header included. Otherwise each row becomes its
// chosen columns joined by |, sorted so that the result does not depend on row order.
QStringList BatchEnv::tracking(const QStringList& campos) const
{
    const RunResult r = run(S({"seguimiento", "--csv"}));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (campos == QStringList{QStringLiteral("*")})
        return lines;
    if (lines.isEmpty())
        return {};
    const QStringList head = csvFields(lines.front());
    const QStringList cols = campos.isEmpty() ? S({"Tipodoc", "Documento", "Axml", "Apdf", "Enviomail", "CargaFTP"}) : campos;
    QStringList out;
    for (const QString& l : lines.mid(1)) {
        const QStringList f = csvFields(l);
        QStringList v;
        // An unknown column name gives index -1, for which value returns an empty string, so it
        // shows as a blank and not as an error.
        for (const QString& c : cols)
            v << f.value(int(head.indexOf(c)));
        out << v.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

} // namespace brevant::test
