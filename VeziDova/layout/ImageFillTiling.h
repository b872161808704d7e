#pragma once
// A picture repeated over its image object's box instead of stretched across
// it: a tiled picture fill of an imported shape or background. The object's
// picture (`dataUrl`, `imgPxW` × `imgPxH`) is then one copy, the tile, held
// once at its source's size, and the tiling is kept beside the coded fields
// in `extra` under "fillTile":
//
//   "fillTile": {
//     "w": 56.7, "h": 56.7,   one copy's size in the box's units (> 0)
//     "x": -1.2, "y": 3.4,    where one copy's top-left corner lies, from the
//                             box's top-left corner
//     "flip": "xy",           every second copy mirrored across x, y or both
//                             (absent: none)
//     "outline": [[0.5, 0, 1, 0.5, …], …]
//                             closed rings (x, y pairs as fractions of the
//                             box), even-odd; the fill shows only inside them
//                             (absent: the whole box)
//   }
//
// All of it lies in the box's own frame before the object's rotation and
// flips, which turn and mirror the tiled box as they do a stretched picture.
// An object without the key (every file written before it) is a stretched
// picture, and so is one whose key cannot be read: a damaged tiling never
// hides the picture.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONValue.h"

namespace ImageFillTiling {

inline constexpr std::string_view kKey = "fillTile";
// A tiling drawn copy by copy (the PDF page, the SVG document) gives up
// beyond this many copies and draws the computed pixels instead.
inline constexpr size_t kMaxCopies = 4096;
// A tiled box drawn as pixels holds at most this many.
inline constexpr int64_t kMaxShownPixels = int64_t{1} << 22;
// Outlines of more points than this are not kept (the fill shows uncut).
inline constexpr size_t kMaxOutlinePoints = 1 << 16;

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};
using Ring = std::vector<Point>;

struct Tiling {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool flipX = false;
    bool flipY = false;
    std::vector<Ring> outline;
    bool operator==(const Tiling&) const = default;
};

JSONValue encode(const Tiling& tiling);
// Nothing when the value is not an object with finite "x", "y" and positive
// finite "w", "h", or when its outline is not rings of finite pairs.
std::optional<Tiling> decode(const JSONValue& value);
// The tiling of an image object; nothing for a stretched picture.
std::optional<Tiling> of(const Annotation& annotation);

// The object's box was scaled by s (> 0): its copies and their offset scale
// with it, the outline's fractions stay. An object without a readable tiling
// is left as it is.
void scaleWithBox(Annotation& annotation, double s);

// One copy of the tile: its top-left corner in the box, and whether it is
// drawn mirrored.
struct Copy {
    double x = 0;
    double y = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    bool operator==(const Copy&) const = default;
};

// The copies that meet the box (boxW × boxH), row by row from the top;
// nothing when there would be more than maxCopies.
std::optional<std::vector<Copy>> copies(const Tiling& tiling, double boxW, double boxH, size_t maxCopies);

// The pixel size of the tiled box drawn at the tile's own density (never
// finer), halved until it holds at most maxPixels.
struct PixelSize {
    int64_t width = 1;
    int64_t height = 1;
};
PixelSize pixelSize(int64_t tileWidth, int64_t tileHeight, const Tiling& tiling, double boxW, double boxH,
                    int64_t maxPixels);

// The tile repeated over the box (boxW × boxH) as width × height pixels, each
// pixel taking the tile pixel under its centre; pixels whose centre lies
// outside the outline are clear. An empty image when the tile holds no
// pixels or the size is not positive.
RgbaImageData render(const RgbaImageData& tile, const Tiling& tiling, double boxW, double boxH, int64_t width,
                     int64_t height);

// Clears the alpha of every pixel whose centre lies outside the rings (even
// and odd), the rings given as fractions of the image's own frame.
void clearOutside(RgbaImageData& image, const std::vector<Ring>& rings);

// The same with the rings in the units of the frame (x, y, w, h) that the
// pixels cover.
void clearOutside(RgbaImageData& image, const std::vector<Ring>& rings, double x, double y, double w, double h);

}  // namespace ImageFillTiling
