// Enhanced metafiles: DCs that record GDI calls as metafile records, the
// native canvas's drawing on such a DC mapped onto those calls, pens and
// fonts, and the closed metafiles with their bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>

#include "base/Utf.h"
#include "native/QVNative.h"
#include "platform/EmfFormat.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

namespace platform::detail {

namespace {

// Native canvas coordinates are recorded in sixteenths of a logical unit, so
// that fractional positions survive GDI's integer coordinates.
constexpr double kSubunits = 16.0;

// Records larger than this are refused: every size must fit its 32-bit field.
constexpr uint64_t kMaxRecordBytes = uint64_t(1) << 30;

// Kind of object a handle stands for, which decides the create record it needs and whether it
// replaces the pen, brush or font in DrawState. The value none also covers handles that cannot be
// selected here.
enum class ObjectType { none, pen, brush, font };

// Stock object numbers start here, so that their handle values stay clear
// of the system colour indexes a class background may pass as a brush.
constexpr uint64_t kStockBase = 64;

// Bounding box in device coordinates, kept in doubles so that rounding happens once, in rect().
// While any is false the four numbers mean nothing, and the first finite point sets all of them,
// so an empty box never drags the origin into a union.
struct DeviceBox {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    void add(double x, double y) {
        // One infinite or NaN coordinate would spoil the minimum and maximum for good, so such
        // points are left out of the box.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    void add(const DeviceBox& o) {
        if (!o.any) return;
        add(o.minX, o.minY);
        add(o.maxX, o.maxY);
    }
    void inflate(double d) {
        // An empty box stays empty: a pen width around nothing must not turn into drawn bounds.
        if (!any) return;
        minX -= d;
        minY -= d;
        maxX += d;
        maxY += d;
    }
    // Inclusive device pixels; (0, 0, -1, -1) when nothing was drawn.
    RECT rect() const {
        if (!any) return RECT{0, 0, -1, -1};
        auto clampL = [](double v) {
            return static_cast<LONG>(std::clamp(v, -2147483648.0, 2147483647.0));
        };
        // The left and top round down. The right and bottom round up and step back one, because
        // they name the last pixel touched: 2.3 to 5.0 gives 2 to 4, and 2.3 to 5.2 gives 2 to 5.
        // A box without width, say at x = 3, would give 3 to 2, so the maximum with the left edge
        // keeps one pixel. Clamping comes before the cast, since converting a double outside the
        // LONG range is undefined.
        const LONG l = clampL(std::floor(minX)), t = clampL(std::floor(minY));
        return RECT{l, t, std::max(l, clampL(std::ceil(maxX) - 1)), std::max(t, clampL(std::ceil(maxY) - 1))};
    }
};

// The DC settings that SaveDC copies and RestoreDC puts back as a whole. They mirror what the
// records already written set up for a player, so a change here normally goes with a record; the
// graphics mode is the exception and is kept in the state alone.
struct DrawState {
    XFORM xform{};
    int graphicsMode = GM_COMPATIBLE;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    int polyFillMode = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int bkMode = OPAQUE;
    COLORREF textColor = RGB(0, 0, 0);
    POINT current{};
};

bool finiteXform(const XFORM& x) {
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
           std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// Tries the pen, brush and font kinds first and then the stock objects, whose index is the handle
// number less kStockBase: number 71 is index 7, a pen. stockIndex is left alone for ordinary
// objects, so callers preset it to -1 and read a value of 0 or more as a stock object. Index 9
// belongs to no kind and yields none.
ObjectType objectType(HGDIOBJ object, int* stockIndex = nullptr) {
    if (handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen)) return ObjectType::pen;
    if (handleNumber(reinterpret_cast<HBRUSH>(object), HandleKind::brush)) return ObjectType::brush;
    if (handleNumber(reinterpret_cast<HFONT>(object), HandleKind::font)) return ObjectType::font;
    if (auto n = handleNumber(reinterpret_cast<HPEN>(object), HandleKind::stockObject); n && *n >= kStockBase) {
        const uint64_t index = *n - kStockBase;
        if (stockIndex) *stockIndex = static_cast<int>(index);
        if (index <= 5) return ObjectType::brush;
        if (index <= 8) return ObjectType::pen;
        if (index >= 10 && index <= 17) return ObjectType::font;
    }
    return ObjectType::none;
}

}  // namespace

// State of one metafile being recorded. GDI calls append finished records to body and widen
// bounds, and finish() wraps the result in a header and an EOF record once the totals are known.
// The path box collects points between BeginPath and EndPath and joins bounds when the path is
// painted.
struct MetafileRecording {
    std::vector<uint8_t> body;  // the records between the header and EOF
    uint32_t records = 0;
    std::vector<bool> slots{true};         // handle table; slot 0 is the metafile's own
    std::map<uintptr_t, uint32_t> objects;  // object handle → slot
    // One more than the highest slot ever used, counting slot 0. It does not fall when objects are
    // deleted, because a player sizes its handle table from this figure in the header.
    uint32_t handleCount = 1;
    DrawState state;
    std::vector<DrawState> saved;
    // True between BeginPath and EndPath. Drawing calls then grow the path box instead of bounds,
    // as nothing is visible until the path is painted.
    bool inPath = false;
    DeviceBox path;
    DeviceBox bounds;
    std::optional<RECT> frame;
    SIZE devicePixels{};
    SIZE deviceMillimetres{};
    SIZE deviceMicrometres{};
    int dpi = 96;
    std::u16string description;
    std::string file;

