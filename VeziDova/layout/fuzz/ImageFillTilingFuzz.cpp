// libFuzzer target: the JSON of an image object's tiling as a workspace file
// may hold it, read and then drawn: the copies over a box and the pixels of
// a small tile repeated over it, with the box's size taken from the first
// bytes (any bit pattern, NaN and infinities included). Copies must stay
// within the count asked for and meet the box; pixels must be the size
// asked for, or none.
//
// Input: two little-endian doubles (the box's width and height), then the
// JSON text of the tiling.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/model/JSONIO.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

double doubleAt(const uint8_t* p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    const double boxW = doubleAt(data), boxH = doubleAt(data + 8);
    std::optional<ImageFillTiling::Tiling> tiling;
    try {
        const JSONValue value = parseJSON(std::string_view(reinterpret_cast<const char*>(data + 16), size - 16));
        tiling = ImageFillTiling::decode(value);
    } catch (...) {
        // Text that is no JSON is the reader's answer, not a finding.
        return 0;
    }
    if (!tiling) return 0;
    constexpr size_t kMaxCopies = 64;
    if (const auto copies = ImageFillTiling::copies(*tiling, boxW, boxH, kMaxCopies)) {
        check(copies->size() <= kMaxCopies);
        for (const ImageFillTiling::Copy& c : *copies) check(c.x < boxW && c.y < boxH);
    }
    const RgbaImageData tile{std::vector<uint8_t>(3 * 2 * 4, 200), 3, 2};
    const ImageFillTiling::PixelSize shownSize = ImageFillTiling::pixelSize(3, 2, *tiling, boxW, boxH, 1 << 12);
    check(shownSize.width >= 1 && shownSize.height >= 1 && shownSize.width * shownSize.height <= 1 << 12);
    const RgbaImageData shown = ImageFillTiling::render(tile, *tiling, boxW, boxH, shownSize.width, shownSize.height);
    check(shown.pixels.empty() || shown.pixels.size() == static_cast<size_t>(shownSize.width * shownSize.height * 4));
    return 0;
}
