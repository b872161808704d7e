// ctest-labels: pptx pptx-wild
// The metafile hook the shell gives the PowerPoint importer: an enhanced
// metafile picture (here one of the program's own recordings, drawn as a
// presentation program saves a gradient shape) comes back as the objects the
// program's metafile import makes of it, with the frame they were drawn for;
// bytes that are no metafile come back as nothing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/scenarios/EmfPlusFixture.h"
#include "platform/HeadlessDriver.h"
#include "platform/Win32.h"

namespace {

TEST(PPTXMetafileHook, AMetafilePictureBecomesTheObjectsItDraws) {
    platform::HeadlessDriver driver;
    const std::vector<uint8_t> emf = dualGradientEmfPlusFixtureWin();
    ASSERT_FALSE(emf.empty());
    const std::optional<OrvPPTXImport::Drawing> drawing = pptxMetafileImportWin(emf);
    ASSERT_TRUE(drawing);
    EXPECT_FALSE(drawing->objects.empty());
    // The objects lie in the frame they were drawn for (design pixels), which
    // the picture's box then shows.
    EXPECT_GT(drawing->w, 0);
    EXPECT_GT(drawing->h, 0);
    size_t placed = 0;
    for (const JSONObject& o : drawing->objects) {
        const JSONValue* type = o.find("type");
        ASSERT_TRUE(type && type->ifString());
        const JSONValue* x = o.find("x");
        const JSONValue* y = o.find("y");
        if (!x || !y || !x->ifNumber() || !y->ifNumber()) continue;
        ++placed;
        EXPECT_GE(*x->ifNumber(), drawing->x - 0.01 * drawing->w) << *type->ifString();
        EXPECT_LE(*x->ifNumber(), drawing->x + drawing->w) << *type->ifString();
        EXPECT_GE(*y->ifNumber(), drawing->y - 0.01 * drawing->h) << *type->ifString();
        EXPECT_LE(*y->ifNumber(), drawing->y + drawing->h) << *type->ifString();
    }
    EXPECT_GT(placed, 0u);

    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(200, 0x41), std::vector<uint8_t>(emf.begin(), emf.begin() + 40)})
        EXPECT_FALSE(pptxMetafileImportWin(bytes)) << bytes.size();
}

// Text keeps its height against the picture's shapes: a run whose em is
// as tall as a 100 × 60 rectangle beside it comes back with a size, in the
// drawing's own unit, of 60 units mapped as the rectangle is (a text size
// takes the mean of the two directions' scales), so that the picture's
// frame scales text and shapes alike.
TEST(PPTXMetafileHook, TextSizesAreInTheDrawingsOwnUnit) {
    platform::HeadlessDriver driver;
    HDC screen = GetDC(nullptr);
    const RECT frame{0, 0, 10000, 5000};
    HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    ASSERT_TRUE(dc);
    const HFONT font = CreateFontW(-60, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    const HGDIOBJ old = SelectObject(dc, font);
    // The whole frame (100 × 50 mm on a 96-dpi screen) drawn, so that the
    // drawing is not stretched one way more than the other.
    Rectangle(dc, 0, 0, 378, 189);
    Rectangle(dc, 10, 10, 110, 70);
    TextOutW(dc, 200, 10, u"Label", 5);
    SelectObject(dc, old);
    DeleteObject(font);
    const HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(metafile);
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(metafile, 0, nullptr));
    GetEnhMetaFileBits(metafile, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(metafile);
    const std::optional<OrvPPTXImport::Drawing> drawing = pptxMetafileImportWin(bytes);
    ASSERT_TRUE(drawing);
    std::optional<double> textSize;
    std::optional<std::pair<double, double>> inner;
    for (const JSONObject& o : drawing->objects) {
        const JSONValue* type = o.find("type");
        const JSONValue* size = o.find("size");
        if (!type || !type->ifString()) continue;
        const JSONValue* w = o.find("w");
        const JSONValue* h = o.find("h");
        if (*type->ifString() == "rect" && w && w->ifNumber() && h && h->ifNumber() &&
            (!inner || *h->ifNumber() < inner->second))
            inner = std::pair{*w->ifNumber(), *h->ifNumber()};
        if (*type->ifString() == "text" && size && size->ifNumber()) textSize = *size->ifNumber();
    }
    ASSERT_TRUE(inner && textSize);
    const double scale = (inner->first / 100 + inner->second / 60) / 2;
    EXPECT_NEAR(*textSize, 60 * scale, 0.01 * 60 * scale);
}

// A metafile as other programs write them: the header with its drawn bounds,
// its frame (0.01 mm) and its reference device (pixels and millimetres), an
// optional world transform of 1/16 with the coordinates given 16 times over,
// the black stock brush and one rectangle.
struct HandMetafile {
    std::array<int32_t, 4> bounds;
    std::array<int32_t, 4> frame;
    std::array<int32_t, 2> device{1920, 1080};
    std::array<int32_t, 2> millimetres{508, 286};
    uint32_t transform = 0;  // 0 none, 35 set, 36 modify (left multiply)
    std::array<int32_t, 4> rect{20, 10, 170, 90};
};

std::vector<uint8_t> handMetafile(const HandMetafile& m) {
    std::vector<uint8_t> out(108, 0);
    auto put = [&](uint32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + 4);
    };
    auto putFloat = [&](float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        put(v);
    };
    uint32_t records = 2;
    const int32_t times = m.transform ? 16 : 1;
    if (m.transform) {
        put(m.transform);
        put(m.transform == 36 ? 36 : 32);
        for (const float f : {1.0f / 16, 0.0f, 0.0f, 1.0f / 16, 0.0f, 0.0f}) putFloat(f);
        if (m.transform == 36) put(2);
        ++records;
    }
    put(37);
    put(12);
    put(0x80000004);  // BLACK_BRUSH
    put(43);
    put(24);
    for (const int32_t v : m.rect) put(static_cast<uint32_t>(v * times));
    for (const uint32_t v : {14u, 20u, 0u, 16u, 20u}) put(v);
    records += 2;
    auto set = [&](size_t at, int32_t v) { std::memcpy(out.data() + at, &v, 4); };
    set(0, 1);
    set(4, 108);
    for (size_t i = 0; i < 4; ++i) set(8 + 4 * i, m.bounds[i]);
    for (size_t i = 0; i < 4; ++i) set(24 + 4 * i, m.frame[i]);
    set(40, 0x464D4520);
    set(44, 0x10000);
    set(48, static_cast<int32_t>(out.size()));
    set(52, static_cast<int32_t>(records));
    set(56, 1);
    set(72, m.device[0]);
    set(76, m.device[1]);
    set(80, m.millimetres[0]);
    set(84, m.millimetres[1]);
    set(100, m.millimetres[0] * 1000);
    set(104, m.millimetres[1] * 1000);
    return out;
}