    // ----- Writing -----
    size_t begin(uint32_t type) {
        // The start is handed out as an offset, not a pointer, because body may reallocate while
        // the record grows. The size is written as zero and patched by end(). Records do not nest:
        // one must be ended before the next begins, or its bytes would land inside the other.
        const size_t at = body.size();
        put32(type);
        put32(0);
        return at;
    }
    void end(size_t at) {
        while ((body.size() - at) % 4) body.push_back(0);
        // The size includes the padding and the eight bytes of type and size, so a record without
        // data, such as EMR_SAVEDC, comes out as 8. Keeping sizes to multiples of 4 also keeps the
        // next record aligned.
        const auto size = static_cast<uint32_t>(body.size() - at);
        for (int i = 0; i < 4; ++i) body[at + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        ++records;
    }
    void put32(uint32_t v) {
        // Bytes go out lowest first by shifting, so the order in the file does not depend on the
        // machine.
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void putI(int32_t v) { put32(static_cast<uint32_t>(v)); }
    void putF(float f) {
        // The bits of the float are stored as they are; a numeric cast would cut 0.0625 to 0.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(v);
    }
    void putRect(const RECT& r) {
        putI(r.left);
        putI(r.top);
        putI(r.right);
        putI(r.bottom);
    }
    void putXform(const XFORM& x) {
        putF(x.eM11);
        putF(x.eM12);
        putF(x.eM21);
        putF(x.eM22);
        putF(x.eDx);
        putF(x.eDy);
    }
    void putBytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        body.insert(body.end(), b, b + n);
    }
    void simple(uint32_t type) { end(begin(type)); }
    void withValue(uint32_t type, uint32_t value) {
        const size_t at = begin(type);
        put32(value);
        end(at);
    }

    // ----- Geometry -----
    void device(double x, double y, double* dx, double* dy) const {
        // Points are row vectors here: eM11 and eM21 feed x, eM12 and eM22 feed y.
        // CombineTransform follows the same convention, and the two must agree or bounds drift
        // from what is played back.
        const XFORM& m = state.xform;
        *dx = x * m.eM11 + y * m.eM21 + m.eDx;
        *dy = x * m.eM12 + y * m.eM22 + m.eDy;
    }
    void addPoint(DeviceBox& box, double x, double y) const {
        double dx, dy;
        device(x, y, &dx, &dy);
        box.add(dx, dy);
    }
    // Half a pen's width in device units, for the bounds of a stroke.
    double penReach() const {
        // Stock pens, and pens no longer in the table, count as one unit wide, as does a width of
        // 0.
        double w = 1;
        if (auto n = handleNumber(reinterpret_cast<HPEN>(state.pen), HandleKind::pen)) {
            auto it = core().pens.find(*n);
            if (it != core().pens.end()) w = std::max<double>(it->second.width, 1);
        }
        // The square root of the determinant is the mean scale of the transform, which also serves
        // for rotation and uneven scaling. With the canvas's sixteenths at scale 1, both factors
        // are 1/16, so a pen 16 wide reaches 16 / 16 / 2 + 1 = 1.5 pixels. The added pixel leaves
        // room for rounding.
        const double scale = std::sqrt(std::fabs(static_cast<double>(state.xform.eM11) * state.xform.eM22 -
                                                 static_cast<double>(state.xform.eM12) * state.xform.eM21));
        return w * scale / 2 + 1;
    }

    // ----- Objects -----
    uint32_t slotFor(HGDIOBJ object, ObjectType type) {
        // Finds the slot of an object, or gives it the lowest free one and writes its create
        // record. It may append a record, so it must run before the caller begins its own. The
        // object must be an ordinary one that still exists in the core tables, because the lookups
        // with at() throw otherwise; metafileSelectObject checks that first.
        const auto key = reinterpret_cast<uintptr_t>(object);
        auto it = objects.find(key);
        if (it != objects.end()) return it->second;
        uint32_t slot = 1;
        while (slot < slots.size() && slots[slot]) ++slot;
        // With slots 1 and 3 taken, slot 2 is reused; with no gap the table grows by one. Slot 0
        // is skipped because the search starts at 1.
        if (slot == slots.size()) slots.push_back(true);
        slots[slot] = true;
        handleCount = std::max(handleCount, slot + 1);
        objects[key] = slot;
        Core& c = core();
        // Pens from CreatePen use the short record; those from ExtCreatePen need the extended one
        // below, which has room for the brush style and the dash lengths.
        if (type == ObjectType::pen && c.pens.at(*handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen)).logPen) {
            const Pen& p = c.pens.at(*handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen));
            const size_t at = begin(emf::EMR_CREATEPEN);
            put32(slot);
            put32(p.style);
            put32(p.width);  // the width is a POINTL whose y is unused
            put32(0);
            put32(p.color);
            end(at);
        } else if (type == ObjectType::pen) {
            const Pen& p = c.pens.at(*handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen));
            const size_t at = begin(emf::EMR_EXTCREATEPEN);
            put32(slot);
            for (int i = 0; i < 4; ++i) put32(0);  // no pattern bitmap
            put32(p.style);
            put32(p.width);
            put32(p.brushStyle);
            put32(p.color);
            put32(0);
            put32(static_cast<uint32_t>(p.dashes.size()));
            for (DWORD d : p.dashes) put32(d);
            end(at);
        } else if (type == ObjectType::brush) {
            bool ok = false;
            const COLORREF colour = brushColor(reinterpret_cast<HBRUSH>(object), &ok);
            const size_t at = begin(emf::EMR_CREATEBRUSHINDIRECT);
            put32(slot);
            put32(BS_SOLID);
            put32(colour);
            put32(0);
            end(at);
        } else {
            const LOGFONTW& f = c.fonts.at(*handleNumber(reinterpret_cast<HFONT>(object), HandleKind::font));
            // The long form the system writes: the font, then empty full
            // name, style and script, and a design vector without axes.
            const size_t at = begin(emf::EMR_EXTCREATEFONTINDIRECTW);
            put32(slot);
            putBytes(&f, sizeof f);
            body.resize(body.size() + emf::kFontNamesBytes, 0);
            put32(emf::kDesignVectorSignature);
            put32(0);
            end(at);
        }
        return slot;
    }
    void dropObject(HGDIOBJ object) {
        // An object that was never selected on this recording has no slot, and nothing is written.
        // Otherwise the delete record goes out while the slot number is still known, and the slot
        // becomes free for a later object, as it does in the player's table.
        auto it = objects.find(reinterpret_cast<uintptr_t>(object));
        if (it == objects.end()) return;
        withValue(emf::EMR_DELETEOBJECT, it->second);
        slots[it->second] = false;
        objects.erase(it);
    }

    // Builds the whole metafile without changing the recording: header, description, body, EOF.
    // The header needs the final size, record count, handle count and bounds, which is why it is
    // written last and placed first.
    std::vector<uint8_t> finish() const {
        std::vector<uint8_t> out;
        const size_t descBytes = description.size() * 2;
        // The description is padded so that the first record after the header is aligned: 5
        // characters take 10 bytes and are padded to 12. The character count stored below stays 5.
        const size_t descPadded = (descBytes + 3) / 4 * 4;
        const uint32_t headerSize = emf::header::kSize + static_cast<uint32_t>(descPadded);
        // The sum is taken in 64 bits but stored in a 32-bit field. CloseEnhMetaFile limits the
        // body before it calls here.
        const uint64_t total = uint64_t(headerSize) + body.size() + emf::kEofRecordSize;
        out.reserve(static_cast<size_t>(total));
        MetafileRecording h;  // a writer for the header and EOF records
        const RECT b = bounds.rect();
        const RECT f = frame ? *frame : frameOf(b);
        h.put32(emf::EMR_HEADER);
        h.put32(headerSize);
        h.putRect(b);
        h.putRect(f);
        h.put32(emf::kSignature);
        h.put32(emf::kVersion);
        h.put32(static_cast<uint32_t>(total));
        // The count covers the header and EOF records too, and neither of them passes through
        // end() on this recording.
        h.put32(records + 2);
        // The handle count is a 16-bit field, so it is capped and written as two bytes, followed
        // by two reserved zero bytes.
        const uint32_t handles = std::min<uint32_t>(handleCount, 0xFFFF);
        h.body.push_back(static_cast<uint8_t>(handles));
        h.body.push_back(static_cast<uint8_t>(handles >> 8));
        h.body.push_back(0);
        h.body.push_back(0);
        h.put32(static_cast<uint32_t>(description.size()));
        // The description follows the fixed part of the header directly; an offset of 0 says there
        // is none.
        h.put32(description.empty() ? 0 : emf::header::kSize);
        h.put32(0);
        h.putI(devicePixels.cx);
        h.putI(devicePixels.cy);
        h.putI(deviceMillimetres.cx);
        h.putI(deviceMillimetres.cy);
        // No pixel format and no OpenGL records: the three fields are size, offset and flag.
        h.put32(0);
        h.put32(0);
        h.put32(0);
        h.putI(deviceMicrometres.cx);
        h.putI(deviceMicrometres.cy);
        h.putBytes(description.data(), descBytes);
        while (h.body.size() % 4) h.body.push_back(0);
        out.insert(out.end(), h.body.begin(), h.body.end());
        out.insert(out.end(), body.begin(), body.end());
        // The writer is reused for the EOF record, so the header bytes, already copied out, are
        // dropped first.
        h.body.clear();
        h.put32(emf::EMR_EOF);
        h.put32(emf::kEofRecordSize);
        h.put32(0);
        h.put32(16);  // where a palette would start
        // The EOF record ends by repeating its own size, which lets a reader find its start from
        // the end of the file.
        h.put32(emf::kEofRecordSize);
        out.insert(out.end(), h.body.begin(), h.body.end());
        return out;
    }

    // The frame of what was drawn, in 0.01 mm of the reference device.
    RECT frameOf(const RECT& b) const {
        // Empty bounds arrive as (0, 0, -1, -1), so right below left means nothing was drawn and
        // the frame is empty. The same test keeps a device without pixels from dividing by zero.
        if (b.right < b.left || devicePixels.cx <= 0 || devicePixels.cy <= 0) return RECT{0, 0, 0, 0};
        // Hundredths of a millimetre per pixel: 320 mm over 1920 pixels is 16.67, so pixel 96 lies
        // at 1600, which is 16 mm.
        const double sx = 100.0 * deviceMillimetres.cx / devicePixels.cx;
        const double sy = 100.0 * deviceMillimetres.cy / devicePixels.cy;
        return RECT{static_cast<LONG>(std::lround(b.left * sx)), static_cast<LONG>(std::lround(b.top * sy)),
                    static_cast<LONG>(std::lround(b.right * sx)), static_cast<LONG>(std::lround(b.bottom * sy))};
    }
};

