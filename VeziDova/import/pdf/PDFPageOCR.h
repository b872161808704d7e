#pragma once
// Text recognised in a placed page's images, added as text objects wherever
// the page's own text does not already cover the place.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VeziDova/model/JSONValue.h"

struct PDFRecognisedLine {
    std::string text;
    // Fractions of the image's width and height from its top-left corner.
    double x = 0, y = 0, w = 0, h = 0;
};

using PDFTextRecogniser =
    std::function<std::vector<PDFRecognisedLine>(const std::vector<uint8_t>& rgba, int64_t width, int64_t height)>;

std::vector<JSONObject> ocrPDFPageImages(std::vector<JSONObject> annots, const PDFTextRecogniser& recognise);
