#pragma once
// One converted page made ready for the layout: the clean-up passes over its
// objects in their fixed order, the text records assembled into text objects
// (placed above every shape, but for text a later opaque fill covers, which
// stays right under that fill), optionally text recognised in outlines, and
// the page packed with its size, the drop point and the unit scale.

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFLimits.h"
#include "VeziDova/import/pdf/PDFPageOCR.h"
#include "VeziDova/import/pdf/PDFTextInk.h"
#include "geometry2d/CoreGraphics.h"

// Design pixels per PDF point: every imported page is placed at this scale.
inline constexpr double kImportedPageUnitScale = 4.0 / 3.0;

// The page dictionary: "dropX", "dropY", "width", "height", "unitScale" and
// "annots", and "leftOut" (an ImportReport) when the clean-up dropped shapes
// that may have been content. The objects stay in page units with the displayed page spanning
// (0, 0)–(width, height) of `pageRect`. Off-page objects are removed only on
// a cropped page. An empty `recognise` skips the recognition of outlined
// text; a given one is called at most once, on this thread, with a picture
// of at most `limits.maxRecognitionPixels` pixels. `textInk`, when given,
// says where the glyphs of the page's text put their ink: a shape within a
// text's rectangle but not within that ink stays.
JSONObject placeImportedPage(ImportDictList annots, const CGRect& pageRect, double dropX, double dropY, bool cropped,
                             const PDFTextRecogniser& recognise, const PDFLimits& limits = {},
                             PDFTextInk* textInk = nullptr);
