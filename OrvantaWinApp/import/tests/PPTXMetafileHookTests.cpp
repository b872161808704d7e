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

}  // namespace
