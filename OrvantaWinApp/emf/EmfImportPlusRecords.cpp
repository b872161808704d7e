// The records inside the metafile comments (EMF+): the walk over one
// comment, the header, transforms, saved states, page settings and clip, the
// object records (continued ones joined, bounded in size), and the fills,
// strokes, images and strings that become layout objects. In a file that
// also holds the classic picture only the path fills are drawn from here.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "base/Base64.h"
#include "base/Utf.h"

namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint32_t kEmfPlusId = 0x2B464D45;
constexpr uint16_t kHeader = 0x4001;
constexpr uint16_t kObject = 0x4008;
constexpr uint16_t kFillRects = 0x400A;
constexpr uint16_t kDrawRects = 0x400B;
constexpr uint16_t kFillEllipse = 0x400E;
constexpr uint16_t kDrawEllipse = 0x400F;
constexpr uint16_t kFillPath = 0x4014;
constexpr uint16_t kDrawPath = 0x4015;
constexpr uint16_t kDrawImage = 0x401A;
constexpr uint16_t kDrawImagePoints = 0x401B;
constexpr uint16_t kDrawString = 0x401C;
constexpr uint16_t kSave = 0x4025;
constexpr uint16_t kRestore = 0x4026;
constexpr uint16_t kSetWorldTransform = 0x402A;
constexpr uint16_t kResetWorldTransform = 0x402B;
constexpr uint16_t kMultiplyWorldTransform = 0x402C;
constexpr uint16_t kTranslateWorldTransform = 0x402D;
constexpr uint16_t kScaleWorldTransform = 0x402E;
constexpr uint16_t kRotateWorldTransform = 0x402F;
constexpr uint16_t kSetPageTransform = 0x4030;
constexpr uint16_t kResetClip = 0x4031;
constexpr uint16_t kSetClipRect = 0x4032;
constexpr uint16_t kSetClipPath = 0x4033;
constexpr uint16_t kSetClipRegion = 0x4034;
constexpr uint16_t kGetDC = 0x4004;
constexpr uint16_t kStrokeFillPath = 0x4037;

// Says that the fill value is a colour and not a brush id. Object records use the same bit for
// continuation, so its meaning depends on the record type.
constexpr uint16_t kColorFlag = 0x8000;
constexpr uint16_t kCompressedFlag = 0x4000;
// Picks the side on which a new transform is multiplied; see applyTransform.
constexpr uint16_t kAfterFlag = 0x2000;

bool fits(Bytes b, uint64_t at, uint64_t n) { return at <= b.size() && b.size() - at >= n; }

// Tells drawing records from those that set state or store objects. The walk uses it to set
// emfPlusVectorDrawing, in probing passes too.
bool isVectorDrawing(uint16_t type) {
    return (type >= 0x4009 && type <= 0x401C) || type == 0x4036 || type == 0x4037;
}

// A × B: a point goes through A first, then B.
EmfPlusMatrix multiply(const EmfPlusMatrix& a, const EmfPlusMatrix& b) {
    EmfPlusMatrix r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
    // The first matrix's shift is carried through the second. A shift of 10 followed by a scale of
    // 2 gives 20; the scale followed by the shift gives 10.
    r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
    r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
    return r;
}

bool finite(const EmfPlusMatrix& m) {
    return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) && std::isfinite(m.m22) &&
           std::isfinite(m.dx) && std::isfinite(m.dy);
}

// A transform with a value that is not a finite number leaves the world
// transform as it was.
void applyTransform(const EmfPlusMatrix& m, uint16_t flags) {
    EmfPlusMatrix& w = EmfPlusState::shared().worldTransform;
    // Without the flag the new matrix acts on points before the present transform. If that one
    // scales by 2 and m shifts by 10, the result shifts by 20; with the flag it shifts by 10.
    const EmfPlusMatrix result = (flags & kAfterFlag) ? multiply(w, m) : multiply(m, w);
    if (finite(result)) w = result;
}

// Reads 24 bytes from at; both callers test the record's length beforehand.
EmfPlusMatrix readMatrix(Bytes d, uint64_t at) {
    return EmfPlusMatrix{emfF32(d, at), emfF32(d, at + 4), emfF32(d, at + 8),
                         emfF32(d, at + 12), emfF32(d, at + 16), emfF32(d, at + 20)};
}

