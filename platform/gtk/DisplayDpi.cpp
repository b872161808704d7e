#include "platform/gtk/DisplayDpi.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace platform::DisplayDpi {

namespace {

constexpr int64_t kMinFontDpi = 48, kMaxFontDpi = 480;
constexpr int kMaxScale = 8;

LONG clampedLong(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<LONG>::min(), hi = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(std::clamp(v, lo, hi));
}

// The far end of a side from start to end at oldDpi, at newDpi: its length
// scaled and rounded to the nearest pixel (halves away from zero).
LONG scaledEnd(LONG start, LONG end, UINT oldDpi, UINT newDpi) {
    const int64_t p = (int64_t(end) - start) * newDpi;
    const int64_t half = oldDpi / 2;
    const int64_t length = p >= 0 ? (p + half) / oldDpi : -((-p + half) / oldDpi);
    return clampedLong(start + length);
}

}  // namespace

UINT windowDpi(int scaleFactor, int xftDpi) {
    const int scale = std::clamp(scaleFactor, 1, kMaxScale);
    // Rounded to whole dots per inch, as Windows reports them.
    const int64_t fontDpi =
        xftDpi <= 0 ? 96 : std::clamp<int64_t>((int64_t(xftDpi) + 512) / 1024, kMinFontDpi, kMaxFontDpi);
    return static_cast<UINT>(fontDpi * scale);
}

RECT suggestedRect(const RECT& rect, UINT oldDpi, UINT newDpi) {
    // WM_DPICHANGED carries a DPI in 16 bits.
    constexpr UINT kMaxDpi = 0xFFFF;
    if (oldDpi == 0 || newDpi == 0 || oldDpi > kMaxDpi || newDpi > kMaxDpi || oldDpi == newDpi) return rect;
    return RECT{rect.left, rect.top, scaledEnd(rect.left, rect.right, oldDpi, newDpi),
                scaledEnd(rect.top, rect.bottom, oldDpi, newDpi)};
}

}  // namespace platform::DisplayDpi
