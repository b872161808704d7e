#pragma once
// Vector icons of the shape presets and the drawing tools, painted as
// flat-coloured triangles into the caller's vertex list.
//
// Icons are designed on an 18 x 18 unit grid: a design point (u, v) lands at
// (x + s·u, y + s·v), and stroke widths are in units times s. Callers pass
// s = dpi/96 and centre a 16 x 16-unit box in the cell; shapes may reach one
// unit beyond that box. Fills use the fixed theme colours, strokes the ink the
// caller passes.

#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

// The icon of a parametric shape preset; an identifier without an icon of its
// own (including "blockarrow" and the empty one) draws the block arrow.
void drawShapePresetIcon(std::vector<GeomVertexGPU>& verts, std::string_view presetId, float x, float y, float s,
                         Float4 ink);

void drawBlockArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawBentArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawUTurnArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawDoubleArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawElbowArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawRoundRectIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawBracketIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawBraceIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);

void drawEllipseToolIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawPolygonToolIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
void drawBezierToolIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink);
// Fixed colours: a white sheet behind a highlighted one.
void drawBringToFrontIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
