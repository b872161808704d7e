#pragma once
// Floating panels of the layout window are drawn as tiles of their own. A
// panel kind whose builder is costly keeps each panel's last tile and hands
// it out again for as long as nothing the picture depends on has changed:
// the inputs record (the panel's state, position included, and the live
// state of its fields), the DPI and the glyph atlas. An idle frame then
// costs one lookup and one comparison per panel. UI thread only.
//
// The layout window stacks its panels, bottom to top: page content, plot
// settings, gate style, legend, adjust, object finder, line spacing, colour
// picker, preview preset popup, hover tip; within a kind the last of its list
// is on top. A left press goes, after the in-place text editor, to the open
// preview popup alone; otherwise to the colour picker, the scroll bars, line
// spacing, adjust, object finder, plot settings, gate style and legend panels
// and then the page, the first with something under the pointer taking it.
// That is deliberately not the reverse of the stacking.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GateStylePanel.h"
#include "renderer/LineSpacingPanel.h"
#include "renderer/ObjectFinderPanel.h"
#include "renderer/PreviewPresetPopup.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

// The finished tile of one panel; hits are panel-local.
struct PanelChromeTile {
    PlotGPUData data;
    std::optional<WinTileLabels> labels;
    std::vector<UIHit> hits;
    float w = 0;
    float h = 0;
};

// What a panel builder returns: geometry, glyphs and hits in panel-local
// pixels and the tile's size.
struct PanelChromePicture {
    std::vector<GeomVertexGPU> geometry;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;
    float w = 0;
    float h = 0;
};

// One entry per panel id; entries are only added or replaced. Inputs must
// compare field by field.
template <class Inputs>
class PanelChromeTileCache {
public:
    struct Entry {
        Inputs inputs;
        int64_t dpi = 0;
        // Identity only, never dereferenced; null when there was no atlas.
        const WinAnnotGlyphAtlas* atlasId = nullptr;
        PanelChromeTile tile;
    };

    // The cached tile while the inputs, the DPI and the atlas are those it
    // was built with; otherwise build(atlas, dpi) runs and its picture
    // becomes the panel's tile. Nothing without a render backend, and the
    // cache is then left alone.
    template <class Build>
    std::optional<PanelChromeTile> tile(int64_t panelId, const Inputs& inputs, Build&& build) {
        if (!gBackend) return std::nullopt;
        const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
        const int64_t dpi = gSystemDpi;
        const auto it = entries_.find(panelId);
        if (it != entries_.end() && it->second.dpi == dpi && it->second.atlasId == atlas.get() &&
            it->second.inputs == inputs)
            return it->second.tile;
        const PanelChromePicture picture = build(atlas.get(), dpi);
        ChromeTile made = chromeTileWin(picture.geometry, picture.glyphs, static_cast<int64_t>(picture.w),
                                        static_cast<int64_t>(picture.h));
        made.labels.atlas = atlas;
        PanelChromeTile tile{std::move(made.data), std::move(made.labels), picture.hits, picture.w, picture.h};
        entries_.insert_or_assign(panelId, Entry{inputs, dpi, atlas.get(), tile});
        return tile;
    }

    const std::map<int64_t, Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    std::map<int64_t, Entry> entries_;
};

// The length scale of panels at the current DPI: DPI / 96, a DPI below 1
// counting as 96.
float panelScaleWin();

// The last of the hits (the topmost) holding the panel-local point.
std::optional<UIHit> topmostPanelHitWin(const std::vector<UIHit>& hits, float lx, float ly);

// ----- Gate style panels ---------------------------------------------------------------------------

// Everything the picture of a gate style panel depends on apart from the DPI
// and the atlas. A NaN width equals nothing, so such a panel rebuilds every frame.
struct GateStyleChromeInputs {
    GateStylePanelState panel;
    std::string colorHex;
    double lineWidth = 0;
    FieldLiveState fieldText;
    bool operator==(const GateStyleChromeInputs&) const = default;
};
using GateStyleChromeCache = PanelChromeTileCache<GateStyleChromeInputs>;
// Shared by every document and keyed by the panel's id.
GateStyleChromeCache& gateStyleChromeCache();
// The panel's tile, width wide (220 × the DPI scale) and as tall as it builds.
std::optional<PanelChromeTile> buildGateStyleChromeTileWin(int64_t id, const GateStyleChromeInputs& inputs,
                                                           GateStyleChromeCache& cache, float width);

// ----- Line spacing panels -------------------------------------------------------------------------

struct LineSpacingChromeInputs {
    LineSpacingPanelState panel;
    std::string scopeLabel;
    std::map<std::string, FieldLiveState> fieldTexts;  // "field:mult", "field:pt"
    bool operator==(const LineSpacingChromeInputs&) const = default;
};
using LineSpacingChromeCache = PanelChromeTileCache<LineSpacingChromeInputs>;
// Shared by every document and keyed by the panel's id: two documents'
// panels of one id take turns in one entry.
LineSpacingChromeCache& lineSpacingChromeCache();
// The panel's tile, width wide (300 × the DPI scale) and as tall as it builds.
std::optional<PanelChromeTile> buildLineSpacingChromeTileWin(int64_t id, const LineSpacingChromeInputs& inputs,
                                                             LineSpacingChromeCache& cache, float width);

// ----- Preview preset popup ------------------------------------------------------------------------

// ----- The object finder panel (one panel, id 0) ---------------------------------------------

using ObjectFinderChromeCache = PanelChromeTileCache<ObjectFinderPanelState>;

ObjectFinderChromeCache& objectFinderChromeCache();

std::optional<PanelChromeTile> buildObjectFinderChromeTileWin(const ObjectFinderPanelState& state,
                                                              ObjectFinderChromeCache& cache, float width);

// The same with the width fixed at 340, counting each rebuild in builds.
std::optional<PanelChromeTile> buildObjectFinderChromeTileCountingWin(const ObjectFinderPanelState& state,
                                                                      ObjectFinderChromeCache& cache,
                                                                      int64_t& builds);

using PreviewPresetChromeCache = PanelChromeTileCache<PreviewPresetPopupState>;
// One popup at a time: the layout window asks with id 0.
PreviewPresetChromeCache& previewPresetChromeCache();
// The popup's tile, as wide and tall as it builds.
std::optional<PanelChromeTile> buildPreviewPresetChromeTileWin(int64_t id, const PreviewPresetPopupState& state,
                                                               PreviewPresetChromeCache& cache);
