// Passes of the automatic process with delivery off, in the data module and as the whole program:
// 1,000 new CFDI files (transformation, document query, PDF, XML copy, ledger and tracking rows
// each), each beside the physical floor of writing its files measured in the same run; a source folder of 100,000
// files all processed already; the resident memory along a pass over 10,000 documents.
#include "batch/DataModule.h"
#include "store/LocalStore.h"
#include "TrackingStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace brevant::store;

using namespace brevant;

namespace {

// Invoices FG 1 .. n, each a copy of FA 1001 (document 101) and its lines.
QByteArray clones(int n)
{
    return QStringLiteral("CREATE TEMP TABLE n(i INTEGER);\n"
                          "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) INSERT INTO n SELECT i FROM s;\n"
                          "CREATE TEMP TABLE dd AS SELECT * FROM MGW10008, n WHERE CIDDOCUM01 = 101;\n"
                          "UPDATE dd SET CIDDOCUM01 = 200000 + i, CSERIEDO01 = 'FG', CFOLIO = i;\n"
                          "ALTER TABLE dd DROP COLUMN i;\n"
                          "INSERT INTO MGW10008 SELECT * FROM dd;\n"
                          "CREATE TEMP TABLE mm AS SELECT * FROM MGW10010, n WHERE CIDDOCUM01 = 101;\n"
                          "UPDATE mm SET CIDDOCUM01 = 200000 + i, CIDMOVIM01 = 10000000 + i * 10 + CNUMEROM01;\n"
                          "ALTER TABLE mm DROP COLUMN i;\n"
                          "INSERT INTO MGW10010 SELECT * FROM mm;\nANALYZE;\n")
        .arg(n)
        .toUtf8();
}

// All that a pass needs, in one temporary folder: the AdminPaq database, the source files, the
// settings and a data module with one company and one document type. Each benchmark must look at
// error before using dm, which is null after an early failure. Members are destroyed in reverse
// order, so the module goes before its prompts and before the folder.
struct Environment {
    QTemporaryDir dir;
    QString error;
    QString source, storeDir, empty;
    HeadlessPrompts prompts;
    std::unique_ptr<TDataModuleBrevantInvoice> dm;

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    void fail(const QString& e) { error = e; }

