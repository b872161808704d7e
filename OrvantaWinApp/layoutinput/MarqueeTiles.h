#pragma once
// The temporary drawings over the layout page while the pointer works on it:
// the rubber band of a marquee selection and the rubber line of a shape
// drafted click by click, each as a page tile; and two small hit tests of
// the page itself (guides, page-resize grips). Current document, UI thread;
// invalidating the window is left to the caller.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

// ----- Overlay colours, shared with the selection overlay -----

inline constexpr Float4 overlayBlueColor{0, 0.478f, 1, 1};
inline constexpr Float4 overlayYellowColor{1, 0.85f, 0.3f, 1};
inline constexpr Float4 overlayGrayColor{0.6f, 0.6f, 0.6f, 1};
inline constexpr Float4 overlayBlackColor{0, 0, 0, 1};
inline constexpr Float4 overlayCreamColor{1, 0.968f, 0.909f, 1};
inline constexpr Float4 overlayAmberColor{0.941f, 0.627f, 0, 1};
inline constexpr Float4 overlayMintColor{0.918f, 1, 0.957f, 1};
inline constexpr Float4 overlayTealColor{0.188f, 0.69f, 0.78f, 1};

// The rubber line: the marquee blue, a little see-through.
inline constexpr Float4 draftPreviewColor{0, 0.478f, 1, 0.7f};

// The eight frame handles (name, x and y fraction of the frame), in the
// order of HandleFracs::all.
struct ResizeHandleFraction {
    std::string_view name;
    float fx = 0;
    float fy = 0;
};
const std::array<ResizeHandleFraction, 8>& resizeHandleFractions();

// ----- Tiles -----

// gMarqueeTile: the outline of the band between gMarqueeStartSX/SY and
// gMarqueeCurSX/SY, one screen pixel wide at any zoom. None without a render
// backend or when the outline or its upload comes out empty.
void buildMarqueeTileWin();

// Ends the rubber band: a band wider or higher than 3 design pixels selects
// what it takes in (added to the selection when additive); a smaller one is
// taken for a click and selects nothing. Either way no band is left.
void finishMarqueeWin(bool additive);

// gDraftPreviewTile: the dashed rubber line from the draft's last point (or
// along its Bézier path) to the pointer, with a ring on the first point when
// a click there would close the path. None unless a shape is being drafted
// with a known pointer, a render backend and something to draw.
void buildDraftPreviewWin();

// Dashes along the polyline, 4 on and 3 off design pixels, the pattern
// running on across its vertices; segments of 1e-4 or shorter draw nothing
// and leave the pattern where it was. Each dash is a quad of width 1.
void appendDashedPolylineWin(const std::vector<Float2>& points, Float4 color, std::vector<GeomVertexGPU>& out);

// ----- Hit tests (design pixels) -----

// "h" or "v": the guide of the active page under the point, the horizontal
// one first; none while the guides are off or absent.
std::optional<std::string> guideHitWin(double x, double y);

// "e", "se" or "s": the page-resize grip under the point; none while the
// sheet has no size.
std::optional<std::string> sheetHandleHitWin(double x, double y);
