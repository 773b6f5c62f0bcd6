// EscribeLog throughput: stages log freely inside loops.
#include "core/RunLog.h"

#include <benchmark/benchmark.h>

using namespace brevant;

// Times repeated EscribeLog calls with one prebuilt string on a single RunLog, so building the
// text stays out of the measurement.
static void BM_EscribeLog(benchmark::State& state)
{
    RunLog log;
    const QString msg = QStringLiteral("Inicia Generacion PDF");
    for (auto _ : state)
        log.EscribeLog(msg);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EscribeLog)->MinTime(0.5);

BENCHMARK_MAIN();
