#include "VeziDova/fcs/Compensation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include "VeziDova/fcs/CompensationDetail.h"
#include "base/Dispatch.h"
#include "base/Unicode.h"

namespace CompensationDetail {

bool matrixIsSquare(const std::vector<std::string>& names, const Compensation::Matrix& mat) {
    const size_t n = names.size();
    if (mat.size() != n) return false;
    return std::all_of(mat.begin(), mat.end(), [n](const std::vector<double>& row) { return row.size() == n; });
}

Compensation::Matrix subMatrixInverse(const Compensation::Matrix& mat, const std::vector<size_t>& matrixIndices) {
    const size_t m = matrixIndices.size();
    Compensation::Matrix a(m, std::vector<double>(m));
    for (size_t p = 0; p < m; ++p)
        for (size_t q = 0; q < m; ++q) a[p][q] = mat[matrixIndices[p]][matrixIndices[q]];
    return Compensation::invert(a);
}

}  // namespace CompensationDetail

namespace Compensation {

namespace {

using CompensationDetail::kMaxMatchedChannels;

// Events per task of the parallel loop: large enough that scheduling costs
// nothing next to the arithmetic, small enough to balance eight cores on a
// file of a few hundred thousand events.
constexpr size_t kEventsPerTask = 16384;
// Events gathered at a time into the 64-bit row buffer; with a dozen channels
// the buffer stays in the first-level cache.
constexpr size_t kBlock = 128;

// Four doubles or floats. The compiler maps them to whatever the processor
// offers (two SSE2 registers, or one AVX register in the AVX2 variant below);
// each lane is plain IEEE arithmetic, so every build computes the same bits.
typedef double Double4 __attribute__((vector_size(32), aligned(8)));
typedef float Float4 __attribute__((vector_size(16), aligned(4)));
// Events per group: eight independent sums per output keep the adders busy
// while each one waits for the previous addition.
constexpr size_t kGroup = 32;

struct Plan {
    size_t m = 0;                       // matched channels
    std::vector<const float*> src;      // column of each matched channel
    std::vector<float*> dst;            // column written by each computed output
    std::vector<double> coef;           // per output, the m entries of its inverse column
};

// Compensates events [begin, end) of the plan. Every output value is the sum
// over q ascending of raw[q] · V[q][k], starting from 0.0 in 64 bits, so the
// result depends neither on the grouping nor on the thread or the variant
// below that runs it.
inline __attribute__((always_inline)) void runEventsBody(const Plan& plan, size_t begin, size_t end,
                                                         std::vector<double>& rows) {
    const size_t m = plan.m;
    rows.resize(m * kBlock);
    for (size_t e0 = begin; e0 < end; e0 += kBlock) {
        const size_t count = std::min(kBlock, end - e0);
        // Gather first: outputs may be written into the matched columns themselves.
        for (size_t q = 0; q < m; ++q) {
            const float* s = plan.src[q] + e0;
            double* r = rows.data() + q * kBlock;
            for (size_t b = 0; b < count; ++b) r[b] = static_cast<double>(s[b]);
        }
        for (size_t o = 0; o < plan.dst.size(); ++o) {
            const double* c = plan.coef.data() + o * m;
            float* d = plan.dst[o] + e0;
            size_t b = 0;
            for (; b + kGroup <= count; b += kGroup) {
                Double4 acc[kGroup / 4] = {};
                for (size_t q = 0; q < m; ++q) {
                    const Double4 v = {c[q], c[q], c[q], c[q]};
                    const Double4* r = reinterpret_cast<const Double4*>(rows.data() + q * kBlock + b);
#pragma GCC unroll 8
                    for (size_t j = 0; j < kGroup / 4; ++j) acc[j] += r[j] * v;
                }
#pragma GCC unroll 8
                for (size_t j = 0; j < kGroup / 4; ++j)
                    *reinterpret_cast<Float4*>(d + b + 4 * j) = __builtin_convertvector(acc[j], Float4);
            }
            for (; b < count; ++b) {
                double acc = 0.0;
                for (size_t q = 0; q < m; ++q) acc += rows[q * kBlock + b] * c[q];
                d[b] = static_cast<float>(acc);
            }
        }
    }
}

// The same body compiled for AVX2 (four doubles per instruction, still
// without fused multiply-add) and for the baseline. Chosen at run time rather
// than through an ifunc, whose resolver runs before sanitizer runtimes exist.
__attribute__((target("avx2"))) void runEventsAvx2(const Plan& plan, size_t begin, size_t end,
                                                   std::vector<double>& rows) {
    runEventsBody(plan, begin, end, rows);
}

void runEventsBaseline(const Plan& plan, size_t begin, size_t end, std::vector<double>& rows) {
    runEventsBody(plan, begin, end, rows);
}

std::atomic<bool> gAllowAvx2{true};

void runEvents(const Plan& plan, size_t begin, size_t end, std::vector<double>& rows) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && gAllowAvx2.load(std::memory_order_relaxed)) {
        runEventsAvx2(plan, begin, end, rows);
    } else {
        runEventsBaseline(plan, begin, end, rows);
    }
}

}  // namespace

