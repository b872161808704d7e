/*
 * Draws small metafiles with GDI in memory, imports them into the current layout document and
 * judges the annotations that appear. A fixture is recorded, closed and then imported, in that
 * order; the new objects are found by comparing the list's length before and after, so the
 * importer has to append at the end. The font, dash and bitmap checks print their result and clear
 * a flag passed in by the caller, which they never set back to true. The remaining helpers name
 * record types and measure annotations, partly for round-trip checks that report through printed
 * lines alone.
 */
#include "OrvantaWinApp/scenarios/EmfFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "base/FileIO.h"
#include "platform/Win32.h"

namespace {

// Prints "nil" for an absent value, so that it can be told apart from an empty string in the
// output.
std::string text(const std::optional<std::string>& v) { return v ? *v : std::string("nil"); }

// A metafile of the screen in memory; the screen DC is released with it.
class FixtureMetafile {
public:
    // The frame is in hundredths of a millimetre, as CreateEnhMetaFileW expects: 4000 by 2000 is
    // 40 mm by 20 mm. The null file name keeps the metafile in memory. If creation fails dc_ stays
    // null, which callers test through dc().
    FixtureMetafile(LONG frameW, LONG frameH) : screen_(GetDC(nullptr)) {
        const RECT frame{0, 0, frameW, frameH};
        dc_ = CreateEnhMetaFileW(screen_, nullptr, &frame, nullptr);
    }
    // A recording that was never closed must first be closed to obtain a handle that can be
    // deleted. This covers the early returns between opening and close().
    ~FixtureMetafile() {
        if (dc_) DeleteEnhMetaFile(CloseEnhMetaFile(dc_));
        if (handle_) DeleteEnhMetaFile(handle_);
        if (screen_) ReleaseDC(nullptr, screen_);
    }
    // The handles have one owner; a copy would release them a second time.
    FixtureMetafile(const FixtureMetafile&) = delete;
    FixtureMetafile& operator=(const FixtureMetafile&) = delete;

    HDC dc() const { return dc_; }
    // Ends the recording and has to be called once, before import(). The DC is gone after
    // CloseEnhMetaFile whatever the result, so dc_ is cleared even on failure and the destructor
    // does not close it again.
    bool close() {
        handle_ = CloseEnhMetaFile(dc_);
        dc_ = nullptr;
        return handle_ != nullptr;
    }
    // Imports at the point; the objects it appended come back in `added`.
    bool import(double x, double y, std::vector<Annotation>& added) {
        // The count is taken before the import, since afterwards nothing else separates old
        // objects from new. `added` is filled even when the import reports failure, so callers
        // must look at both.
        const size_t before = currentLayoutObjectsWin().size();
        const bool ok = importEnhMetaFileWin(handle_, x, y);
        added = objectsAddedSinceWin(before, currentLayoutObjectsWin());
        return ok;
    }

private:
    HDC screen_ = nullptr;
    // At most one of dc_ and handle_ is set: the DC while recording, the handle after a successful
    // close().
    HDC dc_ = nullptr;
    HENHMETAFILE handle_ = nullptr;
};

// Opens the fixture's metafile, or prints why not and clears the flag.
bool opened(FixtureMetafile& m, std::string_view prefix, bool& allOk) {
    if (m.dc()) return true;
    // The prefix arrives with its bracket still open, as in "emf_stock_font[" plus the label, and
    // the "]" here completes it.
    printScenarioLineWin(std::string("UITEST FAIL ") + std::string(prefix) + "]: CreateEnhMetaFileW failed");
    allOk = false;
    return false;
}

bool closed(FixtureMetafile& m, std::string_view prefix, bool& allOk) {
    if (m.close()) return true;
    printScenarioLineWin(std::string("UITEST FAIL ") + std::string(prefix) + "]: CloseEnhMetaFile failed");
    allOk = false;
    return false;
}

// Document order decides, not the order of the types given. The result points into `objects`, so
// that vector must outlive it; objects without a type are passed over.
const Annotation* firstOfTypes(const std::vector<Annotation>& objects, std::initializer_list<std::string_view> types) {
    for (const Annotation& a : objects)
        if (a.type && std::find(types.begin(), types.end(), *a.type) != types.end()) return &a;
    return nullptr;
}

// The two lists are measured independently and may differ in length. For xs {10, 40, 25} and ys
// {5, 5} the result is (30, 0); if either list is empty there is no size at all, which differs
// from a size of zero.
std::optional<std::pair<double, double>> spanOf(const std::vector<double>& xs, const std::vector<double>& ys) {
    if (xs.empty() || ys.empty()) return std::nullopt;
    const auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
    const auto [y0, y1] = std::minmax_element(ys.begin(), ys.end());
    return std::make_pair(*x1 - *x0, *y1 - *y0);
}

}  // namespace

