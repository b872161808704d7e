// Enhanced metafiles imported as layout objects: metafiles recorded through
// the program's own metafile DCs and metafiles put together record by record,
// read through the import's entry and its record handlers.

#include "OrvantaWinApp/emf/EmfImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/SelectionEmf.h"
#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "native/QVNative.h"
#include "platform/EmfFormat.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ImageURLPixels.h"

namespace {

// The debug log is on for this program's tests: the import's lines go there.
const bool kDebugLogOn = (::setenv("ORVANTA_DEBUG_LOG", "", 1), true);

// A metafile put together record by record. The default header maps one
// device unit onto one design pixel: 960 device units over 254 mm.
class EmfBuilder {
public:
    // The size field counts its own eight bytes of type and size, so a rectangle record with four
    // parameters is 24 bytes long. Returning the builder allows calls to be chained.
    EmfBuilder& rec(uint32_t type, const std::vector<int32_t>& params) {
        put(type);
        put(static_cast<uint32_t>(8 + 4 * params.size()));
        for (const int32_t p : params) put(static_cast<uint32_t>(p));
        ++records_;
        return *this;
    }
    // A record whose parameters are the given bytes, padded to 4.
    EmfBuilder& bytes(uint32_t type, std::vector<uint8_t> payload) {
        while (payload.size() % 4) payload.push_back(0);
        put(type);
        put(static_cast<uint32_t>(8 + payload.size()));
        body_.insert(body_.end(), payload.begin(), payload.end());
        ++records_;
        return *this;
    }
    // Bounds, count and the points of a poly record.
    EmfBuilder& poly(uint32_t type, const std::vector<std::pair<int32_t, int32_t>>& points) {
        // The four leading zeros are the record's bounds. The count is the number of points, not
        // of coordinates.
        std::vector<int32_t> p = {0, 0, 0, 0, static_cast<int32_t>(points.size())};
        for (const auto& [x, y] : points) {
            p.push_back(x);
            p.push_back(y);
        }
        return rec(type, p);
    }
    // Each point takes one word, x in the low half and y in the high half. The casts through
    // uint16_t stop a negative x from spreading its sign over y: (-10, 5) becomes 0x0005FFF6.
    EmfBuilder& poly16(uint32_t type, const std::vector<std::pair<int16_t, int16_t>>& points) {
        std::vector<int32_t> p = {0, 0, 0, 0, static_cast<int32_t>(points.size())};
        for (const auto& [x, y] : points)
            p.push_back(static_cast<int32_t>(static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
        return rec(type, p);
    }
    // The reference device's size in pixels, millimetres and micrometres
    // (none by default).
    EmfBuilder& reference(SIZE pixels, SIZE millimetres, SIZE micrometres = {}) {
        // The sizes are only stored here and reach the header when file() runs, so this may be
        // called before or after the records are added. A second call replaces all three sizes,
        // the micrometres too.
        device_ = pixels;
        millimetres_ = millimetres;
        micrometres_ = micrometres;
        return *this;
    }
    // Assembles header, recorded body and end record into a new vector and leaves the builder
    // unchanged, so one builder can give several files with different extents. The frame is in
    // hundredths of a millimetre: 25400 is 254 mm, and 254 / 25.4 * 96 is 960 design pixels for
    // the 960 device units.
    std::vector<uint8_t> file(RECT bounds = {0, 0, 960, 960}, RECT frame = {0, 0, 25400, 25400}) const {
        // Header fields that are not set below stay zero.
        std::vector<uint8_t> out(emf::header::kSize, 0);
        // Writes one 32-bit header field at a byte offset from the start of the file. The copy is
        // in host byte order, which matches the format on a little-endian machine.
        auto set = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
        set(0, emf::EMR_HEADER);
        set(4, emf::header::kSize);
        set(8, static_cast<uint32_t>(bounds.left));
        set(12, static_cast<uint32_t>(bounds.top));
        set(16, static_cast<uint32_t>(bounds.right));
        set(20, static_cast<uint32_t>(bounds.bottom));
        set(24, static_cast<uint32_t>(frame.left));
        set(28, static_cast<uint32_t>(frame.top));
        set(32, static_cast<uint32_t>(frame.right));
        set(36, static_cast<uint32_t>(frame.bottom));
        set(emf::header::kSignatureAt, emf::kSignature);
        set(emf::header::kVersionAt, emf::kVersion);
        set(emf::header::kRecords, records_ + 2);
        set(72, static_cast<uint32_t>(device_.cx));
        set(76, static_cast<uint32_t>(device_.cy));
        set(80, static_cast<uint32_t>(millimetres_.cx));
        set(84, static_cast<uint32_t>(millimetres_.cy));
        set(100, static_cast<uint32_t>(micrometres_.cx));
        set(104, static_cast<uint32_t>(micrometres_.cy));
        out.insert(out.end(), body_.begin(), body_.end());
        // The end record is five words: type, size, no palette entries, the palette offset and the
        // size once more as its last word.
        const uint32_t eof[] = {emf::EMR_EOF, emf::kEofRecordSize, 0, 16, emf::kEofRecordSize};
        const auto* e = reinterpret_cast<const uint8_t*>(eof);
        // This has to come before the header's byte count is set, since that count covers the
        // whole file with the end record.
        out.insert(out.end(), e, e + sizeof eof);
        set(emf::header::kBytes, static_cast<uint32_t>(out.size()));
        return out;
    }
    // The caller owns the handle and has to delete it; objectsOf does so for the tests that go
    // through it.
    HENHMETAFILE make(RECT bounds = {0, 0, 960, 960}, RECT frame = {0, 0, 25400, 25400}) const {
        const std::vector<uint8_t> f = file(bounds, frame);
        return SetEnhMetaFileBits(static_cast<UINT>(f.size()), f.data());
    }

private:
    // Appends the four bytes of the value in host order, so the body stays a multiple of four as
    // long as bytes() pads its payloads.
    void put(uint32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        body_.insert(body_.end(), p, p + 4);
    }
    std::vector<uint8_t> body_;
    // Counts the body's records only. file() adds two for the header and the end record.
    uint32_t records_ = 0;
    SIZE device_{};
    SIZE millimetres_{};
    SIZE micrometres_{};
};

// Combined with a stock object's number in a select record (37), this bit names the stock object
// instead of a slot of the metafile's own object table.
constexpr uint32_t kStock = emf::kStockObjectBit;

// Red sits in the lowest byte: colorref(0, 128, 255) is 0xFF8000, which the import names
// "#0080ff". The parts must lie within 0 to 255, as nothing masks them.
int32_t colorref(int r, int g, int b) { return r | g << 8 | b << 16; }

// Spells the words out lowest byte first whatever the host's order, so 0x0102 gives 02 01 00 00.
// It builds payloads for bytes() where words are mixed with single bytes or with values above the
// int32_t range.
std::vector<uint8_t> le(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (const uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

// Gives each test a scratch data directory and a new debug log, and reads results in two ways: the
// returned objects, and the shared import context that the last import leaves behind.
class EmfImportTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"emfimport"};

    void SetUp() override {
        // Without the directory the environment variable below would point nowhere useful, so the
        // test stops here.
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        // The base set-up runs after the data directory is redirected, so whatever it reads or
        // writes there lands in the scratch directory.
        WithSoftwareBackend::SetUp();
        qvGdiplusStartup();
        // Searches of the log, also those that expect a line to be absent, must see only what the
        // test itself caused.
        std::filesystem::remove(settingsFilePathWin("interaction_debug.log"));
    }

    // The objects of the metafile before placement; the handle is deleted.
    static std::vector<Annotation> objectsOf(HENHMETAFILE h) {
        // EXPECT is used because ASSERT can only leave functions returning void. A failed import
        // is reported and then gives an empty list, so callers check the size before they index.
        EXPECT_NE(h, nullptr);
        // The objects are taken before the handle is deleted, so nothing in them may depend on the
        // metafile afterwards.
        const auto out = emfAnnotationsOfMetafileWin(h);
        DeleteEnhMetaFile(h);
        EXPECT_TRUE(out.has_value());
        return out.value_or(std::vector<Annotation>{});
    }
    static std::vector<Annotation> objectsOf(const EmfBuilder& b) { return objectsOf(b.make()); }

    // A metafile DC of the screen; closing it gives the handle.
    static HDC open() {
        // No reference DC means the screen, and no rectangle means that the frame follows from
        // what is drawn. The scale is then not exactly 1, which is why tests with such a DC
        // multiply by fx() and fy().
        HDC hdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(hdc, nullptr);
        return hdc;
    }
    // A log that does not exist reads as an empty string: a search for an expected line then fails
    // and a search for an unwanted one passes.
    static std::string debugLog() {
        return base::readFile(settingsFilePathWin("interaction_debug.log")).value_or(std::string());
    }
    // The scale belongs to the last import that got past its header. Read it after objectsOf and
    // before the next import, which overwrites it.
    static double fx() { return EmfImportContext::shared().designPxPerDeviceX; }
    static double fy() { return EmfImportContext::shared().designPxPerDeviceY; }
};

// Reduces a path to its command letters so that a test can compare its structure before it reads
// coordinates by index. An object without commands gives an empty list, and a command without a
// letter shows as "?".
std::vector<std::string> cmds(const Annotation& a) {
    std::vector<std::string> out;
    for (const BezierCmd2& c : a.commands.value_or(std::vector<BezierCmd2>{})) out.push_back(c.cmd.value_or("?"));
    return out;
}

}  // namespace

// ----- Header and entry -----

TEST_F(EmfImportTest, TheHeaderScalesDeviceUnitsToDesignPixelsAndIsLogged) {
    // The log has to be on before the import runs, or the text searches below would fail for a
    // reason that has nothing to do with the header.
    ASSERT_TRUE(kDebugLogOn && debugLogEnabledWin());
    EmfBuilder b;
    b.rec(43, {10, 10, 20, 20});
    // 100 device units span 26.46 mm, which is about 100.006 design pixels, so one unit is
    // slightly more than one design pixel.
    const auto objects = objectsOf(b.make({0, 0, 100, 50}, {0, 0, 2646, 1323}));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_DOUBLE_EQ(fx(), 26.46 / 100 / 25.4 * 96);
    EXPECT_DOUBLE_EQ(fy(), 13.23 / 50 / 25.4 * 96);
    EXPECT_NEAR(*objects[0].x, 10 * fx(), 1e-9);
    const std::string log = debugLog();
    EXPECT_NE(log.find("EMFDIAG-READ: rclBounds=(0,0,100,50) rclFrame=(0,0,2646,1323) boundsWH=(100.0,50.0) "
                       "frameWHmm=(26.46,13.23) designPxPerDeviceXY=("),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("EMFDIAG-VECTORFIRST: dual=false emfPlusVectorDrawing=false suppressClassicRaster=false"),
              std::string::npos);
    // Header (1), rectangle (43) and end record (14) each appear once. A second walk that also
    // noted its records here would double the list.
    const std::vector<uint32_t>& seen = EmfImportContext::shared().seenRecordTypes;
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 43, 14})) << "the interpretation pass only";
    EXPECT_EQ(emfImportFlagsWin(), EmfImportFlags{});
}

