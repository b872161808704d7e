#pragma once
// The small controls of the floating tool panels (adjust panel, plot
// settings, line spacing): the horizontal slider, one-line and wrapped panel
// texts, the labelled slider row with its value field, and the two-state
// toggle button.
//
// Pure: each function appends to lists the panel builder owns and keeps no
// state. Panel-local device pixels, y down; s is the panel scale dpi / 96.
// Callers pass positions and widths already scaled; sizes in points are
// multiplied by s here. Without an atlas no text, selection or caret is
// drawn, while geometry and hits are appended as usual.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/UIPrimitives.h"
#include "renderer/UITextField.h"

class WinAnnotGlyphAtlas;
struct AdjustPanelContext;

// Grey track, blue fill up to the fraction t of the track and a round knob
// (ten triangles of radius 0.7 h) at the fill's end. t below 0 fills nothing,
// t at or above 1 or not a number fills the whole track. The knob is drawn
// even on a track of no width so the user can still find it.
void appendSliderGeom(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h, float t);

// The rectangle's outline as four strokes centred on its edges (top, right,
// bottom, left): the outline rule of every panel, shared with the toolbars.
inline void appendUIRectOutline(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h,
                                float lineWidth, Float4 color) {
    appendRectOutline(geometry, x, y, w, h, lineWidth, color);
}

// The width of one line of panel text at size x s points; 0 for an empty text.
inline float measurePanelText(std::string_view text, float size, float s) { return labelWidth(text, size, false, s); }

// One line of panel text at size x s points, its box's top-left at (x, y).
void appendPanelText(std::string_view text, float x, float y, float size, Float4 color, WinAnnotGlyphAtlas* atlas,
                     float s, std::vector<AnnotGlyphVertex>& glyphs);

// The text wrapped to wrapWidth at size x s points, its box's top-left at
// (x, y); nothing without an atlas or for an empty text.
void appendWrappedPanelText(std::string_view text, float x, float y, float wrapWidth, float size, Float4 color,
                            WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs);

// The box height of that wrapped text; a wrap width below 1 or not a number
// lays the text out 1 pixel wide.
float measureWrappedPanelText(std::string_view text, float size, float wrapWidth, float s);

// The slider row both panels draw: the label, the slider showing fraction, and
// a value field fieldWidth wide at the right, drawn from fieldTexts[fieldId]
// (an absent entry is an empty field not being edited). The slider takes the
// width left of the field, at least 30 x s. Hits sliderId and then fieldId.
void appendSliderFieldRow(const std::string& sliderId, const std::string& fieldId, std::string_view label, float y,
                          float fraction, float fieldWidth, const std::map<std::string, FieldLiveState>& fieldTexts,
                          WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs, float W,
                          std::vector<GeomVertexGPU>& geometry, std::vector<UIHit>& hits);

// One slider row of a panel W wide whose top is y: the label, the slider
// showing (value - min) / max(max - min, 0.0001), and the value field at the
// right drawn from context.fieldTexts[fieldId] (an absent entry is an empty
// field not being edited). Hits sliderId and then fieldId. The row never
// formats the value itself; the shell's edit control holds the text.
void appendSliderRow(const std::string& sliderId, const std::string& fieldId, std::string_view label, float y,
                     double value, double min, double max, WinAnnotGlyphAtlas* atlas, float s,
                     std::vector<AnnotGlyphVertex>& glyphs, float W, std::vector<GeomVertexGPU>& geometry,
                     std::vector<UIHit>& hits, const AdjustPanelContext& context);

// A two-state button: accent face, border and white caption when checked,
// white face, grey border and dark caption otherwise; the 11-point caption
// centred. The hit is added whatever the size.
void appendToggleButton(const std::string& id, std::string_view caption, float x, float y, float w, float h,
                        bool checked, std::vector<GeomVertexGPU>& geometry, float s, WinAnnotGlyphAtlas* atlas,
                        std::vector<AnnotGlyphVertex>& glyphs, std::vector<UIHit>& hits);
