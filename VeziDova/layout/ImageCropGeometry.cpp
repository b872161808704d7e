/*
 * Turns handle movements into four edge insets, limits those insets and derives the rectangle that
 * is left. dragHandle only adds or subtracts the movement, so its result has to pass through clamp
 * before the minimum remainder holds.
 */
#include "VeziDova/layout/ImageCropGeometry.h"

#include <algorithm>

namespace ImageCropGeometry {

namespace {

constexpr double kMinRemaining = 4;

}  // namespace

ImageCropDraft dragHandle(ImageCropDraft draft, std::string_view handle, double dx, double dy) {
    if (handle.find('w') != std::string_view::npos) draft.l += dx;
    if (handle.find('e') != std::string_view::npos) draft.r -= dx;
    if (handle.find('n') != std::string_view::npos) draft.t += dy;
    if (handle.find('s') != std::string_view::npos) draft.b -= dy;
    return draft;
}

ImageCropDraft clamp(ImageCropDraft draft, double frameWidth, double frameHeight) {
    // Zero first in each max, so that an inset that is not a number becomes 0.
    draft.l = std::min(std::max(0.0, draft.l), std::max(frameWidth - kMinRemaining, 0.0));
    draft.t = std::min(std::max(0.0, draft.t), std::max(frameHeight - kMinRemaining, 0.0));
    // Left and top are settled first, and the opposite edge gets what they leave: with a width of
    // 100, l = 80 and r = 50, r becomes 16.
    draft.r = std::min(std::max(0.0, draft.r), std::max(frameWidth - kMinRemaining - draft.l, 0.0));
    draft.b = std::min(std::max(0.0, draft.b), std::max(frameHeight - kMinRemaining - draft.t, 0.0));
    return draft;
}

CGRect remainingRect(const ImageCropDraft& draft, const CGRect& frame) {
    return {frame.origin.x + draft.l, frame.origin.y + draft.t,
            std::max(frame.size.width - draft.l - draft.r, 0.0), std::max(frame.size.height - draft.t - draft.b, 0.0)};
}

}  // namespace ImageCropGeometry
