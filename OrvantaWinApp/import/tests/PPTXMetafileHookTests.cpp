// ctest-labels: pptx pptx-wild
// The metafile hook the shell gives the PowerPoint importer: an enhanced
// metafile picture (here one of the program's own recordings, drawn as a
// presentation program saves a gradient shape) comes back as the objects the
// program's metafile import makes of it, with the frame they were drawn for;
// bytes that are no metafile come back as nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

}  // namespace
