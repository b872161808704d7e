#pragma once
// The object finder panel of the layout window: the groups of like-looking
// objects the finder found, under a heading per object kind, each row with a
// check box, a small picture of the look, its description and the number of
// objects; a title bar with a close cross and the "clear" and "select"
// buttons.
//
// Pure: a fresh record on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry, hits
// and height. Panel-local device pixels, origin at the top-left corner, y
// down; the width is always 340 x dpi / 96 and is not returned.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/layout/ObjectFinder.h"
#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"

class WinAnnotGlyphAtlas;

struct ObjectFinderPanelState {
    float x = 0;
    float y = 0;
    std::vector<ObjectFinder::Group> groups;  // in the finder's order
    bool searchedAll = false;  // the finder ran over the whole layout, not the selection
    std::set<std::string> checked;  // keys of the ticked groups

    ObjectFinderPanelState() = default;
    ObjectFinderPanelState(float x, float y, std::vector<ObjectFinder::Group> groups, bool searchedAll)
        : x(x), y(y), groups(std::move(groups)), searchedAll(searchedAll) {}

    bool operator==(const ObjectFinderPanelState&) const = default;
};

struct ObjectFinderPanel {
    std::vector<GeomVertexGPU> geometry;  // body first, panel outline last
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;  // "close", "title", "clear", "select", then "row:<key>" in drawing order
    float height = 0;
};

// The panel's width at the dpi (a dpi of 0 or less counts as 96).
float objectFinderPanelWidth(int64_t dpi);

ObjectFinderPanel buildObjectFinderPanel(const ObjectFinderPanelState& state, WinAnnotGlyphAtlas* atlas,
                                         int64_t dpi);

namespace ObjectFinderRowTitle {

// The 44 x 24 (times s) picture of the group's look, its top-left at (x, y).
void drawRowHead(const ObjectFinder::Group& group, float x, float y, float s, std::vector<GeomVertexGPU>& geometry,
                 WinAnnotGlyphAtlas* atlas, std::vector<AnnotGlyphVertex>& glyphs);

}  // namespace ObjectFinderRowTitle