// Device units are pixels of the metafile's reference device and the frame
// is where the picture lies on it; the drawn bounds play no part, so a
// metafile whose bounds were written before its world transform (here 16
// times too large) still fills its frame. The figures are those of
// LibreOffice's rendering of the same metafiles at 96 dpi: the rectangle
// 150 × 80 px, 20 px from the left edge of a 190 × 100 px frame (0 px when
// the frame starts where the rectangle does), 75 px wide on a 192-dpi
// reference device.
TEST(PPTXMetafileHook, TheReferenceDeviceAndTheFrameMapTheDrawingNotItsBounds) {
    platform::HeadlessDriver driver;
    const std::array<int32_t, 4> frame{0, 0, 5027, 2646};
    struct Case {
        std::string name;
        HandMetafile metafile;
        double left, width, height;
    } cases[] = {
        {"bounds as drawn", {{20, 10, 170, 90}, frame}, 20, 150, 80},
        {"transform set", {{20, 10, 170, 90}, frame, {1920, 1080}, {508, 286}, 35}, 20, 150, 80},
        {"transform modified, bounds before it", {{320, 160, 2720, 1440}, frame, {1920, 1080}, {508, 286}, 36}, 20,
         150, 80},
        {"frame offset", {{20, 10, 170, 90}, {529, 265, 5556, 2911}, {1920, 1080}, {508, 286}, 36}, 0, 150, 80},
        {"192-dpi device", {{20, 10, 170, 90}, frame, {1920, 1080}, {254, 143}, 36}, 10, 75, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<OrvPPTXImport::Drawing> drawing = pptxMetafileImportWin(handMetafile(c.metafile));
        ASSERT_TRUE(drawing);
        const double frameW = (c.metafile.frame[2] - c.metafile.frame[0]) / 100.0 / 25.4 * 96;
        EXPECT_NEAR(drawing->w, frameW, 1e-9);
        ASSERT_EQ(drawing->objects.size(), 1u);
        const JSONObject& o = drawing->objects[0];
        const JSONValue* x = o.find("x");
        const JSONValue* w = o.find("w");
        const JSONValue* h = o.find("h");
        ASSERT_TRUE(x && x->ifNumber() && w && w->ifNumber() && h && h->ifNumber());
        EXPECT_NEAR(*x->ifNumber() - drawing->x, c.left, 0.5);
        EXPECT_NEAR(*w->ifNumber(), c.width, 0.5);
        EXPECT_NEAR(*h->ifNumber(), c.height, 0.5);
    }
}

}  // namespace