// With a reference device its pixels turn into lengths, whatever the drawn
// bounds say (as LibreOffice draws such metafiles): 1920 pixels over 254 mm is 192 per inch, half a design pixel
// each, also when the bounds were written 16 times too large before a world
// transform of 1/16.
TEST_F(EmfImportTest, TheReferenceDeviceScalesDeviceUnitsWhateverTheBounds) {
    EmfBuilder b;
    b.reference({1920, 1080}, {254, 143});
    // The raw float 0x3d800000 is 1/16. The last word is the mode, 2 for multiplying from the
    // left.
    b.bytes(36, le({0x3d800000, 0, 0, 0x3d800000, 0, 0, 2}));  // 1/16, left multiply
    // 320 / 16 is 20 device units and so 10 design pixels. The width is 2400 / 16 = 150 units or
    // 75 pixels, and the height 1280 / 16 = 80 units.
    b.rec(43, {320, 160, 2720, 1440});
    // Scaling by bounds and frame would give 50.27 mm over 2400 units, about 0.08 design pixels
    // each instead of 0.5.
    const auto objects = objectsOf(b.make({320, 160, 2720, 1440}, {0, 0, 5027, 2646}));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_DOUBLE_EQ(fx(), 254.0 / 1920 / 25.4 * 96);
    EXPECT_DOUBLE_EQ(fy(), 143.0 / 1080 / 25.4 * 96);
    EXPECT_NEAR(*objects[0].x, 10, 1e-9);
    EXPECT_NEAR(*objects[0].w, 75, 1e-9);
    EXPECT_NEAR(*objects[0].h, 80 * fy(), 1e-9);

    // The micrometres, where given, are the exact size: 1080 pixels at 96
    // per inch are 285.75 mm, which whole millimetres round to 286.
    EmfBuilder exact;
    // 285750 micrometres over 1080 pixels give exactly 1 design pixel per unit. From 286 mm the
    // scale would be about 1.0009, and the height below would come out near 120.1 instead of 120.
    exact.reference({1920, 1080}, {508, 286}, {508000, 285750});
    exact.rec(43, {0, 0, 200, 120});
    const auto exactObjects = objectsOf(exact.make({0, 0, 200, 120}, {0, 0, 5292, 3175}));
    ASSERT_EQ(exactObjects.size(), 1u);
    EXPECT_DOUBLE_EQ(fx(), 1.0);
    EXPECT_DOUBLE_EQ(fy(), 1.0);
    EXPECT_DOUBLE_EQ(*exactObjects[0].h, 120);
}

TEST_F(EmfImportTest, EmptyOrInvertedExtentsImportNothingAndLeaveTheLastImport) {
    EmfBuilder b;
    b.rec(43, {10, 10, 20, 20});
    // A good import comes first so that the shared context holds one object, which the refused
    // imports below must not clear.
    ASSERT_EQ(objectsOf(b).size(), 1u);
    // In turn: bounds without width, bounds with the bottom above the top, a frame without width,
    // a frame with its right edge left of its left edge, and bounds whose width of 2^32 - 1 would
    // wrap to -1 in 32 bits.
    const struct {
        RECT bounds, frame;
    } cases[] = {
        {{5, 0, 5, 100}, {0, 0, 100, 100}},
        {{0, 0, 100, -1}, {0, 0, 100, 100}},
        {{0, 0, 100, 100}, {0, 0, 0, 100}},
        {{0, 0, 100, 100}, {50, 0, 10, 100}},
        {{std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 100}, {0, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        const HENHMETAFILE h = b.make(c.bounds, c.frame);
        // A refused header gives no value at all, which differs from a metafile that is read but
        // holds nothing to draw, where the list is empty.
        EXPECT_FALSE(emfAnnotationsOfMetafileWin(h)) << c.bounds.left << " " << c.frame.left;
        DeleteEnhMetaFile(h);
    }
    EXPECT_EQ(EmfImportContext::shared().annots.size(), 1u) << "the previous import's context stays";
    // The first case is the one with a left bound of 5, so its header line would contain this
    // text.
    EXPECT_TRUE(debugLog().find("rclBounds=(5,") == std::string::npos) << "nothing logged";
}

TEST_F(EmfImportTest, AnImportPlacesTheObjectsAtTheDropPointAsOneSelectedGroupWithOneUndoStep) {
    const auto doc = shell_test::openPage({}, {});
    EmfBuilder two;
    // The common box starts at (100, 100) and is moved to the drop point (10, 20), a shift of
    // (-90, -80). The ellipse at x = 150 therefore lands at 60 and keeps its width of 150.
    two.rec(43, {100, 100, 200, 150}).rec(42, {150, 120, 300, 200});
    const HENHMETAFILE h = two.make();
    ASSERT_TRUE(importEnhMetaFileWin(h, 10, 20));
    // Asking for the header with no buffer returns the size it needs, which is zero for a handle
    // that is no longer valid.
    EXPECT_TRUE(GetEnhMetaFileHeader(h, 0, nullptr) > 0) << "the caller keeps the handle";
    DeleteEnhMetaFile(h);
    const auto& list = doc->activePage().annotsList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, "rect");
    EXPECT_NEAR(*list[0].x, 10, 1e-6);
    EXPECT_NEAR(*list[0].y, 20, 1e-6);
    EXPECT_NEAR(*list[1].x, 60, 1e-6);
    EXPECT_NEAR(*list[1].w, 150, 1e-6);
    // Both ids have to exist before they are compared, since the comparison dereferences them.
    ASSERT_TRUE(list[0].groupId && list[1].groupId);
    EXPECT_EQ(*list[0].groupId, *list[1].groupId);
    EXPECT_EQ(doc->selectedIds().size(), 2u);
    ASSERT_TRUE(doc->canUndo());
    doc->undo();
    // One undo has to take both objects away together; a step for each object would leave one on
    // the page.
    EXPECT_TRUE(doc->activePage().annotsList().empty());
    EXPECT_FALSE(doc->canUndo()) << "one undo step";

    EmfBuilder one;
    one.rec(43, {0, 0, 10, 10});
    const HENHMETAFILE single = one.make();
    ASSERT_TRUE(importEnhMetaFileWin(single, 0, 0));
    DeleteEnhMetaFile(single);
    // The undo above emptied the page, so the only object left to count is the new one.
    ASSERT_EQ(doc->activePage().annotsList().size(), 1u);
    EXPECT_FALSE(doc->activePage().annotsList()[0].groupId) << "a single object is not grouped";
}

TEST_F(EmfImportTest, NothingToInsertOrNoLayoutMeansFalseAndNoUndoStep) {
    const auto doc = shell_test::openPage({}, {});
    EmfBuilder stateOnly;
    // A text colour and a window extent change state but draw nothing, so the import reads the
    // metafile and still has no object to insert.
    stateOnly.rec(24, {colorref(1, 2, 3)}).rec(9, {10, 10});
    HENHMETAFILE h = stateOnly.make();
    EXPECT_FALSE(importEnhMetaFileWin(h, 0, 0));
    DeleteEnhMetaFile(h);
    EXPECT_FALSE(doc->canUndo());
    // The second metafile does hold a shape, so the absent layout is the only reason left for the
    // import to return false.
    gLayoutDoc = nullptr;
    EmfBuilder shape;
    shape.rec(43, {0, 0, 10, 10});
    h = shape.make();
    EXPECT_FALSE(importEnhMetaFileWin(h, 0, 0));
    DeleteEnhMetaFile(h);
}

// ----- State: mapping, transforms, saved states -----

TEST_F(EmfImportTest, MapModesExtentsAndTransformsMapPointsAndWidths) {
    struct Case {
        const char* what;
        // Records as type and parameters, played before the pen and the rectangle so that both are
        // mapped by the state they set up.
        std::vector<std::pair<uint32_t, std::vector<int32_t>>> setup;
        double x, y, w;  // the rectangle (0, 0)…(10, 10) after mapping: corner, width
    };
    // Puts a float's bits into an integer parameter, as transform records store their matrix: 1.0f
    // becomes 0x3F800000.
    auto f = [](float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        return i;
    };
    // In HIMETRIC (mode 3) ten units are 0.1 mm or about 0.378 pixels, and y points up, so the
    // rectangle's top is at -0.378. A left multiply applies the new matrix first: (0 + 10) * 2 =
    // 20. A right multiply applies it last: 0 * 2 + 10 = 10. Mode 1 resets to identity, and an
    // unknown mode leaves the transform as it was.
    const std::vector<Case> cases = {
        {"identity", {}, 0, 0, 10},
        {"HIMETRIC", {{17, {3}}}, 0, -10 * 96 / 2540.0, 10 * 96 / 2540.0},
        {"zero window extent counts as 1", {{9, {0, 0}}, {11, {3, 3}}}, 0, 0, 30},
        {"window origin", {{10, {-5, 0}}}, 5, 0, 10},
        {"viewport origin", {{12, {7, 8}}}, 7, 8, 10},
        {"world scale", {{35, {f(2), 0, 0, f(2), f(1), f(2)}}}, 1, 2, 20},
        // Translate by 10, then scale by 2 from the left: translated first.
        {"left multiply", {{35, {f(2), 0, 0, f(2), 0, 0}}, {36, {f(1), 0, 0, f(1), f(10), 0, 2}}}, 20, 0, 20},
        {"right multiply", {{35, {f(2), 0, 0, f(2), 0, 0}}, {36, {f(1), 0, 0, f(1), f(10), 0, 3}}}, 10, 0, 20},
        {"identity mode", {{35, {f(2), 0, 0, f(2), 0, 0}}, {36, {f(5), 0, 0, f(5), 0, 0, 1}}}, 0, 0, 10},
        {"unknown mode", {{35, {f(2), 0, 0, f(2), 0, 0}}, {36, {f(5), 0, 0, f(5), 0, 0, 9}}}, 0, 0, 20},
    };
    for (const Case& c : cases) {
        EmfBuilder b;
        for (const auto& [type, params] : c.setup) b.rec(type, params);
        // Record 38 holds slot, style, width, an unused second width and colour; record 37 then
        // selects the slot.
        b.rec(38, {1, 0, 2, 0, 0}).rec(37, {1});  // a solid pen 2 units wide
        b.rec(43, {0, 0, 10, 10});
        const auto objects = objectsOf(b);
        ASSERT_EQ(objects.size(), 1u) << c.what;
        EXPECT_NEAR(*objects[0].x, c.x, 1e-4) << c.what;
        EXPECT_NEAR(*objects[0].y, c.y, 1e-4) << c.what;
        EXPECT_NEAR(*objects[0].w, c.w, 1e-4) << c.what;
        // The scale is the mapped width over 10, the pen is 2 units and a pixel is 0.75 point, so
        // identity gives 1.5. HIMETRIC would give about 0.057 and is raised to the least stroke of
        // 0.1.
        EXPECT_NEAR(*objects[0].size, std::max(c.w / 10 * 2 * 0.75, 0.1), 1e-4) << "in points: " << c.what;
    }
}

TEST_F(EmfImportTest, TheWorldTransformOfAMetafileDCMapsThePath) {
    HDC hdc = open();
    // World transforms are accepted only in the advanced graphics mode, so this has to precede
    // SetWorldTransform.
    SetGraphicsMode(hdc, GM_ADVANCED);
    // Doubles both axes and then moves by (30, 40): the corner (10, 10) goes to (50, 60), and (60,
    // 30) goes to (150, 100).
    const XFORM scale{2, 0, 0, 2, 30, 40};
    SetWorldTransform(hdc, &scale);
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(hdc, brush);
    BeginPath(hdc);
    MoveToEx(hdc, 10, 10, nullptr);
    LineTo(hdc, 60, 10);
    LineTo(hdc, 60, 30);
    // Closing the figure adds a line back to the start, which is the third L expected below.
    CloseFigure(hdc);
    EndPath(hdc);
    FillPath(hdc);
    const auto objects = objectsOf(CloseEnhMetaFile(hdc));
    DeleteObject(brush);
    ASSERT_EQ(objects.size(), 1u);
    const Annotation& a = objects[0];
    ASSERT_EQ(cmds(a), (std::vector<std::string>{"M", "L", "L", "L"}));
    const auto& c = *a.commands;
    EXPECT_NEAR(*c[0].x, (10 * 2 + 30) * fx(), 1e-6);
    EXPECT_NEAR(*c[0].y, (10 * 2 + 40) * fy(), 1e-6);
    EXPECT_NEAR(*c[2].x, (60 * 2 + 30) * fx(), 1e-6);
    EXPECT_NEAR(*c[2].y, (30 * 2 + 40) * fy(), 1e-6);
    EXPECT_EQ(a.fillColor, "#0000ff");
}

TEST_F(EmfImportTest, RestoreDCGoesBackOneLevelWithTheClipAndObjects) {
    EmfBuilder b;
    // Traced: the second save holds green text and the clip, so the first restore brings these
    // back and the rectangle, which crosses the clip's edge at 50, is kept. The next restore
    // returns to red text without a clip. The third finds an empty stack and must change nothing.
    b.rec(24, {colorref(255, 0, 0)})  // red text
        .rec(33, {})
        .rec(24, {colorref(0, 255, 0)})
        .rec(30, {0, 0, 50, 50})  // a clip inside the saved level
        .rec(33, {})
        .rec(24, {colorref(0, 0, 255)})
        .rec(34, {-3})  // one level back, whatever it names
        .rec(43, {40, 40, 60, 60})
        .rec(34, {-1})
        .rec(34, {-1})  // nothing left to restore
        .rec(43, {40, 40, 60, 60});
    const auto objects = objectsOf(b);
    // The second rectangle is drawn with no clip in force, so both come through.
    ASSERT_EQ(objects.size(), 2u);
    // The context keeps the state in which the walk ended, so the result of the restores can be
    // read from it after the import.
    EXPECT_EQ(EmfImportContext::shared().state.textColor, uint32_t(colorref(255, 0, 0)));
    EXPECT_FALSE(EmfImportContext::shared().state.clipRect);
    EXPECT_TRUE(EmfImportContext::shared().stack.empty());
}

TEST_F(EmfImportTest, SavedStatesOfAMetafileDCRestoreTheBrush) {
    HDC hdc = open();
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Fills a 10 by 10 square at x with whatever brush is selected at that moment. Each call
    // records its own path, because filling uses the path up.
    auto square = [&](int x) {
        BeginPath(hdc);
        MoveToEx(hdc, x, 0, nullptr);
        LineTo(hdc, x + 10, 0);
        LineTo(hdc, x + 10, 10);
        CloseFigure(hdc);
        EndPath(hdc);
        FillPath(hdc);
    };
    SaveDC(hdc);
    // Red is selected after SaveDC, so RestoreDC has to undo the selection as well.
    SelectObject(hdc, red);
    square(0);
    RestoreDC(hdc, -1);
    square(20);
    const auto objects = objectsOf(CloseEnhMetaFile(hdc));
    DeleteObject(red);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].fillColor, "#ff0000");
    EXPECT_NE(objects[1].fillColor, "#ff0000") << "the brush selected before SaveDC";
}

