#pragma once
// Floating panels of the layout window are drawn as tiles of their own. A
// panel kind whose builder is costly keeps each panel's last tile and hands
// it out again for as long as nothing the picture depends on has changed:
// the inputs record (the panel's state, position included, and the live
// state of its fields), the DPI and the glyph atlas. An idle frame then
// costs one lookup and one comparison per panel. UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "OrvantaWinApp/ChromeRebuild.h"
#include "OrvantaWinApp/ShellState.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/TextGlyphEmission.h"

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