const EmfPlusObjectValue* objectAt(uint32_t id) {
    const EmfPlusState& p = EmfPlusState::shared();
    // The mask would make id 0x100 look like 0, which is why objectOf refuses large ids before it
    // calls this.
    const auto it = p.objects.find(static_cast<uint8_t>(id & 0xFF));
    return it == p.objects.end() ? nullptr : &it->second;
}

template <typename T>
const T* objectOf(uint32_t id) {
    if (id > kEmfPlusMaxObjectId) return nullptr;
    const EmfPlusObjectValue* v = objectAt(id);
    // A slot that holds another kind of object gives null, just like an empty one, so callers need
    // one test. The pointer leads into the shared map and must not be kept beyond the record, as a
    // later object record may replace or erase the slot.
    return v ? std::get_if<T>(v) : nullptr;
}

// Colour and gradient are never both set by fillOf; both may be empty when a brush has neither.
struct Fill {
    std::optional<std::string> color;
    std::optional<Gradient> gradient;
    std::optional<double> opacity;
};

// Nothing when a brush id names no brush.
std::optional<Fill> fillOf(uint16_t flags, uint32_t value) {
    Fill f;
    // With the colour flag the value is the colour itself and no object is looked up.
    if (flags & kColorFlag) {
        f.color = emfPlusArgbHexWin(value);
        f.opacity = emfPlusKeptAlphaWin(value);
        return f;
    }
    const EmfPlusBrush* brush = objectOf<EmfPlusBrush>(value);
    if (!brush) return std::nullopt;
    // The gradient wins over a flat colour.
    if (brush->gradient)
        f.gradient = brush->gradient;
    else
        f.color = brush->fillColor;
    f.opacity = brush->alpha;
    return f;
}

void applyFill(Annotation& a, const Fill& f) {
    // The outline is made invisible, so the shape shows its fill alone.
    a.color = "transparent";
    a.size = 0.0;
    if (f.gradient)
        a.fillGradient = f.gradient;
    else if (f.color)
        a.fillColor = f.color;
    if (f.opacity) a.fillOpacity = f.opacity;
}

void applyStroke(Annotation& a, const EmfPlusPen& pen, bool path) {
    // Black remains when no other colour is found. For a path, a pen without a flat colour lends
    // the colour of its first gradient stop, if it has one.
    std::string color = "#000000";
    if (pen.color)
        color = *pen.color;
    else if (path && pen.gradient && pen.gradient->stops && !pen.gradient->stops->empty() &&
             pen.gradient->stops->front().color)
        color = *pen.gradient->stops->front().color;
    a.color = color;
    // The width is mapped with the transform in force when the stroke is drawn, then turned from
    // design pixels into points.
    a.size = emfPlusMapWidthWin(pen.width) * kEmfPointsPerDesignPx;
    if (pen.alpha) a.strokeOpacity = pen.alpha;
    if (pen.dash) a.lineDash = pen.dash;
    if (path && pen.gradient) a.strokeGradient = pen.gradient;
}

// Every object made from these records goes through here. The counter in the shared context rises
// by one each time, so z follows the order of the records.
void append(Annotation a) {
    EmfImportContext& c = EmfImportContext::shared();
    c.zCounter += 1;
    a.z = c.zCounter;
    emfAppendAnnotationWin(std::move(a));
}

struct Box {
    double x, y, w, h;
};