// ----- Pens and brushes -----

TEST_F(EmfImportTest, PensAndBrushesStyleShapesAsSelected) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, std::vector<int32_t>>> setup;
        std::string color;
        double px;  // the pen's width in design pixels; the object's stroke width is in points
        // No value means that the object must have no fill at all, which is not the same as a
        // transparent colour.
        std::optional<std::string> fill;
        std::optional<std::string> dash;
    };
    // Record 39 holds slot, style, colour and hatch; 40 deletes a slot. In the reused slot case
    // the pen is selected, its slot deleted and then filled by a brush that is never selected. The
    // red pen must still draw and nothing may be filled, so the selection cannot be looked up
    // again by slot number when drawing. Hatched and pattern brushes give "#cccccc" whatever
    // colour they carry.
    const std::vector<Case> cases = {
        {"nothing selected", {}, "#000000", 1.0, std::nullopt, std::nullopt},
        {"NULL_PEN is a solid transparent pen", {{37, {int32_t(kStock | 8)}}}, "transparent", 1.0, std::nullopt,
         std::nullopt},
        {"a PS_NULL pen has no width", {{38, {1, 5, 4, 0, 0}}, {37, {1}}}, "transparent", 0.0, std::nullopt,
         std::nullopt},
        {"DC_PEN and DC_BRUSH", {{37, {int32_t(kStock | 19)}}, {37, {int32_t(kStock | 18)}}}, "#000000", 1.0,
         std::nullopt, std::nullopt},
        {"gray stock brush", {{37, {int32_t(kStock | 2)}}}, "#000000", 1.0, "#808080", std::nullopt},
        {"a zero-width pen draws one unit", {{38, {1, 0, 0, 0, colorref(1, 2, 3)}}, {37, {1}}}, "#010203", 1.0,
         std::nullopt, std::nullopt},
        {"a dotted pen", {{38, {1, 2, 3, 0, 0}}, {37, {1}}}, "#000000", 3.0, std::nullopt, "dot"},
        {"a hatched brush", {{39, {2, 2, colorref(9, 9, 9), 0}}, {37, {2}}}, "#000000", 1.0, "#cccccc",
         std::nullopt},
        {"a null brush", {{39, {2, 1, colorref(9, 9, 9), 0}}, {37, {2}}}, "#000000", 1.0, std::nullopt, std::nullopt},
        {"a pattern brush", {{94, {2, 0, 0, 0, 0, 0}}, {37, {2}}}, "#000000", 1.0, "#cccccc", std::nullopt},
        // An extended pen's width is unsigned; style PS_ALTERNATE.
        {"an extended pen", {{95, {3, 0, 0, 0, 0, 0x10008, 4, 0, colorref(0, 128, 255), 0, 0}}, {37, {3}}}, "#0080ff",
         4.0, std::nullopt, "fineDot"},
        // The pen is deleted and its slot reused by a brush: the pen still draws.
        {"a deleted pen's slot reused", {{38, {1, 0, 2, 0, colorref(255, 0, 0)}}, {37, {1}}, {40, {1}},
                                         {39, {1, 0, colorref(0, 255, 0), 0}}},
         "#ff0000", 2.0, std::nullopt, std::nullopt},
        {"an index never created", {{37, {77}}}, "#000000", 1.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EmfBuilder b;
        // The setup goes first, since a shape takes the pen and brush selected when its record is
        // read.
        for (const auto& [type, params] : c.setup) b.rec(type, params);
        b.rec(42, {0, 0, 100, 100});
        const auto objects = objectsOf(b);
        ASSERT_EQ(objects.size(), 1u) << c.what;
        const Annotation& a = objects[0];
        EXPECT_EQ(a.type, "ellipse");
        EXPECT_EQ(a.color, c.color) << c.what;
        // The default header makes one unit one design pixel, so a 3-unit pen is exactly 2.25
        // points.
        EXPECT_DOUBLE_EQ(*a.size, c.px * 0.75) << c.what;
        EXPECT_EQ(a.fillColor, c.fill) << c.what;
        EXPECT_EQ(a.lineDash, c.dash) << c.what;
    }
}