namespace {

// Sets out as soon as the handle is a DC, even when the result is null because it is no metafile
// DC. SaveDC and RestoreDC rely on this to tell an ordinary DC from a bad handle. No error is set
// here; callers choose it.
MetafileRecording* recordingOf(HDC hdc, DC** out = nullptr) {
    DC* d = dc(hdc);
    if (!d) return nullptr;
    if (out) *out = d;
    if (d->kind != DC::Kind::metafile || !d->metafile) return nullptr;
    return d->metafile.get();
}

// The DC's recording, or nothing with ERROR_INVALID_HANDLE for any other DC.
MetafileRecording* requireRecording(HDC hdc) {
    if (!requireUIThread()) return nullptr;
    MetafileRecording* m = recordingOf(hdc);
    if (!m) setLastError(ERROR_INVALID_HANDLE);
    return m;
}

// Maps a face name to the family number that the font measuring takes. The match is exact,
// including case, and any other name counts as family 0. The search for the terminator stops at
// LF_FACESIZE, so a name that fills the array is read without running past it.
int familyOfFace(const char16_t* face) {
    const std::u16string name(face, std::find(face, face + LF_FACESIZE, u'\0'));
    if (name == u"Courier New") return 2;
    if (name == u"Yu Gothic UI") return 1;
    return 0;
}

// Reverse of familyOfFace for the families 0, 1 and 2, so that text recorded from the canvas and
// measured again by name gets the same family. Keep both in step when a family is added.
const char16_t* faceOfFamily(int32_t family) {
    if (family <= 0) return u"Arial";
    if (family == 1) return u"Yu Gothic UI";
    return u"Courier New";
}

// Advances in logical units for each UTF-16 unit of the text in the font,
// rounded so that their running sum follows the exact pen position.
std::vector<INT> advancesOf(const std::u16string_view text, int32_t family, bool bold, bool italic, double size,
                            double unitsPerPixel) {
    // Starts at zero so that the second unit of a surrogate pair, which the loop skips, keeps an
    // advance of 0 while the first carries the whole character.
    std::vector<INT> dx(text.size(), 0);
    double pen = 0;
    long long placed = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = text[i];
        size_t n = 1;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 10000 + F400 + 200 = 1F600, all in
            // hexadecimal.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            n = 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner is measured as the replacement character.
            cp = 0xFFFD;
        }
        pen += qvFontCharAdvance(family, bold ? 1 : 0, italic ? 1 : 0, cp, size) * unitsPerPixel;
        const long long next = std::llround(pen);
        // The difference between rounded positions is stored, not the rounded advance. Three
        // advances of 5.4 end at 5.4, 10.8 and 16.2, rounded to 5, 11 and 16, so the entries are
        // 5, 6 and 5. Rounding each alone would give 15 and the error would grow with the length
        // of the text.
        dx[i] = static_cast<INT>(std::clamp<long long>(next - placed, INT32_MIN, INT32_MAX));
        placed = next;
        i += n;
    }
    return dx;
}

// Canvas coordinate to recorded integer: 10.3 becomes 164.8 and so 165. NaN, infinities and values
// beyond the 32-bit range, about 134 million canvas units, give nothing, and callers then leave
// out the drawing.
std::optional<int32_t> sub(double v) {
    const double s = std::round(v * kSubunits);
    if (!std::isfinite(s) || std::fabs(s) > 2147483647.0) return std::nullopt;
    return static_cast<int32_t>(s);
}

// The canvas's world transform (target pixels per world unit) as the DC's,
// with the sixteenths taken back out.
bool applyWorld(HDC hdc, MetafileRecording& m, const double* matrix) {
    // The four scale terms are divided by 16, the offsets are not, as they are already in target
    // pixels. At scale 2 and offset 5, x = 10.5 is recorded as 168, and 168 * 0.125 + 5 = 26
    // equals 10.5 * 2 + 5.
    XFORM x;
    x.eM11 = static_cast<float>(matrix[0] / kSubunits);
    x.eM12 = static_cast<float>(matrix[1] / kSubunits);
    x.eM21 = static_cast<float>(matrix[2] / kSubunits);
    x.eM22 = static_cast<float>(matrix[3] / kSubunits);
    x.eDx = static_cast<float>(matrix[4]);
    x.eDy = static_cast<float>(matrix[5]);
    if (!finiteXform(x)) return false;
    // The mode has to change first, because SetWorldTransform refuses any other mode. Both calls
    // are skipped when the DC already matches, which spares a transform record for each shape
    // drawn under the same matrix. The mode and transform stay on the DC afterwards.
    if (m.state.graphicsMode != GM_ADVANCED) SetGraphicsMode(hdc, GM_ADVANCED);
    if (!(m.state.xform == x)) SetWorldTransform(hdc, &x);
    return true;
}

// Replays canvas segments as path calls: kind 0 moves, 1 draws a line, 2 a cubic curve with three
// points, 3 closes the figure. Expects to run between BeginPath and EndPath. On a coordinate that
// does not fit it returns false with part of the path recorded, and the caller must then not paint
// it.
bool tracePath(HDC hdc, const QVPathSegment* segments, int32_t count) {
    std::vector<POINT> curve;
    // Neighbouring curves share one PolyBezierTo record. They must go out before any move, line or
    // close, since a curve starts at the current position and the order of segments would
    // otherwise change. The call after the loop writes curves that end the path.
    auto flush = [&] {
        if (!curve.empty()) PolyBezierTo(hdc, curve.data(), static_cast<DWORD>(curve.size()));
        curve.clear();
    };
    for (int32_t i = 0; i < count; ++i) {
        const QVPathSegment& s = segments[i];
        const int values = s.kind == 2 ? 6 : s.kind == 3 ? 0 : 2;
        POINT p[3];
        for (int k = 0; k < values; k += 2) {
            const auto x = sub(s.v[k]), y = sub(s.v[k + 1]);
            if (!x || !y) return false;
            p[k / 2] = POINT{*x, *y};
        }
        if (s.kind == 2) {
            curve.insert(curve.end(), p, p + 3);
            continue;
        }
        flush();
        if (s.kind == 0) MoveToEx(hdc, p[0].x, p[0].y, nullptr);
        else if (s.kind == 1) LineTo(hdc, p[0].x, p[0].y);
        else CloseFigure(hdc);
    }
    flush();
    return true;
}