    explicit Environment(int documents)
    {
        source = path("origen");
        storeDir = path("almacen");
        empty = path("vacio");
        for (const QString& d : {source, storeDir, empty, path("datos")})
            QDir().mkpath(d);
        QFile script(QStringLiteral(BREVANT_SOURCE_DIR "/data/adminpaq/demo.sql"));
        if (!script.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("no demo.sql"));
            return;
        }
        QProcess p;
        // Stops at the first failing statement because of -bail; the exit code is tested below and
        // the program's error output becomes the error text.
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path("adminpaq.db")});
        p.waitForStarted();
        p.write(script.readAll() + "\n" + clones(documents));
        // Without the end of input sqlite3 would not finish.
        p.closeWriteChannel();
        p.waitForFinished(600000);
        if (p.exitCode() != 0) {
            fail(QString::fromUtf8(p.readAllStandardError()));
            return;
        }
        QFile inst(path("odbcinst.ini"));
        inst.open(QIODevice::WriteOnly);
        inst.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
        // Closed here so that the text is on disk before the driver manager reads it.
        inst.close();
        QFile ini(path("odbc.ini"));
        ini.open(QIODevice::WriteOnly);
        // BenchLote is also the Alias of the company added below; the two names must agree for the
        // module to reach this database.
        ini.write("[BenchLote]\nDriver=SQLite3\nDatabase=" + path("adminpaq.db").toUtf8() + "\nNoCreat=1\n");
        ini.close();
        // These variables redirect this process and, by inheritance, the program that wholeProcess
        // starts, so both work on the same folder. They are set before the settings and the module
        // are created, and a later Environment overwrites them.
        qputenv("ODBCINI", path("odbc.ini").toLocal8Bit());
        qputenv("ODBCSYSINI", dir.path().toLocal8Bit());
        qputenv("BREVANT_SETTINGS", path("settings.ini").toLocal8Bit());
        qputenv("BREVANT_INSTALACION", path("instalacion.ini").toLocal8Bit());
        qputenv("BREVANT_LOGFILE", path("log.txt").toLocal8Bit());

        QFile xml(QStringLiteral(BREVANT_SOURCE_DIR "/data/cfdi/FA1001.xml"));
        xml.open(QIODevice::ReadOnly);
        const QByteArray fa1001 = xml.readAll();
        for (int i = 1; i <= documents; ++i) {
            QByteArray x = fa1001;
            // Only series and folio change, which ties each file to its clone in the database:
            // FAG12.xml carries FG 12, which is document 200012.
            x.replace("serie=\"FA\" folio=\"1001\"", "serie=\"FG\" folio=\"" + QByteArray::number(i) + "\"");
            QFile f(QDir(source).filePath(QStringLiteral("FAG%1.xml").arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write(x);
        }

        // Written before the module exists, so that it starts with this data directory and this
        // transformation.
        SettingsStore settings;
        settings.EscribeRegistro(QStringLiteral("DirectorioDatos"), path("datos"));
        settings.EscribeRegistro(QStringLiteral("xtrFile"), QStringLiteral(BREVANT_SOURCE_DIR "/data/Transformation.xtr"));
        try {
            // The tables come first, then the module that starts on them, then the rows added
            // through its store.
            LocalStore::createTables(path("datos"));
            dm = std::make_unique<TDataModuleBrevantInvoice>(prompts);
            dm->start();
            // Mail and FTP are turned off for this company, so a pass measures the documents and
            // not a network.
            dm->store()->addCompany({{QStringLiteral("Empresa"), QStringLiteral("Bench")},
                                        {QStringLiteral("Alias"), QStringLiteral("BenchLote")},
                                        {QStringLiteral("ALmacenDIgital"), storeDir},
                                        {QStringLiteral("EmpresaFTPC"), QStringLiteral("1")},
                                        {QStringLiteral("EnvioEMail"), false},
                                        {QStringLiteral("SubeFTP"), false},
                                        {QStringLiteral("WEBService"), QString()}});
            // addType is given no company, so the company is located before the type is added.
            dm->store()->locateCompany(QStringLiteral("Bench"));
            // The type ties the parts together: its prefix FA matches the names FAG1.xml and on,
            // its directory is the source folder and its format is the template of the PDF.
            dm->store()->addType({{QStringLiteral("IdDocuemnto"), QStringLiteral("FAC")},
                                     {QStringLiteral("Documento"), QStringLiteral("Factura")},
                                     {QStringLiteral("DocumentoDigital"), true},
                                     {QStringLiteral("PrefijoXML"), QStringLiteral("FA")},
                                     {QStringLiteral("Directorio"), source},
                                     {QStringLiteral("Formato"), QStringLiteral(BREVANT_SOURCE_DIR "/data/templates/factura.rtm")}});
        } catch (const Error& e) {
            fail(e.message());
        }
    }

    // Removes the files directly in the digital store and leaves the folder itself and any
    // subfolders.
    void emptyStore() const
    {
        QDir d(storeDir);
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
    }
};

