#pragma once
// The layout draws every image below every other object, while a PDF page
// may paint an image over shapes it painted before. Where the page shows the
// image, the shapes under it give way, only as far as the image hides them:
// - a shape the image hides entirely goes;
// - a flat fill (an upright rectangle or a polygon, no stroke) that holds the
//   image within it gets the image's outline as a hole, so that it shows
//   around the image as on the page (a background or a card behind a
//   picture; a turned picture's outline turns with it).
// Both need an image that paints every point within its outline, except for
// a white fill with nothing under it, which only paints the paper.
// Any other painted shape that lies under a later image still hides it;
// those images are counted so that the page says so.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/ImportedObjects.h"

// The layout corners of a turned or skewed image (its unit square's (0, 0),
// (1, 0), (1, 1) and (0, 1)), kept on the image by the page's interpreter
// for `uncoverImages`, which takes them off.
inline constexpr std::string_view kImageCornersKey = "imageCorners";

// `shapes` in paint order (text objects, drawn above every shape, left out).
// `hiddenImages`, when given, counts the images a kept shape painted before
// them overlaps.
ImportDictList uncoverImages(ImportDictList shapes, size_t* hiddenImages = nullptr);
void uncoverImages(ImportedObjects& shapes, size_t* hiddenImages = nullptr);

// For each of the page's objects (in paint order, text records among the
// shapes), the first flat opaque fill painted after it that covers it
// entirely when it is a text record, else kNoTextCover: a panel painted over
// a column that overflows it hides the column's end, which is to stay under
// the panel rather than go above every shape with the rest of the text.
inline constexpr size_t kNoTextCover = SIZE_MAX;
std::vector<size_t> findTextCovers(ImportedObjects& objects);