COLORREF colourOf(uint32_t argb) {
    // Swaps the byte order as well as dropping alpha: 0xFF102030 becomes the COLORREF 0x00302010,
    // with red in the lowest byte.
    return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

// ----- The native canvas on a metafile DC ----------------------------------------------------------

// Colours keep their red, green and blue; GDI has no translucent fills, so a
// colour that is not fully transparent is drawn opaque.
void recordFill(void* context, const double* matrix, const QVPathSegment* segments, int32_t count, uint32_t argb,
                int32_t winding) {
    const auto hdc = static_cast<HDC>(context);
    MetafileRecording* m = recordingOf(hdc);
    // Fully transparent fills are left out before anything is recorded. The recording is looked up
    // from the handle at every call, so a canvas that outlives its metafile draws nothing.
    if (!m || (argb >> 24) == 0 || !applyWorld(hdc, *m, matrix)) return;
    const HBRUSH brush = CreateSolidBrush(colourOf(argb));
    const HGDIOBJ old = SelectObject(hdc, brush);
    const int mode = winding ? WINDING : ALTERNATE;
    if (m->state.polyFillMode != mode) SetPolyFillMode(hdc, mode);
    BeginPath(hdc);
    const bool traced = tracePath(hdc, segments, count);
    // The path is ended even when tracing failed, so that the DC does not stay inside an open
    // path. Without FillPath the unfinished outline is never shown, and the next BeginPath
    // replaces it.
    EndPath(hdc);
    if (traced) FillPath(hdc);
    // The old brush goes back first, so the temporary one is no longer selected when it is
    // deleted.
    SelectObject(hdc, old);
    DeleteObject(brush);
}

void recordStroke(void* context, const double* matrix, const QVPathSegment* segments, int32_t count, uint32_t argb,
                  double width, int32_t pixelUnit) {
    const auto hdc = static_cast<HDC>(context);
    MetafileRecording* m = recordingOf(hdc);
    if (!m || (argb >> 24) == 0 || !applyWorld(hdc, *m, matrix)) return;
    double logical = width * kSubunits;
    if (pixelUnit) {
        // A pen width given in target pixels must be divided by the scale, since the pen is
        // measured in logical units. Two pixels at scale 4 start as 32 sixteenths; the determinant
        // is 16, its root 4, and 32 / 4 = 8 sixteenths is half a canvas unit, or two pixels again.
        // A matrix that flattens everything has determinant 0 and draws nothing, and the negated
        // test catches NaN too.
        const double det = std::fabs(matrix[0] * matrix[3] - matrix[1] * matrix[2]);
        if (!(det > 0)) return;
        logical /= std::sqrt(det);
    }
    if (!std::isfinite(logical)) return;
    // At least 1, so that hairlines survive the rounding, and at most the largest width that
    // ExtCreatePen accepts. Infinities and NaN were turned away above, as clamping does not remove
    // NaN.
    const auto penWidth = static_cast<DWORD>(std::clamp(std::round(logical), 1.0, 2147483647.0));
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = colourOf(argb);
    const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, penWidth, &lb, 0, nullptr);
    const HGDIOBJ old = SelectObject(hdc, pen);
    BeginPath(hdc);
    const bool traced = tracePath(hdc, segments, count);
    EndPath(hdc);
    if (traced) StrokePath(hdc);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// Declared ahead because recordImage hands its translucent pixels to it.
void writeAlphaBlend(MetafileRecording& m, const RECT& dest, const uint8_t* bgraTopDown, int32_t w, int32_t h);

// Opaque pixels go as a plain DIB; any transparency needs the alpha blend.
void recordImage(void* context, const double* matrix, const uint8_t* rgba, int32_t width, int32_t height, double dx,
                 double dy, double dw, double dh) {
    const auto hdc = static_cast<HDC>(context);
    MetafileRecording* m = recordingOf(hdc);
    if (!m || width < 1 || height < 1) return;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    // Checked before the pixel buffer is allocated. It also keeps the byte count within the 32-bit
    // fields that writeAlphaBlend fills.
    if (bytes + emf::kAlphaBlendHeadSize + sizeof(BITMAPINFOHEADER) > kMaxRecordBytes) return;
    // Both edges are converted and the size is taken as their difference. Images that share an
    // edge on the canvas then share it in the metafile too, where rounding each width alone could
    // leave a gap or an overlap of a sixteenth.
    const auto x = sub(dx), y = sub(dy), r = sub(dx + dw), b = sub(dy + dh);
    if (!x || !y || !r || !b || !applyWorld(hdc, *m, matrix)) return;
    bool opaque = true;
    for (uint64_t i = 3; i < bytes; i += 4)
        if (rgba[i] != 255) {
            opaque = false;
            break;
        }
    std::vector<uint8_t> bgra(static_cast<size_t>(bytes));
    const size_t row = static_cast<size_t>(width) * 4;
    for (int32_t yy = 0; yy < height; ++yy) {
        // Bottom-up for the DIB, top-down for the blend (written bottom-up there).
        const uint8_t* src = rgba + static_cast<size_t>(yy) * row;
        uint8_t* dst = bgra.data() + (opaque ? static_cast<size_t>(height - 1 - yy) : static_cast<size_t>(yy)) * row;
        for (int32_t xx = 0; xx < width; ++xx) {
            const unsigned a = src[xx * 4 + 3];
            // Red and blue swap places, and translucent colours are multiplied by their alpha, as
            // the blend expects. Adding 127 rounds to the nearest value: colour 200 at alpha 128
            // is 25727 / 255, which gives 100.
            auto pm = [&](unsigned c) { return static_cast<uint8_t>(opaque ? c : (c * a + 127) / 255); };
            dst[xx * 4 + 0] = pm(src[xx * 4 + 2]);
            dst[xx * 4 + 1] = pm(src[xx * 4 + 1]);
            dst[xx * 4 + 2] = pm(src[xx * 4 + 0]);
            dst[xx * 4 + 3] = static_cast<uint8_t>(a);
        }
    }
    if (opaque) {
        BITMAPINFO info;
        // A positive height declares the rows bottom-up, matching the reversed order in which the
        // opaque pixels were copied.
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(hdc, *x, *y, *r - *x, *b - *y, 0, 0, width, height, bgra.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
        return;
    }
    writeAlphaBlend(*m, RECT{*x, *y, *r, *b}, bgra.data(), width, height);
}

void recordText(void* context, const double* matrix, const char16_t* text, int32_t length, int32_t family,
                int32_t bold, int32_t italic, double size, double baselineX, double baselineY, double angle,
                uint32_t argb) {
    const auto hdc = static_cast<HDC>(context);
    MetafileRecording* m = recordingOf(hdc);
    if (!m || !text || length <= 0) return;
    // A size that rounds to zero sixteenths is dropped here, because a font height of 0 would ask
    // GDI for its default size instead of tiny text.
    const auto x = sub(baselineX), y = sub(baselineY), height = sub(size);
    if (!x || !y || !height || *height <= 0 || !std::isfinite(angle) || !applyWorld(hdc, *m, matrix)) return;
    LOGFONTW lf;
    // A negative height asks GDI for the em size, where a positive one would mean the whole cell
    // with its internal leading.
    lf.lfHeight = -*height;
    // GDI takes tenths of a degree. The angle is first reduced to a single turn, so 450 becomes 90
    // and is stored as 900, and a huge angle cannot overflow the conversion.
    lf.lfEscapement = lf.lfOrientation = static_cast<LONG>(std::lround(std::fmod(angle, 360.0) * 10));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    const char16_t* face = faceOfFamily(family);
    std::copy(face, face + std::char_traits<char16_t>::length(face), lf.lfFaceName);
    const HFONT font = CreateFontIndirectW(&lf);
    const HGDIOBJ old = SelectObject(hdc, font);
    // Colour, background mode and alignment are compared with the mirrored state, so a run of
    // similar texts records them once. They are not put back afterwards, unlike the font.
    if (m->state.textColor != colourOf(argb)) SetTextColor(hdc, colourOf(argb));
    if (m->state.bkMode != TRANSPARENT) SetBkMode(hdc, TRANSPARENT);
    if (m->state.textAlign != TA_BASELINE) SetTextAlign(hdc, TA_BASELINE);
    const std::u16string_view units(text, static_cast<size_t>(length));
    // Measured at the canvas size and then scaled to sixteenths, because the text position and
    // font height are in sixteenths too. Passing the advances makes a player place the characters
    // where the canvas measured them, even if its own font differs slightly.
    const std::vector<INT> dx = advancesOf(units, family, bold != 0, italic != 0, size, kSubunits);
    ExtTextOutW(hdc, *x, *y, 0, nullptr, text, static_cast<UINT>(length), dx.data());
    SelectObject(hdc, old);
    DeleteObject(font);
}

// Writes the 32-bit header for pixels that the caller appends right after it. The height is
// positive, so those rows must follow from the bottom up.
void putBitmapHeader(MetafileRecording& m, int32_t w, int32_t h, uint32_t imageBytes) {
    BITMAPINFOHEADER bh;
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biBitCount = 32;
    bh.biCompression = BI_RGB;
    bh.biSizeImage = imageBytes;
    m.putBytes(&bh, sizeof bh);
}

RECT deviceRect(const MetafileRecording& m, const RECT& logical, DeviceBox* box) {
    // All four corners are mapped, because under rotation or shear any of them may be outermost.
    // The box is handed back unrounded for adding to the recording's bounds, while the result is
    // the rounded rectangle for the record.
    DeviceBox b;
    m.addPoint(b, logical.left, logical.top);
    m.addPoint(b, logical.right, logical.top);
    m.addPoint(b, logical.left, logical.bottom);
    m.addPoint(b, logical.right, logical.bottom);
    if (box) *box = b;
    return b.rect();
}

// Premultiplied pixels, rows from the top, as a bottom-up 32-bit DIB with
// per-pixel alpha.
void writeAlphaBlend(MetafileRecording& m, const RECT& dest, const uint8_t* bgraTopDown, int32_t w, int32_t h) {
    DeviceBox box;
    const RECT bounds = deviceRect(m, dest, &box);
    // Fits 32 bits because both callers compare the pixel size with kMaxRecordBytes first.
    const uint32_t imageBytes = static_cast<uint32_t>(uint64_t(w) * uint64_t(h) * 4);
    const size_t at = m.begin(emf::EMR_ALPHABLEND);
    m.putRect(bounds);
    m.putI(dest.left);
    m.putI(dest.top);
    m.putI(dest.right - dest.left);
    m.putI(dest.bottom - dest.top);
    // The blend function, one byte per field: operation, flags, constant alpha, alpha format.
    // AlphaBlend overwrites the last two once the record is finished, so their place in the record
    // must not move.
    m.body.push_back(AC_SRC_OVER);
    m.body.push_back(0);
    m.body.push_back(255);
    m.body.push_back(AC_SRC_ALPHA);
    // The source origin is 0, 0 and the source transform the identity, as the record holds just
    // the pixels that are drawn.
    m.putI(0);
    m.putI(0);
    m.putXform(XFORM{});
    m.put32(0);
    m.put32(DIB_RGB_COLORS);
    // Offsets count from the start of the record: the bitmap header sits after the fixed part and
    // the pixels directly behind that header.
    m.put32(emf::kAlphaBlendHeadSize);
    m.put32(sizeof(BITMAPINFOHEADER));
    m.put32(emf::kAlphaBlendHeadSize + sizeof(BITMAPINFOHEADER));
    m.put32(imageBytes);
    m.putI(w);
    m.putI(h);
    putBitmapHeader(m, w, h, imageBytes);
    const size_t row = static_cast<size_t>(w) * 4;
    for (int32_t y = h - 1; y >= 0; --y) m.putBytes(bgraTopDown + static_cast<size_t>(y) * row, row);
    m.end(at);
    m.bounds.add(box);
}

}  // namespace

// Returns the earlier object of the same kind, or null on failure. The first selection of an
// ordinary object writes its create record before the select record; later ones reuse the slot
// until the object is deleted.
HGDIOBJ metafileSelectObject(HDC, DC& d, HGDIOBJ object) {
    MetafileRecording& m = *d.metafile;
    int stock = -1;
    const ObjectType type = objectType(object, &stock);
    if (type == ObjectType::none) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The handle kind alone does not prove that the object still exists. A deleted pen, font or
    // brush is refused here, before slotFor looks it up.
    if (type == ObjectType::pen && handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen) &&
        !core().pens.count(*handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen)))
        return nullptr;
    if (type == ObjectType::font && handleNumber(reinterpret_cast<HFONT>(object), HandleKind::font) &&
        !core().fonts.count(*handleNumber(reinterpret_cast<HFONT>(object), HandleKind::font)))
        return nullptr;
    if (type == ObjectType::brush && handleNumber(reinterpret_cast<HBRUSH>(object), HandleKind::brush) &&
        !core().brushes.count(*handleNumber(reinterpret_cast<HBRUSH>(object), HandleKind::brush)))
        return nullptr;
    // Stock objects are named by their index with kStockObjectBit set and take no slot, so they
    // need neither a create nor a delete record.
    const uint32_t ref = stock >= 0 ? (emf::kStockObjectBit | static_cast<uint32_t>(stock)) : m.slotFor(object, type);
    m.withValue(emf::EMR_SELECTOBJECT, ref);
    HGDIOBJ& slot = type == ObjectType::pen ? m.state.pen : type == ObjectType::brush ? m.state.brush : m.state.font;
    return std::exchange(slot, object);
}