TEST_F(EmfImportTest, DashNamesFollowTheLowFourBitsOfThePenStyle) {
    // Only style & 15 counts: 0x12201 carries type, join and end cap bits above the 1 and is still
    // a short dash. Styles 3 and 4 share one name, and 0, 5, 6 and 9 and 15 have none.
    const std::vector<std::pair<uint32_t, std::optional<std::string>>> cases = {
        {0, std::nullopt}, {1, "shortDash"}, {2, "dot"}, {3, "dashDot"}, {4, "dashDot"},
        {5, std::nullopt}, {6, std::nullopt}, {7, "shortDash"}, {8, "fineDot"}, {9, std::nullopt},
        {0x12201, "shortDash"}, {15, std::nullopt}};
    for (const auto& [style, name] : cases) EXPECT_EQ(emfDashNameForPenStyleWin(style), name) << style;
}

TEST_F(EmfImportTest, ZValuesCountUpInStylingOrder) {
    EmfBuilder b;
    // A line record (54) outside a path makes an object of its own, from the current position,
    // here still (0, 0).
    b.rec(43, {0, 0, 1, 1}).rec(42, {0, 0, 1, 1}).rec(54, {5, 5});
    b.rec(8, {0, 0, 0, 0, 1, 3, 3, 0, 0, 1, 0, 1, 1});  // a poly-polygon takes two steps
    b.rec(43, {0, 0, 1, 1});
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 5u);
    // The poly-polygon uses up 4 and 5 and keeps 5, so the rectangle after it gets 6. Gaps are
    // allowed; the order must rise.
    const std::vector<double> expected = {1, 2, 3, 5, 6};
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i].z, expected[i]) << i;
}

// ----- Drawing records -----

TEST_F(EmfImportTest, AFilledRectanglePathFromAMetafileDCIsOneFilledBezier) {
    HDC hdc = open();
    const HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(hdc, brush);
    BeginPath(hdc);
    MoveToEx(hdc, 10, 20, nullptr);
    LineTo(hdc, 110, 20);
    LineTo(hdc, 110, 70);
    LineTo(hdc, 10, 70);
    CloseFigure(hdc);
    EndPath(hdc);
    FillPath(hdc);
    const auto objects = objectsOf(CloseEnhMetaFile(hdc));
    DeleteObject(brush);
    ASSERT_EQ(objects.size(), 1u);
    const Annotation& a = objects[0];
    EXPECT_EQ(a.type, "bezier");
    EXPECT_EQ(a.closed, true);
    // FillPath draws no outline, so the object gets a transparent colour and width 0 instead of
    // the selected pen's.
    EXPECT_EQ(a.color, "transparent");
    EXPECT_EQ(a.size, 0.0);
    EXPECT_EQ(a.fillColor, "#ff0000");
    // Three lines were drawn and the fourth comes from CloseFigure.
    ASSERT_EQ(cmds(a), (std::vector<std::string>{"M", "L", "L", "L", "L"}));
    const auto& c = *a.commands;
    EXPECT_NEAR(*c[0].x, 10 * fx(), 1e-9);
    EXPECT_NEAR(*c[0].y, 20 * fy(), 1e-9);
    EXPECT_NEAR(*c[2].x, 110 * fx(), 1e-9);
    EXPECT_NEAR(*c[2].y, 70 * fy(), 1e-9);
    EXPECT_EQ(*c[4].x, *c[0].x) << "the closing line back to the start";
    // Confirms that the screen's scale is close to 1 but not that it is exact, hence the factors
    // in the checks above.
    EXPECT_NEAR(fx(), 1.0, 0.01) << "the frame of the screen at 96 dpi";
}

TEST_F(EmfImportTest, AStrokedPolylineWithADashedPenOfWidthThree) {
    HDC hdc = open();
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = RGB(0, 128, 0);
    // A geometric pen has its width in logical units, so the 3 is scaled with the drawing.
    const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH, 3, &lb, 0, nullptr);
    SelectObject(hdc, pen);
    BeginPath(hdc);
    MoveToEx(hdc, 0, 0, nullptr);
    LineTo(hdc, 50, 10);
    LineTo(hdc, 100, 0);
    EndPath(hdc);
    StrokePath(hdc);
    const auto objects = objectsOf(CloseEnhMetaFile(hdc));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    ASSERT_EQ(objects.size(), 1u);
    const Annotation& a = objects[0];
    EXPECT_EQ(a.type, "bezier");
    EXPECT_EQ(a.closed, false) << "not closed by CloseFigure";
    EXPECT_EQ(a.color, "#008000");
    // A pen has one width for both axes, so the two scales are averaged: at a scale of 1 this is 3
    // * 0.75 = 2.25 points.
    EXPECT_NEAR(*a.size, 3 * (fx() + fy()) / 2 * 0.75, 1e-9) << "points";
    EXPECT_EQ(a.lineDash, "shortDash");
    EXPECT_FALSE(a.fillColor);
    EXPECT_EQ(cmds(a), (std::vector<std::string>{"M", "L", "L"}));
}

TEST_F(EmfImportTest, PolylinesAndPolygonsInBothPointSizes) {
    EmfBuilder b;
    // A solid brush is selected for all the records, so whether a shape is filled depends on its
    // record type alone.
    b.rec(39, {1, 0, colorref(0, 0, 255), 0}).rec(37, {1});
    b.poly(4, {{0, 0}, {10, 5}, {20, 0}});
    // The point (-10, 5) shows that 16-bit coordinates keep their sign when they are unpacked.
    b.poly16(86, {{0, 0}, {-10, 5}, {20, 30}});
    b.poly(3, {{5, 5}});  // one point makes nothing
    // Record 89 lists only the two points it draws to. The object has three, because the current
    // position (100, 100) becomes its first.
    b.rec(27, {100, 100}).poly16(89, {{110, 100}, {110, 120}});
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].type, "polygon");
    EXPECT_EQ(objects[0].closed, false);
    EXPECT_FALSE(objects[0].fillColor) << "a polyline is not filled";
    EXPECT_EQ(objects[0].points, (std::vector<std::vector<double>>{{0, 0}, {10, 5}, {20, 0}}));
    EXPECT_EQ(objects[1].closed, true);
    EXPECT_EQ(objects[1].fillColor, "#0000ff");
    EXPECT_EQ(objects[1].points, (std::vector<std::vector<double>>{{0, 0}, {-10, 5}, {20, 30}}));
    EXPECT_EQ(objects[2].points, (std::vector<std::vector<double>>{{100, 100}, {110, 100}, {110, 120}}))
        << "from the current position";
    // The record also moves the current position to its last point, from where a following record
    // of this kind would go on.
    EXPECT_EQ(EmfImportContext::shared().state.curX, 110);
    EXPECT_EQ(EmfImportContext::shared().state.curY, 120);
}

TEST_F(EmfImportTest, BeziersInsideAndOutsideAPath) {
    HDC hdc = open();
    BeginPath(hdc);
    MoveToEx(hdc, 0, 0, nullptr);
    const POINT curve[] = {{10, 0}, {20, 10}, {20, 20}, {20, 30}, {10, 40}, {0, 40}};
    // Six points are two curves of three each: two control points and an end. The start is the
    // position set by MoveToEx.
    PolyBezierTo(hdc, curve, 6);
    EndPath(hdc);
    StrokePath(hdc);
    const auto inPath = objectsOf(CloseEnhMetaFile(hdc));
    ASSERT_EQ(inPath.size(), 1u);
    ASSERT_EQ(cmds(inPath[0]), (std::vector<std::string>{"M", "C", "C"}));
    // The second curve is made of the last three points, (20, 30), (10, 40) and (0, 40).
    const BezierCmd2& c = (*inPath[0].commands)[2];
    EXPECT_NEAR(*c.x1, 20 * fx(), 1e-9);
    EXPECT_NEAR(*c.y2, 40 * fy(), 1e-9);
    EXPECT_NEAR(*c.x, 0, 1e-9);

    EmfBuilder b;
    b.rec(27, {5, 5});
    // Three of the five points complete a curve that ends at (3, 3). The remaining (4, 4) and (9,
    // 9) are too few for another one and add no command.
    b.poly(5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 9}});  // TO: from the current position; one leftover
    b.poly16(85, {{0, 0}, {1, 1}, {2, 2}});               // too few points
    // Record 85 brings its own starting point, so one curve needs four points; the three in the
    // record before give nothing.
    b.poly16(85, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    const auto outside = objectsOf(b);
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(cmds(outside[0]), (std::vector<std::string>{"M", "C"}));
    EXPECT_EQ((*outside[0].commands)[0].x, 5.0);
    EXPECT_EQ(outside[0].closed, false);
    EXPECT_FALSE(outside[0].fillColor);
    EXPECT_EQ(cmds(outside[1]), (std::vector<std::string>{"M", "C"}));
    EXPECT_EQ((*outside[1].commands)[1].x, 3.0);
}

TEST_F(EmfImportTest, PathsStartAtTheCurrentPositionAndPolyPolygonsCloseEachFigure) {
    EmfBuilder b;
    // The move to (7, 8) comes before the path is begun, and the path still starts there. Between
    // records 59 and 60 the line records add to the path instead of making objects, and record 64
    // then turns it into one.
    b.rec(27, {7, 8}).rec(59, {}).rec(54, {20, 8}).poly(6, {{20, 20}, {7, 20}}).rec(60, {}).rec(64, {0, 0, 0, 0});
    // Polygons of 3, 1 and 4 points: the single point adds nothing.
    b.rec(8, {0, 0, 0, 0, 3, 8, 3, 1, 4, 0, 0, 10, 0, 10, 10, 99, 99, 20, 20, 30, 20, 30, 30, 20, 30});
    // A poly-polyline of one line with two points. Unlike the polygons it gets no closing line and
    // stays open.
    b.rec(7, {0, 0, 0, 0, 1, 2, 2, 0, 0, 5, 5});
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(cmds(objects[0]), (std::vector<std::string>{"M", "L", "L", "L"}));
    EXPECT_EQ((*objects[0].commands)[0].x, 7.0);
    EXPECT_EQ(objects[0].closed, false);
    // The triangle gives a move, two lines and a closing line, and the square one line more. The
    // lone point (99, 99) adds no command but has to be stepped over, or the square would start
    // from the wrong coordinates.
    EXPECT_EQ(cmds(objects[1]), (std::vector<std::string>{"M", "L", "L", "L", "M", "L", "L", "L", "L"}));
    EXPECT_EQ(objects[1].closed, true);
    EXPECT_EQ(cmds(objects[2]), (std::vector<std::string>{"M", "L"}));
    EXPECT_EQ(objects[2].closed, false);
}

