#pragma once
// Layout objects on a PowerPoint slide. Each object becomes, in this order of
// preference: a native element PowerPoint can edit (preset shape, connector,
// text box, freeform); a picture of an embedded image's own bytes; a PNG
// picture carrying an SVG twin of the object; and, when neither can be made,
// a PNG raster of the unrotated object placed as a turned picture. Rasters
// and media files come from the caller through hooks, since only the shell
// can render an object offscreen and store files in the package.
//
// Layout coordinates are design pixels; the slide origin (a layout point) is
// subtracted first, so that the slide shows the part of the layout that
// begins there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/model/Annotation.h"

namespace PPTXExport {

// A raster of an object and the box it covers, in layout design pixels.
struct ObjectRaster {
    std::vector<uint8_t> png;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const ObjectRaster&) const = default;
};

// What the caller supplies for the picture forms. A hook that is not set
// counts as one that gives nothing.
struct ObjectHooks {
    // The object (without its rotation when the raster is placed turned),
    // rendered over its own ink box.
    std::function<std::optional<ObjectRaster>(const Annotation& object)> objectRaster;
    // The object rendered inside the given layout box.
    std::function<std::optional<std::vector<uint8_t>>(double x, double y, double w, double h)> boxRaster;
    // Store the bytes as a slide medium; the media file name comes back.
    std::function<std::string(const std::vector<uint8_t>& png)> pngMedia;
    std::function<std::string(const std::vector<uint8_t>& svg)> svgMedia;
    // `format` ("png", "jpeg" or "gif") is the file name's extension.
    std::function<std::string(const std::vector<uint8_t>& bytes, std::string_view format)> imageMedia;
};

struct Bounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    bool operator==(const Bounds&) const = default;
};

// Writes one object onto the slide in the first form that can be made;
// nothing when even the raster fails.
void appendObject(PptxSlideBuilder& builder, const Annotation& object, double originX, double originY,
                  const ObjectHooks& hooks);

// The object as a native element. True when the object has been dealt with
// (an empty polygon or path writes nothing and is dealt with all the same);
// false for kinds without a native form and for text that cannot be laid out.
bool appendNativeShape(PptxSlideBuilder& builder, const Annotation& object, double originX, double originY);

// DrawingML line end type and size of an arrow's style settings.
std::string arrowEndType(const std::optional<std::string>& arrowStyle);
std::string arrowEndSize(const std::optional<std::string>& arrowSize);

// The extent of the points' first two numbers; zeros for nothing to measure.
Bounds pointsBounds(const std::vector<std::vector<double>>& points);
// The extent of every complete coordinate pair of the commands, control
// points included; zeros for nothing to measure.
Bounds commandsBounds(const std::vector<BezierCmd2>& commands);

// A text object (coordinates already relative to the slide) as an editable
// text box sized from the program's own layout. False, writing nothing, when
// the text cannot be laid out.
bool appendTextBox(PptxSlideBuilder& builder, const Annotation& object);

// The line spacing of paragraph `index` (from 0) at the text size `sizePt`:
// the paragraph's own entry when it names a mode, else the object's spacing.
// The mode is always set: "pt" with a pitch in points, or "mult".
ParaSpacing paragraphLineSpacing(const Annotation& object, int64_t index, double sizePt);

// The Latin typeface of text imported with a face of its own: the family
// part of the PDF's font name ("DejaVuSerif Bold" gives "DejaVuSerif");
// nothing for other text.
std::optional<std::string> importedTypeface(const Annotation& object);
// The same family from a font's name as the PDF gives it.
std::optional<std::string> importedTypefaceFromName(std::string_view fontName);

}  // namespace PPTXExport