// Gives -1 for anything but a stock font, including ordinary fonts, stock pens and null results,
// so callers can test for 0 or more.
int stockFontIndex(HGDIOBJ object) {
    int stock = -1;
    return objectType(object, &stock) == ObjectType::font && stock >= 0 ? stock : -1;
}

void metafileSetBkMode(DC& d, int mode) {
    // The mirrored value must change together with the record: recordText compares against it to
    // decide whether a new record is needed. The same holds for the text colour below.
    d.metafile->state.bkMode = mode;
    d.metafile->withValue(emf::EMR_SETBKMODE, static_cast<uint32_t>(mode));
}

void metafileSetTextColor(DC& d, COLORREF color) {
    d.metafile->state.textColor = color;
    d.metafile->withValue(emf::EMR_SETTEXTCOLOR, color);
}

void metafileObjectDeleted(HGDIOBJ object) {
    // An object can have been selected on several open metafiles, each with its own slot, so all
    // DCs are visited. Recordings that never used it write nothing.
    for (auto& [n, d] : core().dcs)
        if (d && d->kind == DC::Kind::metafile && d->metafile) d->metafile->dropObject(object);
}

QVCanvasTarget* metafileCanvasTarget(HDC hdc, DC& d) {
    // One target is made per DC and kept there, so later calls return the same one.
    if (d.target) return d.target;
    QVCanvasRecorder r{};
    r.context = hdc;  // looked up on every call: a closed metafile records nothing
    r.fillPath = recordFill;
    r.strokePath = recordStroke;
    r.drawRGBA = recordImage;
    r.drawText = recordText;
    d.target = qvCanvasTargetCreateRecording(&r);
    return d.target;
}

int metafileDeviceCaps(const DC& d, int index) {
    // Answers with the figures copied from the reference device when the DC was created, so they
    // hold even after that device is gone. Other indexes give 0.
    const MetafileRecording& m = *d.metafile;
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return m.dpi;
        case HORZRES: return m.devicePixels.cx;
        case VERTRES: return m.devicePixels.cy;
        case HORZSIZE: return m.deviceMillimetres.cx;
        case VERTSIZE: return m.deviceMillimetres.cy;
        default: return 0;
    }
}

// Hands out shared ownership of bytes that are never changed after storing. A caller that keeps
// the pointer can go on reading after the metafile has been deleted. An unknown or deleted handle
// gives null, and setting the error is left to the caller.
std::shared_ptr<const std::vector<uint8_t>> enhMetaFileData(HENHMETAFILE metafile) {
    const auto n = handleNumber(metafile, HandleKind::enhMetaFile);
    if (!n) return nullptr;
    auto& map = core().enhMetaFiles;
    auto it = map.find(*n);
    return it == map.end() ? nullptr : it->second;
}

namespace {

// Takes over the bytes and files them under a fresh number, so each call yields a separate handle.
HENHMETAFILE storeMetafile(std::vector<uint8_t> bytes) {
    Core& c = core();
    const uint64_t n = c.nextEnhMetaFile++;
    c.enhMetaFiles[n] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return makeHandle<HENHMETAFILE>(HandleKind::enhMetaFile, n);
}

}  // namespace

HENHMETAFILE enhMetaFileFromBytes(std::string_view bytes) {
    // Just the size is tested here. The contents are checked when they are read: the header by
    // GetEnhMetaFileHeader, the record sizes during enumeration.
    if (bytes.size() > platform::kMaxGlobalBytes) return nullptr;
    return storeMetafile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the expression, so the file is closed even after a short write. Its
    // result counts as well, because buffered bytes may fail to reach the disk until then.
    return std::fclose(f) == 0 && ok;
}

uint32_t le32(const uint8_t* p) {
    uint32_t v;
    // Copied rather than read through a cast pointer, as the address need not be aligned. The
    // caller must have made sure that four bytes are there.
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

}  // namespace platform::detail

using namespace platform::detail;

