#include <algorithm>

#include "VeziDova/analysis/AppLocalization.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/LayoutToolbarSections.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

// How far the tool row's cursor runs at scale s with the selections that show
// the most sections (text, an image, a shape holding text), whatever is
// selected now, so that the row's size does not change with the selection.
float naturalToolRowWidth(float s) {
    LayoutChrome scratch;
    float right = 0;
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

float compactToolRowScale(float width, float s) {
    if (!(width >= 1)) return s;
    // The row's width hangs on the scale and the language only; a chrome is
    // rebuilt for every change of the window, so the last answer is kept.
    // The width of one localised label stands for the language and the fonts.
    struct Memo {
        float s = -1;
        float probe = -1;
        float natural = 0;
    };
    thread_local Memo memo;
    const float probe = measureToolbarText(AppLocalization::lookup("縦横比を固定"), 11, false, s);
    if (memo.s != s || memo.probe != probe) memo = {s, probe, naturalToolRowWidth(s)};
    if (memo.natural <= width) return s;
    // Text widths follow the scale closely but not exactly (hinting): the
    // margin keeps the smaller row inside.
    return std::max(s * width / memo.natural * 0.98f, s * kMinCompactToolRowScale);
}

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
    // A toolbar narrower than the tool row draws the row smaller, centred in
    // the band's full height, rather than losing the fields at its right end;
    // the bands keep their heights, so the page stays where it was.
    const float t = compactToolRowScale(w, s);
    const size_t geomFrom = chrome.geom.size(), glyphFrom = chrome.glyph.size(), hitFrom = chrome.hits.size();
    float x = 8 * t;
    appendLayoutDrawingTools(chrome, x, t, atlas, toolMode, sel);
    appendLayoutStyleControls(chrome, x, t, atlas, sel);
    appendLayoutGeometryFields(chrome, x, w, t, atlas, sel, infoMain, infoStroke, infoFill);
    if (t != s) {
        const float dy = 38 * (s - t) + 48 * (s - t) / 2;
        for (size_t i = geomFrom; i < chrome.geom.size(); ++i) chrome.geom[i].position.y += dy;
        for (size_t i = glyphFrom; i < chrome.glyph.size(); ++i) chrome.glyph[i].position.y += dy;
        for (size_t i = hitFrom; i < chrome.hits.size(); ++i) chrome.hits[i].y += dy;
    }

    appendLayoutTabStrip(chrome, tabs, w, s, atlas, currentLayout, sel);
    return chrome;
}