TEST_F(EmfImportTest, RectanglesEllipsesAndRoundedRectangles) {
    EmfBuilder b;
    // The corners are sorted, so (50, 60) and (10, 20) give x = 10, y = 20 and a size of 40 by 40.
    b.rec(43, {50, 60, 10, 20});        // corners in either order
    b.rec(42, {0, 0, 0, 0});            // a zero box still makes an object
    // The last two values are the corner ellipse's width and height. Half of 500 is 250, cut down
    // to half the shorter side, 20, which is 100 percent.
    b.rec(44, {0, 0, 100, 40, 500, 500});  // corner wider than the box
    // A corner of 20 is a radius of 10, and the most this box allows is 20, hence 50 percent and a
    // start at x = 10.
    b.rec(44, {0, 0, 100, 40, 20, 20});
    b.rec(44, {0, 0, 100, 0, 20, 20});  // flat: nothing
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].type, "rect");
    EXPECT_EQ(std::vector<double>({*objects[0].x, *objects[0].y, *objects[0].w, *objects[0].h}),
              std::vector<double>({10, 20, 40, 40}));
    EXPECT_EQ(objects[1].type, "ellipse");
    EXPECT_EQ(objects[1].w, 0.0);
    const Annotation& full = objects[2];
    EXPECT_EQ(full.type, "bezier");
    EXPECT_EQ(full.closed, true);
    ASSERT_TRUE(full._roundRect);
    EXPECT_EQ(full._roundRect->pct, 100.0);
    // The outline's radius is half the shorter side: it starts at (20, 0).
    EXPECT_NEAR(*(*full.commands)[0].x, 20, 1e-9);
    // The nodes are checked besides the commands, as the object carries its outline in both forms.
    ASSERT_TRUE(full.nodes);
    ASSERT_TRUE(objects[3]._roundRect);
    EXPECT_NEAR(*objects[3]._roundRect->pct, 10.0 / 20 * 100, 1e-9);
    EXPECT_NEAR(*(*objects[3].commands)[0].x, 10, 1e-9);
    EXPECT_DOUBLE_EQ(clampRoundCornerRadius(30, 100, 40), 20);
    EXPECT_DOUBLE_EQ(clampRoundCornerRadius(-3, 100, 40), 0);
    // Half the shorter side would be 0.05, yet the result is 0.5: the upper limit does not drop
    // below half a pixel for tiny boxes.
    EXPECT_DOUBLE_EQ(clampRoundCornerRadius(3, 0.2, 0.1), 0.5);
}

TEST_F(EmfImportTest, ArcsChordsAndPies) {
    struct Case {
        uint32_t type;
        // The points that fix the start and end angles, as two x, y pairs. Only their direction
        // from the centre matters, not their distance.
        std::vector<int32_t> radials;
        std::vector<std::string> commands;
        bool closed;
        bool filled;
    };
    // The box (0, 0)…(100, 100); radials from (100, 50) (0°) to (50, 100) (90°, y down).
    const std::vector<Case> cases = {
        {47, {100, 50, 50, 100}, {"M", "C", "L"}, true, true},
        {45, {100, 50, 50, 100}, {"M", "C"}, false, false},
        {46, {100, 50, 50, 100}, {"M", "C"}, true, true},
        {55, {100, 50, 50, 100}, {"M", "C"}, false, false},
        {45, {100, 50, 100, 50}, {"M", "C", "C", "C", "C"}, false, false},  // a full turn
    };
    for (const Case& c : cases) {
        EmfBuilder b;
        // A black stock brush is selected for every case, so a fill that is absent follows from
        // the record type and not from the brush.
        b.rec(37, {int32_t(kStock | 4)});
        // The box comes first in these records and the two radial points follow it.
        std::vector<int32_t> params = {0, 0, 100, 100};
        params.insert(params.end(), c.radials.begin(), c.radials.end());
        b.rec(c.type, params);
        const auto objects = objectsOf(b);
        ASSERT_EQ(objects.size(), 1u) << c.type;
        // A quarter turn takes one curve and a full turn four. The pie (47) has an extra line to
        // the centre; the chord (46) relies on its closed flag for the straight side.
        EXPECT_EQ(cmds(objects[0]), c.commands) << c.type;
        EXPECT_EQ(objects[0].closed, c.closed) << c.type;
        EXPECT_EQ(objects[0].fillColor.has_value(), c.filled) << c.type;
    }
    // The arguments are centre, radii, start angle and end angle. The angles grow from (100, 50)
    // towards (50, 100), since y points down.
    const auto quarter = emfArcCommandsWin(50, 50, 50, 50, 0, std::numbers::pi / 2);
    ASSERT_EQ(quarter.size(), 2u);
    EXPECT_NEAR(*quarter[1].x, 50, 1e-9);
    EXPECT_NEAR(*quarter[1].y, 100, 1e-9);
    EXPECT_NEAR(*quarter[1].x1, 100, 1e-9);
    // The usual handle length for a circular arc, 4/3 * tan(angle / 4). For 90 degrees and radius
    // 50 it is about 27.6, so the first control point is at (100, 77.6).
    EXPECT_NEAR(*quarter[1].y1, 50 + 50 * 4.0 / 3 * std::tan(std::numbers::pi / 8), 1e-9);
    // Equal angles give nothing here, although an arc record with two equal radials is expected to
    // come out as a full turn in the cases above.
    EXPECT_TRUE(emfArcCommandsWin(0, 0, 1, 1, 1, 1).empty());
    EXPECT_TRUE(emfArcCommandsWin(0, 0, 1, 1, 0, std::nan("")).empty());
}

TEST_F(EmfImportTest, PolyDrawMovesLinesAndCurves) {
    // Points (0,0) move, (10,0) line, (20,0) (20,10) (30,10) curve, (40,10) line | close.
    std::vector<uint8_t> p = le({0, 0, 0, 0, 6, 0, 0, 10, 0, 20, 0, 20, 10, 30, 10, 40, 10});
    // One type byte for each point, stored after all the points: 6 moves, 2 draws a line, 4 marks
    // each of a curve's three points and 3 is a line that also closes the figure. The six bytes
    // are padded to eight when the record is written.
    for (const uint8_t t : {6, 2, 4, 4, 4, 3}) p.push_back(t);
    EmfBuilder b;
    b.bytes(56, p);
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 1u);
    // The closing bit sets the object's closed flag but adds no line back to the start.
    EXPECT_EQ(cmds(objects[0]), (std::vector<std::string>{"M", "L", "C", "L"}));
    EXPECT_EQ(objects[0].closed, true);
}

TEST_F(EmfImportTest, FillAndStrokeOfTheSameOutlineBecomeOneObject) {
    struct Case {
        const char* what;
        double shift;  // of one coordinate of the second outline, design pixels
        bool strokeFirst;
        size_t objects;
    };
    const std::vector<Case> cases = {
        {"fill then stroke", 0, false, 1},
        {"stroke then fill", 0, true, 1},
        {"within 0.05", 0.04, false, 1},
        {"0.06 apart", 0.06, false, 2},
    };
    for (const Case& c : cases) {
        EmfBuilder b;
        // Logical units of 1/100 design pixel so that the shift is exact.
        b.rec(9, {100, 100});
        b.rec(39, {1, 0, colorref(255, 255, 0), 0}).rec(37, {1});
        // 200 logical units are 2 design pixels here, or 1.5 points.
        b.rec(38, {2, 0, 200, 0, colorref(0, 0, 0)}).rec(37, {2});
        // Records a closed triangle as a path with its second corner moved by dx. It is recorded
        // again for each operation, since filling or stroking uses the path up.
        auto outline = [&](int32_t dx) {
            b.rec(59, {}).rec(27, {0, 0}).rec(54, {1000 + dx, 0}).rec(54, {1000, 1000}).rec(61, {}).rec(60, {});
        };
        // One hundredth of a pixel per unit turns 0.04 into 4 units and 0.06 into 6, on either
        // side of the 0.05 limit.
        const int32_t dx = static_cast<int32_t>(std::lround(c.shift * 100));
        outline(0);
        // Record 62 fills the path and 64 strokes it.
        b.rec(c.strokeFirst ? 64 : 62, {0, 0, 0, 0});
        outline(dx);
        b.rec(c.strokeFirst ? 62 : 64, {0, 0, 0, 0});
        const auto objects = objectsOf(b);
        ASSERT_EQ(objects.size(), c.objects) << c.what;
        // The checks below are for a merged object; the outlines that are too far apart stay two
        // objects, one with the fill and one with the stroke.
        if (c.objects != 1) continue;
        const Annotation& a = objects[0];
        EXPECT_EQ(a.fillColor, "#ffff00") << c.what;
        EXPECT_EQ(a.color, "#000000") << c.what;
        EXPECT_DOUBLE_EQ(*a.size, 1.5) << "2 px in points: " << c.what;
        // The second operation gets z = 2, so a fill that comes second passes 2 on to the merged
        // object and one that comes first passes on 1.
        EXPECT_EQ(a.z, c.strokeFirst ? 2.0 : 1.0) << "the fill object's z: " << c.what;
    }
}

