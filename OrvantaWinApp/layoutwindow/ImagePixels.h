#pragma once
// Image objects of the layout: their GPU tiles, and every operation that
// rewrites an image's pixels (resampling to a resolution, re-deriving the
// pixels after a resize, cropping, and the adjust panel's tone, white and
// corner changes). They work on the current document on the UI thread and
// tell the user nothing: an image that cannot be decoded is left as it is,
// or not drawn.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/layout/ImageCropGeometry.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

// Mirrored pixels: pixel (x, y) of the result comes from (flipH ? width − 1 − x
// : x, flipV ? height − 1 − y : y). The input comes back unchanged when
// neither flag is set, a side is not positive or the buffer does not hold
// exactly width × height × 4 bytes.
std::vector<uint8_t> flipRGBAImageWin(std::vector<uint8_t> pixels, int64_t width, int64_t height, bool flipH,
                                      bool flipV);

// Every pixel that is not fully opaque is composed over white and made
// opaque, so that the canvas shows transparent parts of a picture as paper.
// Only whole pixels within width × height are touched.
void flattenRGBAOverWhiteWin(std::span<uint8_t> pixels, int64_t width, int64_t height);

struct ImageTileSplitWin {
    std::vector<Annotation> others;  // every object that is not an image, in order
    std::vector<SheetTile> tiles;    // one per drawable image, in the images' order
    std::vector<size_t> tileObjects; // the index in the given list of each tile's image
};

// Image objects become page tiles textured with their pixels (mirrored and
// flattened onto white); they never stay in the other list. A turned
// picture's tile is its turned box, the picture drawn turned inside it. An image without
// a decodable picture, whose box cannot be placed, or whose texture is
// refused, is left out of both. Without a render backend there are no tiles.
// Nothing is cached: each call decodes and uploads afresh.
ImageTileSplitWin imageTextureFromDataURLWin(std::vector<Annotation> annotations);

// ----- Resampling and refreshing -----

// The single selected image's pixels made anew for its box at dpi × dpi, from
// its original when it has one, stored as both current and original; a locked
// resolution becomes dpi × dpi. One undo step per image edit, recorded before
// decoding. Nothing for a resolution that is not a positive number, without a
// single selected image with a picture and a box, or when the picture does not
// decode.
void resampleImageAnnotationWin(double dpi);

// After a resize: an image whose resolution is locked gets pixels for its new
// box at that resolution, derived from its original, so that shrinking and
// growing again regains the detail; the original stays. Any other image keeps
// its pixels. No undo step and no redraw: the resize gesture makes both.
void refreshImagePixelsForSizeWin(const std::string& id);

// ----- Crop mode -----

// Starts cropping the single selected image with nothing cut, or ends the
// crop when that image is the one being cropped. Nothing without a layout
// document or a single selected image.
void toggleImageCropWin();
// Ends crop mode without cutting anything.
void cancelImageCropWin();
// Cuts the image being cropped by the pending insets and ends crop mode;
// while the insets cannot be had, crop mode stays and nothing happens.
void commitImageCropWin();

// Cuts l, t, r, b design pixels from the edges of an image's box, keeping the
// image's current pixel density even when its original holds more pixels.
// The box becomes the kept rectangle and the cut pixels both current and
// original, in one undo step. Nothing when every inset is below half a pixel,
// an inset is not a finite number, the id names no image with a whole box on
// the active page, or its picture does not decode.
void applyImageCropWin(const std::string& id, double l, double t, double r, double b);

// The pending insets clamped to the image being cropped, so that at least 4
// design pixels of it remain each way; none when not cropping or the image
// lacks a width or height.
std::optional<ImageCropDraft> clampedCropInsetsWin();
// The image being cropped: its box, and the part of it the crop keeps. None
// when not cropping or a box value is missing.
std::optional<CGRect> cropTargetAnnotRectWin();
std::optional<CGRect> cropTargetRectWin();

// ----- The image adjust panel -----

struct ImageSnapshotEntryWin {
    std::string dataUrl;
    double pxW = 0;
    double pxH = 0;
    bool operator==(const ImageSnapshotEntryWin&) const = default;
};
using ImageSnapshotWin = std::map<std::string, ImageSnapshotEntryWin>;

// The pictures the panel's changes always start again from, so that moving a
// slider back and forth never piles changes up: the first object of each id
// on the active page that has a data URL and both pixel sizes.
ImageSnapshotWin imageSnapshotForIdsWin(const std::vector<std::string>& ids, const LayoutDoc& doc);

// Each picture (id → data URL) changed and stored as both current and
// original at its decoded size, after one undo step that is recorded even
// when no picture decodes. Pictures that do not decode are passed over.
// Nothing for an empty dictionary or without a layout document. The panel
// host redraws.
void applyImageToneWin(const std::map<std::string, std::string>& urls, double lowPerMille, double highPerMille);
// "solidify" fills fully transparent pixels with grey of the value; every
// other mode makes pixels at least that light transparent.
void applyImageWhiteModeWin(const std::map<std::string, std::string>& urls, const std::string& mode,
                            double valuePerMille);
void applyImageRoundCornersWin(const std::map<std::string, std::string>& urls, double percent);