// Maps two opposite corners and sorts them, so negative sizes and mirrored axes still give a
// positive box. Corners that land on (10, 10) and (4, 20) give x 4, y 10, w 6, h 10.
Box mappedBox(double x, double y, double w, double h) {
    const CGPoint a = emfPlusMapPointWin(x, y);
    const CGPoint b = emfPlusMapPointWin(x + w, y + h);
    return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// A coordinate past the end of the data counts as 0, so a cut record gives a smaller or displaced
// shape instead of a read beyond the bytes.
double coordOrZero(Bytes d, uint64_t base, uint64_t i, bool compressed) {
    const uint64_t size = compressed ? 2 : 4;
    if (!fits(d, base + size * i, size)) return 0;
    return emfPlusCoordAtWin(i, compressed, d, base);
}

// Four coordinates from base: x, y, width and height, 8 bytes when compressed and 16 otherwise.
Box rectAt(Bytes d, uint64_t base, bool compressed) {
    return mappedBox(coordOrZero(d, base, 0, compressed), coordOrZero(d, base, 1, compressed),
                     coordOrZero(d, base, 2, compressed), coordOrZero(d, base, 3, compressed));
}

Annotation boxAnnotation(const char* type, const Box& b) {
    Annotation a;
    a.type = type;
    a.x = b.x;
    a.y = b.y;
    a.w = b.w;
    a.h = b.h;
    return a;
}

void fillRects(Bytes d, uint16_t flags) {
    if (d.size() < 8) return;
    const std::optional<Fill> fill = fillOf(flags, emfU32(d, 0));
    if (!fill) return;
    const bool compressed = flags & kCompressedFlag;
    const uint64_t size = compressed ? 8 : 16;
    const uint64_t n = emfU32(d, 4);
    // Ends at the count or at the last rectangle that is wholly there, whichever comes first. 40
    // bytes of uncompressed data hold (40 - 8) / 16 = 2 rectangles, even if the count says a
    // million.
    for (uint64_t i = 0; i < n && fits(d, 8, (i + 1) * size); ++i) {
        Annotation a = boxAnnotation("rect", rectAt(d, 8 + i * size, compressed));
        applyFill(a, *fill);
        append(std::move(a));
    }
}

void drawRects(Bytes d, uint16_t flags) {
    // The pen id sits in the low byte of the flags, so the data begins with the count and the
    // rectangles follow at 4, not at 8 as in fillRects.
    const EmfPlusPen* pen = objectOf<EmfPlusPen>(flags & 0xFF);
    if (!pen || d.size() < 4) return;
    const bool compressed = flags & kCompressedFlag;
    const uint64_t size = compressed ? 8 : 16;
    const uint64_t n = emfU32(d, 0);
    for (uint64_t i = 0; i < n && fits(d, 4, (i + 1) * size); ++i) {
        Annotation a = boxAnnotation("rect", rectAt(d, 4 + i * size, compressed));
        applyStroke(a, *pen, false);
        append(std::move(a));
    }
}

void ellipse(Bytes d, uint16_t flags, bool filled) {
    if (d.size() < 8) return;
    const bool compressed = flags & kCompressedFlag;
    // A filled ellipse has its colour or brush word first; an outlined one begins with the
    // rectangle.
    const Box b = rectAt(d, filled ? 4 : 0, compressed);
    // Written as a negated test so that NaN sizes are refused along with tiny ones. It also drops
    // a record too short to hold its size, whose missing values read as 0.
    if (!(b.w > 0.01 && b.h > 0.01)) return;
    Annotation a = boxAnnotation("ellipse", b);
    if (filled) {
        const std::optional<Fill> fill = fillOf(flags, emfU32(d, 0));
        if (!fill) return;
        applyFill(a, *fill);
    } else {
        const EmfPlusPen* pen = objectOf<EmfPlusPen>(flags & 0xFF);
        if (!pen) return;
        applyStroke(a, *pen, false);
    }
    append(std::move(a));
}

Annotation pathAnnotation(const EmfPlusPath& path) {
    Annotation a;
    a.type = "bezier";
    // Copies the commands, so the stored path can be drawn again by later records.
    a.commands = path.commands;
    a.closed = true;
    return a;
}

void fillPath(Bytes d, uint16_t flags) {
    const EmfPlusPath* path = objectOf<EmfPlusPath>(flags & 0xFF);
    if (!path || path->commands.empty() || d.size() < 4) return;
    const std::optional<Fill> fill = fillOf(flags, emfU32(d, 0));
    // A fill with neither colour nor gradient would add an invisible shape, so nothing is added.
    if (!fill || (!fill->color && !fill->gradient)) return;
    Annotation a = pathAnnotation(*path);
    applyFill(a, *fill);
    append(std::move(a));
}

void drawPath(Bytes d, uint16_t flags) {
    const EmfPlusPath* path = objectOf<EmfPlusPath>(flags & 0xFF);
    if (!path || path->commands.empty() || d.size() < 4) return;
    // Here the flags name the path and the pen id comes from the data, the reverse of rectangles
    // and ellipses. objectOf matters for this full 32-bit value, since it refuses ids past the
    // limit.
    const EmfPlusPen* pen = objectOf<EmfPlusPen>(emfU32(d, 0));
    if (!pen) return;
    Annotation a = pathAnnotation(*path);
    applyStroke(a, *pen, true);
    append(std::move(a));
}

void image(Bytes d, uint16_t flags, bool points) {
    const EmfPlusImage* img = objectOf<EmfPlusImage>(flags & 0xFF);
    if (!img || d.size() < 24) return;
    const bool compressed = flags & kCompressedFlag;
    Box b{};
    if (points) {
        // Three points: the parallelogram's corners, kept as their bounds.
        std::array<CGPoint, 3> p;
        for (uint64_t i = 0; i < 3; ++i)
            p[i] = emfPlusMapPointWin(coordOrZero(d, 28, 2 * i, compressed), coordOrZero(d, 28, 2 * i + 1, compressed));
        const double x0 = std::min({p[0].x, p[1].x, p[2].x}), x1 = std::max({p[0].x, p[1].x, p[2].x});
        const double y0 = std::min({p[0].y, p[1].y, p[2].y}), y1 = std::max({p[0].y, p[1].y, p[2].y});
        b = Box{x0, y0, x1 - x0, y1 - y0};
    } else {
        b = rectAt(d, 24, compressed);
    }
    // Each side is at least one design pixel, so a flat or collapsed image still has an area.
    Annotation a = boxAnnotation("image", Box{b.x, b.y, std::max(b.w, 1.0), std::max(b.h, 1.0)});
    // The picture travels inside the object as a data URL, in its original encoding; nothing is
    // decoded here.
    std::string url = "data:" + img->mime + ";base64,";
    base::appendBase64(url, img->data);
    a.dataUrl = std::move(url);
    append(std::move(a));
}

void drawString(Bytes d, uint16_t flags) {
    if (d.size() < 28) return;
    const EmfPlusFont* font = objectOf<EmfPlusFont>(flags & 0xFF);
    if (!font) return;
    const uint64_t length = emfU32(d, 8);
    // The text starts at 28 with two bytes per unit. The length is tested before the string is
    // allocated, so a false count costs no memory.
    if (length == 0 || !fits(d, 28, 2 * length)) return;
    std::u16string units(length, u'\0');
    for (uint64_t i = 0; i < length; ++i) units[i] = char16_t(emfU16(d, 28 + 2 * i));
    // Zero units at both ends are trimmed, those inside stay. Text made of nothing but zeros adds
    // no object.
    const size_t first = units.find_first_not_of(u'\0');
    if (first == std::u16string::npos) return;
    units = units.substr(first, units.find_last_not_of(u'\0') - first + 1);
    Annotation a;
    a.type = "text";
    a.text = base::utf16ToUtf8(units);
    const CGPoint p = emfPlusMapPointWin(emfPlusFloatAtOrZeroWin(12, d), emfPlusFloatAtOrZeroWin(16, d));
    a.x = p.x;
    a.y = p.y;
    a.w = 2.0;
    a.autoWidth = true;
    // The em size is mapped like a line width and so follows the scale of the transform; the
    // result is never below one point.
    a.size = std::max(kEmfPointsPerDesignPx * emfPlusMapWidthWin(font->sizeEm), 1.0);
    a.bold = font->bold;
    a.italic = font->italic;
    if (!font->family.empty()) a.fontName = font->family;
    a.textAlign = "left";
    const uint32_t value = emfU32(d, 0);
    // Unlike a fill, text is still drawn when its brush is missing or has no flat colour; it is
    // then black.
    std::string color = "#000000";
    if (flags & kColorFlag)
        color = emfPlusArgbHexWin(value);
    else if (const EmfPlusBrush* brush = objectOf<EmfPlusBrush>(value); brush && brush->fillColor)
        color = *brush->fillColor;
    a.color = color;
    append(std::move(a));
}

// Parses the bytes by type and puts the result in the slot. A path is mapped while it is parsed,
// so transform and page records that come before it must already have been handled.
void storeObject(uint8_t id, uint8_t type, Bytes bytes) {
    EmfPlusState& p = EmfPlusState::shared();
    std::optional<EmfPlusObjectValue> value;
    switch (type) {
        case 1:
            if (auto v = parseEmfPlusBrushWin(bytes)) value = std::move(*v);
            break;
        case 2:
            if (auto v = parseEmfPlusPenWin(bytes)) value = std::move(*v);
            break;
        case 3:
            if (auto v = parseEmfPlusPathWin(bytes)) value = EmfPlusPath{std::move(*v)};
            break;
        case 5:
            if (auto v = parseEmfPlusImageWin(bytes)) value = std::move(*v);
            break;
        case 6:
            if (auto v = parseEmfPlusFontWin(bytes)) value = std::move(*v);
            break;
        default: break;
    }
    if (value)
        p.objects[id] = std::move(*value);
    else
        p.objects.erase(id);
}

// Continued objects gather in pendingObjects until their total has arrived;
// a total past kEmfPlusMaxObjectBytes is not gathered at all.
void objectRecord(Bytes d, uint16_t flags) {
    EmfPlusState& p = EmfPlusState::shared();
    const uint8_t id = flags & 0xFF;
    // The top bit marks a continued object and is no part of the type: flags 0x8305 mean id 5,
    // type 3, continued.
    const uint8_t type = (flags >> 8) & 0x7F;
    if (id > kEmfPlusMaxObjectId) return;
    if (!(flags & 0x8000)) {
        // A complete object cancels a half-gathered one under the same id.
        p.pendingObjects.erase(id);
        storeObject(id, type, d);
        return;
    }
    if (d.size() < 4) return;
    const uint32_t total = emfU32(d, 0);
    if (total > kEmfPlusMaxObjectBytes) {
        p.pendingObjects.erase(id);
        // The old object goes too, so records that use this id draw nothing instead of something
        // outdated.
        p.objects.erase(id);
        return;
    }
    auto it = p.pendingObjects.find(id);
    // A piece with another type or total belongs to a different object, so gathering starts again
    // from nothing.
    if (it == p.pendingObjects.end() || it->second.type != type || it->second.totalSize != total)
        it = p.pendingObjects.insert_or_assign(id, EmfPlusPendingObject{type, total, {}}).first;
    std::vector<uint8_t>& bytes = it->second.bytes;
    // Takes no more than is still missing: with a total of 100 and 60 gathered, a piece of 50
    // gives 40. The subtraction cannot wrap, because an entry is removed as soon as it reaches its
    // total.
    const Bytes more = d.subspan(4).first(std::min<size_t>(d.size() - 4, total - bytes.size()));
    bytes.insert(bytes.end(), more.begin(), more.end());
    if (bytes.size() < total) return;
    // The bytes are moved out before the erase, which destroys the vector that the reference
    // points to.
    std::vector<uint8_t> whole = std::move(bytes);
    p.pendingObjects.erase(it);
    storeObject(id, type, whole);
}

void clipRect(Bytes d, uint16_t flags) {
    if (d.size() < 16) return;
    const double x = emfF32(d, 0), y = emfF32(d, 4), w = emfF32(d, 8), h = emfF32(d, 12);
    const Box b = mappedBox(x, y, w, h);
    // A clip with a value that is not a finite number leaves the present one in place.
    if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.w) || !std::isfinite(b.h)) return;
    const EmfClipRect r{b.x, b.y, b.w, b.h};
    std::optional<EmfClipRect>& clip = EmfImportContext::shared().state.clipRect;
    // A zero high byte replaces the clip. So does the first rectangle when there is none yet, as
    // there is nothing to intersect it with.
    if ((flags >> 8) == 0 || !clip) {
        clip = r;
        return;
    }
    const double x0 = std::max(clip->x, r.x), y0 = std::max(clip->y, r.y);
    const double x1 = std::min(clip->x + clip->w, r.x + r.w), y1 = std::min(clip->y + clip->h, r.y + r.h);
    // Rectangles that do not meet give a clip of zero size, not the absence of a clip. For x from
    // 0 to 10 against 20 to 30, x0 is 20, x1 is 10 and the width becomes 0.
    clip = EmfClipRect{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

void handleRecord(uint16_t type, uint16_t flags, Bytes d) {
    EmfPlusState& p = EmfPlusState::shared();
    switch (type) {
        case kHeader:
            p.dual = flags & 1;
            if (d.size() >= 16) {
                // A zero dpi is ignored, since the page unit factor multiplies by it and would
                // collapse everything to a point.
                if (const uint32_t x = emfU32(d, 8)) p.dpiX = x;
                if (const uint32_t y = emfU32(d, 12)) p.dpiY = y;
            }
            return;
        case kObject: objectRecord(d, flags); return;
        case kFillPath: fillPath(d, flags); return;
        case kSave:
            // The limit keeps a long run of saves from growing the stack without end. The world
            // transform is all that is saved here, not the page settings or the clip.
            if (p.saveStack.size() < kEmfMaxSavedStates) p.saveStack.push_back(p.worldTransform);
            return;
        case kRestore:
            // A restore with nothing saved changes nothing.
            if (!p.saveStack.empty()) {
                p.worldTransform = p.saveStack.back();
                p.saveStack.pop_back();
            }
            return;
        case kSetWorldTransform:
            if (d.size() >= 24) {
                const EmfPlusMatrix m = readMatrix(d, 0);
                // This replaces the transform without going through applyTransform, so it needs
                // its own test for finite values.
                if (finite(m)) p.worldTransform = m;
            }
            return;
        case kResetWorldTransform: p.worldTransform = EmfPlusMatrix{}; return;
        case kMultiplyWorldTransform:
            if (d.size() >= 24) applyTransform(readMatrix(d, 0), flags);
            return;
        case kTranslateWorldTransform:
            if (d.size() >= 8) applyTransform(EmfPlusMatrix{1, 0, 0, 1, emfF32(d, 0), emfF32(d, 4)}, flags);
            return;
        case kScaleWorldTransform:
            if (d.size() >= 8) applyTransform(EmfPlusMatrix{emfF32(d, 0), 0, 0, emfF32(d, 4), 0, 0}, flags);
            return;
        case kRotateWorldTransform:
            if (d.size() >= 4) {
                const double a = emfF32(d, 0) * std::numbers::pi / 180;
                // Degrees become radians first. An angle of 90 gives the rows (0, 1) and (-1, 0),
                // which takes the point (1, 0) to (0, 1).
                applyTransform(EmfPlusMatrix{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0}, flags);
            }
            return;
        case kSetPageTransform:
            p.pageUnit = flags & 0xFF;
            if (d.size() >= 4) {
                const double s = emfF32(d, 0);
                // The unit above is stored even when the scale is missing or unusable; the earlier
                // scale then stays.
                if (std::isfinite(s) && s > 0) p.pageScale = s;
            }
            return;
        case kResetClip:
        case kSetClipPath:
        // Paths and regions are not reduced to a rectangle; the present clip is dropped. It lives
        // in the classic state, which both kinds of records share.
        case kSetClipRegion: EmfImportContext::shared().state.clipRect.reset(); return;
        case kSetClipRect: clipRect(d, flags); return;
        default: break;
    }
    // All state records and object records must stay above this line: path fills in a dual file
    // need their brushes, paths and transforms just as other drawings do.
    if (p.dual) return;
    switch (type) {
        case kFillRects: fillRects(d, flags); return;
        case kDrawRects: drawRects(d, flags); return;
        case kFillEllipse: ellipse(d, flags, true); return;
        case kDrawEllipse: ellipse(d, flags, false); return;
        case kDrawPath:
        case kStrokeFillPath: drawPath(d, flags); return;
        case kDrawImage: image(d, flags, false); return;
        case kDrawImagePoints: image(d, flags, true); return;
        case kDrawString: drawString(d, flags); return;
        default: return;
    }
}

}  // namespace

