// The .xls writer: cells per second over a million cells (and the .xlsx one beside it), a five-line document query of the real
// query's width, and the memory the process holds while a sheet of a million cells is written
// (the rows are streamed: it should not grow with the sheet).
#include "core/Decimal.h"
#include "core/RecordSet.h"
#include "output/SpreadsheetWriter.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>

using namespace brevant;

namespace {

constexpr int Columns = 10;

// A row as the tracking and query grids give them: mostly numbers, some repeated texts, a date.
std::vector<QVariant> row(int i, const std::vector<QString>& texts)
{
    std::vector<QVariant> r;
    r.reserve(Columns);
    r.push_back(i);
    r.push_back(QVariant::fromValue(Decimal::fromUnits(i * 12345LL)));
    r.push_back(i * 0.16);
    r.push_back(texts[size_t(i) % texts.size()]);
    r.push_back(QDate(2024, 1, 1).addDays(i % 365));
    r.push_back(i % 3 == 0);
    r.push_back(texts[size_t(i * 7) % texts.size()]);
    r.push_back(double(i % 1000));
    r.push_back(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    r.push_back(QVariant());
    return r;
}

std::vector<QString> texts()
{
    std::vector<QString> t;
    for (int i = 0; i < 200; ++i)
        t.push_back(QStringLiteral("Artículo número %1 — Ferretería Núñez").arg(i));
    return t;
}

QStringList header()
{
    QStringList h;
    for (int c = 0; c < Columns; ++c)
        h << QStringLiteral("Columna%1").arg(c);
    return h;
}

// The same rows through either format (the file's extension chooses it).
void writeCells(benchmark::State& state, const char* name)
{
    const int rows = int(state.range(0)) / Columns;
    const std::vector<QString> t = texts();
    std::vector<std::vector<QVariant>> data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(row(i, t));
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(name));
    for (auto _ : state) {
        auto w = output::SpreadsheetWriter::create(path);
        w->setHeader(header());
        for (int i = 0; i < rows; ++i)
            w->addRow(data[size_t(i) % data.size()]);
        w->finish();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows) * Columns);
    state.counters["bytes"] = double(QFile(path).size());
}
void BM_XlsCells(benchmark::State& state) { writeCells(state, "celdas.xls"); }
BENCHMARK(BM_XlsCells)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_XlsxCells(benchmark::State& state) { writeCells(state, "celdas.xlsx"); }
BENCHMARK(BM_XlsxCells)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The document query's shape: 233 columns (texts, amounts, dates, calculated texts), five lines.
void BM_XlsDocumentQuery5Lines(benchmark::State& state)
{
    std::vector<FieldDef> fields;
    for (int c = 0; c < 233; ++c) {
        const FieldKind k = c % 4 == 0 ? FieldKind::Text : c % 4 == 1 ? FieldKind::Currency : c % 4 == 2 ? FieldKind::Float : FieldKind::DateTime;
        fields.push_back(FieldDef{QStringLiteral("MGW100%1_campo%2").arg(c % 40, 2, 10, QLatin1Char('0')).arg(c), k, 60});
    }
    MemoryRecordSet rs(QStringLiteral("QueryDatosDocumentos"), fields);
    for (int r = 0; r < 5; ++r) {
        rs.appendRow();
        for (int c = 0; c < 233; ++c) {
            switch (fields[size_t(c)].kind) {
            case FieldKind::Text: rs.setValue(c, QStringLiteral("Distribuidora López & Asociados, S.C. %1").arg(c % 7)); break;
            case FieldKind::Currency: rs.setValue(c, QVariant::fromValue(Decimal::fromUnits(20550600 + r))); break;
            case FieldKind::Float: rs.setValue(c, 16.0 * r); break;
            default: rs.setValue(c, QDateTime(QDate(2012, 2, 3), QTime(12, 0, 5))); break;
            }
        }
    }
    QStringList names;
    for (const FieldDef& f : fields)
        names << f.name;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FA1002.xls"));
    for (auto _ : state)
        output::writeRecordSet(rs, names, {}, path);
}
BENCHMARK(BM_XlsDocumentQuery5Lines)->Unit(benchmark::kMicrosecond);

long statusKb(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// Peak resident memory while writing, above what the process held before: 100,000 cells and a
// million cells should need the same.
void BM_XlsMemory(benchmark::State& state)
{
    const int rows = int(state.range(0)) / Columns;
    const std::vector<QString> t = texts();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("memoria.xls"));
    long growth = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak (VmHWM) to the current size
        const long before = statusKb("VmRSS:");
        auto w = output::SpreadsheetWriter::create(path);
        w->setHeader(header());
        for (int i = 0; i < rows; ++i)
            w->addRow(row(i, t));
        w->finish();
        growth = std::max(growth, statusKb("VmHWM:") - before);
    }
    state.counters["peak_growth_kB"] = double(growth);
    state.SetItemsProcessed(state.iterations() * int64_t(rows) * Columns);
}
BENCHMARK(BM_XlsMemory)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
