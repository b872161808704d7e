#pragma once
// Where pasted and duplicated objects go, the text box made from pasted plain
// text, and where the lines that text recognition finds in an image are laid
// over it. Pure functions; the shell's paste, duplicate and recognition
// handlers call them and hand the results to the document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"
#include "geometry2d/CoreGraphics.h"

namespace LayoutPasteGeom {

struct PasteOffset {
    double dx = 0;
    double dy = 0;
    bool anchorUsed = false;
    int64_t pasteCount = 0;  // the count the shell keeps for the next paste
    bool operator==(const PasteOffset&) const = default;
};

// One line found by text recognition, its box as fractions of the image.
struct RecognizedLine {
    std::string text;
    double nx = 0;
    double ny = 0;
    double nw = 0;
    double nh = 0;
};

// A recognised line placed on the page: box origin in design pixels, font
// size in points.
struct TextPlacement {
    std::string text;
    double x = 0;
    double y = 0;
    double size = 0;
    bool operator==(const TextPlacement&) const = default;
};

// The top-left point an object is placed by: its (x, y) when both are set,
// else the smallest coordinates of its points, else of its path commands;
// (0, 0) without any of them.
CGPoint objectOrigin(const Annotation& annotation);

// The offset of a paste. Into another layout than the source: none, count
// kept. With an anchor: the objects' smallest origin moves onto it and the
// count restarts. Otherwise each further paste cascades by another 20.
PasteOffset pasteOffset(std::span<const PlotItem> items, std::span<const Annotation> annotations,
                        const std::optional<std::string>& sourceLayoutId,
                        const std::optional<std::string>& currentLayoutId, std::optional<CGPoint> anchor,
                        int64_t pasteCount);

// The text box of a recognised line over the image frame (ax, ay, aw, ah).
// Boxes measured from the image's bottom (topDown false) are turned over.
// East Asian text gets a smaller size for the same line height.
TextPlacement placeOcrLine(const RecognizedLine& line, double ax, double ay, double aw, double ah, bool topDown);

// A growing, left-aligned text box holding pasted text in the tool style.
Annotation pastedTextAnnotation(std::string text, double x, double y, std::string color, std::optional<double> size,
                                std::optional<std::string> fillColor, bool bold, bool italic,
                                std::optional<std::string> script);

}  // namespace LayoutPasteGeom
