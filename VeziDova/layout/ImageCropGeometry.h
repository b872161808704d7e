#pragma once
// The pending crop of an image on the layout: four insets from the edges of
// the image's displayed frame, moved by the crop handles and clamped so that
// some of the image always remains. Pure functions.

#include <string_view>

#include "geometry2d/CoreGraphics.h"

// Distances cut from the left, top, right and bottom edges, in design pixels.
struct ImageCropDraft {
    double l = 0;
    double t = 0;
    double r = 0;
    double b = 0;
    bool operator==(const ImageCropDraft&) const = default;
};

namespace ImageCropGeometry {

// The insets moved for a pointer movement by the handle named by the edges it
// moves ("n", "s", "w", "e" and corner pairs such as "se"). Not clamped.
ImageCropDraft dragHandle(ImageCropDraft draft, std::string_view handle, double dx, double dy);

// Insets never negative, and at least 4 design pixels of width and height
// left whenever the frame is that large.
ImageCropDraft clamp(ImageCropDraft draft, double frameWidth, double frameHeight);

// What remains of the frame (x, y, w, h) after the crop; sides never negative.
CGRect remainingRect(const ImageCropDraft& draft, const CGRect& frame);

}  // namespace ImageCropGeometry
