// The metafile import's shared state: the coordinate mapping from logical
// units to design pixels, the graphics state and its save stack, the pens,
// brushes and fonts the metafile creates and selects, the styling of objects
// from them, and the readers of the arrays inside a record.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "platform/EmfFormat.h"

namespace {

// The import context lives behind this holder and not as a plain static object, so reset can swap
// in a new one. The function-local static starts out null, and shared() fills it on first use.
std::unique_ptr<EmfImportContext>& contextHolder() {
    static std::unique_ptr<EmfImportContext> holder;
    return holder;
}

std::unique_ptr<EmfPlusState>& plusHolder() {
    static std::unique_ptr<EmfPlusState> holder;
    return holder;
}

// Indexed directly by the GDI stock object number: 0 to 5 are brushes, 6 to 8 pens. Stock object
// 7, the black pen, gives "#000000", while 5 and 8, the null brush and null pen, give
// "transparent". Lookups must check n <= 8 first, since numbers above that have no entry here.
constexpr std::array<const char*, 9> kStockColors = {"#ffffff", "#c0c0c0", "#808080", "#404040", "#000000",
                                                     "transparent", "#ffffff", "#000000", "transparent"};

// Record types of the state records.
constexpr uint32_t kSetWindowExtEx = 9;
constexpr uint32_t kSetWindowOrgEx = 10;
constexpr uint32_t kSetViewportExtEx = 11;
constexpr uint32_t kSetViewportOrgEx = 12;
constexpr uint32_t kSetMapMode = 17;
constexpr uint32_t kCreatePen = 38;
constexpr uint32_t kCreateMonoBrush = 93;
constexpr uint32_t kCreateDibPatternBrushPt = 94;

// Hatched and pattern brushes fill with one light grey.
constexpr const char* kPatternBrushColor = "#cccccc";

// Guards the divisions in the mapping functions, because a record can set a window extent to 0. A
// negative extent passes through with its sign, which is what flips an axis.
double nonZero(int32_t extent) { return extent == 0 ? 1.0 : static_cast<double>(extent); }

// The six floats follow the order of XFORM's own members: eM11, eM12, eM21, eM22, eDx, eDy.
// Callers check the record length first, as floats past its end would read as 0.
XFORM readXform(EmfRecordBytes r, uint64_t at) {
    return XFORM{emfF32(r, at), emfF32(r, at + 4), emfF32(r, at + 8), emfF32(r, at + 12), emfF32(r, at + 16),
                 emfF32(r, at + 20)};
}

// Turns a metric map mode into an extent pair that covers one inch: the window extent is the
// number of logical units per inch and the viewport extent is 96 device pixels. In MM_LOMETRIC,
// 254 units map to 96 pixels. Modes not listed leave the extents as they are.
void setMapMode(EmfGdiState& s, uint32_t mode) {
    int32_t units = 0;
    switch (mode) {
        case 2: units = 254; break;    // MM_LOMETRIC
        case 3: units = 2540; break;   // MM_HIMETRIC
        case 4: units = 100; break;    // MM_LOENGLISH
        case 5: units = 1000; break;   // MM_HIENGLISH
        case 6: units = 1440; break;   // MM_TWIPS
        default: return;
    }
    s.windowExtX = units;
    // Y grows upwards in these modes but downwards on the device, so the window extent is
    // negative. A logical y of 254 in MM_LOMETRIC lands at -96.
    s.windowExtY = -units;
    s.viewportExtX = 96;
    s.viewportExtY = 96;
}

// Stores only the handle; the attributes are looked up when something is drawn. Stock handles are
// sorted by number, others by the kind their create record noted in objKind.
void selectObject(EmfImportContext& c, uint32_t h) {
    EmfGdiState& s = c.state;
    if (h & emf::kStockObjectBit) {
        const uint32_t n = h & ~emf::kStockObjectBit;
        if (n <= 5 || n == 18)
            s.brushObj = h;
        else if (n <= 8 || n == 19)
            s.penObj = h;
        else if ((n >= 10 && n <= 14) || n == 16 || n == 17)
            s.fontObj = h;
        // Stock numbers outside the three groups, such as 15, the default palette, change no
        // selection.
        return;
    }
    const auto it = c.objKind.find(h);
    // A handle with no create record behind it is ignored, so the previous pen, brush and font
    // stay selected.
    if (it == c.objKind.end()) return;
    switch (it->second) {
        case EmfObjKind::pen: s.penObj = h; break;
        case EmfObjKind::brush: s.brushObj = h; break;
        case EmfObjKind::font: s.fontObj = h; break;
    }
}

// The LOGFONTW of EMR_EXTCREATEFONTINDIRECTW starts at offset 12.
void createFont(EmfImportContext& c, EmfRecordBytes r) {
    constexpr uint64_t lf = 12;
    constexpr uint64_t faceAt = lf + 28;
    // The face name is 32 UTF-16 units, 64 bytes, at offset 40, so the record needs at least 104
    // bytes. A shorter one creates no font, and selecting its handle then has no effect unless
    // that index was already in use.
    if (r.size() < faceAt + 64) return;
    const uint32_t index = emfU32(r, 8);
    std::array<char16_t, 32> face{};
    for (size_t i = 0; i < face.size(); ++i) face[i] = static_cast<char16_t>(emfU16(r, faceAt + 2 * i));
    EmfFontInfo font;
    // Height keeps the sign it has in the record. In LOGFONTW a negative value means character
    // height and a positive one cell height, so users of this field have to handle both.
    font.heightLogical = emfI32(r, lf);
    font.escapementTenthDeg = emfI32(r, lf + 8);
    font.weight = emfI32(r, lf + 16);
    font.italic = r[lf + 20] != 0;
    font.faceName = stringFromWideBufferWin(face);
    c.fonts[index] = std::move(font);
    // The kind must be recorded with the table entry, because selectObject consults objKind alone
    // to decide which selection a handle replaces.
    c.objKind[index] = EmfObjKind::font;
}

}  // namespace

