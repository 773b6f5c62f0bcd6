// LeeDatosAdminPaq of a five-line document through unixODBC and the SQLite3 driver, once the
// connection is open: on the demo database and on a generated copy with 10,000 more documents.
#include "adminpaq/AdminPaq.h"
#include "adminpaq/OdbcStatement.h"
#include "core/RunLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>

using namespace brevant;
using namespace brevant::adminpaq;

namespace {

// Ten thousand invoices of series "GX", each a copy of the five lines of FA 1002.
const char* kGenerated = R"SQL(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO MGW10008 (CIDDOCUM01, CIDCONCE01, CIDCLIEN01, CIDAGENTE, CIDMONEDA, CSERIEDO01, CFOLIO, CFECHA, CRAZONSO01,
                      CRFC, CNETO, CIMPUESTO1, CTOTAL, CPENDIENTE, CTOTALUN01, CPORCENT01, CESCFD, CTIENECFD)
SELECT 100000 + i, 3, 1 + (i % 4), 1 + (i % 2), 1, 'GX', i, '2012-04-01 08:00:00', 'Cliente generado', 'XAXX010101000',
       1786.50, 268.56, 2055.06, 2055.06, 42, 16, 1, 1 FROM n;
INSERT INTO MGW10010 (CIDMOVIM01, CIDDOCUM01, CIDPRODU01, CIDALMACEN, CIDUNIDAD, CNUMEROM01, CUNIDADES, CUNIDADE02,
                      CPRECIO, CPRECIOC01, CNETO, CIMPUESTO1, CPORCENT01, CTOTAL, CFECHA)
SELECT 1000000 + (d.CIDDOCUM01 - 100000) * 10 + m.CNUMEROM01, d.CIDDOCUM01, m.CIDPRODU01, m.CIDALMACEN, m.CIDUNIDAD,
       m.CNUMEROM01, m.CUNIDADES, m.CUNIDADE02, m.CPRECIO, m.CPRECIOC01, m.CNETO, m.CIMPUESTO1, m.CPORCENT01, m.CTOTAL,
       d.CFECHA
FROM MGW10008 d, MGW10010 m WHERE d.CSERIEDO01 = 'GX' AND m.CIDDOCUM01 = 102;
INSERT INTO MGW10028 (CIDMOVIM01, CIDCAPA, CUNIDADES)
SELECT CIDMOVIM01, 1, 1 FROM MGW10010 WHERE CIDMOVIM01 >= 1000000 AND CIDPRODU01 = 5;
)SQL";

// One invoice of one line (series "G1") and one of 500 lines (series "G5"), from the lines of FA 1002.
const char* kLines = R"SQL(
INSERT INTO MGW10008 (CIDDOCUM01, CIDCONCE01, CIDCLIEN01, CIDAGENTE, CIDMONEDA, CSERIEDO01, CFOLIO, CFECHA, CRAZONSO01,
                      CRFC, CNETO, CIMPUESTO1, CTOTAL, CPENDIENTE, CTOTALUN01, CPORCENT01, CESCFD, CTIENECFD)
VALUES (200001, 3, 1, 1, 1, 'G1', 1, '2012-04-01 08:00:00', 'Cliente de una línea', 'XAXX010101000',
        175.00, 28.00, 203.00, 203.00, 20, 16, 1, 1),
       (200002, 3, 2, 1, 1, 'G5', 1, '2012-04-01 08:00:00', 'Cliente de quinientas líneas', 'XAXX010101000',
        87500.00, 14000.00, 101500.00, 101500.00, 10000, 16, 1, 1);
INSERT INTO MGW10010 (CIDMOVIM01, CIDDOCUM01, CIDPRODU01, CIDALMACEN, CIDUNIDAD, CNUMEROM01, CUNIDADES, CUNIDADE02,
                      CPRECIO, CPRECIOC01, CNETO, CIMPUESTO1, CPORCENT01, CTOTAL, CFECHA)
