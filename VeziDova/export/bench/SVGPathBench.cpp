// Path data of a page of glyph outlines (curves and lines at page
// coordinates) through SvgCtx, against the same text made by std::to_chars
// ("%.2f") appended number by number to a reserved string, measured in the
// same run. BM_SvgPathVsToCharsRatio reports path_vs_to_chars, the writer's
// time over the reference's (target ≤ 1: the writer makes the same text
// without to_chars).

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/export/SVGExport.h"

namespace {

// Commands of about one text-heavy page: two curves to each line.
constexpr int kCommands = 60000;

struct Command {
    char letter;
    double v[6];
};

const std::vector<Command>& pageCommands() {
    static const std::vector<Command> commands = [] {
        std::mt19937_64 rng(20261229);
        std::uniform_real_distribution<double> x(0, 595 * 4.0 / 3), y(0, 842 * 4.0 / 3);
        std::vector<Command> out(kCommands);
        for (int i = 0; i < kCommands; ++i) {
            out[i].letter = i % 3 == 2 ? 'L' : 'C';
            for (int k = 0; k < 6; k += 2) {
                out[i].v[k] = x(rng);
                out[i].v[k + 1] = y(rng);
            }
        }
        return out;
    }();
    return commands;
}

size_t writePath(SvgCtx& ctx, const std::vector<Command>& commands) {
    ctx.d.clear();
    for (const Command& c : commands) {
        if (c.letter == 'C')
            ctx.curveTo(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        else
            ctx.lineTo(c.v[0], c.v[1]);
    }
    return ctx.d.size();
}

void appendToChars(std::string& out, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    const size_t n = static_cast<size_t>(r.ptr - buf);
    // The writer drops the sign of a value that rounds to zero.
    if (n == 5 && std::memcmp(buf, "-0.00", 5) == 0)
        out.append(buf + 1, 4);
    else
        out.append(buf, n);
}

size_t writeReference(std::string& out, const std::vector<Command>& commands) {
    out.clear();
    for (const Command& c : commands) {
        out.push_back(c.letter);
        out.push_back(' ');
        const int count = c.letter == 'C' ? 6 : 2;
        for (int k = 0; k < count; ++k) {
            appendToChars(out, c.v[k]);
            out.push_back(' ');
        }
    }
    return out.size();
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SvgPathPage(benchmark::State& state) {
    const auto& commands = pageCommands();
    SvgCtx ctx(800, 1100);
    writePath(ctx, commands);
    for (auto _ : state) benchmark::DoNotOptimize(writePath(ctx, commands));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ctx.d.size()));
}
BENCHMARK(BM_SvgPathPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToCharsPathPage(benchmark::State& state) {
    const auto& commands = pageCommands();
    std::string out;
    writeReference(out, commands);
    for (auto _ : state) benchmark::DoNotOptimize(writeReference(out, commands));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_ToCharsPathPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SvgPathVsToCharsRatio(benchmark::State& state) {
    const auto& commands = pageCommands();
    SvgCtx ctx(800, 1100);
    std::string reference;
    writePath(ctx, commands);
    writeReference(reference, commands);
    if (ctx.d != reference) {
        state.SkipWithError("the writer's path text differs from the reference's");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(writePath(ctx, commands));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(writeReference(reference, commands));
        const auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
    }
    state.counters["path_vs_to_chars"] = ours / theirs;
}
BENCHMARK(BM_SvgPathVsToCharsRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace
