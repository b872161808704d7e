// The objects of the metafile comments (EMF+): brushes, pens, paths, images
// and fonts decoded from their bytes, the colour and gradient conventions
// they carry, the mapping of EMF+ world coordinates and widths to design
// pixels, and the small readers of record data. Every read is checked
// against the bytes first; what does not fit gives nothing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "base/Utf.h"

namespace {

using Bytes = std::span<const uint8_t>;

// Subtracts only after at is known to lie within the bytes, so neither side can wrap. With 12
// bytes, at 10 and n 4, the test is 2 >= 4 and fails, and a huge n fails the same way.
bool fits(Bytes b, uint64_t at, uint64_t n) { return at <= b.size() && b.size() - at >= n; }

uint32_t u32(Bytes b, uint64_t at) { return emfU32(b, at); }
float f32(Bytes b, uint64_t at) { return emfF32(b, at); }

std::vector<GradientStop> twoStops(uint32_t first, uint32_t second) {
    GradientStop a;
    a.pos = 0.0;
    a.color = emfPlusArgbHexWin(first);
    GradientStop b;
    b.pos = 1.0;
    b.color = emfPlusArgbHexWin(second);
    return {a, b};
}

// The preset blend colours at the offset when the flag asks for them; an
// unreadable list falls back to the two given colours, a single stop is no
// brush at all.
std::optional<std::vector<GradientStop>> gradientStops(Bytes b, uint32_t flags, uint64_t blendAt, uint32_t first,
                                                       uint32_t second) {
    if (flags & 0x04) {
        if (std::optional<std::vector<GradientStop>> stops = parseEmfPlusBlendColorsWin(b, blendAt)) {
            // The parser refuses a count of zero, so a list that arrives here holds at least one
            // stop.
            if (stops->size() == 1) return std::nullopt;
            return stops;
        }
    }
    return twoStops(first, second);
}

// Sets nothing but the gradient; fillOf in the records file looks at the gradient before the flat
// colour.
EmfPlusBrush gradientBrush(double angle, std::vector<GradientStop> stops) {
    Gradient g;
    g.type = "linear";
    g.angle = angle;
    g.stops = std::move(stops);
    EmfPlusBrush brush;
    brush.gradient = std::move(g);
    return brush;
}

std::optional<EmfPlusBrush> linearGradient(Bytes b) {
    // 48 bytes is the fixed part, which covers the size read at 24 and 28 and the two colours at
    // 32 and 36.
    if (b.size() < 48) return std::nullopt;
    const uint32_t flags = u32(b, 8);
    // The direction comes from the shape of the rectangle: 40 wide and 100 high gives 90 degrees,
    // 100 by 40 gives 0. Equal sides give 0, and so does a NaN, because the comparison is then
    // false.
    const double angle = std::abs(f32(b, 28)) > std::abs(f32(b, 24)) ? 90.0 : 0.0;
    // Flag 0x02 announces a matrix of 24 bytes ahead of the blend list, hence 48 + 24 = 72. The
    // offset is not checked here; the blend parser does that.
    const uint64_t blendAt = (flags & 0x02) ? 72 : 48;
    std::optional<std::vector<GradientStop>> stops = gradientStops(b, flags, blendAt, u32(b, 32), u32(b, 36));
    if (!stops) return std::nullopt;
    return gradientBrush(angle, std::move(*stops));
}

std::optional<EmfPlusBrush> pathGradient(Bytes b) {
    if (b.size() < 32) return std::nullopt;
    const uint32_t flags = u32(b, 8);
    const uint32_t centre = u32(b, 16);
    const uint64_t n = u32(b, 28);
    // The n surround colours start at 32, four bytes each. The sum is made in 64 bits, so the
    // largest 32-bit count cannot wrap it.
    const uint64_t o = 32 + 4 * n;
    if (!fits(b, 0, o + 4)) return std::nullopt;
    // The word at o is a byte length when flag 0x01 is set, otherwise a count of points of 8
    // bytes. With n = 2 and 4 points, o is 40, the boundary takes 32 bytes and p is 40 + 4 + 32 =
    // 76.
    const uint64_t boundary = (flags & 0x01) ? uint64_t(u32(b, o)) : uint64_t(u32(b, o)) * 8;
    const uint64_t p = o + 4 + boundary;
    // An end exactly at the last byte is accepted, as the optional parts may be absent.
    if (p > b.size()) return std::nullopt;
    double angle = 0;
    uint64_t optional = p;
    if ((flags & 0x02) && fits(b, p, 24)) {
        // The angle is that of the matrix's first row, that is, where the x axis ends up: a row of
        // (0, 1) gives 90 degrees.
        angle = std::atan2(double(f32(b, p + 4)), double(f32(b, p))) * 180 / std::numbers::pi;
        if (!std::isfinite(angle)) angle = 0;
        optional = p + 24;
    }
    // The first surround colour stands for the whole edge. Without one the centre colour serves
    // both ends, which gives an even fill. The check of o + 4 bytes above already covers the read
    // at 32.
    const uint32_t surround = n > 0 ? u32(b, 32) : centre;
    std::optional<std::vector<GradientStop>> stops = gradientStops(b, flags, optional, centre, surround);
    if (!stops) return std::nullopt;
    return gradientBrush(angle, std::move(*stops));
}

EmfPlusBrush solid(uint32_t argb) {
    EmfPlusBrush brush;
    brush.fillColor = emfPlusArgbHexWin(argb);
    brush.alpha = emfPlusKeptAlphaWin(argb);
    return brush;
}

// The optional parts of a pen in flag order: the fixed size, and for the
// counted and sized parts the bytes per unit of their first word (else 0).
struct PenPart {
    // Bit in the pen's flags word that says this part is present.
    uint32_t flag;
    uint64_t size;
    uint64_t elementSize;
};
// The order of the rows is the order of the parts in the bytes, so it must not change. Flag 0x0100
// with a first word of 3 takes 4 + 3 * 4 = 16 bytes; flag 0x0800 with the same word takes 4 + 3 *
// 1 = 7.
constexpr std::array<PenPart, 13> kPenParts = {{{0x0001, 24, 0},
                                                {0x0002, 4, 0},
                                                {0x0004, 4, 0},
                                                {0x0008, 4, 0},
                                                {0x0010, 4, 0},
                                                {0x0020, 4, 0},
                                                {0x0040, 4, 0},
                                                {0x0080, 4, 0},
                                                {0x0100, 4, 4},
                                                {0x0200, 4, 0},
                                                {0x0400, 4, 4},
                                                {0x0800, 4, 1},
                                                {0x1000, 4, 1}}};

// Several styles share a name, as 3 and 4 do; a style outside 1 to 5 gives no name, and the stroke
// then gets no dash.
std::optional<std::string> dashName(uint32_t style) {
    switch (style) {
        case 1: return "shortDash";
        case 2: return "dot";
        case 3:
        case 4: return "dashDot";
        case 5: return "shortDash";
        default: return std::nullopt;
    }
}

}  // namespace

// Probing, dual, the dpi values and emfPlusVectorDrawing are not touched, so what a probing pass
// has found outlives the reset.
void resetEmfPlusStateWin() {
    EmfPlusState& p = EmfPlusState::shared();
    p.objects.clear();
    p.pendingObjects.clear();
    p.worldTransform = EmfPlusMatrix{};
    p.saveStack.clear();
    p.pageScale = 1.0;
    // Unit 2 takes the default branch of emfPlusPageUnitFactorWin, where the page scale alone
    // counts.
    p.pageUnit = 2;
    p.lastRecordWasGetDC = false;
}

std::string emfPlusArgbHexWin(uint32_t argb) {
    // Exactly the size needed: the hash sign, six digits and the closing zero. The masks keep each
    // part to two digits. The top byte is left out: 0x80FF0010 gives #ff0010.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", unsigned((argb >> 16) & 0xFF), unsigned((argb >> 8) & 0xFF),
                  unsigned(argb & 0xFF));
    return buf;
}

// Nothing means fully opaque. An alpha of 0x80 gives 128 / 255, about 0.502, and zero alpha gives
// a real 0.0, so test for presence and not for truth of the number.
std::optional<double> emfPlusKeptAlphaWin(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 255) return std::nullopt;
    return a / 255.0;
}

std::optional<std::vector<GradientStop>> parseEmfPlusBlendColorsWin(std::span<const uint8_t> b, uint64_t start) {
    if (!fits(b, start, 4)) return std::nullopt;
    const uint64_t c = u32(b, start);
    // All positions come first, then all colours. Three stops need 4 + 24 bytes, with the colours
    // at start + 16. Checking this before reserve keeps a false count from asking for more memory
    // than the data can justify.
    if (c == 0 || !fits(b, start, 4 + 8 * c)) return std::nullopt;
    std::vector<GradientStop> stops;
    stops.reserve(c);
    for (uint64_t i = 0; i < c; ++i) {
        GradientStop s;
        const double pos = f32(b, start + 4 + 4 * i);
        // The stop is kept with its colour when its position is not a finite number. Positions are
        // neither sorted nor clamped to 0 to 1.
        s.pos = std::isfinite(pos) ? pos : 0.0;
        s.color = emfPlusArgbHexWin(u32(b, start + 4 + 4 * c + 4 * i));
        stops.push_back(std::move(s));
    }
    return stops;
}

std::optional<EmfPlusBrush> parseEmfPlusBrushWin(std::span<const uint8_t> b) {
    if (b.size() < 8) return std::nullopt;
    // The word at 4 selects the kind of brush; the layout of what follows depends on it.
    switch (u32(b, 4)) {
        case 0:
            if (b.size() < 12) return std::nullopt;
            return solid(u32(b, 8));
        case 1:
            // Drawn as a flat fill in the colour at 12. A brush too short to hold it shares the
            // grey of the next case.
            if (b.size() >= 16) return solid(u32(b, 12));
            [[fallthrough]];
        case 2: {
            EmfPlusBrush brush;
            brush.fillColor = "#cccccc";
            return brush;
        }
        case 3: return pathGradient(b);
        case 4: return linearGradient(b);
        default: return std::nullopt;
    }
}

std::optional<EmfPlusPen> parseEmfPlusPenWin(std::span<const uint8_t> b) {
    if (b.size() < 20) return std::nullopt;
    const uint32_t flags = u32(b, 8);
    EmfPlusPen pen;
    // Taken unchecked: emfPlusMapWidthWin turns a zero or non-finite width into 1.0.
    pen.width = f32(b, 16);
    uint64_t at = 20;
    // The brush follows the optional parts, so its offset is known only after stepping over each
    // one present. Flags 0x0021 mean 24 bytes and then 4: the dash style is read at 44 and the
    // brush starts at 48.
    for (const PenPart& part : kPenParts) {
        if (!(flags & part.flag)) continue;
        // Two checks are needed: this one so that the count word can be read, the next so that the
        // elements it announces are there too.
        if (!fits(b, at, part.size)) return std::nullopt;
        uint64_t size = part.size;
        if (part.elementSize) size += uint64_t(u32(b, at)) * part.elementSize;
        if (!fits(b, at, size)) return std::nullopt;
        if (part.flag == 0x0020) pen.dash = dashName(u32(b, at));
        at += size;
    }
    if (at >= b.size()) return std::nullopt;
    const std::optional<EmfPlusBrush> brush = parseEmfPlusBrushWin(b.subspan(at));
    if (!brush) return std::nullopt;
    pen.color = brush->fillColor;
    pen.gradient = brush->gradient;
    pen.alpha = brush->alpha;
    return pen;
}

// Signed number of one or two bytes, chosen by the top bit of the first. One byte holds 7 bits:
// 0x3F is 63 and 0x7F is 127 - 128 = -1. Two bytes hold 15 bits: 0x81 0x00 is 256 and 0xFF 0xFF is
// -1. On failure pos stays where it was.
std::optional<double> emfPlusReadRelativeIntWin(std::span<const uint8_t> b, uint64_t& pos) {
    if (pos >= b.size()) return std::nullopt;
    const uint8_t first = b[pos];
    if (!(first & 0x80)) {
        pos += 1;
        return double((first & 0x40) ? int(first) - 128 : int(first));
    }
    if (pos + 1 >= b.size()) return std::nullopt;
    const int v = ((first & 0x7F) << 8) | b[pos + 1];
    pos += 2;
    return double((v & 0x4000) ? v - 0x8000 : v);
}

// Gives commands already in design pixels, as each point goes through emfPlusMapPointWin here.
// Drawing must therefore not map them again.
std::optional<std::vector<BezierCmd2>> parseEmfPlusPathWin(std::span<const uint8_t> b) {
    if (b.size() < 12) return std::nullopt;
    const uint64_t n = u32(b, 4);
    if (n == 0) return std::nullopt;
    const uint32_t flags = u32(b, 8);
    std::vector<CGPoint> points;
    uint64_t typesAt = 0;
    if (flags & 0x0800) {
        uint64_t pos = 12;
        double x = 0, y = 0;
        // Each point is an offset from the one before, starting at (0, 0). Nothing is reserved for
        // n, which is unproven at this stage; the loop ends as soon as the bytes run out.
        for (uint64_t i = 0; i < n; ++i) {
            const std::optional<double> dx = emfPlusReadRelativeIntWin(b, pos);
            if (!dx) return std::nullopt;
            const std::optional<double> dy = emfPlusReadRelativeIntWin(b, pos);
            if (!dy) return std::nullopt;
            x += *dx;
            y += *dy;
            points.push_back(emfPlusMapPointWin(x, y));
        }
        typesAt = pos;
    } else {
        const bool compressed = flags & 0x4000;
        // Per point, two coordinates of 2 or 4 bytes and one type byte: 5 or 9. Three compressed
        // points take 15 bytes, with the types at 12 + 12 = 24.
        if (!fits(b, 12, (compressed ? 5 : 9) * n)) return std::nullopt;
        points.reserve(n);
        for (uint64_t i = 0; i < n; ++i)
            points.push_back(emfPlusMapPointWin(emfPlusCoordAtWin(2 * i, compressed, b, 12),
                                                emfPlusCoordAtWin(2 * i + 1, compressed, b, 12)));
        typesAt = 12 + (compressed ? 4 : 8) * n;
    }
    if (!fits(b, typesAt, n)) return std::nullopt;
    std::vector<BezierCmd2> commands;
    for (uint64_t i = 0; i < n;) {
        // The low four bits hold the point type; the upper bits are dropped.
        const uint8_t t = b[typesAt + i] & 0x0F;
        BezierCmd2 cmd;
        // A curve uses this point and the next two, and the types of those two are not looked at.
        // If fewer than two follow, the point falls to the other branch.
        if (t == 3 && i + 2 < n) {
            cmd.cmd = "C";
            cmd.x1 = points[i].x;
            cmd.y1 = points[i].y;
            cmd.x2 = points[i + 1].x;
            cmd.y2 = points[i + 1].y;
            cmd.x = points[i + 2].x;
            cmd.y = points[i + 2].y;
            i += 3;
        } else {
            // A line needs a point to start from, so a point with no command before it becomes a
            // move whatever its type.
            cmd.cmd = (t != 0 && !commands.empty()) ? "L" : "M";
            cmd.x = points[i].x;
            cmd.y = points[i].y;
            i += 1;
        }
        commands.push_back(std::move(cmd));
    }
    return commands;
}

std::optional<EmfPlusImage> parseEmfPlusImageWin(std::span<const uint8_t> b) {
    if (b.size() < 12 || u32(b, 4) != 1) return std::nullopt;
    if (b.size() < 28 || u32(b, 24) != 1) return std::nullopt;
    const Bytes data = b.subspan(28);
    if (data.size() < 9) return std::nullopt;
    static constexpr uint8_t png[] = {0x89, 0x50, 0x4E, 0x47};
    static constexpr uint8_t jpeg[] = {0xFF, 0xD8};
    static constexpr uint8_t gif[] = {0x47, 0x49, 0x46};
    EmfPlusImage image;
    // The kind is judged by the leading bytes of the data, and data that matches none of the three
    // is refused.
    if (bytesHavePrefixWin(data, png))
        image.mime = "image/png";
    else if (bytesHavePrefixWin(data, jpeg))
        image.mime = "image/jpeg";
    else if (bytesHavePrefixWin(data, gif))
        image.mime = "image/gif";
    else
        return std::nullopt;
    // Copies the bytes, since the span only views the record.
    image.data.assign(data.begin(), data.end());
    return image;
}

std::optional<EmfPlusFont> parseEmfPlusFontWin(std::span<const uint8_t> b) {
    if (b.size() < 24) return std::nullopt;
    const double em = f32(b, 4);
    if (!std::isfinite(em) || em <= 0) return std::nullopt;
    EmfPlusFont font;
    font.sizeEm = em;
    const uint32_t style = u32(b, 12);
    font.bold = style & 1;
    font.italic = style & 2;
    const uint64_t length = u32(b, 20);
    // A name that is absent or does not fit leaves the family empty but keeps the font; drawString
    // then sets no font name. The check also comes before the string is allocated.
    if (length != 0 && fits(b, 24, 2 * length)) {
        std::u16string units(length, u'\0');
        for (uint64_t i = 0; i < length; ++i) units[i] = char16_t(emfU16(b, 24 + 2 * i));
        font.family = base::utf16ToUtf8(units);
    }
    return font;
}

// Device pixels per page unit. At 96 dpi and scale 1, unit 3 gives 96 / 72 = 1.33 and unit 6 gives
// 96 / 25.4 = 3.78. The horizontal dpi serves both axes.
double emfPlusPageUnitFactorWin() {
    const EmfPlusState& p = EmfPlusState::shared();
    switch (p.pageUnit) {
        case 3: return p.pageScale * p.dpiX / 72;
        case 4: return p.pageScale * p.dpiX;
        case 5: return p.pageScale * p.dpiX / 300;
        case 6: return p.pageScale * p.dpiX / 25.4;
        default: return p.pageScale;
    }
}

// Goes through the world matrix, the page factor, the window and viewport of the classic state,
// and last the design scale. With zero origins, a window extent of 1000 and a viewport extent of
// 500, x = 200 becomes device 100. The order matters, because the window origin is subtracted
// after the page factor.
CGPoint emfPlusMapPointWin(double x, double y) {
    const EmfPlusMatrix& m = EmfPlusState::shared().worldTransform;
    const double factor = emfPlusPageUnitFactorWin();
    const double wx = (x * m.m11 + y * m.m21 + m.dx) * factor;
    const double wy = (x * m.m12 + y * m.m22 + m.dy) * factor;
    const EmfImportContext& c = EmfImportContext::shared();
    const EmfGdiState& s = c.state;
    // A zero window extent counts as 1, which avoids dividing by zero.
    const auto nonZero = [](int32_t e) { return e == 0 ? 1.0 : double(e); };
    const double dx = s.viewportOrgX + s.viewportExtX * (wx - s.windowOrgX) / nonZero(s.windowExtX);
    const double dy = s.viewportOrgY + s.viewportExtY * (wy - s.windowOrgY) / nonZero(s.windowExtY);
    return {dx * c.designPxPerDeviceX, dy * c.designPxPerDeviceY};
}

// Averages the mapped lengths of w along x and along y; subtracting the mapped origin removes any
// shift. Scales of 2 and 4 turn a width of 3 into (6 + 12) / 2 = 9.
double emfPlusMapWidthWin(double w) {
    const CGPoint o = emfPlusMapPointWin(0, 0);
    const CGPoint a = emfPlusMapPointWin(w, 0);
    const CGPoint b = emfPlusMapPointWin(0, w);
    const double r = (std::hypot(a.x - o.x, a.y - o.y) + std::hypot(b.x - o.x, b.y - o.y)) / 2;
    return std::isfinite(r) && r > 0 ? r : 1.0;
}

// Makes no bounds check of its own, so callers test the range first. The index counts single
// coordinates, not points: point i has its x at 2 * i.
double emfPlusCoordAtWin(uint64_t i, bool compressed, std::span<const uint8_t> b, uint64_t base) {
    // The cast restores the sign: 0xFFFF is -1, not 65535.
    if (compressed) return double(int16_t(emfU16(b, base + 2 * i)));
    return f32(b, base + 4 * i);
}

double emfPlusCoordAtOrZeroWin(uint64_t i, bool compressed, std::span<const uint8_t> b) {
    const uint64_t size = compressed ? 2 : 4;
    // Coordinates start after a word of 4 bytes, so index 1 lies at 6 when compressed and at 8
    // otherwise.
    if (!fits(b, 4 + size * i, size)) return 0;
    return emfPlusCoordAtWin(i, compressed, b, 4);
}

double emfPlusFloatAtOrZeroWin(uint64_t offset, std::span<const uint8_t> b) {
    if (!fits(b, offset, 4)) return 0;
    return f32(b, offset);
}

bool bytesHavePrefixWin(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    // The length test must come first, because std::equal reads as many bytes as the prefix has.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}
