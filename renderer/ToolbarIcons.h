#pragma once
// The layout toolbar's arrange, align, colour, text and line-style icons and
// the graph panel's gate-tool icons, painted as flat-coloured triangles into
// the caller's vertex list.
//
// A design point (u, v) lands at (x + u·s, y + v·s); stroke widths and radii
// are in units times s. Most designs fit 16 x 16 units; the align guides, the
// text-alignment icons and the graph panel icons reach 18 to 20 units. Where a
// painter takes a colour it draws wholly in it; the others use the fixed
// palette below.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

namespace ToolbarPalette {
inline constexpr Float4 ink{0.15f, 0.15f, 0.15f, 1.0f};
inline constexpr Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Float4 yellow{1.0f, 0.8f, 0.0f, 1.0f};
inline constexpr Float4 blue{0.0f, 0.478f, 1.0f, 1.0f};
inline constexpr Float4 green{0.0f, 0.667f, 0.0f, 1.0f};
inline constexpr Float4 orange{1.0f, 0.584f, 0.0f, 1.0f};
inline constexpr Float4 lensCyan{0.333f, 1.0f, 1.0f, 1.0f};
inline constexpr Float4 dashGrey{0.4f, 0.4f, 0.4f, 1.0f};
inline constexpr Float4 black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Float4 paleGrey{0.8f, 0.8f, 0.8f, 1.0f};
inline constexpr Float4 midGrey{0.27f, 0.27f, 0.27f, 1.0f};
}  // namespace ToolbarPalette

// Shared stroking helpers (pixel coordinates).

// Dashed outline: edges top (left to right), right, bottom (right to left),
// left; along each edge of length L, dashes of 2d start every 3.5d below L.
// Nothing for a dash unit that is not a finite number above 0. An edge that
// would need more than kMaxDashesPerEdge dashes is drawn as one stroke.
inline constexpr int kMaxDashesPerEdge = 4096;
void appendDashedRectStroke(std::vector<GeomVertexGPU>& verts, float x, float y, float width, float height,
                            float dashUnit, float lineWidth, Float4 color);
// A stroke between each pair of consecutive points; nothing below two points.
void appendPolylineStroke(std::vector<GeomVertexGPU>& verts, std::span<const Float2> points, float lineWidth,
                          Float4 color);
// As appendPolylineStroke, plus the stroke from the last point to the first.
void appendClosedPolylineStroke(std::vector<GeomVertexGPU>& verts, std::span<const Float2> points,
                                float lineWidth, Float4 color);

// Arrange and group.
void drawSendToBackIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawFlipVerticalIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawFlipHorizontalIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawGroupIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawUngroupIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);

// Align: side "left", "right" or centre (anything else); "top", "bottom" or
// centre.
void drawAlignHorizontalIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, std::string_view side);
void drawAlignVerticalIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, std::string_view side);
void drawDistributeVerticalIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawDistributeHorizontalIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);

// Tools and colours.
void drawRepairIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawObjectFinderIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawStrokeColorIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawFillColorIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s);
void drawPointerIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color);
void drawUndoIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color);

// A 28 x 12-unit sample line in the dash style, fitted into the pixel box
// (x, y, w, h); an absent or unknown style draws it solid. A box too small to
// hold any of it draws nothing.
void drawLineDashIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float w, float h, float s, Float4 color,
                      std::optional<std::string_view> dashStyle);

// Text alignment: "left", "right" or centre; vertical "top", "middle", "bottom".
void drawTextAlignIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color,
                       std::string_view alignment);
void drawTextVAlignIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color,
                        std::string_view alignment);
void drawAspectLockIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color);

// Graph panel.
void drawAddToLayoutIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color);
void drawQuadGateIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color);
void drawFreehandGateIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 color);
