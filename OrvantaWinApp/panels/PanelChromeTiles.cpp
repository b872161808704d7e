/*
 * Turns panel state into drawable tiles through one function-local static cache per panel kind.
 * Each build function gives its cache a panel id, the inputs to compare and a lambda that lays the
 * panel out. The lambda runs only when no stored tile matches, and moves geometry, glyphs and hits
 * into the picture from which the cache makes the new tile. A width passed in is not compared, so
 * it has to follow from the DPI or the inputs, or an old tile comes back at its former width.
 */
#include "OrvantaWinApp/panels/PanelChromeTiles.h"

// A DPI of 144 gives 1.5, so a panel 300 wide is laid out 450 wide.
float panelScaleWin() { return static_cast<float>(gSystemDpi >= 1 ? gSystemDpi : 96) / 96.0f; }

std::optional<UIHit> topmostPanelHitWin(const std::vector<UIHit>& hits, float lx, float ly) {
    // Later hits lie on top of earlier ones, so the search runs backwards and the first match
    // wins.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->contains(lx, ly)) return *it;
    return std::nullopt;
}

// ----- Gate style panels ---------------------------------------------------------------------------

GateStyleChromeCache& gateStyleChromeCache() {
    static GateStyleChromeCache cache;
    return cache;
}

std::optional<PanelChromeTile> buildGateStyleChromeTileWin(int64_t id, const GateStyleChromeInputs& inputs,
                                                           GateStyleChromeCache& cache, float width) {
    // The lambda captures by reference, which is sound because the cache calls it before tile
    // returns and does not keep it.
    return cache.tile(id, inputs, [&](WinAnnotGlyphAtlas* atlas, int64_t dpi) {
        GateStylePanel panel =
            buildGateStylePanel(inputs.panel, inputs.colorHex, inputs.lineWidth, atlas, dpi, inputs.fieldText);
        return PanelChromePicture{std::move(panel.geometry), std::move(panel.glyphs), std::move(panel.hits), width,
                                  panel.height};
    });
}

// ----- The object finder panel --------------------------------------------------------------------

ObjectFinderChromeCache& objectFinderChromeCache() {
    static ObjectFinderChromeCache cache;
    return cache;
}

std::optional<PanelChromeTile> buildObjectFinderChromeTileWin(const ObjectFinderPanelState& state,
                                                              ObjectFinderChromeCache& cache, float width) {
    // There is a single finder panel, so a fixed id of 0 gives it one entry that each rebuild
    // replaces.
    return cache.tile(0, state, [&](WinAnnotGlyphAtlas* atlas, int64_t dpi) {
        ObjectFinderPanel panel = buildObjectFinderPanel(state, atlas, dpi);
        return PanelChromePicture{std::move(panel.geometry), std::move(panel.glyphs), std::move(panel.hits), width,
                                  panel.height};
    });
}

std::optional<PanelChromeTile> buildObjectFinderChromeTileCountingWin(const ObjectFinderPanelState& state,
                                                                      ObjectFinderChromeCache& cache,
                                                                      int64_t& builds) {
    return cache.tile(0, state, [&](WinAnnotGlyphAtlas* atlas, int64_t dpi) {
        // Reached only on a rebuild: a cached tile or a missing backend leaves the count as it
        // was.
        ++builds;
        ObjectFinderPanel panel = buildObjectFinderPanel(state, atlas, dpi);
        return PanelChromePicture{std::move(panel.geometry), std::move(panel.glyphs), std::move(panel.hits), 340,
                                  panel.height};
    });
}

// ----- Line spacing panels -------------------------------------------------------------------------

LineSpacingChromeCache& lineSpacingChromeCache() {
    static LineSpacingChromeCache cache;
    return cache;
}

std::optional<PanelChromeTile> buildLineSpacingChromeTileWin(int64_t id, const LineSpacingChromeInputs& inputs,
                                                             LineSpacingChromeCache& cache, float width) {
    return cache.tile(id, inputs, [&](WinAnnotGlyphAtlas* atlas, int64_t dpi) {
        // The label and field texts are taken from the compared record and not read live, so a
        // change in either is noticed by the cache.
        LineSpacingPanel panel = buildLineSpacingPanel(inputs.panel, inputs.scopeLabel, atlas, dpi, inputs.fieldTexts);
        return PanelChromePicture{std::move(panel.geometry), std::move(panel.glyphs), std::move(panel.hits), width,
                                  panel.height};
    });
}

// ----- Preview preset popup ------------------------------------------------------------------------

PreviewPresetChromeCache& previewPresetChromeCache() {
    static PreviewPresetChromeCache cache;
    return cache;
}

std::optional<PanelChromeTile> buildPreviewPresetChromeTileWin(int64_t id, const PreviewPresetPopupState& state,
                                                               PreviewPresetChromeCache& cache) {
    // The popup brings its own width, so here the size depends on nothing outside the compared
    // state.
    return cache.tile(id, state, [&](WinAnnotGlyphAtlas* atlas, int64_t dpi) {
        PreviewPresetPopup popup = buildPreviewPresetPopup(state, atlas, dpi);
        return PanelChromePicture{std::move(popup.geom), std::move(popup.glyph), std::move(popup.hits), popup.width,
                                  popup.height};
    });
}
