#pragma once
// The object finder: sorts annotations of a page into groups of objects that
// look alike (same kind, outline and fill colour, size; for images the same
// pixel size and resolution), so that the user can select a whole group at
// once. Pure functions; plot items never take part.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/SharedList.h"

namespace ObjectFinder {

// Pixel size and resolution (at 96 design pixels per inch, one decimal).
struct ImageSig {
    double pxW = 0;
    double pxH = 0;
    double dpiX = 0;
    double dpiY = 0;
    bool operator==(const ImageSig&) const = default;
};

// One group of like annotations. All values but `key` and `ids` are those of
// the first member.
struct Group {
    std::string key;
    std::string type;
    std::string stroke;  // normalised outline (or text) colour
    std::string fill;    // normalised fill colour
    double size = 0;     // font size for text, line width otherwise
    double pxW = 0;
    double pxH = 0;
    double dpiX = 0;
    double dpiY = 0;
    SharedText thumb;    // an image's data URL, empty otherwise
    std::vector<std::string> ids;  // in input order
    bool operator==(const Group&) const = default;

    // The localized row text of the finder panel ("2 pt / 線 255r 0g 0b / 背景 なし").
    std::string detailText() const;
};

// The groups of the given ids' annotations, sorted by kind label (Japanese
// collation in every language), then size and colours, or resolution and
// pixel size for images. Ids of plot items or of nothing are skipped, as are
// kinds other than text, line, rect, polygon, bezier, ellipse and image.
std::vector<Group> findGroups(const std::vector<std::string>& ids, const SharedList<Annotation>& annotations);

// "text|14.0000|#000000|transparent", "image|800.0000|600.0000|192.0000|192.0000",
// "rect|#FF0000|transparent|1.0000".
std::string groupKey(const Annotation& annotation);

// "transparent" for absent, "transparent" and "none"; otherwise trimmed, and
// "#rrggbb" or "#rgb" in upper-case six-digit form. Other texts stay as they are.
std::string normalizedColor(const std::optional<std::string>& color);

// Text: the font size to one decimal (14 when unset); others: the line width (1).
double normalizedSize(const Annotation& annotation);

// Present for an image with a pixel size and a displayed size above 0.
std::optional<ImageSig> imageSignature(const Annotation& annotation);

// The localized kind name; unknown kinds as they are.
std::string kindLabel(std::string_view kind);

// "255r 128g 0b" of "#RRGGBB"; nothing for "transparent" or any other form.
std::optional<std::string> rgbText(std::string_view color);

}  // namespace ObjectFinder