SELECT 2000000, 200001, CIDPRODU01, CIDALMACEN, CIDUNIDAD, 1, CUNIDADES, CUNIDADE02, CPRECIO, CPRECIOC01, CNETO,
       CIMPUESTO1, CPORCENT01, CTOTAL, CFECHA FROM MGW10010 WHERE CIDMOVIM01 = 1011;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO MGW10010 (CIDMOVIM01, CIDDOCUM01, CIDPRODU01, CIDALMACEN, CIDUNIDAD, CNUMEROM01, CUNIDADES, CUNIDADE02,
                      CPRECIO, CPRECIOC01, CNETO, CIMPUESTO1, CPORCENT01, CTOTAL, CFECHA)
SELECT 2100000 + i, 200002, m.CIDPRODU01, m.CIDALMACEN, m.CIDUNIDAD, i, m.CUNIDADES + i, m.CUNIDADE02, m.CPRECIO,
       m.CPRECIOC01, m.CNETO, m.CIMPUESTO1, m.CPORCENT01, m.CTOTAL, m.CFECHA
FROM n, MGW10010 m WHERE m.CIDMOVIM01 = 1011 + (i % 4);
)SQL";

// Owns the temporary folder with both SQLite databases and the ODBC configuration that points at
// them. The folder goes when the object does, so it must outlive every connection; main keeps it
// on its stack until the benchmarks have run. A failed build leaves ok false instead of throwing,
// and run() turns that into a skipped benchmark.
struct Source {
    QTemporaryDir dir;
    bool ok = false;

    // Feeds the demo script and then extra to the sqlite3 program. With -bail it stops at the
    // first failing statement and exits non-zero, so a half-loaded database is reported as false,
    // like a missing script or a program that does not start.
    bool build(const QString& file, const QByteArray& extra)
    {
        QFile script(QStringLiteral(BREVANT_SOURCE_DIR "/data/adminpaq/demo.sql"));
        if (!script.open(QIODevice::ReadOnly))
            return false;
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
        if (!p.waitForStarted())
            return false;
        // ANALYZE comes last so that the planner's statistics count the rows that extra added.
        p.write(script.readAll() + "\n" + extra + "\nANALYZE;\n");
        // This ends the program's input. With the channel left open sqlite3 would wait for more
        // statements and waitForFinished would use up its five minutes.
        p.closeWriteChannel();
        p.waitForFinished(300000);
        return p.exitCode() == 0;
    }

    Source()
    {
        const QString demo = dir.filePath(QStringLiteral("demo.db")), big = dir.filePath(QStringLiteral("grande.db"));
        // The series are split between the databases: G1 and G5 exist only in the demo one, GX
        // only in the big one, so a benchmark must pair its series with the right data source. If
        // the first build fails the second is not tried.
        ok = build(demo, kLines) && build(big, kGenerated);
        QFile inst(dir.filePath(QStringLiteral("odbcinst.ini")));
        inst.open(QIODevice::WriteOnly);
        // The section name is what Driver=SQLite3 in odbc.ini refers to; the two must stay equal.
        inst.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
        QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
        ini.open(QIODevice::WriteOnly);
        // NoCreat=1 stops the driver from creating an empty database when the path is wrong, so
        // such a mistake shows as a failed connection and not as a query without rows.
        ini.write("[BenchDemo]\nDriver=SQLite3\nDatabase=" + demo.toUtf8() + "\nNoCreat=1\n\n[BenchGrande]\nDriver=SQLite3\nDatabase=" +
                  big.toUtf8() + "\nNoCreat=1\n");
        ini.close();
        // unixODBC takes the data sources from the file in ODBCINI and the drivers from
        // odbcinst.ini in the folder ODBCSYSINI. Both have to be set before the first connection
        // of the process.
        qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
        qputenv("ODBCSYSINI", dir.path().toLocal8Bit());
    }
};

// Set by main before the benchmarks run, since their functions receive nothing but the state. It
// does not own the object.
Source* gSource = nullptr;