// The physical floor of a pass, measured right after it: the same files it made (each PDF and XML
// copy, at its size) written again with one flush to the disk each and renamed into place.
double floorSeconds(const QString& storeDir, const QString& floor)
{
    // Every file is read into memory before the clock starts, so only the writing is measured. The
    // result is in seconds, or -1 when a file cannot be written.
    QList<QByteArray> files;
    QDir d(storeDir);
    for (const QString& f : d.entryList(QDir::Files)) {
        QFile in(d.filePath(f));
        in.open(QIODevice::ReadOnly);
        files << in.readAll();
    }
    QDir().mkpath(floor);
    QElapsedTimer t;
    t.start();
    int i = 0;
    for (const QByteArray& data : files) {
        // QSaveFile writes to a temporary file that commit renames to its final name. The copies
        // go to a folder of their own, leaving the store as the pass made it.
        QSaveFile out(QDir(floor).filePath(QStringLiteral("f%1").arg(i++)));
        out.open(QIODevice::WriteOnly);
        out.write(data);
        if (!out.flush() || !out.commit())
            return -1;
    }
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_Pass_1000NewCfdi(benchmark::State& state)
{
    Environment env(1000);
    if (!env.error.isEmpty()) {
        state.SkipWithError(env.error.toStdString().c_str());
        return;
    }
    double floor = 0, pass = 0;
    for (auto _ : state) {
        // A file that already has its copy in the store is not new, so the store is emptied first,
        // outside the measured time.
        state.PauseTiming();
        env.emptyStore();
        state.ResumeTiming();
        // A clock beside the benchmark's own, because the ratio to the floor needs the seconds of
        // the pass itself.
        QElapsedTimer t;
        t.start();
        env.dm->automaticProcess();
        pass = double(t.nsecsElapsed()) / 1e9;
        // Fewer documents would make the figures meaningless. The message joins the summary, the
        // general error and the first stage failure; value(0) gives an empty one when there is
        // none.
        if (env.dm->summary().processed != 1000) {
            state.SkipWithError(("pass: " + env.dm->summary().line() + " " + env.dm->summary().error + " " + env.dm->summary().stageFailures.value(0).error).toStdString().c_str());
            return;
        }
    }
    // Has to follow the loop, since it copies the files that the pass left in the store.
    floor = floorSeconds(env.storeDir, env.path("piso"));
    // The rate multiplies 1000 by the iterations and divides by the time: a pass of 20 seconds
    // shows 50 docs/s.
    state.counters["docs/s"] = benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["floor_s"] = floor;
    // A pass of 20 seconds over a floor of 4 gives 5. A failed floor of -1 is shown as 0.
    state.counters["pass/floor"] = floor > 0 ? pass / floor : 0;
}
// One repetition: the ODBC driver manager keeps the first data source's file for the whole process.
BENCHMARK(BM_Pass_1000NewCfdi)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

// The whole program's pass (`brevantinvoice automatico`, a process of its own) over 1,000 new CFDI
// files with delivery off.
void wholeProcess(benchmark::State& state, Environment& env)
{
    double pass = 0;
    for (auto _ : state) {
        // The time includes starting the program and its exit, unlike the pass inside the data
        // module.
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral(BREVANT_BINARY_PATH), {QStringLiteral("automatico")});
        p.waitForFinished(600000);
        const QByteArray out = p.readAllStandardOutput();
        // Both the exit code and the opening of the output are tested. A program that could not
        // start prints nothing, so the second test catches it.
        if (p.exitCode() != 0 || !out.startsWith("Documentos 1000, procesados 1000")) {
            state.SkipWithError((out + p.readAllStandardError()).left(400).constData());
            return;
        }
        pass = double(t.nsecsElapsed()) / 1e9;
    }
    const double floor = floorSeconds(env.storeDir, env.path("piso"));
    state.counters["docs/s"] = benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["floor_s"] = floor;
    state.counters["pass/floor"] = floor > 0 ? pass / floor : 0;
}

void BM_Process_1000NewCfdi(benchmark::State& state)
{
    Environment env(1000);
    if (!env.error.isEmpty()) {
        state.SkipWithError(env.error.toStdString().c_str());
        return;
    }
    env.dm.reset(); // the tables are the program's now
    wholeProcess(state, env);
}
BENCHMARK(BM_Process_1000NewCfdi)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

