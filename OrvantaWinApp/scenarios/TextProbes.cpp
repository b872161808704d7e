/*
 * Turns texts into numbers and pixels that the text scenarios can compare with the layout page.
 * One probe lays out a two-part text, one rasterises a fixed word into a caller's canvas, and one
 * maps a character of an open edit control to a client point. The probes do not call each other;
 * the last one also reads the layout offsets, so it needs the page already placed and the control
 * still open.
 */
#include "OrvantaWinApp/scenarios/TextProbes.h"

#include <algorithm>
#include <cmath>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/text/TextLayoutModel.h"

namespace {

// The scratch box holds 260 × 260 = 67600 bytes. A glyph whose padded rows need more is still
// measured and advanced over, but not drawn.
constexpr int32_t kGlyphBoxSide = 260;
constexpr int32_t kTestWordLeft = 6;

// GDI's 65 coverage levels as an 8-bit grey level; 64 is full ink.
uint8_t inkLevel(uint8_t coverage) { return coverage < 64 ? static_cast<uint8_t>(coverage * 255 / 64) : 255; }

}  // namespace

bool isLineBreakCharWin(char32_t c) { return c == U'\n' || c == U'\r'; }

TextLinesProbe textLinesForSeparatorWin(const std::string& separator) {
    Annotation text;
    text.type = "text";
    text.text = "AAA" + separator + "BBB";
    text.color = "#000000";
    text.size = 24;
    text.textAlign = "left";
    text.autoWidth = true;
    text.x = 300;
    text.y = 300;
    text.w = 2;
    text.rotation = 0;
    const TextLayout::Result result = TextLayout::layout(TextLayout::makeTextLayoutModel(text));
    return {static_cast<int64_t>(result.lineTops.size()), result.bh};
}

TestWordProbe drawTestWordWin(int32_t px, QVGlyphBaker* baker, int32_t top, int32_t canvasHeight,
                              int32_t canvasWidth, std::vector<uint8_t>& canvas) {
    TestWordProbe out;
    if (!baker || canvasWidth <= 0 || canvasHeight <= 0) return out;
    const size_t needed = static_cast<size_t>(canvasWidth) * static_cast<size_t>(canvasHeight) * 4;
    // A canvas shorter than width × height × 4 bytes is left untouched and the zero probe is
    // returned; 100 × 50 needs 20000 bytes.
    if (canvas.size() < needed) return out;
    int64_t x = kTestWordLeft;
    std::vector<uint8_t> box(static_cast<size_t>(kGlyphBoxSide) * kGlyphBoxSide);
    for (const char c : std::string("test")) {
        std::fill(box.begin(), box.end(), uint8_t{0});
        int32_t w = 0, h = 0;
        float originX = 0, originY = 0, advance = 0;
        qvGlyphBakerRasterize(baker, static_cast<uint32_t>(c), px, 0, box.data(), static_cast<int32_t>(box.size()), &w,
                              &h, &originX, &originY, &advance);
        out.tallest = std::max(out.tallest, h);
        // Bitmap rows are padded to a multiple of four bytes, so a glyph 5 wide is read with a
        // stride of 8; using w itself would shear it.
        const int64_t stride = (static_cast<int64_t>(w) + 3) / 4 * 4;
        if (w >= 1 && h >= 1 && stride * h <= static_cast<int64_t>(box.size())) {
            for (int64_t r = 0; r < h; ++r) {
                const int64_t row = static_cast<int64_t>(top) + r;
                if (row < 0 || row >= canvasHeight) continue;
                for (int64_t col = 0; col < w; ++col) {
                    const int64_t cx = x + col;
                    if (cx < 0 || cx >= canvasWidth) continue;
                    // Coverage 32 gives ink 127 and so grey 128; coverage 64 gives 0, which is
                    // black.
                    const uint8_t grey = static_cast<uint8_t>(255 - inkLevel(box[static_cast<size_t>(r * stride + col)]));
                    uint8_t* p = canvas.data() + (static_cast<size_t>(row) * static_cast<size_t>(canvasWidth) +
                                                  static_cast<size_t>(cx)) * 4;
                    p[0] = p[1] = p[2] = grey;
                    p[3] = 255;
                }
            }
        }
        // A non-finite advance counts as 0, and the clamp below keeps the cast to an integer in
        // range.
        const double step = std::isfinite(advance) ? std::round(static_cast<double>(advance)) : 0;
        x += std::max<int64_t>(1, static_cast<int64_t>(std::clamp(step, -1e9, 1e9)));
        // The sum takes the unrounded advance, so it can differ from the distance the pen moved.
        out.totalAdvance += advance;
    }
    return out;
}

std::pair<int32_t, int32_t> editCharClientPointWin(int64_t index, HWND edit, double zoom,
                                                   const TextLayout::Result& layout, double editorTop,
                                                   const Annotation& annotation) {
    POINTL point{0, 0};
    SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), static_cast<LPARAM>(index));
    const double px = point.x;
    const double py = point.y;
    // With zoom 2, px 30, annotation x 100 and offset 10 this gives (15 + 100) × 2 + 10 = 240.
    const double x = std::round(static_cast<double>(gLayoutOffX.get()) + (px / zoom + annotation.x.value_or(0)) * zoom);
    // editorTop is taken off first, so py counts from the editor's first line. With zoom 2, bh 40,
    // topInset 4, py 20, editorTop 8, y 100 and offset 0 the result is 2 × (18 + 6 + 4 + 100) =
    // 256.
    const double y = std::round(static_cast<double>(gLayoutOffY.get()) +
                                zoom * ((layout.bh - layout.topInset) * 0.5 + (py - editorTop) / zoom +
                                        layout.topInset + annotation.y.value_or(0)));
    const auto toInt = [](double v) {
        // Casting a double outside the int32_t range is undefined, so the value is clamped first.
        return static_cast<int32_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    };
    return {toInt(x), toInt(y)};
}
