#pragma once
// The layout draws every image below every other object, while a PDF page
// may paint an image over shapes it painted before. Where the page shows the
// image, the shapes under it give way:
// - a white fill with nothing under it only paints the paper, so it goes;
// - a filled rectangle under an opaque image that covers it goes, and one
//   that holds the image within it gets the image's hole, so that the
//   rectangle shows around the image as on the page (a background behind a
//   picture).
// Any other painted shape that lies under a later image still hides it;
// those images are counted so that the page says so.

#include <cstddef>

#include "VeziDova/import/pdf/ImportDict.h"

// `shapes` in paint order (text objects, drawn above every shape, left out).
// `hiddenImages`, when given, counts the images a kept shape painted before
// them overlaps.
ImportDictList uncoverImages(ImportDictList shapes, size_t* hiddenImages = nullptr);