// Reads the document once outside the timing, which leaves the connection open and proves that the
// document has the expected number of lines; a wrong key would otherwise measure an empty query.
// The loop then times only the repeated read.
void run(benchmark::State& state, const char* dsn, const char* serie, const char* folio, int lines = 5)
{
    if (!gSource->ok) {
        state.SkipWithError("the benchmark databases could not be built");
        return;
    }
    RunLog log;
    TAdminPaq apq(log);
    apq.DireccionaODBC(QLatin1String(dsn));
    const QString s = QLatin1String(serie), f = QLatin1String(folio), c = QStringLiteral("FAC");
    if (apq.LeeDatosAdminPaq(s, f, c).recordCount() != lines) { // opens the connection
        state.SkipWithError("the document has not the expected rows");
        return;
    }
    for (auto _ : state) {
        RecordSet& rs = apq.LeeDatosAdminPaq(s, f, c);
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void BM_LeeDatosAdminPaq_Demo(benchmark::State& state)
{
    run(state, "BenchDemo", "FA", "1002");
}
void BM_LeeDatosAdminPaq_10000Documents(benchmark::State& state)
{
    run(state, "BenchGrande", "GX", "7345");
}
BENCHMARK(BM_LeeDatosAdminPaq_Demo)->Unit(benchmark::kMicrosecond);
// The cost of one more row: (500 lines - 1 line) / 499.
void BM_LeeDatosAdminPaq_1Line(benchmark::State& state)
{
    // The expected count has to be given here, because the default of 5 fits only FA 1002 and its
    // GX copies.
    run(state, "BenchDemo", "G1", "1", 1);
}
void BM_LeeDatosAdminPaq_500Lines(benchmark::State& state)
{
    run(state, "BenchDemo", "G5", "1", 500);
    state.counters["rows"] = 500;
}
BENCHMARK(BM_LeeDatosAdminPaq_1Line)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeeDatosAdminPaq_500Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeeDatosAdminPaq_10000Documents)->Unit(benchmark::kMicrosecond);

// The standard text without the columns of the document's own tables.
QString linesText()
{
    // Keeps the FROM part of the full query, joins included, and rebuilds only the select list. A
    // column name is split at its first underscore into source and column, so MGW10010_CNETO would
    // become "MGW10010.CNETO MGW10010_CNETO", keeping the full name as its alias.
    const QString& full = TAdminPaq::QueryDatosDocumentosText();
    QStringList select;
    for (const QString& c : TAdminPaq::QueryDatosDocumentosColumns()) {
        const QString source = c.section(QLatin1Char('_'), 0, 0);
        if (!QStringList{"MGW10008", "MGW10002", "MGW10034", "MGW10001", "MGW10011", "DomEntrega", "DomDocumento"}.contains(source))
            select << source + QLatin1Char('.') + c.section(QLatin1Char('_'), 1) + QLatin1Char(' ') + c;
    }
    // ODBC knows only positional markers, so each named parameter becomes a "?". The values in
    // linesOnly must therefore follow the order in which the names stand in the query text, not
    // the order of these replacements.
    return QStringLiteral("SELECT distinct ") + select.join(QStringLiteral(", ")) + QLatin1Char('\n') +
           full.mid(full.indexOf(QStringLiteral("\nFROM ")) + 1).replace(QStringLiteral(":TipoDomDoc"), QStringLiteral("?"))
               .replace(QStringLiteral(":CCODIGOC01"), QStringLiteral("?")).replace(QStringLiteral(":cfolio"), QStringLiteral("?"))
               .replace(QStringLiteral(":cserie"), QStringLiteral("?"));
}

// The floor of the per-row cost: the lines part of the document query alone, through the driver
// into bound buffers (nothing converted), and read into a record set; (500 - 1) / 499 again.
void linesOnly(benchmark::State& state, const char* serie, bool convert)
{
    RunLog log;
    TAdminPaq apq(log);
    apq.DireccionaODBC(QStringLiteral("BenchDemo"));
    apq.LeeDatosAdminPaq(QLatin1String(serie), QStringLiteral("1"), QStringLiteral("FAC")); // opens the connection
    // The false means that the connection is not opened here; it relies on the read just above
    // having done so.
    const QSqlDatabase db = QSqlDatabase::database(apq.connectionName(), false);
    OdbcStatement st(db, QStringLiteral("Lineas"));
    // Prepared once outside the loop, so the timing covers execution and fetching but not the
    // parsing of the SQL.
    st.prepare(linesText());
    const std::vector<QVariant> values{0, QStringLiteral("FAC"), 1, QLatin1String(serie)};
    std::vector<std::vector<char>> buffers;
    // One length indicator per column and row: column c uses the 32 entries from c * 32. The
    // select list must stay within 228 columns, or the bindings would run past the end.
    std::vector<SQLLEN> ind(228 * 32);
    for (auto _ : state) {
        st.execute(values);
        if (convert) {
            // A new record set for each iteration, so rows of earlier iterations do not pile up.
            QueryRows rows(std::make_shared<MemoryRecordSet>(QStringLiteral("Lineas"), st.columns()));
            st.readBlocks(rows, nullptr);
            benchmark::DoNotOptimize(rows.recordCount());
        } else {
            auto h = static_cast<SQLHSTMT>(st.handle());
            SQLULEN fetched = 0;
            // Each fetch now brings up to 32 rows. The 500 lines take 16 fetches, 15 full ones and
            // a last one of 20 rows, which is why the count comes from fetched and not from the
            // number of calls.
            SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(32)), 0);
            SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
            buffers.resize(st.columns().size());
            for (size_t c = 0; c < st.columns().size(); ++c) {
                // Column-wise binding: 32 slots of 1025 bytes, room for 1024 characters and the
                // terminator. A longer value is cut, which still counts as success. After the
                // first iteration the resize allocates nothing.
                buffers[c].resize(32 * 1025);
                SQLBindCol(h, SQLUSMALLINT(c + 1), SQL_C_CHAR, buffers[c].data(), 1025, &ind[c * 32]);
            }
            int n = 0;
            while (SQL_SUCCEEDED(SQLFetch(h)))
                n += int(fetched);
            // Unbinding and going back to single rows leaves the statement as it was. The pointer
            // to fetched must be cleared as well, because that variable ends with this block while
            // the statement lives on.
            SQLFreeStmt(h, SQL_UNBIND);
            SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
            SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            benchmark::DoNotOptimize(n);
        }
        // A prepared statement cannot be executed again while its cursor is open.
        st.closeCursor();
    }
}
void BM_LinesOnly_1Line(benchmark::State& state) { linesOnly(state, "G1", false); }
void BM_LinesOnly_500Lines(benchmark::State& state) { linesOnly(state, "G5", false); }
void BM_LinesRead_1Line(benchmark::State& state) { linesOnly(state, "G1", true); }
void BM_LinesRead_500Lines(benchmark::State& state) { linesOnly(state, "G5", true); }
BENCHMARK(BM_LinesOnly_1Line)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinesOnly_500Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinesRead_1Line)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinesRead_500Lines)->Unit(benchmark::kMicrosecond);

void BM_QueryFolios_10000Documents(benchmark::State& state)
{
    RunLog log;
    TAdminPaq apq(log);
    // The generated invoices are all dated 2012-04-01, after the date passed below.
    apq.DireccionaODBC(QStringLiteral("BenchGrande"));
    for (auto _ : state)
        benchmark::DoNotOptimize(apq.readFolios(QStringLiteral("FAC"), QDate(2012, 1, 1)).recordCount());
}
BENCHMARK(BM_QueryFolios_10000Documents)->Unit(benchmark::kMillisecond);

} // namespace

// A main of its own, because the application object and the databases must exist before any
// benchmark runs. Both databases are built whatever filter is given on the command line.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Source source;
    gSource = &source;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