EmfImportContext& EmfImportContext::shared() {
    auto& holder = contextHolder();
    if (!holder) holder = std::make_unique<EmfImportContext>();
    return *holder;
}

// Replaces the whole context, so mapping, saved states, object tables, path and z counter all
// start afresh. References taken from shared() before this call dangle afterwards and must be
// fetched again.
void EmfImportContext::reset() { contextHolder() = std::make_unique<EmfImportContext>(); }

EmfPlusState& EmfPlusState::shared() {
    auto& holder = plusHolder();
    if (!holder) holder = std::make_unique<EmfPlusState>();
    return *holder;
}

// As with the import context, the old state is destroyed here, so no reference to it may be kept
// across the call.
void EmfPlusState::reset() { plusHolder() = std::make_unique<EmfPlusState>(); }

uint32_t emfU32(EmfRecordBytes r, uint64_t at) {
    uint32_t v = 0;
    // Testing the offset first keeps the unsigned subtraction from wrapping. A read that does not
    // fit yields 0, so callers that must tell a missing field from a real zero check the record
    // size themselves. The memcpy also permits unaligned offsets.
    if (at <= r.size() && r.size() - at >= 4) std::memcpy(&v, r.data() + at, 4);
    return v;
}

int32_t emfI32(EmfRecordBytes r, uint64_t at) { return static_cast<int32_t>(emfU32(r, at)); }

uint16_t emfU16(EmfRecordBytes r, uint64_t at) {
    uint16_t v = 0;
    if (at <= r.size() && r.size() - at >= 2) std::memcpy(&v, r.data() + at, 2);
    return v;
}