TEST_F(EmfImportTest, TheClipRectangleCutsPolygonsAndImagesAndDropsHiddenObjects) {
    EmfBuilder b;
    b.rec(30, {0, 0, 100, 100});
    // The part beyond x = 100 is cut away, so no remaining point may lie to the right of the
    // clip's edge.
    b.poly(3, {{50, 50}, {150, 50}, {150, 80}, {50, 80}});    // crosses: cut
    b.poly(3, {{200, 200}, {300, 200}, {300, 300}});           // outside: dropped
    // Record 2 is a Bézier, and its control point at x = 150 must survive, because curves are kept
    // or dropped as a whole.
    b.poly(2, {{50, 50}, {150, 50}, {150, 80}, {50, 80}});    // a Bézier crossing stays whole
    b.rec(43, {10, 10, 20, 20});                                 // inside: unchanged
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].type, "polygon");
    for (const auto& p : *objects[0].points) EXPECT_LE(p[0], 100.0 + 1e-9);
    EXPECT_EQ(objects[1].type, "bezier");
    EXPECT_EQ((*objects[1].commands)[1].x1, 150.0);
    EXPECT_EQ(objects[2].type, "rect");

    // The rest of the test appends an object directly, without a metafile, so the context is first
    // put back to its initial state and the clip is set by hand.
    EmfImportContext::reset();
    EmfImportContext& c = EmfImportContext::shared();
    c.state.clipRect = EmfClipRect{0, 0, 100, 100};
    Annotation image;
    image.type = "image";
    image.x = 50.0;
    image.y = 50.0;
    image.w = 100.0;
    image.h = 100.0;
    image.dataUrl = "data:image/png;base64,AAAA";
    emfAppendAnnotationWin(image);
    ASSERT_EQ(c.annots.size(), 1u);
    // The image reaches from 50 to 150 on both axes and the clip ends at 100, which leaves a frame
    // of 50 by 50.
    EXPECT_EQ(std::vector<double>({*c.annots[0].x, *c.annots[0].y, *c.annots[0].w, *c.annots[0].h}),
              std::vector<double>({50, 50, 50, 50}));
    EXPECT_EQ(c.annots[0].dataUrl, image.dataUrl) << "the whole picture in the visible part";
}

TEST_F(EmfImportTest, ClipRecordsIntersectAndOnlyACopyWithoutDataClears) {
    EmfBuilder b;
    // The two rectangles overlap in (50, 20) to (100, 100). Replacing the first clip instead of
    // intersecting would extend it to 200.
    b.rec(30, {0, 0, 100, 100}).rec(30, {50, 20, 200, 200});
    // The first word is the size of the region data, here none. Combining with AND and no data
    // must leave the clip alone; the rectangle that follows is dropped only because it is still in
    // force.
    b.rec(75, {0, RGN_AND});
    b.rec(43, {0, 0, 10, 10});  // outside (50, 20)…(100, 100): dropped
    // Copying with no data means no clip at all, so the same rectangle is now kept.
    b.rec(75, {0, RGN_COPY});
    b.rec(43, {0, 0, 10, 10});
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_FALSE(EmfImportContext::shared().state.clipRect);
}

TEST_F(EmfImportTest, RectangularGradientsBecomeLinearGradientFills) {
    // Colour channels are 16 bits wide, with red and green sharing a word and blue in the next
    // one. Full strength is written as 0xFF00, of which the high byte becomes the 8-bit value.
    auto vertex = [](int32_t x, int32_t y, uint16_t r, uint16_t g, uint16_t bl) {
        return std::vector<int32_t>{x, y, int32_t(r | uint32_t(g) << 16), int32_t(bl)};
    };
    // After the bounds come two vertices, one mesh entry and the mode, then the vertices and the
    // mesh entry's two vertex numbers.
    auto record = [&](uint32_t mode) {
        std::vector<int32_t> p = {0, 0, 0, 0, 2, 1, int32_t(mode)};
        // The lower right corner, blue, is listed before the upper left one, red. The import has
        // to sort them so that red becomes the stop at position 0.
        for (const auto& v : {vertex(200, 50, 0, 0, 0xFF00), vertex(0, 0, 0xFF00, 0, 0)})
            p.insert(p.end(), v.begin(), v.end());
        p.push_back(0);
        p.push_back(1);
        return p;
    };
    EmfBuilder b;
    // Mode 0 runs the colours from left to right across a rectangle; mode 2 is a triangle mesh.
    b.rec(118, record(0)).rec(118, record(2));
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 1u) << "triangles are not imported";
    const Annotation& a = objects[0];
    EXPECT_EQ(a.type, "rect");
    EXPECT_EQ(std::vector<double>({*a.x, *a.y, *a.w, *a.h}), std::vector<double>({0, 0, 200, 50}));
    EXPECT_EQ(a.color, "transparent");
    EXPECT_EQ(a.size, 0.0);
    EXPECT_FALSE(a.fillColor);
    ASSERT_TRUE(a.fillGradient && a.fillGradient->stops);
    EXPECT_EQ(a.fillGradient->type, "linear");
    EXPECT_EQ(a.fillGradient->angle, 0.0);
    const auto& stops = *a.fillGradient->stops;
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].pos, 0.0);
    EXPECT_EQ(stops[0].color, "#ff0000");
    EXPECT_EQ(stops[1].pos, 1.0);
    EXPECT_EQ(stops[1].color, "#0000ff");
}

// ----- Text -----

TEST_F(EmfImportTest, TextKeepsItsFontColourAndEscapement) {
    HDC hdc = open();
    LOGFONTW lf{};
    // A negative height is the height of the characters themselves; 16 units are 12 points at a
    // scale of 1.
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    // Escapement is in tenths of a degree and turns counter-clockwise, so 900 becomes a rotation
    // of -90 in the layout, where positive angles go the other way.
    lf.lfEscapement = 900;
    lf.lfItalic = 1;
    // Six units are the five letters and the terminating zero.
    std::memcpy(lf.lfFaceName, u"Arial", 6 * sizeof(char16_t));
    const HFONT font = CreateFontIndirectW(&lf);
    SelectObject(hdc, font);
    SetTextColor(hdc, RGB(0x12, 0x34, 0x56));
    ExtTextOutW(hdc, 100, 200, 0, nullptr, u"Hi", 2, nullptr);
    const auto objects = objectsOf(CloseEnhMetaFile(hdc));
    SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    ASSERT_EQ(objects.size(), 1u);
    const Annotation& a = objects[0];
    EXPECT_EQ(a.type, "text");
    EXPECT_EQ(a.text, "Hi");
    EXPECT_EQ(a.color, "#123456");
    EXPECT_NEAR(*a.size, 16 * (fx() + fy()) / 2 * 0.75, 1e-9);
    EXPECT_EQ(a.bold, true);
    EXPECT_EQ(a.italic, true);
    EXPECT_EQ(a.fontName, "Arial");
    EXPECT_EQ(a.rotation, -90.0);
    EXPECT_EQ(a.textAlign, "left");
    EXPECT_EQ(a.autoWidth, true);
    EXPECT_EQ(a.w, 2.0);
}

namespace {

// An EMR_EXTTEXTOUTW/A record: bounds left and right, the reference point,
// the text at offset 76 and the options.
std::vector<uint8_t> textRecord(int32_t left, int32_t right, int32_t x, int32_t y, const std::u16string& text,
                                uint32_t options = 0) {
    // The fixed part is 17 words, 68 bytes, and with the 8 bytes of type and size the text starts
    // at 76, since offsets count from the start of the record. The length is in UTF-16 units.
    std::vector<uint8_t> p = le({uint32_t(left), 0, uint32_t(right), 0, 1, 0, 0, uint32_t(x), uint32_t(y),
                                 uint32_t(text.size()), 76, options, 0, 0, 0, 0, 0});
    // Each unit is written low byte first, so the record does not depend on the host's byte order.
    for (const char16_t u : text) {
        p.push_back(static_cast<uint8_t>(u));
        p.push_back(static_cast<uint8_t>(u >> 8));
    }
    return p;
}

// The same layout with one byte per character, so the length equals the number of bytes. The
// bounds stay zero.
std::vector<uint8_t> narrowTextRecord(int32_t x, int32_t y, const std::string& text) {
    std::vector<uint8_t> p = le({0, 0, 0, 0, 1, 0, 0, uint32_t(x), uint32_t(y), uint32_t(text.size()), 76, 0, 0,
                                 0, 0, 0, 0});
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

}  // namespace

TEST_F(EmfImportTest, RunsThatContinueEachOtherJoinAndOthersStartNewObjects) {
    struct Case {
        const char* what;
        int32_t secondLeft, secondY;
        int32_t secondColor;
        uint32_t secondOptions;
        std::vector<std::string> texts;
    };
    // The first run ends at 30 and the limit is 0.6 of the font height, 7.2. A run starting at 31
    // leaves a gap of 1 and joins; one starting at 40 leaves 10 and does not. Option 0x10 marks
    // glyph numbers instead of characters.
    const std::vector<Case> cases = {
        {"joined", 31, 100, 0, 0, {"Hello"}},
        {"another colour", 31, 100, colorref(255, 0, 0), 0, {"Hel", "lo"}},
        {"3 pixels lower", 31, 103, 0, 0, {"Hel", "lo"}},
        {"too far right", 40, 100, 0, 0, {"Hel", "lo"}},
        {"glyph indexes are skipped", 31, 100, 0, 0x10, {"Hel"}},
    };
    for (const Case& c : cases) {
        EmfBuilder b;
        b.bytes(84, textRecord(10, 30, 10, 100, u"Hel"));  // font height 12 by default: joins within 7.2
        // Zero means that no colour record is written, and the text then keeps its default black.
        if (c.secondColor) b.rec(24, {c.secondColor});
        b.bytes(84, textRecord(c.secondLeft, 50, c.secondLeft, c.secondY, u"lo", c.secondOptions));
        const auto objects = objectsOf(b);
        std::vector<std::string> texts;
        for (const Annotation& a : objects) texts.push_back(a.text.value_or(""));
        EXPECT_EQ(texts, c.texts) << c.what;
        if (c.secondColor && objects.size() == 2) {
            EXPECT_EQ(objects[1].color, "#ff0000");
        }
    }
    // The logged sentence says that glyph-index text is not imported because glyph numbers cannot
    // be turned back into characters. It must match the import's wording exactly.
    EXPECT_NE(debugLog().find("EMF: ETO_GLYPH_INDEX のテキストは取り込まない(グリフ番号列のため文字へ復元不可)"),
              std::string::npos);
    // A glyph-index run leaves the last right edge: the next run still joins.
    EmfBuilder b;
    b.bytes(84, textRecord(10, 30, 10, 100, u"ab")).bytes(84, textRecord(31, 50, 31, 100, u"xx", 0x10));
    b.bytes(84, textRecord(31, 50, 31, 100, u"c"));
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].text, "abc");
}

