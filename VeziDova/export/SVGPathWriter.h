#pragma once
// Path data written a command at a time: the two-decimal numbers of every
// SVG path ("%.2f", C locale, a negative zero written "0.00") as the
// writers of many commands in a row need them, inline, and SvgPathWriter,
// which gathers such commands in a buffer of its own.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/NumberFormat.h"

namespace SvgPathText {

// The whole numbers below 10^4, which the coordinates of a page are made
// of: each entry holds the digits from its first byte on, then the point,
// and in its top byte the count of those bytes.
inline constexpr std::array<uint64_t, 10000> kWholeAndPoint = [] {
    std::array<uint64_t, 10000> table{};
    for (uint32_t n = 0; n < table.size(); ++n) {
        const int digits = n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
        uint64_t entry = uint64_t{'.'} << (8 * digits);
        uint32_t rest = n;
        for (int i = digits - 1; i >= 0; --i) {
            entry |= uint64_t{'0' + rest % 10} << (8 * i);
            rest /= 10;
        }
        table[n] = entry | uint64_t(digits + 1) << 56;
    }
    return table;
}();

// Hundredths q below 10^6 written at p as "[-]W.FF" (the minus only when
// `negative` and q is not 0: a value a rounding error below zero reads as
// zero, not "-0.00"), the whole part with its point as one word of the
// table; the end. Up to 11 bytes at p may be overwritten.
[[gnu::always_inline]] inline char* writeHundredths(char* p, uint32_t q, bool negative) {
    if (negative && q != 0) *p++ = '-';
    const uint32_t whole = q / 100;
    const uint64_t entry = kWholeAndPoint[whole];
    std::memcpy(p, &entry, sizeof entry);
    p += entry >> 56;
    std::memcpy(p, base::detail::kFixedDigitPairs + 2 * (q - whole * 100), 2);
    return p + 2;
}

// SVGExport::num(v) written at p when it is short (base::writeShortFixed2);
// its end, or nullptr. Up to base::kShortFixedChars bytes at p may be
// overwritten.
[[gnu::always_inline]] inline char* writeShortNum(char* p, double v) {
    if constexpr (std::endian::native == std::endian::little) {
        // Hundredths below 10^6 that are not close to a half take the same
        // value as in base::writeShortFixed2.
        const double hundredths = std::fabs(v) * 100.0;
        if (hundredths < 999999.0) [[likely]] {
            const double nearest = (hundredths + 0x1p52) - 0x1p52;
            if (std::fabs(hundredths - nearest) < 0.4999) [[likely]]
                return writeHundredths(p, static_cast<uint32_t>(nearest), std::signbit(v));
        }
    }
    char* end = base::writeShortFixed2(p, v);
    // A value a rounding error below zero reads as zero, not "-0.00".
    if (end && end - p == 5 && std::memcmp(p, "-0.00", 5) == 0) {
        std::memcpy(p, "0.00", 4);
        --end;
    }
    return end;
}

// The most characters a command of N short numbers takes.
template <size_t N>
inline constexpr size_t kCommandChars = 2 + N * (base::kShortFixedChars + 1);

// The command ("L 1.00 2.00 ") at p and its end when every number is short;
// otherwise nullptr, with what was written at p of no use.
template <size_t N>
[[gnu::always_inline]] inline char* writeCommand(char* p, char letter, const double (&numbers)[N]) {
    *p++ = letter;
    *p++ = ' ';
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        // The numbers two at a time (a point's x and y), by the same steps
        // as writeShortNum takes for each; a pair where either is not short
        // or lies close to a half goes the single way.
        const __m128d magnitude = _mm_set1_pd(-0.0);
        const __m128d hundred = _mm_set1_pd(100.0), shortLimit = _mm_set1_pd(999999.0);
        const __m128d rounder = _mm_set1_pd(0x1p52), closeToHalf = _mm_set1_pd(0.4999);
        for (; i + 1 < N; i += 2) {
            const __m128d v = _mm_set_pd(numbers[i + 1], numbers[i]);
            const __m128d hundredths = _mm_mul_pd(_mm_andnot_pd(magnitude, v), hundred);
            const __m128d nearest = _mm_sub_pd(_mm_add_pd(hundredths, rounder), rounder);
            const __m128d off = _mm_andnot_pd(magnitude, _mm_sub_pd(hundredths, nearest));
            const __m128d fits = _mm_and_pd(_mm_cmplt_pd(hundredths, shortLimit), _mm_cmplt_pd(off, closeToHalf));
            if (_mm_movemask_pd(fits) != 3) [[unlikely]]
                break;
            const __m128i q = _mm_cvttpd_epi32(nearest);
            const int negative = _mm_movemask_pd(v);
            p = writeHundredths(p, static_cast<uint32_t>(_mm_cvtsi128_si32(q)), negative & 1);
            *p++ = ' ';
            p = writeHundredths(p, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(q, 4))), negative & 2);
            *p++ = ' ';
        }
    }
#endif
    for (; i < N; ++i) {
        p = writeShortNum(p, numbers[i]);
        if (!p) [[unlikely]]
            return nullptr;
        *p++ = ' ';
    }
    return p;
}

}  // namespace SvgPathText

// Path data for a context's d written in batches, for a writer of many
// commands in a row (glyph outlines): the commands gather in the writer's own
// buffer and reach d, as SvgCtx's moveTo … closePath would write them, when
// the buffer fills, at flush and when the writer goes. Nothing else may
// write to d in between. The commands are inline, so that a loop over an
// outline's points sets up their number writing once.
class SvgPathWriter {
public:
    explicit SvgPathWriter(std::string& d) : d_(d) {}
    SvgPathWriter(const SvgPathWriter&) = delete;
    SvgPathWriter& operator=(const SvgPathWriter&) = delete;
    ~SvgPathWriter() { flush(); }

    [[gnu::always_inline]] void moveTo(double x, double y) { command('M', {x, y}); }
    [[gnu::always_inline]] void lineTo(double x, double y) { command('L', {x, y}); }
    [[gnu::always_inline]] void curveTo(double x1, double y1, double x2, double y2, double x, double y) {
        command('C', {x1, y1, x2, y2, x, y});
    }
    [[gnu::always_inline]] void closePath() {
        if (sizeof buf_ - used_ < 2) flush();
        buf_[used_++] = 'Z';
        buf_[used_++] = ' ';
    }
    void flush();

private:
    template <size_t N>
    [[gnu::always_inline]] void command(char letter, const double (&numbers)[N]) {
        if (sizeof buf_ - used_ >= SvgPathText::kCommandChars<N>) [[likely]] {
            if (char* end = SvgPathText::writeCommand(buf_ + used_, letter, numbers)) [[likely]] {
                used_ = static_cast<size_t>(end - buf_);
                return;
            }
        }
        commandTheLongWay(letter, numbers);
    }
    // A command when the buffer is full or a number is long: what the
    // buffer holds goes to d, then the command, number by number.
    [[gnu::noinline]] void commandTheLongWay(char letter, std::span<const double> numbers);

    std::string& d_;
    size_t used_ = 0;
    char buf_[4096];
};
