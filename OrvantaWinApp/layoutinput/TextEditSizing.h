#pragma once
// Keeps the in-place editor's invisible rich edit control over the text it
// edits: re-reads the control after each change, re-measures the text with
// the program's own layout, moves and resizes the control so that its first
// glyph row lies on the page's first line, and rewrites the control's
// character sizes when the zoom changes. Also the mapping of layout client
// points into the edited text and the control. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayout.h"
#include "platform/Win32.h"

// The design origin of the edited text (its left edge and first glyph top)
// and that point on the screen.
struct TextEditOriginWin {
    double leftDesign = 0;
    double glyphTopDesign = 0;
    int32_t screenX = 0;
    int32_t screenY = 0;
};

// For shape text that lays out, the shape's text origin; otherwise the
// annotation's anchor with the top inset below it.
TextEditOriginWin textEditScreenOriginWin(const Annotation& annotation, double topInset, bool shapeMode);

// Moves the control so that its client area is exactly the rectangle
// (screen pixels): once through the frame the style implies, then corrected
// by what the control reports.
void placeTextEditControlWin(HWND control, int32_t left, int32_t top, int32_t width, int32_t height);

void syncTextEditLiveRunsWin();
void growTextEditHwndForContent(const std::vector<TextLayout::FlatRun>& runs, std::pair<LONG, LONG> selection,
                                bool keepSelection);
// Every frame of the layout paint: rewrites the control for a new zoom.
void positionTextEditOverlayWin();

struct TextEditLocalPointWin {
    double lx = 0;
    double ly = 0;
    double w = 0;
    double bh = 0;
    double topInset = 0;
    float zoom = 1;
};
// A layout client point in the edited text's own frame, with the text's box.
std::optional<TextEditLocalPointWin> textEditLocalPointWin(float px, float py);
// The control's client point for a layout client point inside the edited
// text (its box grown by 2 design pixels).
std::optional<POINT> textEditClientPointWin(float px, float py);
