#pragma once
// A reference for the speed-up of a parallel step: an ideal parallel loop,
// fixed arithmetic that touches no memory, split into equal parts on the
// pool's concurrent loop. Its one-part time over its time in N parts is the
// most a loop of that length can gain on this machine at this moment, waking
// the workers included; on a shared virtual machine that can be far below N.
// Benchmarks of parallel steps measure it in the same run, taking turns with
// the step, and report it beside the step's own ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "base/Dispatch.h"

namespace benchsupport {

// Runs part(k) for every k in [0, parts): a single part on the calling
// thread alone, more on the pool's concurrent loop, as a batch form splits.
template <class Part>
void runSplit(size_t parts, Part&& part) {
    if (parts < 2)
        part(size_t(0));
    else
        base::concurrentFor(parts, part);
}

// Seconds for `steps` dependent multiply-adds split into `parts` parts. The
// default takes about 2–3 ms on one processor.
inline double idealLoopSeconds(size_t parts, long steps = 2'400'000) {
    const long perPart = steps / static_cast<long>(parts == 0 ? 1 : parts);
    const auto start = std::chrono::steady_clock::now();
    runSplit(parts, [perPart](size_t) {
        double x = 1.0;
        for (long i = 0; i < perPart; ++i) x = x * 1.0000001 + 1e-9;
        benchmark::DoNotOptimize(x);
    });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace benchsupport
