/*
 * Small conversions that check their input and report failure as an absent value: system text to
 * UTF-8, an object's bounds to an index box, and command-line text to a number or a file-type
 * match. They share no state and can be called in any order.
 */
#include "OrvantaWinApp/startup/WinStrings.h"

#include <algorithm>
#include <charconv>

#include "VeziDova/annot/LayoutRender.h"
#include "base/Utf.h"

std::optional<std::string> utf16ZeroTerminatedWin(std::span<const char16_t> buffer, bool repair) {
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    const std::u16string_view text(buffer.data(), static_cast<size_t>(end - buffer.begin()));
    // Without repair, surrogates are checked before decoding. A high one directly followed by a
    // low one, such as D83D DE00, is stepped over as a pair; either one alone rejects the whole
    // text.
    if (!repair) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                return std::nullopt;
            }
        }
    }
    return base::utf16ToUtf8(text);
}

std::optional<IndexBoundsWin> annotationIndexBoundsWin(const Annotation& annotation) {
    const auto bounds = LayoutRender::annotationBounds(annotation);
    if (!bounds) return std::nullopt;
    // The minimum size widens the box to the right and downwards only; its origin stays at the
    // drawn minimum.
    return IndexBoundsWin{bounds->minX, bounds->minY, std::max(bounds->maxX - bounds->minX, 1.0f),
                          std::max(bounds->maxY - bounds->minY, 1.0f)};
}

std::optional<int64_t> signedDecimalWin(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // One sign has been removed by now, so a second one, as in "+-5", or a sign with no digits is
    // refused.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t maxPositive = uint64_t{INT64_MAX};
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        // The magnitude 9223372036854775808 is valid only with a minus sign. It is returned as
        // INT64_MIN directly, because it does not fit in int64_t and so cannot be cast first and
        // negated afterwards.
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

bool endsWithIgnoringCaseWin(std::string_view text, std::string_view lowerSuffix) {
    if (text.size() < lowerSuffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
    // Only the text's letters are folded, so a capital in the suffix would never match.
    return std::equal(tail.begin(), tail.end(), lowerSuffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}
