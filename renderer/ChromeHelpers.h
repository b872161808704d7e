#pragma once
// Small drawing helpers shared by the chrome builders of the workspace
// window, the group bar, the graph panels and the layout toolbar. All append
// to a geometry list (flat triangles) or a glyph list (atlas quads) and keep
// no state.
//
// Points are pixels, y down; angles in degrees grow clockwise on screen.
// s is the caller's DPI scale (dpi / 96). A clip rectangle is ignored when
// the accompanying no-clip flag is set.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "geometry2d/CoreGraphics.h"

class WinAnnotGlyphAtlas;

// A clickable area of a custom-drawn surface; ids have the form kind:name.
struct UIHit {
    std::string id;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    std::optional<std::string> tooltip;

    // Left and top edges inside, right and bottom edges outside; an area
    // without positive width and height holds no point.
    bool contains(float px, float py) const;

    bool operator==(const UIHit&) const = default;
};

// The outline of a rounded rectangle, clockwise on screen from the top of the
// top-right corner: 36 points (9 per corner, arcs of 90 degrees in steps of
// 11.25) or the 4 corners when the effective radius min(w/2, h/2, r) is 0.01
// or less. Empty when any input is not finite.
std::vector<Float2> roundedRectOutline(float x, float y, float w, float h, float r);

// The polygon clipped to the rectangle (x from clipX to clipX + clipW, y from
// clipY to clipY + clipH), one edge of the rectangle at a time.
std::vector<Float2> clipPolygonToRect(const std::vector<Float2>& points, float clipX, float clipY, float clipW,
                                      float clipH);

// A filled rounded rectangle as a fan around the mean of its (clipped)
// outline; nothing unless w > 0 and h > 0.
void appendFilledRoundedRect(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h, float radius,
                             Float4 color, const CGRect& clip, bool noClip);

// The rectangle, cut to the clip rectangle: 6 vertices, or none when nothing
// is left.
void appendClippedRect(float x, float y, float w, float h, Float4 color, const CGRect& clip, bool noClip,
                       std::vector<GeomVertexGPU>& geometry);

// One left-aligned line of text in the UI font at size x s points, its layout
// box's top-left corner at (x, y). Quads reaching outside the clip rectangle
// are cut to it (texture coordinates cut in proportion) and quads wholly
// outside are dropped. Nothing without an atlas or for an empty text.
void appendLabel(std::string_view text, float x, float y, float size, Float4 color, bool bold, const CGRect& clip,
                 bool noClip, WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs);

// Glyph quads (six vertices each, as text emission writes them: top-left,
// top-right, bottom-right, top-left, bottom-right, bottom-left) cut to the
// rectangle: edges moved inside, texture coordinates cut in proportion, the
// first vertex's colour on all six; quads with nothing left are dropped, and
// a trailing part of fewer than six vertices is ignored.
std::vector<AnnotGlyphVertex> clipGlyphQuadsToRect(const std::vector<AnnotGlyphVertex>& glyphs, float left,
                                                   float top, float width, float height);

// The laid-out width of such a label; 0 for an empty text.
float labelWidth(std::string_view text, float size, bool bold, float s);

// The top at which such a label's line box is centred on centreY. Sizes are
// points, so the line box is taller than the size in pixels; a fixed offset
// from a row's top would put the text below the row's boxes and dots.
float labelTopCentredOn(float centreY, std::string_view text, float size, bool bold, float s);

// The user-perceived characters (grapheme clusters) of a text, in order.
std::vector<std::string> userCharacters(std::string_view text);

// A name shortened in the middle, "head…tail", to the largest number of kept
// characters whose width at size 11 x s fits maxWidth; the text itself when it
// fits or has fewer than 3 characters; at least first…last.
std::string middleTruncateToWidth(std::string_view text, float maxWidth, float s);

// One shortened candidate: the first (n + 1) / 2 characters, "…" (U+2026) and
// the last n / 2 characters (each part at most the whole text). The ellipsis
// is always present; n of 0 or less gives it alone.
std::string truncateWithEllipsis(int n, const std::vector<std::string>& characters);

// The sample's colour dot: one colour as a 10-triangle disc; several share a
// 24-triangle disc in whole 15-degree sectors clockwise from the right.
void appendSampleDot(float cx, float cy, float radius, const std::vector<Float4>& colors,
                     std::vector<GeomVertexGPU>& geometry);

// The file list toggle: a rounded window outline of side `size` with a
// sidebar line and two list dots.
void appendFileListToggleIcon(std::vector<GeomVertexGPU>& geometry, float x, float y, float size, float s);

// An empty check box of side 12 s at (bx, by): white face and one-pixel frame
// lines, all cut to the clip rectangle.
void appendCheckBox(std::vector<GeomVertexGPU>& geometry, float bx, float by, float s, const CGRect& clip,
                    bool noClip);

// The accent tick inside a box of side b at (bx, by), stroke 1.6 s; never
// clipped.
void appendCheckMark(std::vector<GeomVertexGPU>& geometry, float bx, float by, float b, float s);
