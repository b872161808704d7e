// The metafile's text runs as text objects: characters decoded, font, colour
// and alignment from the import state, and a run that continues the last
// text object on its line appended to it.

#include <algorithm>
#include <cmath>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Utf.h"

namespace {

// Turns one text-out record of a metafile into a text annotation. The characters are decoded
// first, and a run that yields none leaves nothing behind. Font, colour, alignment and scale then
// come from the shared import context, and the reference point becomes the left and top edge of
// the text box. The run is either added to the last annotation or appended as a new one. In both
// cases its right edge goes into lastTextRight, which the next run is measured against.
constexpr uint32_t kGlyphIndex = 0x0010;  // ETO_GLYPH_INDEX
// The fixed fields read below end at byte 56, so this one size check covers them all.
constexpr uint64_t kTextHead = 76;

// The start is checked first because the subtraction would wrap otherwise. The count is cut to
// whole units that remain: 20 characters at byte 90 of a 100-byte record give 5.
std::string decodeWide(EmfRecordBytes r, uint64_t at, uint64_t chars) {
    if (at > r.size()) return {};
    const uint64_t n = std::min(chars, (r.size() - at) / 2);
    std::u16string units(static_cast<size_t>(n), u'\0');
    for (uint64_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(emfU16(r, at + 2 * i));
    return base::utf16ToUtf8(units);
}

std::string decodeNarrow(EmfRecordBytes r, uint64_t at, uint64_t chars) {
    if (at > r.size()) return {};
    const uint64_t n = std::min({chars, r.size() - at, uint64_t(INT32_MAX)});
    // MultiByteToWideChar reports a length of 0 as an error, which would lead into the UTF-8
    // fallback.
    if (n == 0) return {};
    const char* bytes = reinterpret_cast<const char*>(r.data() + at);
    const int count = static_cast<int>(n);
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, bytes, count, nullptr, 0);
    if (wideLength < 1) return base::repairUtf8(std::string_view(bytes, n));
    std::u16string wide(static_cast<size_t>(wideLength), u'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, bytes, count, wide.data(), wideLength);
    if (written < 1) return {};
    wide.resize(static_cast<size_t>(written));
    return base::utf16ToUtf8(wide);
}

// The gap may go either way: at a height of 20 px, a run starting less than 12 px before or after
// the last right edge still joins.
bool joinsLastRun(const EmfImportContext& c, const Annotation& last, const std::string& colorHex, double sizePt,
                  bool bold, const EmfFontInfo& font, double rotation, double y, double runLeft, double heightPx) {
    return last.type == "text" && last.color == colorHex && last.size && std::abs(*last.size - sizePt) < 0.01 &&
           last.bold.value_or(false) == bold && last.italic.value_or(false) == font.italic &&
           last.fontName.value_or("") == font.faceName && std::abs(last.rotation.value_or(0) - rotation) < 0.01 &&
           last.y && std::abs(*last.y - y) < 2.0 && c.lastTextRight &&
           std::abs(runLeft - *c.lastTextRight) < 0.6 * heightPx;
}

}  // namespace

void importEmfTextWin(EmfRecordBytes r, bool wide) {
    if (r.size() < kTextHead) return;
    EmfImportContext& c = EmfImportContext::shared();
    const uint32_t chars = emfU32(r, 44);
    if (chars == 0) return;
    if (emfU32(r, 52) & kGlyphIndex) {
        dlog("EMF: ETO_GLYPH_INDEX のテキストは取り込まない(グリフ番号列のため文字へ復元不可)");
        return;
    }
    const uint64_t offString = emfU32(r, 48);
    const std::string text = wide ? decodeWide(r, offString, chars) : decodeNarrow(r, offString, chars);
    if (text.empty()) return;

    const EmfFontInfo font = emfCurrentFontWin();
    const CGPoint ref = emfMapPointWin(emfI32(r, 36), emfI32(r, 40));
    const double heightPx = emfMapWidthWin(std::max(std::abs(font.heightLogical), 4.0));
    const double sizePt = std::max(heightPx * kEmfPointsPerDesignPx, 1.0);
    const std::string colorHex = hexColorStringWin(c.state.textColor);
    const bool bold = font.weight >= 600;
    // Escapement counts tenths of a degree counterclockwise, so 450 becomes -45.
    const double rotation = font.escapementTenthDeg / -10.0;
    // The record's bounds are already in device units, so they are only scaled and skip the
    // logical mapping.
    const double runLeft = c.designPxPerDeviceX * emfI32(r, 8);
    const double runRight = c.designPxPerDeviceX * emfI32(r, 16);

    double x = ref.x, y = ref.y;
    const uint32_t align = c.state.textAlign;
    // Left and top alignment have none of these bits, so the layout is measured only when the box
    // must move.
    if (align & 0x1E) {
        TextLayout::Model model;
        model.text = text;
        model.sizePt = sizePt;
        model.color = colorHex;
        model.bold = bold;
        model.italic = font.italic;
        model.align = "left";
        model.autoWidth = true;
        model.w = 0;
        model.noWrap = true;
        model.opacity = 1.0;
        const TextLayout::Result laid = TextLayout::layout(model);
        // Baseline (24) contains the bit of bottom (8), so the masked value is compared whole.
        switch (align & 24) {
            case 8: y = ref.y - laid.bh; break;
            case 24: y = ref.y - (laid.ascent + laid.topInset); break;
            default: break;
        }
        switch (align & 6) {
            case 2: x = ref.x - laid.w; break;
            case 6: x = ref.x - 0.5 * laid.w; break;
            default: break;
        }
    }

    if (!c.annots.empty()) {
        // Only the newest annotation can grow, so anything drawn in between ends the line.
        Annotation& last = c.annots.back();
        if (joinsLastRun(c, last, colorHex, sizePt, bold, font, rotation, y, runLeft, heightPx)) {
            last.text = last.text.value_or("") + text;
            c.lastTextRight = runRight;
            return;
        }
    }

    Annotation a;
    a.type = "text";
    a.text = text;
    a.x = x;
    a.y = y;
    a.w = 2.0;
    a.autoWidth = true;
    a.size = sizePt;
    a.color = colorHex;
    a.bold = bold;
    a.italic = font.italic;
    if (!font.faceName.empty()) a.fontName = font.faceName;
    a.rotation = rotation;
    // The alignment is already worked into x.
    a.textAlign = "left";
    c.zCounter += 1;
    a.z = c.zCounter;
    c.lastTextRight = runRight;
    emfAppendAnnotationWin(std::move(a));
}