// ----- Metafiles ---------------------------------------------------------------------------------------

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR desc) {
    if (!requireUIThread()) return nullptr;
    if (reference && !dc(reference)) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Without a reference the screen stands in. That DC is released again below, while one passed
    // by the caller is left alone.
    const HDC ref = reference ? reference : GetDC(nullptr);
    if (!ref) return nullptr;
    auto m = std::make_shared<MetafileRecording>();
    // Kept at 1 or more because the sizes below are divided by it.
    m->dpi = std::max(GetDeviceCaps(ref, LOGPIXELSX), 1);
    m->devicePixels = SIZE{GetDeviceCaps(ref, HORZRES), GetDeviceCaps(ref, VERTRES)};
    m->deviceMillimetres = SIZE{GetDeviceCaps(ref, HORZSIZE), GetDeviceCaps(ref, VERTSIZE)};
    // There are 25400 micrometres in an inch, so 1920 pixels at 96 dpi give 508000. This comes
    // from the resolution, separately from the millimetres the device reports.
    m->deviceMicrometres = SIZE{static_cast<LONG>(std::lround(m->devicePixels.cx * 25400.0 / m->dpi)),
                                static_cast<LONG>(std::lround(m->devicePixels.cy * 25400.0 / m->dpi))};
    if (!reference) ReleaseDC(nullptr, ref);
    if (frame) m->frame = *frame;
    // The path is just remembered; the file is written when the metafile is closed.
    if (file) m->file = base::utf16ToUtf8(fromWide(file));
    if (desc) {
        // "application\0title\0\0": the text up to its double terminator.
        size_t n = 0;
        while (n < 4096 && (desc[n] || desc[n + 1])) ++n;
        // The count stops at the first of two zeros, and both are added back. For an application
        // "a" and a title "t" that is 3 units up to the terminator and 5 stored. An empty
        // description stores nothing.
        m->description.assign(desc, n + (n ? 2 : 0));
    }
    // The objects a new DC starts with. They are set without select records, since a player's DC
    // begins with the same ones, and the first SelectObject can return them as the previous
    // object.
    m->state.pen = GetStockObject(BLACK_PEN);
    m->state.brush = GetStockObject(WHITE_BRUSH);
    m->state.font = GetStockObject(SYSTEM_FONT);
    auto d = std::make_unique<DC>();
    d->kind = DC::Kind::metafile;
    d->metafile = std::move(m);
    return newDC(std::move(d));
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    if (!requireUIThread()) return nullptr;
    DC* d = nullptr;
    MetafileRecording* m = recordingOf(hdc, &d);
    if (!m) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The byte count must fit the header's 32 bits.
    const bool fits = m->body.size() <= platform::kMaxGlobalBytes;
    // The bytes and the file name are taken out before the DC is erased, because the recording
    // belongs to it and m and d are invalid afterwards.
    std::vector<uint8_t> bytes = fits ? m->finish() : std::vector<uint8_t>();
    const std::string file = m->file;
    d->dropContext();
    // From here on the DC handle is used up, also when the function goes on to fail because of the
    // size or the file.
    if (auto n = handleNumber(hdc, HandleKind::dc)) core().dcs.erase(*n);
    if (!fits) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!file.empty() && !writeFile(file, bytes)) {
        setLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return storeMetafile(std::move(bytes));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (!requireUIThread()) return FALSE;
    const auto n = handleNumber(metafile, HandleKind::enhMetaFile);
    // Erasing reports how many entries went, so deleting the same handle twice gives FALSE the
    // second time. Readers that still hold the bytes are not disturbed.
    return n && core().enhMetaFiles.erase(*n) ? TRUE : FALSE;
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer) {
    if (!requireUIThread()) return 0;
    const auto bytes = enhMetaFileData(metafile);
    if (!bytes) {
        setLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const auto n = static_cast<UINT>(bytes->size());
    // A null buffer asks for the size. With a buffer the copy is all or nothing: too little room
    // is an error and nothing is written.
    if (!buffer) return n;
    if (size < n) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, bytes->data(), n);
    return n;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bytes) {
    if (!requireUIThread()) return nullptr;
    // The size test comes first because the reads after it touch fixed offsets within the header.
    // The stored total must equal the size passed, so trailing bytes are refused as well. Records
    // after the header are not examined here; the enumeration checks them one by one.
    if (!bytes || size < emf::header::kSize + emf::kEofRecordSize || le32(bytes) != emf::EMR_HEADER ||
        le32(bytes + emf::header::kSignatureAt) != emf::kSignature ||
        le32(bytes + emf::header::kBytes) != size || le32(bytes + 4) > size || le32(bytes + 4) % 4 != 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return storeMetafile(std::vector<uint8_t>(bytes, bytes + size));
}

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE metafile, LPCWSTR file) {
    if (!requireUIThread()) return nullptr;
    const auto bytes = enhMetaFileData(metafile);
    if (!bytes) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (file && !writeFile(base::utf16ToUtf8(fromWide(file)), *bytes)) {
        setLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Passing the shared bytes by value makes a real copy under a new handle, so original and copy
    // are deleted independently. A file, when asked for, is written before that, and a failed
    // write yields no handle.
    return storeMetafile(*bytes);
}

// ----- Objects ---------------------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index) {
    // Index 9 is a gap between the pens and the fonts. The handle is computed from the index with
    // nothing stored, so asking twice gives the same handle and there is nothing to delete.
    const bool known = (index >= WHITE_BRUSH && index <= NULL_PEN) || (index >= 10 && index <= DEFAULT_GUI_FONT);
    if (!known) return nullptr;
    return makeHandle<HGDIOBJ>(HandleKind::stockObject, kStockBase + static_cast<uint64_t>(index));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    if (!requireUIThread()) return nullptr;
    const DWORD kind = style & PS_STYLE_MASK;
    const bool user = kind == PS_USERSTYLE;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // A custom dash pattern needs 1 to 16 lengths, and the other styles take none. Cosmetic pens
    // are one pixel wide, so any width but 1 is refused for them.
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL) || kind > PS_USERSTYLE ||
        (user && (styleCount == 0 || styleCount > 16 || !styles)) || (!user && styleCount != 0) ||
        (!geometric && width != 1) || width > 0x7FFFFFFF) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Pen p;
    p.style = style;
    p.width = width;
    p.brushStyle = brush->lbStyle;
    // The top byte of a COLORREF is not part of the colour and is cleared.
    p.color = brush->lbColor & 0xFFFFFF;
    if (user) p.dashes.assign(styles, styles + styleCount);
    Core& c = core();
    const uint64_t n = c.nextPen++;
    c.pens[n] = std::move(p);
    return makeHandle<HPEN>(HandleKind::pen, n);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (!requireUIThread()) return nullptr;
    // PS_SOLID to PS_INSIDEFRAME; a width below 1 draws one pixel wide.
    if (style < 0 || style > 6) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Pen p;
    // Marks the pen for the short create record in slotFor.
    p.logPen = true;
    p.style = static_cast<DWORD>(style);
    // Negative widths become 0, which penReach counts as 1.
    p.width = static_cast<DWORD>(std::max(width, 0));
    p.brushStyle = style == static_cast<int>(PS_NULL) ? BS_NULL : BS_SOLID;
    p.color = color & 0xFFFFFF;
    Core& c = core();
    const uint64_t n = c.nextPen++;
    c.pens[n] = std::move(p);
    return makeHandle<HPEN>(HandleKind::pen, n);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW f;
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = static_cast<BYTE>(italic != 0);
    f.lfUnderline = static_cast<BYTE>(underline != 0);
    f.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    f.lfCharSet = static_cast<BYTE>(charSet);
    f.lfOutPrecision = static_cast<BYTE>(outPrecision);
    f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    f.lfQuality = static_cast<BYTE>(quality);
    f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A longer name is cut to the 31 units the font record holds.
    for (size_t i = 0; face && i + 1 < LF_FACESIZE && face[i]; ++i) f.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&f);
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!requireUIThread()) return nullptr;
    if (!font) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Core& c = core();
    const uint64_t n = c.nextFont++;
    LOGFONTW f = *font;
    // Forces a terminator into the stored copy, so code that reads the face name as a string, such
    // as ExtTextOutW, stops inside the array.
    f.lfFaceName[LF_FACESIZE - 1] = 0;
    c.fonts[n] = f;
    return makeHandle<HFONT>(HandleKind::font, n);
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
    if (!requireUIThread()) return 0;
    DC* d = dc(hdc);
    // A buffer of no length is refused, because the copy below needs room for the terminator.
    if (!d || count < 0 || (face && count == 0)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Metafile DCs keep the selected font in their recorded state, other DCs in the DC itself.
    const HGDIOBJ selected = d->kind == DC::Kind::metafile && d->metafile ? d->metafile->state.font : d->font;
    // The stock fonts are the fixed-pitch ones (OEM, ANSI and system fixed)
    // and the proportional rest; nothing selected is the system font.
    std::u16string requested = u"Arial";
    bool fixedPitch = false;
    if (const int stock = selected ? stockFontIndex(selected) : SYSTEM_FONT; stock >= 0) {
        fixedPitch = stock == OEM_FIXED_FONT || stock == ANSI_FIXED_FONT || stock == SYSTEM_FIXED_FONT;
        if (fixedPitch) requested = u"Courier New";
    } else if (auto n = handleNumber(reinterpret_cast<HFONT>(selected), HandleKind::font)) {
        auto it = core().fonts.find(*n);
        if (it == core().fonts.end()) return 0;
        const LOGFONTW& lf = it->second;
        requested.assign(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
        // The low two bits hold the pitch and the high four the family, so either a fixed pitch or
        // a typewriter-like family asks for a fixed-pitch substitute.
        fixedPitch = (lf.lfPitchAndFamily & 0x3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
    }
    char16_t served[LF_FACESIZE]{};
    // Reports the family that really serves the text, which may differ from the name requested.
    if (qvFontServingFamily(requested.c_str(), fixedPitch, served, LF_FACESIZE) <= 0) return 0;
    const int units = static_cast<int>(std::char_traits<char16_t>::length(served)) + 1;
    if (!face) return units;
    // Counts include the terminator. For "Arial" that is 6; a buffer of 4 receives "Ari" and a
    // zero, and the result is 4.
    const int copied = std::min(units, count);
    std::copy_n(served, copied - 1, face);
    face[copied - 1] = u'\0';
    return copied;
}

// ----- State --------------------------------------------------------------------------------------------------

int SetGraphicsMode(HDC hdc, int mode) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    // Leaving the advanced mode needs the identity transform, as the system has it.
    if (mode == GM_COMPATIBLE && !(m->state.xform == XFORM{})) return 0;
    // No record is written. The mode reaches the metafile through the text records, which carry it
    // as a field.
    return std::exchange(m->state.graphicsMode, mode);
}

BOOL SetWorldTransform(HDC hdc, const XFORM* xform) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || !xform || m->state.graphicsMode != GM_ADVANCED || !finiteXform(*xform)) return FALSE;
    m->state.xform = *xform;
    const size_t at = m->begin(emf::EMR_SETWORLDTRANSFORM);
    m->putXform(*xform);
    m->end(at);
    return TRUE;
}

BOOL CombineTransform(XFORM* out, const XFORM* a, const XFORM* b) {
    if (!out || !a || !b) return FALSE;
    // Both inputs are copied before anything is written, so out may be the same object as a or b.
    const XFORM l = *a, m = *b;
    XFORM r;
    // The result applies a first and b second. Scaling by 2 and then moving by 5 takes 3 to 11;
    // with the arguments swapped the offset is scaled too and 3 goes to 16.
    r.eM11 = l.eM11 * m.eM11 + l.eM12 * m.eM21;
    r.eM12 = l.eM11 * m.eM12 + l.eM12 * m.eM22;
    r.eM21 = l.eM21 * m.eM11 + l.eM22 * m.eM21;
    r.eM22 = l.eM21 * m.eM12 + l.eM22 * m.eM22;
    r.eDx = l.eDx * m.eM11 + l.eDy * m.eM21 + m.eDx;
    r.eDy = l.eDx * m.eM12 + l.eDy * m.eM22 + m.eDy;
    *out = r;
    return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || m->state.graphicsMode != GM_ADVANCED) return FALSE;
    if (mode != MWT_IDENTITY && (!xform || !finiteXform(*xform))) return FALSE;
    // Starts as the identity, which is the finished result for MWT_IDENTITY. A left multiply
    // applies the new transform before the current one, a right multiply after it.
    XFORM next;
    if (mode == MWT_LEFTMULTIPLY) CombineTransform(&next, xform, &m->state.xform);
    else if (mode == MWT_RIGHTMULTIPLY) CombineTransform(&next, &m->state.xform, xform);
    else if (mode != MWT_IDENTITY) return FALSE;
    m->state.xform = next;
    const size_t at = m->begin(emf::EMR_MODIFYWORLDTRANSFORM);
    // The record holds the caller's matrix, not the product: a player combines it with its own
    // current transform, so storing the product would apply the old part twice.
    m->putXform(xform && mode != MWT_IDENTITY ? *xform : XFORM{});
    m->put32(mode);
    m->end(at);
    return TRUE;
}