float emfF32(EmfRecordBytes r, uint64_t at) {
    // The bits go through emfU32 for its bounds check, so a float beyond the record reads as 0.0.
    const uint32_t bits = emfU32(r, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Maps in three steps: world transform, window to viewport, then device to design pixels. With an
// identity transform, window origin 100 and extent 1000, viewport origin 0 and extent 500, x = 300
// gives 500 * 200 / 1000 = 100 device pixels. It reads the state at the time of the call, so
// records must be applied in file order.
CGPoint emfMapPointWin(double x, double y) {
    const EmfImportContext& c = EmfImportContext::shared();
    const EmfGdiState& s = c.state;
    const XFORM& m = s.xform;
    const double wx = x * double(m.eM11) + y * double(m.eM21) + double(m.eDx);
    const double wy = x * double(m.eM12) + y * double(m.eM22) + double(m.eDy);
    const double dx = s.viewportOrgX + s.viewportExtX * (wx - s.windowOrgX) / nonZero(s.windowExtX);
    const double dy = s.viewportOrgY + s.viewportExtY * (wy - s.windowOrgY) / nonZero(s.windowExtY);
    return {dx * c.designPxPerDeviceX, dy * c.designPxPerDeviceY};
}

// Scales a length, so origins and translation play no part. The two axis scales are averaged, as
// are the two design factors: with axis scales 2 and 4 and both factors 0.5, a width of 10 becomes
// 10 * 3 * 0.5 = 15.
double emfMapWidthWin(double w) {
    const EmfImportContext& c = EmfImportContext::shared();
    const EmfGdiState& s = c.state;
    const XFORM& m = s.xform;
    // The row length of the matrix is how far a unit step along x travels, so rotation does not
    // change the width. The absolute value does the same for flipped axes.
    const double sx = std::abs(s.viewportExtX / nonZero(s.windowExtX)) *
                      std::sqrt(double(m.eM11) * m.eM11 + double(m.eM12) * m.eM12);
    const double sy = std::abs(s.viewportExtY / nonZero(s.windowExtY)) *
                      std::sqrt(double(m.eM21) * m.eM21 + double(m.eM22) * m.eM22);
    return w * (sx + sy) / 2 * (c.designPxPerDeviceX + c.designPxPerDeviceY) / 2;
}

double emfPenSizeWin(const EmfPenInfo& pen) {
    // A zero or negative width counts as one logical unit, and the result never drops below 0.1,
    // so a thin pen stays visible after scaling.
    return std::max(emfMapWidthWin(pen.widthLogical > 0 ? pen.widthLogical : 1.0) * kEmfPointsPerDesignPx, 0.1);
}

EmfPenInfo emfCurrentPenWin() {
    const EmfImportContext& c = EmfImportContext::shared();
    const std::optional<uint32_t> h = c.state.penObj;
    if (!h) return {};
    if (*h & emf::kStockObjectBit) {
        const uint32_t n = *h & ~emf::kStockObjectBit;
        // The brush entries 0 to 5 cannot arrive through selectObject, which stores only 6 to 8
        // and 19 as pens. Number 19, the DC pen, falls through to the default pen.
        if (n <= 8) return EmfPenInfo{1.0, kStockColors[n], 0};
        return {};
    }
    const auto it = c.pens.find(*h);
    return it == c.pens.end() ? EmfPenInfo{} : it->second;
}

EmfBrushInfo emfCurrentBrushWin() {
    const EmfImportContext& c = EmfImportContext::shared();
    const std::optional<uint32_t> h = c.state.brushObj;
    if (!h) return {};
    if (*h & emf::kStockObjectBit) {
        const uint32_t n = *h & ~emf::kStockObjectBit;
        // Number 18, the DC brush, has no colour in the table and gets the default brush below.
        if (n <= 8) return EmfBrushInfo{kStockColors[n], 0};
        return {};
    }
    const auto it = c.brushes.find(*h);
    return it == c.brushes.end() ? EmfBrushInfo{} : it->second;
}

EmfFontInfo emfCurrentFontWin() {
    const EmfImportContext& c = EmfImportContext::shared();
    const std::optional<uint32_t> h = c.state.fontObj;
    if (!h) return {};
    if (*h & emf::kStockObjectBit) {
        const uint32_t n = *h & ~emf::kStockObjectBit;
        EmfFontInfo font;
        // These are the fixed-width stock fonts. The other stock fonts keep the default face name.
        if (n == 10 || n == 11 || n == 16) font.faceName = "Courier New";
        return font;
    }
    const auto it = c.fonts.find(*h);
    return it == c.fonts.end() ? EmfFontInfo{} : it->second;
}

std::optional<std::string> emfDashNameForPenStyleWin(uint32_t penStyle) {
    // The low four bits hold the line style; the higher ones carry cap, join and pen type. Solid
    // (0), null (5) and inside-frame (6) have no dash name and give nullopt, so a caller has to
    // separate the null pen itself.
    switch (penStyle & 0xF) {
        case 1: return "shortDash";
        case 2: return "dot";
        case 3: return "dashDot";
        case 4: return "dashDot";
        case 7: return "shortDash";
        case 8: return "fineDot";
        default: return std::nullopt;
    }
}

// Styles an annotation from the objects selected right now, so it has to run before the next state
// record is applied.
void emfApplyPenBrushWin(Annotation& a, bool filled) {
    EmfImportContext& c = EmfImportContext::shared();
    const EmfPenInfo pen = emfCurrentPenWin();
    a.color = pen.colorHex;
    a.size = emfPenSizeWin(pen);
    const uint32_t style = static_cast<uint32_t>(pen.style) & 0xF;
    if (const auto dash = emfDashNameForPenStyleWin(style))
        a.lineDash = *dash;
    else if (style == 5) {
        // Style 5 is PS_NULL: no outline is drawn, though a fill can still be set below.
        a.color = "transparent";
        a.size = 0.0;
    }
    // Each styled object takes the next number, which keeps the metafile's drawing order: later
    // objects lie on top.
    c.zCounter += 1;
    a.z = c.zCounter;
    if (filled) {
        const EmfBrushInfo brush = emfCurrentBrushWin();
        // With a null brush fillColor is left as the annotation had it, not set to "transparent".
        if (brush.colorHex != "transparent") a.fillColor = brush.colorHex;
    }
}

std::optional<Annotation> emfPolygonAnnotationWin(const std::vector<CGPoint>& points, bool closed) {
    // Returning before styling means a rejected shape uses up no z value.
    if (points.size() < 2) return std::nullopt;
    Annotation a;
    a.type = "polygon";
    std::vector<std::vector<double>> mapped;
    mapped.reserve(points.size());
    for (const CGPoint& p : points) {
        const CGPoint m = emfMapPointWin(p.x, p.y);
        mapped.push_back({m.x, m.y});
    }
    a.points = std::move(mapped);
    a.closed = closed;
    // Only closed shapes are filled; an open polyline gets the pen alone.
    emfApplyPenBrushWin(a, closed);
    return a;
}

std::optional<size_t> emfLastMoveToIndexWin(const std::vector<BezierCmd2>& commands) {
    // The decrement sits in the condition so that the unsigned index can reach 0 without wrapping,
    // and an empty list skips the loop. For M, L, M, L the result is 2, the start of the current
    // subpath.
    for (size_t i = commands.size(); i-- > 0;)
        if (commands[i].cmd == "M") return i;
    return std::nullopt;
}

namespace {

// How many items of the given size fit in the record from the offset on.
uint64_t fitting(EmfRecordBytes r, uint64_t offset, uint64_t count, uint64_t itemSize) {
    // Without this test the subtraction below would wrap to a huge number.
    if (offset > r.size()) return 0;
    // The count comes from the record and may exceed the data, so it is capped before anything is
    // reserved or read. A 40-byte record with offset 28, count 5 and 8-byte items yields 12 / 8 =
    // 1 item.
    return std::min(count, (r.size() - offset) / itemSize);
}

}  // namespace

std::vector<CGPoint> emfReadPointLArrayWin(EmfRecordBytes r, uint64_t offset, uint64_t count) {
    std::vector<CGPoint> out;
    const uint64_t n = fitting(r, offset, count, 8);
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i) out.emplace_back(emfI32(r, offset + 8 * i), emfI32(r, offset + 8 * i + 4));
    return out;
}

// Coordinates here are 16-bit pairs, four bytes a point. The cast to int16_t restores the sign:
// 0xFFFF becomes -1, not 65535.
std::vector<CGPoint> emfReadPointSArrayWin(EmfRecordBytes r, uint64_t offset, uint64_t count) {
    std::vector<CGPoint> out;
    const uint64_t n = fitting(r, offset, count, 4);
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i)
        out.emplace_back(static_cast<int16_t>(emfU16(r, offset + 4 * i)),
                         static_cast<int16_t>(emfU16(r, offset + 4 * i + 2)));
    return out;
}

