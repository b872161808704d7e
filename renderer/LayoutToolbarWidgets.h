#pragma once
// The small builders the layout toolbar repeats: stacked button pairs, the
// arrow tools with their kind menu, the numeric fields, one layout tab and
// the percentage sections (zoom, print scale). Each appends to the toolbar's
// LayoutChrome under construction; none keeps state.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/LayoutToolbarModel.h"

class WinAnnotGlyphAtlas;

// Paints one icon with its top-left corner at (x, y) into the geometry.
using ToolIconPainter = std::function<void(std::vector<GeomVertexGPU>& geometry, float x, float y)>;

// Two 22 s-high buttons stacked one s apart and centred in the row
// (rowTop, rowH); icons are 16·iconScale wide, centred on their face. A
// disabled button keeps its hit but is washed toward the button face. The
// cursor moves past the pair and a 6 s gap.
void appendToolButtonPair(const std::string& upperId, const std::string& lowerId, float w, bool upperActive,
                          bool lowerActive, bool upperDisabled, bool lowerDisabled,
                          const std::optional<std::string>& upperTip, const std::optional<std::string>& lowerTip,
                          const ToolIconPainter& upperPaint, const ToolIconPainter& lowerPaint, float scale,
                          float rowTop, float rowH, LayoutChrome& chrome, float& cursor, float iconScale);

// Two buttons whose face is a short text ("B", "I", ...), the lower one `gap`
// below the upper; the cursor moves past them and a 6 s gap.
void appendTextStyleTogglePair(std::string_view upperText, std::string_view lowerText, const std::string& upperId,
                               const std::string& lowerId, const std::optional<std::string>& upperTip,
                               const std::optional<std::string>& lowerTip, bool upperActive, bool lowerActive,
                               LayoutChrome& chrome, float& cursor, float y, float w, float h, float scale,
                               WinAnnotGlyphAtlas* atlas, float gap);

void paintUndoToolIcon(float x, float y, std::vector<GeomVertexGPU>& geometry, float scale);
void paintRectToolIcon(float x, float y, std::vector<GeomVertexGPU>& geometry, float scale, bool active);

// An arrow tool of w x h at the cursor previewing the selection's arrow style
// and size, head at the end (direction +1) or the start (-1), followed by its
// m-wide kind menu marked "▼". The cursor does not move.
void appendArrowToolButton(float y, const std::string& toolId, const std::string& menuId, bool active,
                           int direction, const std::optional<std::string>& tooltip, LayoutChrome& chrome,
                           const float& cursor, float w, float h, float scale, const LayoutSelUIState& sel, float m,
                           WinAnnotGlyphAtlas* atlas);

// Hit id → tooltip of the numeric fields.
using FieldTooltips = std::map<std::string, std::string, std::less<>>;

// Label at the cursor, the field labelWidth + 4 s to its right and the unit
// after it; the field's hit equals its box. The cursor does not move.
void appendSizeField(const std::string& id, std::string_view label, float y, std::string_view unit, float labelWidth,
                     float fieldWidth, WinAnnotGlyphAtlas* atlas, float scale, LayoutChrome& chrome,
                     const float& cursor, const LayoutSelUIState& sel, float h, const FieldTooltips& tooltips);

// A size field in "cm" whose width the caller shares between the X and Y fields.
void appendPositionField(const std::string& id, std::string_view label, float y, WinAnnotGlyphAtlas* atlas,
                         float scale, LayoutChrome& chrome, const float& cursor, float labelWidth,
                         const LayoutSelUIState& sel, const float& fieldWidth, float h,
                         const FieldTooltips& tooltips);

// The bare field (box, border, text, selection, caret); no hit.
void appendToolbarTextField(const std::string& id, float x, float y, float w, float h, float fontSize,
                            const LayoutSelUIState& sel, float scale, WinAnnotGlyphAtlas* atlas,
                            LayoutChrome& chrome);

// Only the live text of a value box whose box the caller draws.
void drawToolbarFieldText(const std::string& id, float x, float y, float h, float fontSize,
                          const LayoutSelUIState& sel, WinAnnotGlyphAtlas* atlas, float scale,
                          LayoutChrome& chrome);

// The width a numeric field needs to show the widest sample at 10 pt.
float toolbarFieldWidth(const std::vector<std::string>& samples, float minimum, float scale);

// One tab of the tab strip, or the new-layout tab showing `newText`.
void appendLayoutTab(bool isNewTab, LayoutChrome& chrome, float x, float y, float w, float h,
                     WinAnnotGlyphAtlas* atlas, float scale, std::string_view newText, bool isActive,
                     bool isRenaming, std::string_view name, const std::string& id);

// A percentage setting laid out leftwards from the cursor: slider (unless
// noSlider), value field with "%", label; the cursor ends 10 s left of the label.
void appendPercentSection(const std::string& id, std::string_view label, double minimum, double maximum,
                          bool noSlider, const std::optional<std::string>& tooltip, float scale, float& cursor,
                          float sliderWidth, const LayoutSelUIState& sel, float y, float h, LayoutChrome& chrome,
                          float fieldWidth, WinAnnotGlyphAtlas* atlas);
