// A benchmark that did none of its work: its program must exit with a failure.
#include <benchmark/benchmark.h>

namespace {

void BM_NothingMeasured(benchmark::State& state) {
    for (auto _ : state) {
        state.SkipWithError("nothing was measured");
        break;
    }
}
BENCHMARK(BM_NothingMeasured);

}  // namespace