BOOL GetWorldTransform(HDC hdc, XFORM* xform) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || !xform) return FALSE;
    *xform = m->state.xform;
    return TRUE;
}

int SaveDC(HDC hdc) {
    if (!requireUIThread()) return 0;
    DC* d = nullptr;
    MetafileRecording* m = recordingOf(hdc, &d);
    if (!d) {
        setLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Other DCs keep just a count of saved levels here, which RestoreDC sets back.
    if (!m) return ++d->savedStates;
    m->saved.push_back(m->state);
    m->simple(emf::EMR_SAVEDC);
    return static_cast<int>(m->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC) {
    if (!requireUIThread()) return FALSE;
    DC* d = nullptr;
    MetafileRecording* m = recordingOf(hdc, &d);
    if (!d) {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // With three saved levels, -1 gives target 2, the latest, and 1 gives target 0, the oldest.
    // The target is the index of the state to bring back.
    const int depth = m ? static_cast<int>(m->saved.size()) : d->savedStates;
    // Negative counts back from the latest; positive names a level.
    const int target = savedDC < 0 ? depth + savedDC : savedDC - 1;
    if (savedDC == 0 || target < 0 || target >= depth) return FALSE;
    if (!m) {
        d->savedStates = target;
        return TRUE;
    }
    m->state = m->saved[static_cast<size_t>(target)];
    // The restored level and all those above it are used up, so a level can be restored once.
    m->saved.resize(static_cast<size_t>(target));
    // Levels are written as negative, relative numbers, since a player may already have saved
    // states of its own. Restoring level 1 out of 3 becomes 0 - 3 = -3.
    m->withValue(emf::EMR_RESTOREDC, static_cast<uint32_t>(savedDC < 0 ? savedDC : target - depth));
    return TRUE;
}

int SetPolyFillMode(HDC hdc, int mode) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || (mode != ALTERNATE && mode != WINDING)) return 0;
    m->withValue(emf::EMR_SETPOLYFILLMODE, static_cast<uint32_t>(mode));
    return std::exchange(m->state.polyFillMode, mode);
}

UINT SetTextAlign(HDC hdc, UINT align) {
    MetafileRecording* m = requireRecording(hdc);
    // Zero is a valid alignment, left and top, so failure needs its own value.
    if (!m) return GDI_ERROR;
    m->withValue(emf::EMR_SETTEXTALIGN, align);
    return std::exchange(m->state.textAlign, align);
}

// ----- Paths -------------------------------------------------------------------------------------------------

BOOL BeginPath(HDC hdc) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m) return FALSE;
    // Beginning again inside an open path throws away the points gathered so far.
    m->inPath = true;
    m->path = DeviceBox{};
    m->simple(emf::EMR_BEGINPATH);
    return TRUE;
}

BOOL EndPath(HDC hdc) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || !m->inPath) return FALSE;
    // The path box is kept: it is consumed later by painting the path or by using it as a clip.
    m->inPath = false;
    m->simple(emf::EMR_ENDPATH);
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m) return FALSE;
    if (previous) *previous = m->state.current;
    m->state.current = POINT{x, y};
    // A move outside a path draws nothing and so leaves bounds alone.
    if (m->inPath) m->addPoint(m->path, x, y);
    const size_t at = m->begin(emf::EMR_MOVETOEX);
    m->putI(x);
    m->putI(y);
    m->end(at);
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m) return FALSE;
    if (m->inPath) {
        m->addPoint(m->path, x, y);
    } else {
        // The start is mapped with the transform in force now, as the current position is stored
        // in logical units.
        DeviceBox line;
        m->addPoint(line, m->state.current.x, m->state.current.y);
        m->addPoint(line, x, y);
        line.inflate(m->penReach());
        m->bounds.add(line);
    }
    m->state.current = POINT{x, y};
    const size_t at = m->begin(emf::EMR_LINETO);
    m->putI(x);
    m->putI(y);
    m->end(at);
    return TRUE;
}

BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
    MetafileRecording* m = requireRecording(hdc);
    // A curve takes two control points and an end point, its start being the current position, so
    // counts come in threes.
    if (!m || !points || count == 0 || count % 3 != 0 ||
        uint64_t(count) * 8 + emf::kPolyBezierToHeadSize > kMaxRecordBytes)
        return FALSE;
    // A Bezier curve stays within the hull of its points, so boxing the start and all control
    // points covers it without computing the curve.
    DeviceBox box;
    m->addPoint(box, m->state.current.x, m->state.current.y);
    for (DWORD i = 0; i < count; ++i) m->addPoint(box, points[i].x, points[i].y);
    const size_t at = m->begin(emf::EMR_POLYBEZIERTO);
    m->putRect(box.rect());
    m->put32(count);
    for (DWORD i = 0; i < count; ++i) {
        m->putI(points[i].x);
        m->putI(points[i].y);
    }
    m->end(at);
    if (m->inPath) {
        m->path.add(box);
    } else {
        // Inside a path the pen is left out, because which pen strokes it, if any, is settled by
        // paintPath.
        box.inflate(m->penReach());
        m->bounds.add(box);
    }
    m->state.current = points[count - 1];
    return TRUE;
}

BOOL CloseFigure(HDC hdc) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || !m->inPath) return FALSE;
    m->simple(emf::EMR_CLOSEFIGURE);
    return TRUE;
}

namespace {

BOOL paintPath(HDC hdc, uint32_t type, bool stroked) {
    MetafileRecording* m = requireRecording(hdc);
    // The path must have been closed off by EndPath first. The pen's reach is added with the pen
    // and transform selected now, not those from when the path was traced. With no path left the
    // record is still written, with empty bounds.
    if (!m || m->inPath) return FALSE;
    DeviceBox box = m->path;
    if (stroked) box.inflate(m->penReach());
    const size_t at = m->begin(type);
    m->putRect(box.rect());
    m->end(at);
    m->bounds.add(box);
    // Painting uses up the path, so a second fill or stroke must not count it again.
    m->path = DeviceBox{};
    return TRUE;
}

}  // namespace

BOOL FillPath(HDC hdc) { return paintPath(hdc, emf::EMR_FILLPATH, false); }
BOOL StrokePath(HDC hdc) { return paintPath(hdc, emf::EMR_STROKEPATH, true); }
BOOL StrokeAndFillPath(HDC hdc) { return paintPath(hdc, emf::EMR_STROKEANDFILLPATH, true); }

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m) return FALSE;
    DeviceBox box;
    // Just the unrounded box is wanted; the rounded result is not used.
    deviceRect(*m, RECT{left, top, right, bottom}, &box);
    if (m->inPath) {
        m->path.add(box);
    } else {
        box.inflate(m->penReach());
        m->bounds.add(box);
    }
    const size_t at = m->begin(emf::EMR_RECTANGLE);
    m->putRect(RECT{left, top, right, bottom});
    m->end(at);
    return TRUE;
}

BOOL SelectClipPath(HDC hdc, int mode) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m || m->inPath || mode < RGN_AND || mode > RGN_COPY) return FALSE;
    m->withValue(emf::EMR_SELECTCLIPPATH, static_cast<uint32_t>(mode));
    // The path is consumed without touching bounds, since clipping paints nothing. Later drawing
    // is not cut to the clip when bounds are computed.
    m->path = DeviceBox{};
    return TRUE;
}