std::vector<uint32_t> emfReadUInt32ArrayWin(EmfRecordBytes r, uint64_t offset, uint64_t count) {
    std::vector<uint32_t> out;
    const uint64_t n = fitting(r, offset, count, 4);
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i) out.push_back(emfU32(r, offset + 4 * i));
    return out;
}

// Each vertex is 16 bytes: two 32-bit coordinates, then 16-bit red, green, blue and alpha. Alpha,
// at offset 14, is not read. Positions stay in logical units.
std::vector<EmfTriVertex> emfReadTriVertexArrayWin(EmfRecordBytes r, uint64_t offset, uint64_t count) {
    std::vector<EmfTriVertex> out;
    const uint64_t n = fitting(r, offset, count, 16);
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t at = offset + 16 * i;
        // The colour value sits in the high byte of each channel, so 0xFF00 becomes 255 / 255 =
        // 1.0 and 0x8000 becomes 128 / 255, about 0.5.
        out.push_back(EmfTriVertex{double(emfI32(r, at)), double(emfI32(r, at + 4)),
                                   (emfU16(r, at + 8) >> 8) / 255.0, (emfU16(r, at + 10) >> 8) / 255.0,
                                   (emfU16(r, at + 12) >> 8) / 255.0});
    }
    return out;
}