TEST_F(EmfImportTest, FontHeightsAlignmentAndEightBitText) {
    EmfBuilder b;
    // A font of height -2 (counted as 4), escapement none, no face name.
    std::vector<int32_t> font = {5, -2, 0, 0, 0, 400, 0, 0, 0};
    // A LOGFONTW is 92 bytes or 23 words. The zeros added here include its face name, which is
    // therefore empty, and the object must then have no font name.
    font.resize(1 + 23, 0);  // the index and a LOGFONTW
    b.rec(82, font).rec(37, {5});
    b.bytes(84, textRecord(0, 0, 10, 10, u"a"));
    // Stock object 13 is the system font; text drawn with it comes out at the default height of 12
    // units, or 9 points.
    b.rec(37, {int32_t(kStock | 13)});  // back to the default font
    b.rec(22, {24});                    // TA_BASELINE
    b.bytes(84, textRecord(10, 20, 10, 300, u"b"));
    b.rec(22, {30});                    // TA_CENTER | TA_BASELINE
    // The reference point 500 is the middle of bounds that run from 400 to 600, so the object's x
    // has to move left of it.
    b.bytes(84, textRecord(400, 600, 500, 300, u"wide text"));
    b.rec(22, {0});
    // The four bytes are the two characters of 日本 in Shift-JIS. They have to be converted with the
    // system code page, not taken as four separate characters.
    b.bytes(83, narrowTextRecord(10, 600, "\x93\xfa\x96\x7b"));
    b.bytes(84, textRecord(0, 0, 10, 700, u"日本"));
    const auto objects = objectsOf(b);
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_DOUBLE_EQ(*objects[0].size, 3.0) << "4 units high";
    EXPECT_FALSE(objects[0].fontName);
    EXPECT_DOUBLE_EQ(*objects[1].size, 9.0);
    // With baseline alignment the reference point is the foot of the letters, while the object is
    // placed by its top.
    EXPECT_LT(*objects[1].y, 300 - 5) << "moved up by the ascent";
    EXPECT_DOUBLE_EQ(*objects[1].x, 10);
    EXPECT_LT(*objects[2].x, 500 - 10) << "moved left by half the width";
    // Centring changes x only; both runs have the same font and baseline and so the same top.
    EXPECT_NEAR(*objects[2].y, *objects[1].y, 1e-9);
    EXPECT_EQ(objects[3].text, "日本") << "the system code page";
    EXPECT_EQ(objects[3].text, objects[4].text);
}

// ----- Bitmaps -----

namespace {

std::vector<uint8_t> infoHeader(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t clrUsed = 0,
                                uint32_t sizeImage = 0) {
    // The fourth word holds two 16-bit fields, one plane and the bit depth. A negative height
    // means that rows are stored from the top down. A palette or colour masks have to be appended
    // by the caller.
    std::vector<uint8_t> out = le({40, uint32_t(w), uint32_t(h), uint32_t(1 | bits << 16), compression, sizeImage,
                                   0, 0, clrUsed, 0});
    return out;
}

void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

// Decodes the picture in the object's data URL to RGBA bytes, top row first. A URL that cannot be
// decoded is reported as a failure and gives an empty vector, so the comparison that follows fails
// too.
std::vector<uint8_t> pixelsOf(const Annotation& a) {
    const auto image = testsupport::pixelsOfDataURL(a.dataUrl.value_or(SharedText()).str());
    EXPECT_TRUE(image);
    return image ? image->pixels : std::vector<uint8_t>{};
}

}  // namespace

TEST_F(EmfImportTest, DeviceIndependentBitmapsDecodeByDepthMasksPaletteAndRowOrder) {
    struct Case {
        const char* what;
        // The header together with the palette or masks that come directly after it.
        std::vector<uint8_t> info;
        std::vector<uint8_t> bits;
        int64_t w, h;
        std::vector<uint8_t> rgba;
    };
    std::vector<Case> cases;
    {
        // 24 bits, 3 × 2, bottom up: the last source row is the top one.
        std::vector<uint8_t> bits = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,
                                     1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
        // A row of three pixels is 9 bytes, padded to 12, hence the three zeros after each row.
        // The bytes are in the order blue, green, red, so 1, 2, 3 becomes 3, 2, 1 with alpha 255.
        cases.push_back({"24 bits bottom up", infoHeader(3, 2, 24, 0), bits, 3, 2,
                         {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}});
        // The same bits with a negative height give the rows in the order in which they are
        // stored.
        cases.push_back({"24 bits top down", infoHeader(3, -2, 24, 0), bits, 3, 2,
                         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}});
    }
    {
        std::vector<uint8_t> info = infoHeader(3, 1, 1, 0);
        append(info, {0, 0, 0, 0, 255, 255, 255, 0});  // black, white
        // 0xA0 is 1010 0000 and the highest bit is the leftmost pixel: white, black, white. The
        // header gives no palette size, which for 1 bit means two entries.
        cases.push_back({"1 bit, two palette entries", info, {0xA0, 0, 0, 0}, 3, 1,
                         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}});
    }
    {
        std::vector<uint8_t> info = infoHeader(2, 1, 4, 0, 1);
        // One palette entry only. The byte 0x05 holds index 0 and then index 5, and the one past
        // the palette has to become black instead of reading beyond it.
        append(info, {10, 20, 30, 0});
        cases.push_back({"4 bits, index past the palette", info, {0x05, 0, 0, 0}, 2, 1,
                         {30, 20, 10, 255, 0, 0, 0, 255}});
    }
    // The words are 0x7FFF, all fifteen bits, and 0x001F, the five blue bits. A 5-bit value of 31
    // is stretched to 255.
    cases.push_back({"16 bits 5-5-5", infoHeader(2, 1, 16, 0), {0xFF, 0x7F, 0x1F, 0x00}, 2, 1,
                     {255, 255, 255, 255, 0, 0, 255, 255}});
    {
        std::vector<uint8_t> info = infoHeader(2, 1, 16, 3);
        const auto masks = le({0xF800, 0x07E0, 0x001F});
        info.insert(info.end(), masks.begin(), masks.end());
        // The masks give green six bits, so 0x07E0 is pure green; read as 5-5-5 the same word
        // would have red in it.
        cases.push_back({"16 bits 5-6-5", info, {0xFF, 0xFF, 0xE0, 0x07}, 2, 1, {255, 255, 255, 255, 0, 255, 0, 255}});
    }
    // When all alpha bytes are zero, the fourth byte is taken as unused and the picture is opaque.
    cases.push_back({"32 bits, no alpha anywhere", infoHeader(1, 1, 32, 0), {1, 2, 3, 0}, 1, 1, {3, 2, 1, 255}});
    // One alpha byte that is not zero makes all of them count, so the first pixel, with alpha 0,
    // stays transparent.
    cases.push_back({"32 bits with alpha", infoHeader(2, 1, 32, 0), {1, 2, 3, 0, 4, 5, 6, 7}, 2, 1,
                     {3, 2, 1, 0, 6, 5, 4, 7}});
    for (const Case& c : cases) {
        EmfImportContext::reset();
        // After the target frame come the source rectangle, the opacity, whether colours are
        // premultiplied and the colour to make transparent. Results go to the shared context,
        // which is why it is reset for each case.
        importEmfBitmapWin(c.info, c.bits, 0, 0, 10, 10, std::nullopt, std::nullopt, false, std::nullopt);
        const auto& annots = EmfImportContext::shared().annots;
        ASSERT_EQ(annots.size(), 1u) << c.what;
        EXPECT_EQ(annots[0].imgPxW, double(c.w)) << c.what;
        EXPECT_EQ(annots[0].imgPxH, double(c.h)) << c.what;
        EXPECT_EQ(pixelsOf(annots[0]), c.rgba) << c.what;
    }
}

TEST_F(EmfImportTest, UnsupportedOrShortBitmapsAreSkipped) {
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> infos = {
        {"RLE8", infoHeader(2, 2, 8, 1)},       {"zero height", infoHeader(2, 0, 24, 0)},
        {"no width", infoHeader(0, 2, 24, 0)},  {"2 bits", infoHeader(2, 2, 2, 0)},
        {"rows past the bits", infoHeader(100, 100, 24, 0)},
        {"a header cut short", std::vector<uint8_t>(20, 0)},
    };
    // 64 bytes are plenty for the 2 by 2 cases, so those are refused for what their header says.
    // The 100 by 100 picture would need 300 bytes a row, 30000 in all.
    const std::vector<uint8_t> bits(64, 0);
    for (const auto& [what, info] : infos) {
        EmfImportContext::reset();
        importEmfBitmapWin(info, bits, 0, 0, 10, 10, std::nullopt, std::nullopt, false, std::nullopt);
        EXPECT_TRUE(EmfImportContext::shared().annots.empty()) << what;
    }
    // Takes a pixel word and a channel's mask and stretches the masked bits to 0 to 255, wherever
    // the mask lies: all six bits of 0xFC0 give 255, and an 8-bit mask keeps 0x80 as it is.
    EXPECT_EQ(emfBitfieldChannelWin(31, 0x1F), 255);
    EXPECT_EQ(emfBitfieldChannelWin(0xFC0, 0xFC0), 255);
    EXPECT_EQ(emfBitfieldChannelWin(0x80, 0xFF), 0x80);
    // A mask of zero has no largest value to divide by and has to give 0.
    EXPECT_EQ(emfBitfieldChannelWin(5, 0), 0);
    // A 32-bit wide mask and one with a gap in it are checked only for staying within a byte.
    EXPECT_LE(emfBitfieldChannelWin(0xFFFFFFFF, 0xFFFFFFFF), 255);
    EXPECT_LE(emfBitfieldChannelWin(0xFFFF, 0x0F0F), 255);
}

