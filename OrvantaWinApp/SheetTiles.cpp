#include "OrvantaWinApp/SheetTiles.h"

#include <vector>

#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/ShellState.h"

void buildPaperTile() {
    gPaperTile = std::nullopt;
    const float w = gSheetW, h = gSheetH;
    // Written so that a NaN size fails too.
    if (!gBackend || !(w > 0) || !(h > 0)) return;
    const Float4 white(1, 1, 1, 1);
    const std::vector<GeomVertexGPU> sheet = {{{0, 0}, white}, {{w, 0}, white}, {{w, h}, white},
                                              {{0, 0}, white}, {{w, h}, white}, {{0, h}, white}};
    auto buffer = gBackend->makeBuffer(sheet);
    if (!buffer) return;
    PlotGPUData data;
    data.plotArea = {0, 0, w, h};
    data.tileSize = {w, h};
    data.frameGeomBuffer = std::move(buffer);
    data.frameGeomVertexCount = static_cast<int64_t>(sheet.size());
    gPaperTile = SheetTile{std::move(data), SheetRect{0, 0, w, h}, std::nullopt};
}

void ensureDefaultLayoutDocWin() {
    if (gSheetW > 0 && gSheetH > 0) return;
    gSheetW = 794;
    gSheetH = 1123;
    gImageTiles->clear();
    gCurLayout = 0;
    if (!gLayoutDoc.get()) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{Layout{}}, 0);
        doc->onDirty = [] { gWsDirty = true; };
        gLayoutDoc = std::move(doc);
    }
    buildPaperTile();
}
