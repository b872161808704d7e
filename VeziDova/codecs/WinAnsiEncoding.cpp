#include "VeziDova/codecs/WinAnsiEncoding.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/Utf.h"

namespace WinAnsiEncoding {
namespace {

// What code page 1252 puts in 0x80–0x9F (0x81, 0x8D, 0x8F, 0x90, 0x9D are
// unassigned), sorted by scalar for binary search. A constant table needs no
// first-use initialisation and is safe to read from any thread.
constexpr std::array<std::pair<char32_t, uint8_t>, 27> kCp1252High = {{
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F},
    {0x017D, 0x8E}, {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82},
    {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B}, {0x203A, 0x9B},
    {0x20AC, 0x80}, {0x2122, 0x99},
}};

static_assert(std::is_sorted(kCp1252High.begin(), kCp1252High.end()));

}  // namespace

std::optional<uint8_t> byte(char32_t scalar) {
    if ((scalar >= 32 && scalar <= 126) || (scalar >= 160 && scalar <= 255)) {
        return static_cast<uint8_t>(scalar);
    }
    auto it = std::lower_bound(kCp1252High.begin(), kCp1252High.end(), scalar,
                               [](const auto& entry, char32_t s) { return entry.first < s; });
    if (it != kCp1252High.end() && it->first == scalar) return it->second;
    return std::nullopt;
}

std::optional<std::string> encode(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto [scalar, len] = base::utf8Step(utf8, i);
        if (len == 0) return std::nullopt;
        auto b = byte(scalar);
        if (!b) return std::nullopt;
        out.push_back(static_cast<char>(*b));
        i += len;
    }
    return out;
}

bool canEncode(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto [scalar, len] = base::utf8Step(utf8, i);
        if (len == 0 || !byte(scalar)) return false;
        i += len;
    }
    return true;
}

}  // namespace WinAnsiEncoding