TEST_F(EmfImportTest, AlphaTransparencySourceRectanglesAndEmbeddedFiles) {
    const std::vector<uint8_t> info = infoHeader(4, -4, 32, 0);
    std::vector<uint8_t> bits;
    // Sixteen pixels with blue 0, green 32 and red 64. Only the first has an alpha of 128, so the
    // division by alpha shows there.
    for (int i = 0; i < 16; ++i) append(bits, {0, uint8_t(32), uint8_t(64), uint8_t(i == 0 ? 128 : 255)});
    EmfImportContext::reset();
    importEmfBitmapWin(info, bits, 0, 0, 4, 4, std::nullopt, 128 / 255.0, true, std::nullopt);
    auto& annots = EmfImportContext::shared().annots;
    ASSERT_EQ(annots.size(), 1u);
    // The first pixel's red is 64 * 255 / 128 = 127.5 and its green 63.75, cut to 127 and 63. The
    // alpha itself is unchanged.
    const std::vector<uint8_t> premultiplied = pixelsOf(annots[0]);
    ASSERT_EQ(premultiplied.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(premultiplied.begin(), premultiplied.begin() + 4),
              (std::vector<uint8_t>{127, 63, 0, 128}))
        << "premultiplied colour divided by alpha";
    // The opacity for the whole picture, 128 / 255, is kept on the object and not multiplied into
    // the pixels.
    EXPECT_NEAR(*annots[0].opacity, 0.502, 0.001);

    // White made transparent.
    std::vector<uint8_t> whiteAndBlack = {255, 255, 255, 255, 0, 0, 0, 255};
    EmfImportContext::reset();
    importEmfBitmapWin(infoHeader(2, 1, 32, 0), whiteAndBlack, 0, 0, 2, 1, std::nullopt, std::nullopt, false,
                       0x00FFFFFF);
    // Only the alpha of the matching pixel goes to 0; its colour stays white, and the black pixel
    // keeps its alpha.
    EXPECT_EQ(pixelsOf(EmfImportContext::shared().annots.at(0)), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 255}));

    // Source rectangles are limited to the 4 by 4 picture. Starting at (2, 1) leaves 2 columns and
    // 3 rows, and one that lies wholly outside still gives a single pixel.
    const std::vector<std::tuple<EmfSourceRect, double, double>> sources = {
        {{-5, -5, 10, 10}, 4, 4}, {{2, 1, 100, 100}, 2, 3}, {{9, 9, 1, 1}, 1, 1}};
    for (const auto& [source, w, h] : sources) {
        EmfImportContext::reset();
        importEmfBitmapWin(info, bits, 0, 0, 4, 4, source, std::nullopt, false, std::nullopt);
        ASSERT_EQ(EmfImportContext::shared().annots.size(), 1u);
        EXPECT_EQ(EmfImportContext::shared().annots[0].imgPxW, w);
        EXPECT_EQ(EmfImportContext::shared().annots[0].imgPxH, h);
        EXPECT_EQ(pixelsOf(EmfImportContext::shared().annots[0]).size(), size_t(w * h * 4));
    }

    // A PNG inside: the bits as they are, the whole block when biSizeImage is 0.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};
    EmfImportContext::reset();
    // Compression 5 marks an embedded PNG, whose pixel size is taken from the header, 7 by 5. The
    // eight bytes are no complete picture, so this passes only if they are copied without being
    // decoded.
    importEmfBitmapWin(infoHeader(7, 5, 0, 5), png, 0, 0, 0.3, 10, std::nullopt, 0.5, false, std::nullopt);
    const Annotation& embedded = EmfImportContext::shared().annots.at(0);
    EXPECT_EQ(embedded.dataUrl, "data:image/png;base64,iVBORwECAwQ=");
    EXPECT_EQ(embedded.imgPxW, 7.0);
    EXPECT_EQ(embedded.w, 1.0) << "at least one design pixel";
    EXPECT_FALSE(embedded.opacity) << "opacity applies to decoded pixels only";
}

TEST_F(EmfImportTest, StretchDIBitsFromAMetafileDCIsAnImageInItsFrame) {
    HDC hdc = open();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = 40;
    bmi.bmiHeader.biWidth = 2;
    // The negative height makes the first row of the bytes below the top one.
    bmi.bmiHeader.biHeight = -2;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    const uint8_t bgra[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // The target frame differs in both position and size from the 2 by 2 source, so the object's
    // frame and its pixel size can be told apart. The call returns a positive number of rows when
    // it succeeds.
    ASSERT_GT(StretchDIBits(hdc, 20, 30, 40, 60, 0, 0, 2, 2, bgra, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
    const auto objects = objectsOf(CloseEnhMetaFile(hdc));
    ASSERT_EQ(objects.size(), 1u);
    const Annotation& a = objects[0];
    EXPECT_EQ(a.type, "image");
    EXPECT_NEAR(*a.x, 20 * fx(), 1e-9);
    EXPECT_NEAR(*a.y, 30 * fy(), 1e-9);
    EXPECT_NEAR(*a.w, 40 * fx(), 1e-9);
    EXPECT_NEAR(*a.h, 60 * fy(), 1e-9);
    EXPECT_EQ(a.imgPxW, 2.0);
    EXPECT_EQ(pixelsOf(a), (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}));
}

// ----- Round trip and broken metafiles -----

TEST_F(EmfImportTest, ACopiedShapeComesBackFromItsMetafile) {
    Annotation shape;
    shape.id = "a1";
    shape.type = "rect";
    shape.x = 100.0;
    shape.y = 80.0;
    shape.w = 120.0;
    shape.h = 60.0;
    shape.color = "#ff0000";
    shape.size = 2.0;
    shape.fillColor = "#00ff00";
    // The second argument selects the shape, and the metafile below is built from the selection.
    shell_test::openPage({shape}, {"a1"});
    const HENHMETAFILE h = buildSelectionEMFWin();
    ASSERT_NE(h, nullptr);
    const auto objects = objectsOf(h);
    // The shape's fill and its outline, among the page's white background.
    const Annotation* fill = nullptr;
    // The object is found by its fill colour, since the metafile may hold others. The pointer goes
    // into the list above, which has to stay unchanged while it is used.
    for (const Annotation& a : objects)
        if (a.fillColor == "#00ff00") fill = &a;
    ASSERT_NE(fill, nullptr) << objects.size();
    const auto box = AnnotBBoxGeneral::designBounds(*fill);
    ASSERT_TRUE(box);
    // Only the size is compared, not the position, with 2.5 design pixels of tolerance.
    EXPECT_NEAR(box->maxX - box->minX, 120, 2.5);
    EXPECT_NEAR(box->maxY - box->minY, 60, 2.5);
    bool outlined = false;
    // The red outline may be on the filled object or on one of its own, so all objects are
    // searched for it.
    for (const Annotation& a : objects) outlined = outlined || a.color == "#ff0000";
    EXPECT_TRUE(outlined);
}

TEST_F(EmfImportTest, BrokenMetafilesGiveNoObjectsAndNeverCrash) {
    EmfBuilder b;
    b.rec(38, {1, 0, 2, 0, 0}).rec(37, {1}).rec(43, {0, 0, 10, 10});
    const std::vector<uint8_t> good = b.file();
    // Where the rectangle record starts: after the header, the pen record of 8 + 5 * 4 = 28 bytes
    // and the select record of 8 + 4 = 12.
    const size_t rectAt = emf::header::kSize + 28 + 12;
    // A record size past the end: the walk stops, nothing is kept.
    std::vector<uint8_t> broken = good;
    const uint32_t huge = 0x7FFFFFF0;
    // A record's size field is 4 bytes after its start.
    std::memcpy(broken.data() + rectAt + 4, &huge, 4);
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(broken.size()), broken.data());
    // The handle must be created in spite of the bad record, so that the import's own walk over
    // the records is what gets tested.
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(emfAnnotationsOfMetafileWin(h));
    DeleteEnhMetaFile(h);
    // A truncated file is no metafile at all.
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(good.size() - 20), good.data()), nullptr);

    // Records whose counts and offsets point past their end, NaN transforms
    // and huge coordinates: skipped or cut, never read outside the record.
    auto nan = std::numeric_limits<float>::quiet_NaN();
    int32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    EmfBuilder hostile;
    hostile.rec(3, {0, 0, 0, 0, 0x7FFFFFFF, 1, 2});
    // Counts of -1 turn into very large numbers when read as unsigned.
    hostile.rec(8, {0, 0, 0, 0, -1, -1, 5});
    // The total of 7 and the counts of 100 and 200 contradict each other, and the record holds
    // only two points.
    hostile.rec(8, {0, 0, 0, 0, 2, 7, 100, 200, 0, 0, 1, 1});
    // Eight bytes a point times 0x40000000 is 2^33, which would wrap to 0 in 32 bits and pass a
    // careless size check.
    hostile.rec(56, {0, 0, 0, 0, 0x40000000, 0, 0});
    hostile.rec(118, {0, 0, 0, 0, -1, -1, 0, 1, 2});
    // An offset near 2^32 plus a huge length: a sum in 32 bits would wrap round and seem to lie
    // within the record.
    hostile.bytes(84, le({0, 0, 0, 0, 1, 0, 0, 5, 5, 0x7FFFFFFF, 0xFFFFFFF0, 0, 0, 0, 0, 0, 0}));
    // An offset of 80 plus a length of 0xFFFFFFFF wraps to 79 in 32 bits, for the header block and
    // the pixel block alike.
    hostile.bytes(81, le({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0xFFFFFFFF, 80, 0xFFFFFFFF, 0, 0, 0, 0, 10, 10}));
    // One word instead of the 23 of a font description; the pen record after it ends before its
    // style.
    hostile.rec(82, {1, 2});
    hostile.rec(95, {1});
    // More saves than the import keeps. The stack has to stop growing at its limit while the walk
    // goes on.
    for (int i = 0; i < 5000; ++i) hostile.rec(33, {});
    // 1065353216 is the bit pattern of 1.0f, so only the horizontal scale is not a number. The
    // rectangle drawn with it must give no object.
    hostile.rec(35, {nanBits, 0, 0, 1065353216, 0, 0});
    hostile.rec(43, {0, 0, 10, 10});
    hostile.rec(35, {2130706432, 0, 0, 2130706432, 0, 0});  // 2^127
    hostile.rec(43, {std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::min(), 10});
    // The saves were made before the bad transforms, so one restore brings back the identity and
    // the rectangle after it is drawn normally at 10 by 10.
    hostile.rec(34, {1});
    hostile.rec(43, {0, 0, 10, 10});
    const auto objects = objectsOf(hostile);
    ASSERT_EQ(objects.size(), 1u) << "the last rectangle only";
    EXPECT_EQ(objects[0].w, 10.0);
    // The stack was at its limit after the saves, and the single restore took one level off.
    EXPECT_EQ(EmfImportContext::shared().stack.size(), kEmfMaxSavedStates - 1);
    for (const Annotation& a : objects)
        for (const auto& v : {a.x, a.y, a.w, a.h})
            if (v) {
                // Looks at each coordinate that is set, since an object need not have all four.
                EXPECT_TRUE(std::isfinite(*v));
            }
}
