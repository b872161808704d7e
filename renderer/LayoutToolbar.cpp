#include "VeziDova/analysis/AppLocalization.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/LayoutToolbarSections.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

LayoutChrome buildLayoutToolbarChrome(int64_t width, int64_t /*height*/, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                      const std::vector<std::string>& layoutNames, int64_t currentLayout,
                                      const std::string& toolMode, const LayoutSelUIState& sel,
                                      const std::vector<std::string>& batchGroupNames, int64_t batchGroupIndex,
                                      const std::string& batchOrder, int64_t batchCount, const std::string& paper,
                                      bool fileListVisible, const std::string& infoMain,
                                      const std::optional<std::string>& infoStroke,
                                      const std::optional<std::string>& infoFill) {
    const float s = layoutToolbarScale(dpi);
    const auto w = static_cast<float>(width);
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