// ----- Text and images -----------------------------------------------------------------------------------------

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
    MetafileRecording* m = requireRecording(hdc);
    // Each character costs up to 6 bytes, two for the text and four for its advance.
    if (!m || (count && !text) || uint64_t(count) * 6 + emf::kTextHeadSize > kMaxRecordBytes) return FALSE;
    LOGFONTW lf;
    if (auto n = handleNumber(reinterpret_cast<HFONT>(m->state.font), HandleKind::font))
        if (auto it = core().fonts.find(*n); it != core().fonts.end()) lf = it->second;
    // The sign of a font height chooses cell or em measure, so its magnitude is used here; a
    // height of 0 counts as 16 units.
    const double size = lf.lfHeight != 0 ? std::fabs(static_cast<double>(lf.lfHeight)) : 16.0;
    std::vector<INT> advances;
    if (dx) {
        advances.assign(dx, dx + count);
    } else {
        const char16_t* face = lf.lfFaceName[0] ? lf.lfFaceName : u"Arial";
        // The scale is 1 because the font height is already in logical units, unlike in
        // recordText.
        advances = advancesOf(std::u16string_view(text ? text : u"", count), familyOfFace(face),
                              lf.lfWeight >= FW_BOLD, lf.lfItalic != 0, size, 1.0);
    }
    // The text's box: its advance along the baseline, an em above it and a
    // third of one below, turned by the escapement.
    double width = 0;
    for (INT a : advances) width += a;
    const double angle = lf.lfEscapement / 10.0 * 3.14159265358979323846 / 180.0;
    // The escapement turns counterclockwise while y grows downwards, hence the minus. At 900 the
    // baseline runs along (0, -1), straight up, and the descent points along (1, 0), to the right.
    const double ux = std::cos(angle), uy = -std::sin(angle);
    const double vx = -uy, vy = ux;  // towards the descent
    DeviceBox box;
    for (const auto& [along, down] : std::array<std::pair<double, double>, 4>{
             {{0.0, -size}, {width, -size}, {0.0, size / 3}, {width, size / 3}}})
        m->addPoint(box, x + along * ux + down * vx, y + along * uy + down * vy);
    const size_t stringBytes = size_t(count) * 2;
    // The advances start at a 4-byte boundary after the text: three characters take 6 bytes and
    // are padded to 8. The padding loop below must agree with this offset, or a reader would take
    // its advances from the wrong place.
    const uint32_t offDx = emf::kTextHeadSize + static_cast<uint32_t>((stringBytes + 3) / 4 * 4);
    const size_t at = m->begin(emf::EMR_EXTTEXTOUTW);
    m->putRect(box.rect());
    m->putI(m->state.graphicsMode);
    m->putF(0);
    m->putF(0);
    m->putI(x);
    m->putI(y);
    m->put32(count);
    m->put32(emf::kTextHeadSize);
    m->put32(options);
    m->putRect(rect ? *rect : RECT{0, 0, -1, -1});
    m->put32(offDx);
    if (count) m->putBytes(text, stringBytes);
    while ((m->body.size() - at) % 4) m->body.push_back(0);
    for (INT a : advances) m->putI(a);
    m->end(at);
    m->bounds.add(box);
    return TRUE;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    MetafileRecording* m = requireRecording(hdc);
    if (!m) return 0;
    // Negative heights mean rows from the top and are allowed, but the smallest 32-bit value has
    // no positive counterpart and could not be negated for the row count.
    if (!bits || !info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 || info->bmiHeader.biHeight == INT32_MIN) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& ih = info->bmiHeader;
    const uint32_t bitCount = ih.biBitCount;
    const bool fields = ih.biCompression == BI_BITFIELDS;
    const bool formatKnown = ((bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24) &&
                              ih.biCompression == BI_RGB) ||
                             ((bitCount == 16 || bitCount == 32) && (ih.biCompression == BI_RGB || fields));
    // A colour table holds at most one entry per pixel value.
    const uint64_t maxColours = bitCount <= 8 ? uint64_t(1) << bitCount : 0;
    if (!formatKnown || ih.biClrUsed > maxColours) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A count of 0 stands for the full table: an 8-bit image then has 256 entries, or 1024 bytes.
    // Bit fields bring three masks of 4 bytes instead.
    const uint32_t colours = bitCount <= 8 ? (ih.biClrUsed ? ih.biClrUsed : static_cast<uint32_t>(maxColours)) : 0;
    const uint32_t tableBytes = fields ? 12 : colours * 4;
    const int32_t w = ih.biWidth;
    const int32_t h = ih.biHeight;
    // Rows are padded to 32 bits: three pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4
    // gives 12 bytes.
    const uint64_t stride = (uint64_t(bitCount) * uint64_t(w) + 31) / 32 * 4;
    const uint64_t imageBytes = stride * uint64_t(h < 0 ? -int64_t(h) : h);
    const uint32_t bmiBytes = static_cast<uint32_t>(sizeof(BITMAPINFOHEADER)) + tableBytes;
    if (imageBytes + emf::kStretchDIBitsHeadSize + bmiBytes > kMaxRecordBytes) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    DeviceBox box;
    const RECT bounds = deviceRect(*m, RECT{xDest, yDest, xDest + destWidth, yDest + destHeight}, &box);
    const size_t at = m->begin(emf::EMR_STRETCHDIBITS);
    m->putRect(bounds);
    m->putI(xDest);
    m->putI(yDest);
    m->putI(xSrc);
    m->putI(ySrc);
    m->putI(srcWidth);
    m->putI(srcHeight);
    m->put32(emf::kStretchDIBitsHeadSize);
    m->put32(bmiBytes);
    m->put32(emf::kStretchDIBitsHeadSize + bmiBytes);
    m->put32(static_cast<uint32_t>(imageBytes));
    m->put32(usage);
    m->put32(rop);
    m->putI(destWidth);
    m->putI(destHeight);
    // The header is copied and cut to the plain form, with its size and image size set to what the
    // record really holds. The other fields, including the sign of the height, pass through, so
    // the rows are stored in the order they came.
    BITMAPINFOHEADER out = ih;
    out.biSize = sizeof(BITMAPINFOHEADER);
    out.biSizeImage = static_cast<DWORD>(imageBytes);
    m->putBytes(&out, sizeof out);
    // The masks follow a plain header, and sit inside the longer ones at the
    // same offset; a colour table follows the header either way.
    const auto* afterHeader = reinterpret_cast<const uint8_t*>(info) + (fields ? sizeof(BITMAPINFOHEADER) : ih.biSize);
    if (tableBytes) m->putBytes(afterHeader, tableBytes);
    m->putBytes(bits, static_cast<size_t>(imageBytes));
    m->end(at);
    m->bounds.add(box);
    return h < 0 ? -h : h;
}

BOOL AlphaBlend(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, BLENDFUNCTION blend) {
    MetafileRecording* m = requireRecording(dest);
    if (!m) return FALSE;
    DC* s = dc(src);
    // The source must be a DC with its own pixels, and the region must lie wholly inside them,
    // since it is copied row by row without clipping. The sums are made in 64 bits so that a large
    // offset cannot wrap around and pass.
    if (!s || !s->pixels || !s->pixels->surface || blend.BlendOp != AC_SRC_OVER || srcWidth <= 0 ||
        srcHeight <= 0 || xSrc < 0 || ySrc < 0 || int64_t(xSrc) + srcWidth > s->pixels->width ||
        int64_t(ySrc) + srcHeight > s->pixels->height) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (uint64_t(srcWidth) * uint64_t(srcHeight) * 4 + emf::kAlphaBlendHeadSize > kMaxRecordBytes) return FALSE;
    // Cairo may still hold back drawing, and the pixel memory is current after a flush.
    if (s->cr) cairo_surface_flush(s->pixels->surface);
    // The source's own pixels are premultiplied already, as the blend wants them.
    const int stride = cairo_image_surface_get_stride(s->pixels->surface);
    const uint8_t* data = cairo_image_surface_get_data(s->pixels->surface);
    // Rows are packed without gaps for writeAlphaBlend, while the surface's stride may be wider
    // than the region.
    std::vector<uint8_t> region(static_cast<size_t>(srcWidth) * static_cast<size_t>(srcHeight) * 4);
    for (int y = 0; y < srcHeight; ++y)
        std::memcpy(region.data() + static_cast<size_t>(y) * static_cast<size_t>(srcWidth) * 4,
                    data + static_cast<ptrdiff_t>(ySrc + y) * stride + static_cast<ptrdiff_t>(xSrc) * 4,
                    static_cast<size_t>(srcWidth) * 4);
    writeAlphaBlend(*m, RECT{xDest, yDest, xDest + destWidth, yDest + destHeight}, region.data(), srcWidth,
                    srcHeight);
    // The constant alpha and format of the call, over the defaults written.
    uint8_t* rec = m->body.data() + (m->body.size() - (emf::kAlphaBlendHeadSize + sizeof(BITMAPINFOHEADER) +
                                                        region.size()));
    // Type and size take 8 bytes, the bounds and the destination 16 each, so the blend function
    // starts at byte 40 and its last two fields are 42 and 43. Counting back from the end of the
    // body finds the record, as 32-bit pixels need no padding and nothing has been written since.
    rec[42] = blend.SourceConstantAlpha;
    rec[43] = blend.AlphaFormat;
    return TRUE;
}
