#include <algorithm>

#include "base/AppLocalization.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/LayoutToolbarSections.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

// How far the tool row's cursor runs at scale s with the selections that show
// the most sections (text, an image, a shape holding text), whatever is
// selected now, so that the row's size does not change with the selection:
// to the end of the style controls, and on to the end of the geometry fields.
struct ToolRowWidths {
    float tools = 0;  // the drawing tools and the style controls, from 8 s
    float fields = 0;  // the geometry fields alone, from 8 s
    float whole = 0;
};

ToolRowWidths naturalToolRowWidths(float s) {
    ToolRowWidths out;
    for (int kind = 0; kind < 3; ++kind) {
        LayoutSelUIState sel;
        sel.hasSelection = true;
        sel.hasGeomOrPending = true;
        sel.allSelectedAreText = kind == 0;
        sel.primaryIsImage = kind == 1;
        sel.hasShapeText = kind == 2;
        LayoutChrome scratch;
        float x = 8 * s;
        appendLayoutDrawingTools(scratch, x, s, nullptr, "select", sel);
        appendLayoutStyleControls(scratch, x, s, nullptr, sel);
        float toolsEnd = x;
        for (const UIHit& h : scratch.hits) toolsEnd = std::max(toolsEnd, h.x + h.w);
        const size_t fieldsFrom = scratch.hits.size();
        const float fieldsStart = x;
        appendLayoutGeometryFields(scratch, x, 0, s, nullptr, sel, "", std::nullopt, std::nullopt);
        float end = x;
        for (size_t i = fieldsFrom; i < scratch.hits.size(); ++i)
            end = std::max(end, scratch.hits[i].x + scratch.hits[i].w);
        out.tools = std::max(out.tools, toolsEnd + 10 * s);
        out.fields = std::max(out.fields, end - fieldsStart + 8 * s + 10 * s);
        out.whole = std::max(out.whole, end + 10 * s);
    }
    return out;
}

// The row's widths hang on the scale and the language only; a chrome is
// rebuilt for every change of the window, so the last answer is kept. The
// width of one localised label stands for the language and the fonts.
const ToolRowWidths& toolRowWidths(float s) {
    struct Memo {
        float s = -1;
        float probe = -1;
        ToolRowWidths widths;
    };
    thread_local Memo memo;
    const float probe = measureToolbarText(AppLocalization::lookup("縦横比を固定"), 11, false, s);
    if (memo.s != s || memo.probe != probe) memo = {s, probe, naturalToolRowWidths(s)};
    return memo.widths;
}

// The scale at which a part `natural` wide at s fits `width`: s when it
// does, else smaller down to kMinCompactToolRowScale × s. Text widths follow
// the scale closely but not exactly (hinting): the margin keeps the smaller
// part inside.
float fittingScale(float width, float natural, float s) {
    if (natural <= width) return s;
    return std::max(s * width / natural * 0.98f, s * kMinCompactToolRowScale);
}

// Moves what was appended since the marks down by dy.
void moveDown(LayoutChrome& chrome, size_t geomFrom, size_t glyphFrom, size_t hitFrom, float dy) {
    if (dy == 0) return;
    for (size_t i = geomFrom; i < chrome.geom.size(); ++i) chrome.geom[i].position.y += dy;
    for (size_t i = glyphFrom; i < chrome.glyph.size(); ++i) chrome.glyph[i].position.y += dy;
    for (size_t i = hitFrom; i < chrome.hits.size(); ++i) chrome.hits[i].y += dy;
}

}  // namespace

float compactToolRowScale(float width, float s) {
    if (!(width >= 1)) return s;
    return fittingScale(width, toolRowWidths(s).whole, s);
}

bool toolRowWraps(float width, float s) {
    return width >= 1 && toolRowWidths(s).whole * kMinCompactToolRowScale > width;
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
    // A toolbar too narrow for the tool row even drawn smaller takes it on
    // two lines: the geometry fields go onto a band of their own below, and
    // the tab strip and the page follow it down.
    const bool wraps = toolRowWraps(w, s);
    const float extra = wraps ? 48 * s : 0;
    chrome.contentLeft = 20 * s;
    chrome.contentTop = 20 * s + 86 * s + extra + tabs.height;

    appendLayoutTitleRow(chrome, w, s, atlas, fileListVisible, batchGroupNames, batchGroupIndex, batchOrder, batchCount,
                         paper);

    if (w >= 1) {
        appendUIRect(chrome.geom, 0, 38 * s, w, 48 * s + extra, MacColor::panelBackground);
        appendUIRect(chrome.geom, 0, 86 * s + extra - 1, w, 1, MacColor::border);
    }
    // A toolbar narrower than the tool row draws the row smaller, centred in
    // the band's full height, rather than losing the fields at its right end.
    // A part drawn at scale t lies as at 38 t; it moves to the band's top,
    // centred in its 48 s.
    const auto centreIn = [s](float bandTop, float t) { return bandTop - 38 * t + 48 * (s - t) / 2; };
    if (!wraps) {
        const float t = compactToolRowScale(w, s);
        const size_t geomFrom = chrome.geom.size(), glyphFrom = chrome.glyph.size(), hitFrom = chrome.hits.size();
        float x = 8 * t;
        appendLayoutDrawingTools(chrome, x, t, atlas, toolMode, sel);
        appendLayoutStyleControls(chrome, x, t, atlas, sel);
        appendLayoutGeometryFields(chrome, x, w, t, atlas, sel, infoMain, infoStroke, infoFill);
        moveDown(chrome, geomFrom, glyphFrom, hitFrom, t != s ? centreIn(38 * s, t) : 0);
    } else {
        const ToolRowWidths& natural = toolRowWidths(s);
        const float ta = fittingScale(w, natural.tools, s), tb = fittingScale(w, natural.fields, s);
        size_t geomFrom = chrome.geom.size(), glyphFrom = chrome.glyph.size(), hitFrom = chrome.hits.size();
        float x = 8 * ta;
        appendLayoutDrawingTools(chrome, x, ta, atlas, toolMode, sel);
        appendLayoutStyleControls(chrome, x, ta, atlas, sel);
        moveDown(chrome, geomFrom, glyphFrom, hitFrom, centreIn(38 * s, ta));
        geomFrom = chrome.geom.size(), glyphFrom = chrome.glyph.size(), hitFrom = chrome.hits.size();
        x = 8 * tb;
        appendLayoutGeometryFields(chrome, x, w, tb, atlas, sel, infoMain, infoStroke, infoFill);
        moveDown(chrome, geomFrom, glyphFrom, hitFrom, centreIn(86 * s, tb));
    }

    const size_t tabsGeom = chrome.geom.size(), tabsGlyph = chrome.glyph.size(), tabsHits = chrome.hits.size();
    appendLayoutTabStrip(chrome, tabs, w, s, atlas, currentLayout, sel);
    moveDown(chrome, tabsGeom, tabsGlyph, tabsHits, extra);
    return chrome;
}
