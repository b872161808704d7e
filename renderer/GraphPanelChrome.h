#pragma once
// Everything a floating graph panel draws around its plot: the blue-framed
// body, the title bar with the parent, previous, next and close buttons, the
// toolbar band with the plot type, resolution, high-resolution, plot size
// and add-to-layout controls, the gate tool bar, the resize grip and, once
// the plot has been laid out, the axis pills.
//
// Pure: fresh lists on every call; the only side effect is new glyphs in the
// atlas. The shell caches a panel's result with the inputs it was built from
// and builds again when any of them differs. Without an atlas there are no
// glyphs but the same geometry and hit areas. Panel-local pixels, origin at
// the panel's top-left corner (GraphPanelModel.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GraphPanelModel.h"

class WinAnnotGlyphAtlas;

struct GraphPanelChrome {
    std::vector<GeomVertexGPU> geom;      // triangles in drawing order
    std::vector<AnnotGlyphVertex> glyph;  // drawn after the triangles
    // In this order: "navparent", "navprev", "navnext", "close", "title",
    // "gtype", "res", "high", "size", "grip", one "gatetool:" per tool,
    // "resize", then the axis pills' areas.
    std::vector<UIHit> hits;
};

GraphPanelChrome buildGraphPanelChrome(const GraphPanelState& panel, WinAnnotGlyphAtlas* atlas, int64_t dpi,
                                       std::string_view titleFile, std::string_view titlePop,
                                       const std::optional<AxisPillInfo>& axisInfo);

// "file · population" (the separator is there even for an empty
// population). With `keep` = k a file name of more than 2k characters is cut
// to its first and last k around "…"; characters are user-perceived ones.
std::string makeGraphPanelTitle(std::optional<int64_t> keep, std::string_view titleFile, std::string_view titlePop);

// A white navigation triangle in the square button of side `size` whose top
// is `top`, centred on cx: "up", "left", or right for any other direction.
void drawPanelNavArrow(float cx, std::string_view direction, float top, float size,
                       std::vector<GeomVertexGPU>& geometry);
