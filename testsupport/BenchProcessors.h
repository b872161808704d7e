#pragma once
// The processor (or worker) counts a benchmark of a parallel step runs for,
// so that every such benchmark shows its scaling on the same steps:
// BENCHMARK(BM_Step)->Apply(benchsupport::processorCounts).

#include <benchmark/benchmark.h>

namespace benchsupport {

// 1, 2, 4 and 8.
inline void processorCounts(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(2)->Arg(4)->Arg(8); }

// The same, led by 0: the machine's own count.
inline void machineAndProcessorCounts(benchmark::internal::Benchmark* b) {
    b->Arg(0);
    processorCounts(b);
}

}  // namespace benchsupport