// A comment whose size runs past its record is cut to the record.
void interpretEmfPlusCommentWin(EmfRecordBytes record) {
    if (record.size() < 12) return;
    const uint64_t cb = emfU32(record, 8);
    // The first 12 bytes belong to the enclosing record, with the comment's size as the last word
    // at 8.
    const Bytes data = record.subspan(12, std::min<uint64_t>(cb, record.size() - 12));
    if (data.size() < 4 || emfU32(data, 0) != kEmfPlusId) return;
    // The state is shared across comments, so an object or transform from one comment serves the
    // records of the next.
    EmfPlusState& p = EmfPlusState::shared();
    uint64_t at = 4;
    while (fits(data, at, 12)) {
        const uint16_t type = emfU16(data, at);
        const uint16_t flags = emfU16(data, at + 2);
        const uint64_t size = emfU32(data, at + 4);
        const uint64_t dataSize = emfU32(data, at + 8);
        // A size below 12 could not even cover the record's own header, and zero would keep the
        // loop on the same spot for ever. A record that runs past the comment ends the walk.
        if (size < 12 || !fits(data, at, size)) return;
        // Set anew for each record, so after the walk it speaks for the last one that was read.
        p.lastRecordWasGetDC = type == kGetDC;
        if (isVectorDrawing(type)) p.emfPlusVectorDrawing = true;
        // A probing pass learns whether the file is dual and whether it draws vectors, without
        // storing objects or adding anything to the layout.
        if (p.probing) {
            if (type == kHeader) p.dual = flags & 1;
        } else {
            const uint64_t start = at + 12;
            handleRecord(type, flags, data.subspan(start, std::min<uint64_t>(dataSize, data.size() - start)));
        }
        // Advances by the full size and not by the data size, so padding after the data is passed
        // over.
        at += size;
    }
}
