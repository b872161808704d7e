#pragma once
// The row of group pills at the top of the workspace side panel: "All
// Samples", one pill per sample group with its member count, and "＋" to make
// a new group. The full workspace chrome build draws it in place; while a
// pill or gate tree rows are dragged the shell redraws the bar alone with the
// same builder, so both pictures agree element for element.
//
// Pure: fresh lists on every call, nothing kept. Without an atlas the pills
// get no labels but the same triangles and hit areas.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

// One pill as the bar lays it out.
struct PillSpec {
    std::string label;
    bool active = false;
    bool dashed = false;  // only the "＋" pill
    std::string hitId;
    bool operator==(const PillSpec&) const = default;
};

struct GroupBarBuildResult {
    std::vector<GeomVertexGPU> geom;      // pills, drop ring, scroll thumb, bottom line
    std::vector<AnnotGlyphVertex> glyph;  // pill labels
    std::vector<UIHit> hits;              // one per visible pill
    float scrollX = 0;                    // the scroll actually used, after clamping
    float groupBarY = 0;                  // top of the pill row
    float groupBarH = 0;                  // height of every pill
    float scrollBarSpace = 0;             // extra height the scroll bar takes, 0 without it
    float contentW = 0;                   // the whole pill row with both margins
    float clipW = 0;                      // the visible width of the bar
    // The scroll bar, all 0 when the row fits. The window procedure hit-tests
    // it from these numbers; it has no hit area of its own.
    float scrollTrackX = 0;
    float scrollTrackW = 0;
    float scrollThumbX = 0;
    float scrollThumbW = 0;
    float scrollBarY = 0;
    float scrollBarH = 0;
};

// The pills in drawing order. A visual order is used only when it names
// exactly as many groups as there are and every entry is a group index;
// otherwise the groups keep their own order.
std::vector<PillSpec> groupBarPills(const std::vector<std::string>& groupNames, int64_t activeGroup,
                                    const std::vector<int64_t>& counts,
                                    const std::optional<std::vector<int64_t>>& visualOrder);

// The group bar at `top`, `width` wide. `scrollX` is the scroll to use;
// with `centreOnActive` the active pill is centred instead. While a group is
// renamed in place its pill shows the rename field's live text. `dropTarget`
// marks the pill under rows dragged from the gate tree (-1 for All Samples);
// `dragIndex` is the group whose pill follows the pointer, its left edge at
// `dragX` and drawn over its neighbours. A dpi below 1 counts as 96.
GroupBarBuildResult buildGroupBarChrome(WinAnnotGlyphAtlas* atlas, int64_t dpi, float top, float width,
                                        const std::vector<std::string>& groupNames, int64_t activeGroup,
                                        const std::vector<int64_t>& counts, float scrollX, bool centreOnActive,
                                        int64_t renameIndex, const FieldLiveState& renameEdit,
                                        std::optional<int64_t> dropTarget,
                                        const std::optional<std::vector<int64_t>>& visualOrder,
                                        std::optional<int64_t> dragIndex, float dragX);