// Each pair holds the vertex indices of two opposite corners. They are not checked against a
// vertex array here.
std::vector<std::pair<uint32_t, uint32_t>> emfReadGradientRectArrayWin(EmfRecordBytes r, uint64_t offset,
                                                                       uint64_t count) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const uint64_t n = fitting(r, offset, count, 8);
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i) out.emplace_back(emfU32(r, offset + 8 * i), emfU32(r, offset + 8 * i + 4));
    return out;
}

std::vector<double> emfVertexAxisValuesWin(const std::vector<uint32_t>& indices, bool horizontal,
                                           const std::vector<EmfTriVertex>& vertices) {
    std::vector<double> out;
    // Indices beyond the vertex array are dropped, so the result can be shorter than the index
    // list, or empty. Callers must not pair it with indices by position or take a minimum without
    // checking.
    for (const uint32_t i : indices)
        if (i < vertices.size()) out.push_back(horizontal ? vertices[i].x : vertices[i].y);
    return out;
}

std::vector<double> emfVertexXsWin(const std::vector<uint32_t>& indices, const std::vector<EmfTriVertex>& vertices) {
    return emfVertexAxisValuesWin(indices, true, vertices);
}

std::vector<double> emfVertexYsWin(const std::vector<uint32_t>& indices, const std::vector<EmfTriVertex>& vertices) {
    return emfVertexAxisValuesWin(indices, false, vertices);
}