// Run this ahead of an import check: without a document currentLayoutObjectsWin() returns an empty
// list, and a missing document would look like an import that added nothing.
void requireLayoutDocForWin(std::string_view scenario) {
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL " + std::string(scenario) + ": no doc");
}

std::optional<std::string> readScenarioFixtureWin(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return base::readFile(*path, uint64_t{1} << 30);
}

// Returns a copy, so a list taken before an edit keeps its contents. The local shared pointer
// keeps the document alive while it is read.
std::vector<Annotation> currentLayoutObjectsWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {};
    const SharedList<Annotation> annots = doc->currentLayout().annotsList();
    return std::vector<Annotation>(annots.begin(), annots.end());
}

// Treats everything from index `before` onward as new: with 3 before and 5 after, items 3 and 4
// are returned. An equal or shorter list gives an empty result, so removals and changes in place
// go unnoticed.
std::vector<Annotation> objectsAddedSinceWin(size_t before, const std::vector<Annotation>& after) {
    if (after.size() <= before) return {};
    return std::vector<Annotation>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end());
}

void checkEmfStockFontWin(std::string_view label, int stockObject, std::string_view expectedFont, bool& allOk) {
    const std::string prefix = "emf_stock_font[" + std::string(label);
    FixtureMetafile m(4000, 2000);
    if (!opened(m, prefix, allOk)) return;
    // The font has to be selected before TextOutW for the text record to use it. It is a stock
    // object, so it is deselected afterwards but not deleted.
    const HGDIOBJ previous = SelectObject(m.dc(), GetStockObject(stockObject));
    TextOutW(m.dc(), 20, 20, u"Stock", 5);
    SelectObject(m.dc(), previous);
    if (!closed(m, prefix, allOk)) return;
    std::vector<Annotation> added;
    const bool ok = m.import(10, 10, added);
    const Annotation* t = firstOfTypes(added, {"text"});
    const std::optional<std::string> font = t ? t->fontName : std::nullopt;
    // With no text object there is no font, so a lost text fails the check just as a wrong font
    // name does.
    const bool pass = ok && font && *font == expectedFont;
    printScenarioLineWin("UITEST ASSERT " + prefix + "]: ok=" + scenarioValue(ok) + " fontName=" + text(font) +
                         " (expect " + std::string(expectedFont) + ") -> " + (pass ? "OK" : "FAIL"));
    if (pass) return;
    allOk = false;
    // On a mismatch the record types seen by the importer are listed, to show which records the
    // stock font led to. They come from the shared import context, so they are read directly after
    // this import.
    printScenarioLineWin("UITEST DEBUG " + prefix + "]: 記録されたiType列 = " +
                         recordTypeListTextWin(EmfImportContext::shared().seenRecordTypes));
}