// The same with the tables on a PostgreSQL server on this machine: the store copied there, the
// installation file pointing at it.
void BM_Pass_1000NewCfdiOnServer(benchmark::State& state)
{
    Environment env(1000);
    if (!env.error.isEmpty()) {
        state.SkipWithError(env.error.toStdString().c_str());
        return;
    }
    // The module is closed before its tables are copied.
    env.dm.reset();
    const QString ini = env.path("instalacion.ini");
    const QByteArray storeDir = bench::storeOnServer(ini);
    if (storeDir.isEmpty()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    QFile f(ini);
    // Opening for writing empties the file, so afterwards it holds just the lines for the server.
    f.open(QIODevice::WriteOnly);
    f.write(storeDir);
    f.close();
    try {
        InstallationSettings inst(ini);
        LocalStore source(inst);
        // Both stores receive settings that now name the server. The source is told not to use it
        // and is given the local folder, while the target follows the settings. Both are destroyed
        // at the end of the try block, before the program starts.
        source.useServer(false);
        source.setDataDirectory(env.path("datos"));
        LocalStore target(inst);
        target.copyOf(source);
    } catch (const Error& e) {
        state.SkipWithError(e.message().toStdString().c_str());
        return;
    }
    wholeProcess(state, env);
}
BENCHMARK(BM_Pass_1000NewCfdiOnServer)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

void BM_Pass_100000AlreadyProcessed(benchmark::State& state)
{
    // No source files are made by the environment; the loop below supplies them.
    Environment env(0);
    if (!env.error.isEmpty()) {
        state.SkipWithError(env.error.toStdString().c_str());
        return;
    }
    // The same 100,000 names in the source folder and in the digital store.
    for (int i = 1; i <= 100000; ++i) {
        const QString name = QStringLiteral("FAG%1.xml").arg(i);
        // Opening creates an empty file and the temporary object closes it at once. Empty files
        // are enough, as the pass is expected to pass over them.
        QFile(QDir(env.source).filePath(name)).open(QIODevice::WriteOnly);
        QFile(QDir(env.storeDir).filePath(name)).open(QIODevice::WriteOnly);
    }
    for (auto _ : state) {
        env.dm->automaticProcess();
        // A pass that failed early could also find 0 files, so the error is tested too. With
        // nothing new found, repeated iterations do the same work.
        if (env.dm->summary().found != 0 || !env.dm->summary().error.isEmpty()) {
            state.SkipWithError(env.dm->summary().line().toStdString().c_str());
            return;
        }
    }
}
BENCHMARK(BM_Pass_100000AlreadyProcessed)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(1)->UseRealTime();

// Returns the number after a field of the process status, whose name is given with its colon:
// "VmRSS:   51200 kB" gives 51200. Without such a field the result is -1.
long kilobytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(field))
            return l.mid(int(qstrlen(field))).trimmed().split(' ').front().toLong();
    return -1;
}

// Resident memory at the 1,000th and the 10,000th document of one pass, and the peak.
struct Memory : Progress {
    long in1000 = 0, in10000 = 0;
    void document(const DocumentProgress& a) override
    {
        // Exact comparison, so each figure is taken when the document of that number is reported
        // and stays 0 if the pass ends sooner.
        if (a.numero == 1000)
            in1000 = kilobytes("VmRSS:");
        if (a.numero == 10000)
            in10000 = kilobytes("VmRSS:");
    }
};

void BM_Pass_10000Memory(benchmark::State& state)
{
    Environment env(10000);
    if (!env.error.isEmpty()) {
        state.SkipWithError(env.error.toStdString().c_str());
        return;
    }
    Memory m;
    env.dm->setProgress(&m);
    for (auto _ : state) {
        env.dm->automaticProcess();
        if (env.dm->summary().processed != 10000) {
            state.SkipWithError(env.dm->summary().line().toStdString().c_str());
            return;
        }
    }
    // m is destroyed before env, so the module must let go of the pointer first.
    env.dm->setProgress(nullptr);
    // Kilobytes to megabytes: 51200 gives 50. Two close figures show that memory does not grow
    // with the number of documents.
    state.counters["rss_doc1000_MB"] = double(m.in1000) / 1024;
    state.counters["rss_doc10000_MB"] = double(m.in10000) / 1024;
    // VmHWM is the highest value since the process started, so it also covers the setup and any
    // benchmark run earlier in the same process.
    state.counters["peak_MB"] = double(kilobytes("VmHWM:")) / 1024;
}
BENCHMARK(BM_Pass_10000Memory)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A GUI application object, because the pass makes PDFs and Qt's fonts need one.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
