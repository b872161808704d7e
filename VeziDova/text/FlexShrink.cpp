/*
 * Splits label text into wrap pieces and shrinks a row of preferred widths to a given total.
 * tokenize walks the text character by character and lets isCJK decide whether each one stands
 * alone or joins the current word. distribute is independent of it and works on plain numbers,
 * repeating a proportional shrink until no further item falls below its minimum. Nothing is kept
 * between calls.
 */
#include "VeziDova/text/FlexShrink.h"

#include <cmath>

#include "VeziDova/text/TextScalars.h"

namespace FlexShrink {

namespace {

bool inCJKRanges(char32_t v) {
    return (v >= 0x3040 && v <= 0x30FF) || (v >= 0x3400 && v <= 0x4DBF) || (v >= 0x4E00 && v <= 0x9FFF) ||
           (v >= 0xF900 && v <= 0xFAFF) || (v >= 0x31F0 && v <= 0x31FF) || (v >= 0xAC00 && v <= 0xD7A3);
}

}  // namespace

bool hasPlane2or3Scalar(std::string_view character) {
    bool found = false;
    TextScalars::forEachScalar(character, [&](char32_t c) { found = found || (c >= 0x20000 && c <= 0x3FFFF); });
    return found;
}

bool isCJK(std::string_view character) {
    size_t count = 0;
    char32_t only = 0;
    TextScalars::forEachScalar(character, [&](char32_t c) {
        ++count;
        // Holds the last scalar seen, so it is meaningful only when the count ends at 1.
        only = c;
    });
    if (count == 1) return inCJKRanges(only);
    return count > 1 && hasPlane2or3Scalar(character);
}

std::vector<std::string> tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    std::string word;
    auto endWord = [&] {
        // The empty test keeps leading, trailing and repeated white space from producing empty
        // tokens.
        if (!word.empty()) tokens.push_back(std::move(word));
        word.clear();
    };
    TextScalars::forEachCharacter(text, [&](std::string_view ch) {
        if (TextScalars::isWhiteSpace(TextScalars::firstScalar(ch))) {
            endWord();
        } else if (isCJK(ch)) {
            // The pending word goes out first to keep text order: "ab漢c" gives "ab", "漢", "c".
            endWord();
            tokens.emplace_back(ch);
        } else {
            word.append(ch);
        }
    });
    endWord();
    return tokens;
}

std::vector<double> distribute(const std::vector<double>& preferred, const std::vector<double>& minimums,
                               double available) {
    const size_t n = preferred.size();
    double total = 0;
    for (double p : preferred) total += p;
    if (total <= available) return preferred;

    auto minimum = [&](size_t i) { return i < minimums.size() ? minimums[i] : 0.0; };
    std::vector<double> widths = preferred;
    std::vector<bool> frozen(n, false);
    for (size_t i = 0; i < n; ++i) {
        // An item that cannot shrink starts frozen at its minimum, which may be wider than its
        // preferred width.
        if (minimum(i) >= preferred[i]) {
            frozen[i] = true;
            widths[i] = minimum(i);
        }
    }
    std::vector<size_t> open;
    std::vector<double> share(n, 0.0);
    // A pass that does not return freezes at least one open item, so n + 1 passes are enough.
    for (size_t pass = 0; pass <= n; ++pass) {
        open.clear();
        double frozenSum = 0;
        double openPreferred = 0;
        for (size_t i = 0; i < n; ++i) {
            if (frozen[i]) {
                frozenSum += widths[i];
            } else {
                open.push_back(i);
                openPreferred += preferred[i];
            }
        }
        if (open.empty()) return widths;
        const double remaining = available - frozenSum - openPreferred;
        if (remaining >= 0) {
            for (size_t i : open) widths[i] = preferred[i];
            return widths;
        }
        // Avoids dividing by zero below.
        if (openPreferred <= 0) return widths;
        const double deficit = std::fabs(remaining);
        double violation = 0;
        for (size_t i : open) {
            // Preferred 100 and 50 in 90: the deficit is 60, so the shares are 60 and 30. If the
            // second has a minimum of 45, it freezes there, and the next pass gives the first 100
            // - 55 = 45.
            share[i] = preferred[i] - preferred[i] / openPreferred * deficit;
            widths[i] = share[i] <= minimum(i) ? minimum(i) : share[i];
            violation += widths[i] - share[i];
        }
        if (violation <= 0) return widths;
        for (size_t i : open) {
            if (widths[i] > share[i]) frozen[i] = true;
        }
    }
    return widths;
}

}  // namespace FlexShrink