// An empty expectedDash means that no dash is expected, which covers solid lines as well as a pen
// that leaves no shape behind.
void checkEmfPenDashWin(std::string_view label, int penStyle, const std::optional<std::string>& expectedDash,
                        bool& allOk) {
    const std::string prefix = "emf_pen_dash[" + std::string(label);
    FixtureMetafile m(2000, 2000);
    if (!opened(m, prefix, allOk)) return;
    // Width 1 matters: CreatePen draws the dashed and dotted styles solid when the pen is wider.
    const HPEN pen = CreatePen(penStyle, 1, RGB(255, 0, 0));
    const HGDIOBJ oldPen = SelectObject(m.dc(), pen);
    // The null brush leaves the rectangle unfilled, so the pen's outline is all there is to
    // import.
    const HGDIOBJ oldBrush = SelectObject(m.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(m.dc(), 10, 10, 200, 120);
    SelectObject(m.dc(), oldBrush);
    SelectObject(m.dc(), oldPen);
    // A GDI pen must not be deleted while it is selected into a DC, so the old pen goes back
    // first.
    DeleteObject(pen);
    if (!closed(m, prefix, allOk)) return;
    std::vector<Annotation> added;
    const bool ok = m.import(10, 10, added);
    const Annotation* shape = firstOfTypes(added, {"rect", "polygon", "bezier"});
    const std::optional<std::string> dash = shape ? shape->lineDash : std::nullopt;
    // With a shape, the dash must match exactly, absent matching absent. Without one, the check
    // passes only if no dash was expected, so a dashed line that vanished on import still fails.
    const bool pass = ok && (shape ? dash == expectedDash : !expectedDash.has_value());
    if (!pass) allOk = false;
    printScenarioLineWin("UITEST ASSERT " + prefix + "]: ok=" + scenarioValue(ok) + " lineDash=" + text(dash) +
                         " (expect " + text(expectedDash) + ") -> " + (pass ? "OK" : "FAIL"));
}

// Draws the given source rectangle of a uniformly grey bitmap into a fixed 200 by 200 area. A
// refused size, a failed recording and an import without an image all return a default Annotation,
// so the caller should test its type before using other fields.
Annotation importCroppedDIBFixtureWin(int srcX, int srcY, int srcW, int srcH, int bitmapW, int bitmapH) {
    FixtureMetafile m(4000, 4000);
    if (!m.dc() || bitmapW <= 0 || bitmapH <= 0) return {};
    BITMAPINFO info;
    info.bmiHeader.biWidth = bitmapW;
    info.bmiHeader.biHeight = bitmapH;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Bitmap rows are padded to a multiple of four bytes. At width 5 that is (120 + 31) / 32 * 4 =
    // 16 bytes for 15 bytes of colour.
    const size_t stride = (static_cast<size_t>(bitmapW) * 24 + 31) / 32 * 4;
    const std::vector<uint8_t> pixels(stride * static_cast<size_t>(bitmapH), 128);
    StretchDIBits(m.dc(), 0, 0, 200, 200, srcX, srcY, srcW, srcH, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    if (!m.close()) return {};
    std::vector<Annotation> added;
    m.import(0, 0, added);
    const Annotation* image = firstOfTypes(added, {"image"});
    return image ? *image : Annotation{};
}

// Records a bitmap whose left half is red and right half blue in the requested pixel format, then
// expects exactly one image from the import. The colours themselves are not compared.
void checkEmfDIBFormatWin(std::string_view label, int bitsPerPixel, bool bitFields, int width, int height,
                          bool& allOk) {
    const std::string prefix = "emf_dib_formats[" + std::string(label);
    FixtureMetafile m(2000, 2000);
    if (!opened(m, prefix, allOk)) return;
    const bool palette = bitsPerPixel <= 8;
    // Depths up to 8 bits index a colour table: 1 bit gives 2 entries, 4 bits 16 and 8 bits 256.
    // Deeper formats hold their colour in the pixel and get no table.
    const uint32_t colours = palette ? 1u << bitsPerPixel : 0;
    // The header, then the three 5-6-5 masks or the colour table (red, blue,
    // then black).
    std::vector<uint8_t> infoBytes(sizeof(BITMAPINFOHEADER) + (bitFields ? 12 : colours * 4), 0);
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = static_cast<WORD>(bitsPerPixel);
    header.biCompression = bitFields ? BI_BITFIELDS : BI_RGB;
    header.biClrUsed = colours;
    std::memcpy(infoBytes.data(), &header, sizeof header);
    uint8_t* table = infoBytes.data() + sizeof header;
    if (bitFields) {
        const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(table, masks, sizeof masks);
    } else if (palette) {
        table[2] = 255;  // entry 0: blue, green, red, reserved
        table[4] = 255;  // entry 1
    }
    const size_t stride = (static_cast<size_t>(bitsPerPixel) * static_cast<size_t>(width) + 31) / 32 * 4;
    // A negative height is treated as zero here, since converting it to size_t would ask for an
    // enormous buffer. The zero fill also matters: index 0 is red, so the left half needs no
    // writing at 1 and 4 bits.
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(std::max(height, 0)), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            // For an odd width the middle column is blue: at width 5, columns 0 and 1 are red and
            // 2 to 4 are blue.
            const bool left = x < width / 2;
            switch (bitsPerPixel) {
                case 1:
                    // The leftmost pixel is the highest bit of its byte. Pixel 10 lies in byte 1
                    // at 0x80 >> 2 = 0x20.
                    if (!left) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    break;
                case 4:
                    // Two pixels share a byte, the left one in the high half: pixel 2 sets 0x10 in
                    // byte 1 and pixel 3 sets 0x01 there.
                    if (!left) row[x / 2] |= static_cast<uint8_t>(x % 2 ? 0x01 : 0x10);
                    break;
                case 8: row[x] = left ? 0 : 1; break;
                case 16: {
                    const uint16_t v = left ? 0xF800 : 0x001F;
                    // The low byte is stored first, so red 0xF800 becomes the bytes 00 F8.
                    row[2 * x] = static_cast<uint8_t>(v);
                    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                default: {
                    const size_t bytes = static_cast<size_t>(bitsPerPixel) / 8;
                    uint8_t* p = row + bytes * static_cast<size_t>(x);
                    // 24 and 32 bit pixels are stored blue, green, red; the 32 bit form has a
                    // fourth byte, set to 255.
                    p[0] = left ? 0 : 255;
                    p[1] = 0;
                    p[2] = left ? 255 : 0;
                    if (bytes == 4) p[3] = 255;
                }
            }
        }
    }
    StretchDIBits(m.dc(), 0, 0, 100, 100, 0, 0, width, height, pixels.data(),
                  reinterpret_cast<const BITMAPINFO*>(infoBytes.data()), DIB_RGB_COLORS, SRCCOPY);
    if (!closed(m, prefix, allOk)) return;
    std::vector<Annotation> added;
    const bool ok = m.import(10, 10, added);
    const auto images = std::count_if(added.begin(), added.end(),
                                      [](const Annotation& a) { return a.type == std::optional<std::string>("image"); });
    // Other new objects do not fail the check, but they show in the printed `added` count.
    const bool pass = ok && images == 1;
    if (!pass) allOk = false;
    printScenarioLineWin("UITEST ASSERT " + prefix + "]: ok=" + scenarioValue(ok) +
                         " added=" + std::to_string(added.size()) + " image注釈=" + std::to_string(images) +
                         " (expect 1) -> " + (pass ? "OK" : "FAIL"));
}

namespace {

// One row of the name table. The two flags say in which of the two listings the name may be used,
// so a record can be known to one and unknown to the other.
struct RecordName {
    uint32_t type;
    const char* name;
    bool wholeFile;
    bool roundtrip;
};

constexpr RecordName kRecordNames[] = {
    {1, "HEADER", true, false},
    {3, "POLYGON", false, true},
    {4, "POLYLINE", false, true},
    {9, "SETWINDOWEXTEX", false, true},
    {10, "SETWINDOWORGEX", false, true},
    {11, "SETVIEWPORTEXTEX", false, true},
    {12, "SETVIEWPORTORGEX", false, true},
    {14, "EOF", true, false},
    {19, "SETPOLYFILLMODE", true, false},
    {24, "SETTEXTCOLOR", false, true},
    {27, "MOVETOEX", false, true},
    {30, "INTERSECTCLIPRECT", true, false},
    {33, "SAVEDC", true, true},
    {34, "RESTOREDC", true, true},
    {35, "SETWORLDTRANSFORM", true, true},
    {36, "MODIFYWORLDTRANSFORM", true, true},
    {37, "SELECTOBJECT", true, true},
    {38, "CREATEPEN", false, true},
    {39, "CREATEBRUSHINDIRECT", true, true},
    {40, "DELETEOBJECT", true, true},
    {42, "ELLIPSE", false, true},
    {43, "RECTANGLE", false, true},
    {54, "LINETO", false, true},
    {58, "SETMITERLIMIT", true, false},
    {59, "BEGINPATH", true, true},
    {60, "ENDPATH", true, true},
    {62, "FILLPATH", true, true},
    {63, "STROKEANDFILLPATH", true, true},
    {64, "STROKEPATH", true, true},
    {70, "GDICOMMENT", true, false},
    {76, "BITBLT", true, false},
    {82, "EXTCREATEFONTINDIRECTW", false, true},
    {84, "EXTTEXTOUTW", false, true},
    {85, "POLYBEZIER16", true, false},
    {86, "POLYGON16", true, true},
    {87, "POLYLINE16", true, true},
    {90, "POLYPOLYLINE16", true, false},
    {91, "POLYPOLYGON16", true, false},
    {95, "EXTCREATEPEN", true, true},
    {98, "SETICMMODE", true, false},
};

// A row whose flag is off for the chosen listing counts as unknown: type 3 gives "POLYGON" with
// roundtrip set and "?(3)" without it. The number is kept so that an unnamed record can still be
// identified.
std::string recordName(uint32_t type, bool roundtrip) {
    for (const RecordName& r : kRecordNames)
        if (r.type == type && (roundtrip ? r.roundtrip : r.wholeFile)) return r.name;
    return "?(" + std::to_string(type) + ")";
}

}  // namespace

std::string emfRecordTypeNameWin(uint32_t type) { return recordName(type, false); }
std::string emfRoundtripRecordTypeNameWin(uint32_t type) { return recordName(type, true); }

// Types {1, 14} give "[1, 14]", and an empty list gives "[]".
std::string recordTypeListTextWin(const std::vector<uint32_t>& types) {
    std::string out = "[";
    for (size_t i = 0; i < types.size(); ++i) out += (i ? ", " : "") + std::to_string(types[i]);
    return out + "]";
}

// Handles a shape that came back as a stroked line instead of a filled outline. It returns false
// without printing when no stroke has the colour, leaving the report to the caller. The width is
// printed beside the expected one but not tested, and -1 stands for a missing value.
bool printEmfRoundtripPenStrokeWin(const std::vector<Annotation>& added, std::string_view colour,
                                   std::string_view label, double width) {
    const Annotation* stroke = nullptr;
    for (const Annotation& a : added)
        if (a.color && *a.color == colour && !stroke) stroke = &a;
    if (!stroke) return false;
    // Path commands are measured first; the point list is used when they give no size.
    std::optional<std::pair<double, double>> size = commandsBBoxSizeWin(*stroke);
    if (!size && stroke->points) size = pointsBBoxSizeWin(*stroke->points);
    printScenarioLineWin("UITEST ASSERT emf_roundtrip: " + std::string(label) + "(" + std::string(colour) +
                         "・ペンの線として記録) type=" + text(stroke->type) +
                         " 線幅=" + scenarioValue(stroke->size.value_or(-1.0)) +
                         " bbox w=" + scenarioValue(size ? size->first : -1.0) +
                         " h=" + scenarioValue(size ? size->second : -1.0) + " (expect 線幅" + scenarioValue(width) +
                         "・元の図形の外形)");
    return true;
}

// A ring drawn with a wide pen may return as one filled path with an outer and an inner contour.
// Both must be in the same annotation, or the hole would be lost.
void checkEmfRoundtripRingWin(const std::vector<Annotation>& added, std::string_view colour, std::string_view label,
                              std::string_view expectedSize, double width) {
    std::vector<const Annotation*> matches;
    for (const Annotation& a : added)
        if (a.fillColor && *a.fillColor == colour) matches.push_back(&a);
    const std::string head = std::string(label) + "(" + std::string(colour);
    // The stroke form is accepted only when no fill has the colour. Two fills go on to the failure
    // line below, as would happen if the contours were split into separate objects.
    if (matches.empty() && printEmfRoundtripPenStrokeWin(added, colour, label, width)) return;
    if (matches.size() != 1) {
        printScenarioLineWin("UITEST FAIL emf_roundtrip: " + head + ") 期待1個(2サブパスのbezier)、実際" +
                             std::to_string(matches.size()) + "個");
        return;
    }
    const Annotation& a = *matches.front();
    const int subpaths = subpathCountWin(a);
    if (a.type == std::optional<std::string>("bezier") && subpaths == 2) {
        const auto size = commandsBBoxSizeWin(a);
        printScenarioLineWin("UITEST ASSERT emf_roundtrip: " + head +
                             "・widenPath化により塗りとして記録) 1注釈内の2重リング サブパス=" + std::to_string(subpaths) +
                             " 外周bbox w=" + scenarioValue(size ? size->first : -1.0) +
                             " h=" + scenarioValue(size ? size->second : -1.0) + " (expect " +
                             std::string(expectedSize) + ")");
        return;
    }
    printScenarioLineWin("UITEST FAIL emf_roundtrip: " + head + ") type=" + text(a.type) + " サブパス=" +
                         std::to_string(subpaths) + " (expect bezier/2＝穴が保たれている)");
}

// A point with a single number still counts for the width: {0, 0}, {30}, {10, 20} give a size of
// (30, 20).
std::optional<std::pair<double, double>> pointsBBoxSizeWin(const std::vector<std::vector<double>>& points) {
    std::vector<double> xs, ys;
    for (const std::vector<double>& p : points) {
        if (!p.empty()) xs.push_back(p[0]);
        if (p.size() >= 2) ys.push_back(p[1]);
    }
    return spanOf(xs, ys);
}

// Reads x and y of the commands and nothing else, so for curves this is the extent of those
// positions, not of the drawn line. Commands lacking a coordinate are skipped.
std::optional<std::pair<double, double>> commandsBBoxSizeWin(const Annotation& object) {
    if (!object.commands) return std::nullopt;
    std::vector<double> xs, ys;
    for (const BezierCmd2& c : *object.commands) {
        if (c.x) xs.push_back(*c.x);
        if (c.y) ys.push_back(*c.y);
    }
    return spanOf(xs, ys);
}

// Each "M" starts a new contour, so the sequence M L L Z M L L Z counts as 2. An object without
// commands has 0.
int subpathCountWin(const Annotation& object) {
    if (!object.commands) return 0;
    return static_cast<int>(std::count_if(object.commands->begin(), object.commands->end(),
                                          [](const BezierCmd2& c) { return c.cmd == std::optional<std::string>("M"); }));
}

BezierCmd2 makePathCommandWin(std::string_view cmd, double x, double y) {
    BezierCmd2 c;
    c.cmd = std::string(cmd);
    c.x = x;
    c.y = y;
    return c;
}

// The first match in list order wins. Missing text is searched as an empty string, so an empty
// needle matches the very first object.
std::optional<double> yOfTextContainingWin(std::string_view needle, const std::vector<Annotation>& objects) {
    for (const Annotation& a : objects)
        if (a.text.value_or("").find(needle) != std::string::npos) return a.y;
    return std::nullopt;
}

// Compares pairs up to the shorter list's length, so a caller that cares about the number of stops
// tests it separately. Positions may differ by less than 0.01: 0.333 matches 0.33. A missing
// position counts as -9, far from a normal 0 to 1 stop, and colours must be equal as text.
bool gradientStopsMatchWin(const std::vector<GradientStop>& stops,
                           const std::vector<std::pair<double, std::string>>& expected) {
    const size_t n = std::min(stops.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        if (std::fabs(stops[i].pos.value_or(-9.0) - expected[i].first) >= 0.01) return false;
        if (!stops[i].color || *stops[i].color != expected[i].second) return false;
    }
    return true;
}

// SetEnhMetaFileBits makes its own copy, so `bytes` may go away afterwards; the caller owns the
// returned handle and frees it with DeleteEnhMetaFile. The size test comes first because a larger
// length would be cut short by the cast to UINT.
HENHMETAFILE enhMetaFileFromDataWin(std::string_view bytes) {
    if (bytes.size() > UINT32_MAX) return nullptr;
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
}
