#pragma once
// The compensation window's drawing: the title bar with its buttons, the bar
// of reference file, population and on-axis dot size, the channel check
// boxes, the matrix grid with frozen heads (CompEditorGrid.h), the footer for
// fine-tuning the selected cell and the status line. The window keeps the
// editor's state; buildCompEditorLayout turns it into one CompEditorLayout
// of vertex lists, hits, cell rectangles and the rectangles over which the
// window places its native edit fields and slider drags.
//
// Pixels of the window's client area, origin top left, y down. s = dpi / 96
// (96 for a dpi below 1); design lengths are multiplied by s, hairlines
// (separators, the 1-pixel outlines) are not. Apart from the glyphs new
// texts add to the atlas, building has no side effects.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;

// One channel the editor shows.
struct CompChanInfo {
    int64_t mi = 0;  // row and column index in the spillover matrix
    int64_t ci = 0;  // parameter index in the reference file
    std::string name;

    bool operator==(const CompChanInfo&) const = default;
};

struct CompRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    bool operator==(const CompRect&) const = default;
};

// One grid cell: the whole square at the current scroll position, not
// clipped to the visible grid.
struct CompCellRect {
    int64_t rowMi = 0;
    int64_t rowCi = 0;
    int64_t colMi = 0;
    int64_t colCi = 0;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool isBlank = false;  // the diagonal: row and column are the same channel

    bool operator==(const CompCellRect&) const = default;
};

// The selected cell as the footer shows it.
struct CompFooterUIState {
    std::string title;  // shown as it is
    double hCoef = 0;   // fractions: 1.0 is 100 %
    double vCoef = 0;
    std::string xName;  // for the window; not drawn
    std::string yName;

    bool operator==(const CompFooterUIState&) const = default;
};

struct CompEditorLayout {
    std::vector<GeomVertexGPU> geom;      // everything drawn unclipped
    std::vector<AnnotGlyphVertex> glyph;  // every unclipped text
    std::vector<GeomVertexGPU> rowHeadGeom;
    std::vector<AnnotGlyphVertex> rowHeadGlyph;
    std::vector<GeomVertexGPU> colHeadGeom;
    std::vector<AnnotGlyphVertex> colHeadGlyph;
    std::vector<GeomVertexGPU> cellFrameGeom;  // diagonal fills and cell frames
    CompRect rowHeadClip;
    CompRect colHeadClip;
    CompRect cellClip;  // also the clip of the cell plots
    std::vector<UIHit> hits;  // in the order they were added
    std::vector<CompCellRect> cells;  // the cells meeting the visible grid, row by row
    float gridTotalW = 0;  // with the row head column, visible or not
    float gridTotalH = 0;  // with the column head row
    float gridOriginY = 0;  // top of the column head row
    float footerY = 0;
    // The four footer rectangles stay zero while no cell is selected.
    CompRect footerHTrack;
    CompRect footerVTrack;
    CompRect footerHFieldBox;
    CompRect footerVFieldBox;
    CompRect redScaleTrack;
    CompRect redScaleFieldBox;

    // The empty layout the window holds before its first build.
    static CompEditorLayout init() { return {}; }

    bool operator==(const CompEditorLayout&) const = default;
};

namespace CompEditorColor {
// The head bands and head cells of the grid.
inline constexpr Float4 compHeadFill{0.8f, 0.87f, 0.94f, 1};
}  // namespace CompEditorColor

// The whole window. Without an atlas no text is emitted; geometry, hits and
// rectangles are the same. Japanese labels are localised; the title, file,
// population, channel names, footer title and status text are drawn as
// given.
CompEditorLayout buildCompEditorLayout(int64_t width, int64_t height, int64_t dpi, WinAnnotGlyphAtlas* atlas,
                                       const std::string& fileName, const std::string& populationName,
                                       const std::vector<CompChanInfo>& channels, const std::set<int64_t>& hidden,
                                       double dotScale, const std::string& statusText, float scrollX, float scrollY,
                                       const std::optional<CompFooterUIState>& footer,
                                       const FieldLiveState& dotScaleField, const FieldLiveState& hField,
                                       const FieldLiveState& vField);

// How wide the window must be for the top bar's two groups of buttons to
// stand side by side, with the title before them or without it (a narrower
// bar leaves the title out).
float compEditorTopBarWidth(int64_t dpi, bool withTitle);

// One coefficient row of the footer ("H" or "V"): the label, a signed slider
// at the square-root position of the coefficient, the key hint, the edit
// field at the row's right end and "%". Returns the slider track and the
// field box.
struct CompFooterRowRects {
    CompRect track;
    CompRect fieldBox;

    bool operator==(const CompFooterRowRects&) const = default;
};
CompFooterRowRects buildCompFooterCoefRow(const std::string& label, float x, float y, double coef,
                                          const FieldLiveState& field, WinAnnotGlyphAtlas* atlas, float s,
                                          CompEditorLayout& layout, float rowWidth);

// Shared by the editor's steps. A text with the top-left corner of its box
// at (x, y), left aligned, not bold, into layout.glyph. An edit field: box,
// border (1.4-pixel accent while editing), selection band, text and caret
// into layout.geom and layout.glyph; band and caret are geometry and drawn
// with or without an atlas, so the geometry never depends on it.
void appendCompEditorText(CompEditorLayout& layout, const std::string& text, float x, float y, float pointSize,
                          Float4 color, WinAnnotGlyphAtlas* atlas, float s);
void appendCompEditField(CompEditorLayout& layout, const CompRect& box, const FieldLiveState& field,
                         WinAnnotGlyphAtlas* atlas, float s);
