// Number words: Spanish NumberInWords over the whole range, and CantidadConLetra.
#include "numwords/CantidadConLetra.h"
#include "numwords/NumWordsEspanol.h"

#include <benchmark/benchmark.h>

using namespace brevant;
using namespace brevant::numwords;

namespace {

// A stride that is prime to 10^9 visits the range in a scattered order.
constexpr int kStride = 104729 * 97;

void BM_SpanishNumberInWords(benchmark::State& state)
{
    TNumWordsEspanol es(52);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(es.NumberInWords(n, genMale));
        n = int((static_cast<long long>(n) + kStride) % 1000000000);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpanishNumberInWords)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CantidadConLetra(benchmark::State& state)
{
    const QString pesos = QStringLiteral("Pesos"), mn = QStringLiteral("M.N.");
    const int language = int(state.range(0));
    long long cents = 0;
    for (auto _ : state) {
        const long double amount = static_cast<long double>(cents) / 100.0L;
        benchmark::DoNotOptimize(CantidadConLetra(language, pesos, pesos, amount, mn, mn));
        cents = (cents + 7919LL * 12347) % 100000000000LL; // up to 999,999,999.99
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CantidadConLetra)->Arg(10)->Arg(9)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