// Returns true when the record type belongs here, even if the record is too short to apply, and
// false when the caller has to handle it. Fields start at offset 8, after the type and size words.
bool applyEmfStateRecordWin(EmfRecordBytes r) {
    EmfImportContext& c = EmfImportContext::shared();
    EmfGdiState& s = c.state;
    const uint32_t type = emfU32(r, 0);
    switch (type) {
        case kSetWindowExtEx:
            if (r.size() < 16) return true;
            s.windowExtX = emfI32(r, 8);
            s.windowExtY = emfI32(r, 12);
            return true;
        case kSetWindowOrgEx:
            if (r.size() < 16) return true;
            s.windowOrgX = emfI32(r, 8);
            s.windowOrgY = emfI32(r, 12);
            return true;
        case kSetViewportExtEx:
            if (r.size() < 16) return true;
            s.viewportExtX = emfI32(r, 8);
            s.viewportExtY = emfI32(r, 12);
            return true;
        case kSetViewportOrgEx:
            if (r.size() < 16) return true;
            s.viewportOrgX = emfI32(r, 8);
            s.viewportOrgY = emfI32(r, 12);
            return true;
        case kSetMapMode:
            if (r.size() >= 12) setMapMode(s, emfU32(r, 8));
            return true;
        case emf::EMR_SETTEXTALIGN:
            if (r.size() >= 12) s.textAlign = emfU32(r, 8);
            return true;
        case emf::EMR_SETTEXTCOLOR:
            if (r.size() >= 12) s.textColor = emfU32(r, 8);
            return true;
        case emf::EMR_MOVETOEX:
            if (r.size() < 16) return true;
            // The current point stays in logical units, so it is mapped with whatever transform is
            // in force when it is used.
            s.curX = emfI32(r, 8);
            s.curY = emfI32(r, 12);
            // Path points, by contrast, are mapped at once, so a later change of mapping does not
            // move them.
            if (c.buildingPath) {
                const CGPoint p = emfMapPointWin(s.curX, s.curY);
                BezierCmd2 m;
                m.cmd = "M";
                m.x = p.x;
                m.y = p.y;
                c.pathCmds.push_back(std::move(m));
            }
            return true;
        case emf::EMR_SAVEDC:
            // Copies the graphics state only; object tables, the open path and the z counter are
            // not saved. The limit bounds memory for files with endless saves.
            if (c.stack.size() < kEmfMaxSavedStates) c.stack.push_back(s);
            return true;
        case emf::EMR_RESTOREDC:
            // Every RestoreDC goes back one level, whatever level it names.
            if (!c.stack.empty()) {
                c.state = std::move(c.stack.back());
                c.stack.pop_back();
            }
            return true;
        case emf::EMR_SETWORLDTRANSFORM:
            if (r.size() >= 32) s.xform = readXform(r, 8);
            return true;
        case emf::EMR_MODIFYWORLDTRANSFORM: {
            if (r.size() < 36) return true;
            const XFORM m = readXform(r, 8);
            switch (emfU32(r, 32)) {
                case 1: s.xform = XFORM{}; break;
                // The record's matrix goes first, then the current one. If the current transform
                // doubles and the record adds 10, x = 1 gives (1 + 10) * 2 = 22. CombineTransform
                // allows its output to be one of its inputs.
                case 2: CombineTransform(&s.xform, &m, &s.xform); break;
                // Here the current transform goes first: the same example gives 1 * 2 + 10 = 12.
                case 3: CombineTransform(&s.xform, &s.xform, &m); break;
                case 4: s.xform = m; break;
                default: break;
            }
            return true;
        }
        case emf::EMR_SELECTOBJECT:
            if (r.size() >= 12) selectObject(c, emfU32(r, 8));
            return true;
        case kCreatePen: {
            // ihPen, lopnStyle, lopnWidth (POINTL), lopnColor.
            if (r.size() < 28) return true;
            const uint32_t index = emfU32(r, 8);
            // Only the x part of the POINTL is the width; the y part at offset 20 is skipped.
            c.pens[index] = EmfPenInfo{double(emfI32(r, 16)), hexColorStringWin(emfU32(r, 24)), emfI32(r, 12)};
            c.objKind[index] = EmfObjKind::pen;
            return true;
        }
        case emf::EMR_CREATEBRUSHINDIRECT: {
            // ihBrush, lbStyle, lbColor, lbHatch.
            if (r.size() < 24) return true;
            const uint32_t index = emfU32(r, 8);
            const uint32_t style = emfU32(r, 12);
            std::string color = style == BS_SOLID  ? hexColorStringWin(emfU32(r, 16))
                                : style == BS_NULL ? std::string("transparent")
                                                   : std::string(kPatternBrushColor);
            c.brushes[index] = EmfBrushInfo{std::move(color), static_cast<int32_t>(style)};
            c.objKind[index] = EmfObjKind::brush;
            return true;
        }
        case emf::EMR_DELETEOBJECT:
            // Accepted without effect: the entry stays in its table until a create record of the
            // same kind reuses the index or the context is reset.
            return true;
        case emf::EMR_EXTCREATEFONTINDIRECTW:
            createFont(c, r);
            return true;
        case kCreateMonoBrush:
        case kCreateDibPatternBrushPt: {
            if (r.size() < 12) return true;
            const uint32_t index = emfU32(r, 8);
            // Style 3 is BS_PATTERN. The bitmap is not read; the grey stands in for it.
            c.brushes[index] = EmfBrushInfo{kPatternBrushColor, 3};
            c.objKind[index] = EmfObjKind::brush;
            return true;
        }
        case emf::EMR_EXTCREATEPEN: {
            // ihPen, offBmi, cbBmi, offBits, cbBits, then LOGPEN_EX: elpPenStyle,
            // elpWidth, elpBrushStyle, elpColor.
            if (r.size() < 44) return true;
            const uint32_t index = emfU32(r, 8);
            // The style keeps its cap, join and type bits; they are masked off when the dash is
            // chosen. The colour at offset 40 is used whatever the brush style at 36 says.
            c.pens[index] =
                EmfPenInfo{double(emfU32(r, 32)), hexColorStringWin(emfU32(r, 40)), emfI32(r, 28)};
            c.objKind[index] = EmfObjKind::pen;
            return true;
        }
        default:
            return false;
    }
}
