#pragma once
// The sections of the layout editor toolbar, in the order the builder calls
// them: the title row, the tool row's drawing tools, style controls and
// geometry fields, and the tab strip (laid out first, since the page area's
// top depends on how many rows the tabs need, and drawn last).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "renderer/LayoutToolbarModel.h"

class WinAnnotGlyphAtlas;

// Title row, 38 s high: file list toggle, title, and the right-aligned batch,
// paper, export and print controls, which never overlap the title. Where
// they do not all fit, the title gives way; narrower still, the batch
// controls, then the paper, then the export and print-current buttons go
// into a menu behind a "»" button ("lt:titlemore"), named in titleOverflow.
void appendLayoutTitleRow(LayoutChrome& chrome, float width, float scale, WinAnnotGlyphAtlas* atlas,
                          bool fileListVisible, const std::vector<std::string>& batchGroupNames,
                          int64_t batchGroupIndex, const std::string& batchOrder, int64_t batchCount,
                          const std::string& paper);

// The drawing and arranging tools from the cursor rightwards.
void appendLayoutDrawingTools(LayoutChrome& chrome, float& cursor, float scale, WinAnnotGlyphAtlas* atlas,
                              const std::string& toolMode, const LayoutSelUIState& sel);

// Stroke and fill colours, then the image or the font size and line width
// controls, then the text alignment and style toggles of selected text.
void appendLayoutStyleControls(LayoutChrome& chrome, float& cursor, float scale, WinAnnotGlyphAtlas* atlas,
                               const LayoutSelUIState& sel);

// Size, aspect lock, scale, position and angle fields, and the right-aligned
// selection information, which is drawn whole or not at all.
void appendLayoutGeometryFields(LayoutChrome& chrome, float& cursor, float width, float scale,
                                WinAnnotGlyphAtlas* atlas, const LayoutSelUIState& sel, const std::string& infoMain,
                                const std::optional<std::string>& infoStroke,
                                const std::optional<std::string>& infoFill);

struct LayoutTabEntry {
    std::string id;  // "ltab:" + layout index, or "ltab:new"
    std::string name;
    float width = 0;
    bool operator==(const LayoutTabEntry&) const = default;
};

struct LayoutTabPosition {
    int64_t row = 0;
    float x = 0;  // from the start of the row
    float w = 0;
    bool operator==(const LayoutTabPosition&) const = default;
};

struct LayoutTabStripLayout {
    std::vector<LayoutTabEntry> entries;  // the layouts in order, then the new tab
    std::vector<LayoutTabPosition> positions;
    int64_t rows = 1;
    float height = 0;  // the band's height
};

// Tab widths, rows and band height. The three widths are those of "%", the
// print-scale label and the zoom label at 10 pt, measured by the builder.
LayoutTabStripLayout layoutLayoutTabStrip(float width, float scale, const std::vector<std::string>& layoutNames,
                                          int64_t currentLayout, float percentW, float printScaleW, float zoomW);

// Background, tabs (the dragged one last, at the drag position) and the zoom
// and print-scale sections on the last tab row.
void appendLayoutTabStrip(LayoutChrome& chrome, const LayoutTabStripLayout& tabs, float width, float scale,
                          WinAnnotGlyphAtlas* atlas, int64_t currentLayout, const LayoutSelUIState& sel);

// How far a tool row too wide for its toolbar is drawn smaller: never below
// this share of the toolbar's scale, where its text would stop being readable.
inline constexpr float kMinCompactToolRowScale = 0.6f;

// The tool row's scale on a toolbar `width` pixels wide: s while the row with
// its widest sections fits, else the largest scale down to
// kMinCompactToolRowScale × s at which it does. s for a width below 1.
float compactToolRowScale(float width, float s);

// Whether the row does not fit even at kMinCompactToolRowScale × s: then the
// toolbar takes it on two bands of 48 s, the geometry fields on the second,
// each line at the largest scale (down to that share) at which it fits, and
// the tab strip and the page start 48 s lower.
bool toolRowWraps(float width, float s);