Result apply(std::vector<base::FloatColumn> columns, const std::vector<std::string>& names,
             const std::optional<Spillover>& spill, const std::optional<std::set<int64_t>>& restriction) {
    Result unchanged;
    if (!spill || !CompensationDetail::matrixIsSquare(spill->names, spill->mat)) {
        unchanged.compensated = std::move(columns);
        return unchanged;
    }

    // Channel name → column; a later channel of the same upper-case name wins.
    std::unordered_map<std::string, size_t> byName;
    const size_t usable = std::min(names.size(), columns.size());
    for (size_t k = 0; k < usable; ++k) byName[base::toUpper(names[k])] = k;

    std::vector<size_t> matrixIndex;
    std::vector<size_t> chan;
    for (size_t i = 0; i < spill->names.size(); ++i) {
        auto it = byName.find(base::toUpper(spill->names[i]));
        if (it == byName.end()) continue;
        matrixIndex.push_back(i);
        chan.push_back(it->second);
    }
    const size_t m = chan.size();
    if (m < 2 || m > kMaxMatchedChannels) {
        unchanged.compensated = std::move(columns);
        return unchanged;
    }

    std::vector<size_t> selected;
    for (size_t k = 0; k < m; ++k)
        if (!restriction || restriction->count(static_cast<int64_t>(chan[k]))) selected.push_back(k);
    if (selected.empty()) {
        unchanged.compensated = std::move(columns);
        return unchanged;
    }

    const size_t events = columns.empty() ? 0 : columns.front().size();
    // Callers hand over columns of one file, all of one length; anything else
    // would read past a column, so it is left alone.
    for (size_t c : chan) {
        if (columns[c].size() != events) {
            unchanged.compensated = std::move(columns);
            return unchanged;
        }
    }

    Result result;
    for (size_t k : selected) result.compSet.insert(static_cast<int64_t>(chan[k]));

    const Matrix inv = CompensationDetail::subMatrixInverse(spill->mat, matrixIndex);

    Plan plan;
    plan.m = m;
    for (size_t q = 0; q < m; ++q) plan.src.push_back(columns[chan[q]].data());
    // Two matrix names on one column: the later one's values are kept, so the
    // earlier one is not computed at all.
    for (size_t s = 0; s < selected.size(); ++s) {
        const size_t k = selected[s];
        const bool overwritten = std::any_of(selected.begin() + static_cast<std::ptrdiff_t>(s) + 1, selected.end(),
                                             [&](size_t later) { return chan[later] == chan[k]; });
        if (overwritten) continue;
        plan.dst.push_back(columns[chan[k]].data());
        for (size_t q = 0; q < m; ++q) plan.coef.push_back(inv[q][k]);
    }

    // The columns are ours (taken by value), and each task gathers its events
    // before writing them, so the new values go straight into place.
    if (events > 0) {
        const size_t tasks = (events + kEventsPerTask - 1) / kEventsPerTask;
        base::concurrentFor(tasks, [&](size_t t) {
            std::vector<double> rows;
            const size_t begin = t * kEventsPerTask;
            runEvents(plan, begin, std::min(events, begin + kEventsPerTask), rows);
        });
    }
    result.compensated = std::move(columns);
    return result;
}

Matrix invert(const Matrix& input) {
    const size_t n = input.size();
    if (n == 0) return {};
    const size_t w = 2 * n;
    std::vector<double> a(n * w, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const size_t have = std::min(n, input[i].size());
        for (size_t j = 0; j < have; ++j) a[i * w + j] = input[i][j];
        a[i * w + n + i] = 1.0;
    }
    for (size_t j = 0; j < n; ++j) {
        size_t best = j;
        double bestMag = std::fabs(a[j * w + j]);
        for (size_t r = j + 1; r < n; ++r) {
            const double mag = std::fabs(a[r * w + j]);
            if (mag > bestMag) {  // false for NaN: a NaN never wins
                best = r;
                bestMag = mag;
            }
        }
        // Written so that a NaN pivot is not skipped.
        if (bestMag < 1e-12) continue;
        if (best != j)
            std::swap_ranges(a.begin() + static_cast<std::ptrdiff_t>(best * w),
                             a.begin() + static_cast<std::ptrdiff_t>((best + 1) * w),
                             a.begin() + static_cast<std::ptrdiff_t>(j * w));
        const double pivot = a[j * w + j];
        double* rowJ = a.data() + j * w;
        for (size_t c = 0; c < w; ++c) rowJ[c] /= pivot;
        for (size_t r = 0; r < n; ++r) {
            if (r == j) continue;
            double* rowR = a.data() + r * w;
            const double f = rowR[j];
            if (f == 0.0) continue;  // a NaN factor is eliminated like any other
            for (size_t c = 0; c < w; ++c) rowR[c] -= f * rowJ[c];
        }
    }
    Matrix out(n, std::vector<double>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k) out[i][k] = a[i * w + n + k];
    return out;
}

}  // namespace Compensation

void CompensationDetail::allowAvx2ForTesting(bool allow) { Compensation::gAllowAvx2.store(allow); }
