#pragma once
// Everything on the workspace canvas except the floating graph panels: the
// file list panel (title, undo and delete buttons, group bar, sort header,
// gate tree with its scroll thumb, drop zone) and the desk (grid, header band
// with the file-list toggle and title, two hint lines), as flat triangles,
// glyph quads and hit areas, with the layout numbers the window procedure
// scrolls and places panels by.
//
// Pure: a fresh result on every call; the only side effect is new glyphs in
// the atlas. Without an atlas there are no glyphs but the same geometry and
// hit areas. Hit areas come in the order the window procedure searches them:
// the first that contains the point wins.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GateTreeRow.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

// Indexes lowerBound ..< upperBound of a list.
struct ChromeIndexRange {
    size_t lowerBound = 0;
    size_t upperBound = 0;
    size_t count() const { return upperBound - lowerBound; }
    bool empty() const { return upperBound == lowerBound; }
    bool operator==(const ChromeIndexRange&) const = default;
};

struct WorkspaceChrome {
    std::vector<GeomVertexGPU> geom;      // drawn in list order
    std::vector<AnnotGlyphVertex> glyph;  // drawn after the triangles
    std::vector<UIHit> hits;
    // Window pixels. Before the first build the shell holds this default,
    // with a menu band of 42 and a 340-wide panel; a build always has menuH 0.
    float menuH = 42;
    float panelW = 340;  // 0 while the file list is hidden
    float deskX = 0;
    float deskY = 0;
    float deskW = 0;
    float deskH = 0;
    float groupBarScrollX = 0;  // clamped; the shell keeps it
    float groupBarContentW = 0;
    float groupBarClipW = 0;
    float groupBarY = 0;
    float groupBarH = 0;
    float groupBarScrollTrackX = 0;
    float groupBarScrollTrackW = 0;
    float groupBarScrollBarY = 0;
    float groupBarScrollBarH = 0;
    float groupBarScrollThumbX = 0;
    float groupBarScrollThumbW = 0;  // 0.5 or less: nothing to scroll
    // Where the group bar's own items sit in geom, glyph and hits, so that a
    // redraw of the bar alone can replace them; empty while the list is hidden.
    ChromeIndexRange groupBarGeomRange;
    ChromeIndexRange groupBarGlyphRange;
    ChromeIndexRange groupBarHitsRange;
    float treeScrollY = 0;  // clamped; the shell keeps it
    float treeContentH = 0;
    float treeClipH = 0;
    float treeY0 = 0;
    float treeClipW = 0;
    float treeScrollTrackY = 0;  // the tree's scroll bar, all 0 when it does not scroll
    float treeScrollTrackH = 0;
    float treeScrollBarX = 0;
    float treeScrollBarW = 0;
    float treeScrollThumbY = 0;
    float treeScrollThumbH = 0;
};

// The whole workspace chrome for a width x height canvas. `rows` are the gate
// tree rows and `selectedRows` indexes into them; `checkedSamples` are sample
// names with their box ticked; `groupMemberCounts` follow `groupNames`.
// `panelWidth` is the width the user dragged the divider to (used as given,
// not scaled); without it the panel is 340 s wide. Scroll offsets come back
// clamped to their content. The rename field, `groupBarCentre` and
// `hoveredGroup` are handed to the group bar as they are. A dpi below 1
// counts as 96.
WorkspaceChrome buildWorkspaceChrome(int64_t width, int64_t height, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                     const std::vector<std::string>& groupNames, int64_t activeGroup,
                                     const std::vector<GateTreeRow>& rows, const std::set<int64_t>& selectedRows,
                                     bool hideDeskHints, const std::set<std::string>& checkedSamples,
                                     const std::vector<int64_t>& groupMemberCounts, bool allChecked,
                                     float groupBarScrollX, bool groupBarCentre, std::optional<float> panelWidth,
                                     const std::string& sortOrder, bool sortReverse, float treeScrollY, bool canUndo,
                                     int64_t renameIndex, const FieldLiveState& renameEdit,
                                     std::optional<int64_t> hoveredGroup, bool fileListVisible);
