#include <algorithm>

#include "VeziDova/analysis/AppLocalization.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/LayoutToolbarSections.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

// The width the two upper rows need at scale s with every section of the tool
// row shown (whatever is selected now, so that the scale does not change with
// the selection): the title row's group starting after the title, and the
// tool row's cursor after its last section.
float naturalToolbarWidth(float s, const std::vector<std::string>& batchGroupNames, int64_t batchGroupIndex,
                          const std::string& batchOrder, int64_t batchCount, const std::string& paper) {
    LayoutChrome scratch;
    appendLayoutTitleRow(scratch, 0, s, nullptr, true, batchGroupNames, batchGroupIndex, batchOrder, batchCount,
                         paper);
    float right = 0;
    for (const UIHit& h : scratch.hits) right = std::max(right, h.x + h.w);
    // The selections that show the most sections: text, an image, a shape
    // holding text.
    for (int kind = 0; kind < 3; ++kind) {
        LayoutSelUIState sel;
        sel.hasSelection = true;
        sel.hasGeomOrPending = true;
        sel.allSelectedAreText = kind == 0;
        sel.primaryIsImage = kind == 1;
        sel.hasShapeText = kind == 2;
        float x = 8 * s;
        appendLayoutDrawingTools(scratch, x, s, nullptr, "select", sel);
        appendLayoutStyleControls(scratch, x, s, nullptr, sel);
        appendLayoutGeometryFields(scratch, x, 0, s, nullptr, sel, "", std::nullopt, std::nullopt);
        right = std::max(right, x);
    }
    for (const UIHit& h : scratch.hits) right = std::max(right, h.x + h.w);
    return right + 10 * s;
}

}  // namespace

float compactLayoutToolbarScale(float width, float s, const std::vector<std::string>& batchGroupNames,
                                int64_t batchGroupIndex, const std::string& batchOrder, int64_t batchCount,
                                const std::string& paper) {
    if (!(width >= 1)) return s;
    // Text widths follow the scale closely but not exactly (hinting), so the
    // scale is checked again after each step down.
    float scale = s;
    for (int step = 0; step < 4; ++step) {
        const float natural =
            naturalToolbarWidth(scale, batchGroupNames, batchGroupIndex, batchOrder, batchCount, paper);
        if (natural <= width) break;
        scale = std::max(scale * width / natural * 0.995f, s * kMinCompactToolbarScale);
        if (scale <= s * kMinCompactToolbarScale) break;
    }
    return scale;
}

LayoutChrome buildLayoutToolbarChrome(int64_t width, int64_t /*height*/, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                      const std::vector<std::string>& layoutNames, int64_t currentLayout,
                                      const std::string& toolMode, const LayoutSelUIState& sel,
                                      const std::vector<std::string>& batchGroupNames, int64_t batchGroupIndex,
                                      const std::string& batchOrder, int64_t batchCount, const std::string& paper,
                                      bool fileListVisible, const std::string& infoMain,
                                      const std::optional<std::string>& infoStroke,
                                      const std::optional<std::string>& infoFill) {
    const auto w = static_cast<float>(width);
    // Narrower than its rows, the toolbar draws everything smaller rather than
    // losing the commands at its right end.
    const float s = compactLayoutToolbarScale(w, layoutToolbarScale(dpi), batchGroupNames, batchGroupIndex, batchOrder,
                                              batchCount, paper);
    LayoutChrome chrome;

    // The tab rows decide where the page area starts, so they are laid out
    // before anything is drawn.
    const float percentW = measureToolbarText("%", 10, false, s);
    const float printScaleW = measureToolbarText(AppLocalization::lookup("印刷倍率"), 10, false, s);
    const float zoomW = measureToolbarText(AppLocalization::lookup("ズーム"), 10, false, s);
    const LayoutTabStripLayout tabs =
        layoutLayoutTabStrip(w, s, layoutNames, currentLayout, percentW, printScaleW, zoomW);
    chrome.contentLeft = 20 * s;
    chrome.contentTop = 20 * s + 86 * s + tabs.height;

    appendLayoutTitleRow(chrome, w, s, atlas, fileListVisible, batchGroupNames, batchGroupIndex, batchOrder, batchCount,
                         paper);

    if (w >= 1) {
        appendUIRect(chrome.geom, 0, 38 * s, w, 48 * s, MacColor::panelBackground);
        appendUIRect(chrome.geom, 0, 86 * s - 1, w, 1, MacColor::border);
    }
    float x = 8 * s;
    appendLayoutDrawingTools(chrome, x, s, atlas, toolMode, sel);
    appendLayoutStyleControls(chrome, x, s, atlas, sel);
    appendLayoutGeometryFields(chrome, x, w, s, atlas, sel, infoMain, infoStroke, infoFill);

    appendLayoutTabStrip(chrome, tabs, w, s, atlas, currentLayout, sel);
    return chrome;
}
