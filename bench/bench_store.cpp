// Tracking-row upsert by (Emprasidiv, Tipodoc, Documento) into a table that already holds N rows.
#include "core/Settings.h"
#include "store/LocalStore.h"
#include "TrackingStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevant::store;

using namespace brevant;

namespace {

} // namespace

// Half of the upserts update an existing row, half append one: in the data folder's SQLite file, and
// on a PostgreSQL server on this machine (127.0.0.1).
static void registerRow(benchmark::State& state, bool server)
{
    const int rows = int(state.range(0));
    bench::TrackingStore a(rows, 1, QStringLiteral("A"), server);
    if (!a.error.isEmpty()) {
        state.SkipWithError(a.error.toStdString().c_str());
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const int n = (i % 2 == 0) ? (i * 7919) % rows : rows + i;
        Row f{{QStringLiteral("Emprasidiv"), 1.0}, {QStringLiteral("Tipodoc"), QStringLiteral("Factura")},
               {QStringLiteral("Documento"), QStringLiteral("A%1").arg(n)}, {QStringLiteral("Total"), 116.0},
               {QStringLiteral("Enviomail"), true}};
        benchmark::DoNotOptimize(a.store->registerTracking(f));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

static void BM_RegisterTracking(benchmark::State& state)
{
    registerRow(state, false);
}
BENCHMARK(BM_RegisterTracking)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

static void BM_RegisterTrackingOnServer(benchmark::State& state)
{
    registerRow(state, true);
}
BENCHMARK(BM_RegisterTrackingOnServer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
