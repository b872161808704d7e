#pragma once
// Imported text as the outlines of its own face, for outputs that cannot
// carry the face as a font (printing, the clipboard's metafile, SVG); the
// vector sinks fill them through VectorPageRenderer::fillImportedFaceOutlines
// (export/VectorPageText.h).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ImportedFaceOutlines {

// One glyph's outline in ems, y up from the baseline, quadratic pieces
// already raised to cubics.
struct Segment {
    enum class Kind { move, line, cubic, close };
    Kind kind = Kind::move;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;  // controls (cubic only) and end point
    bool operator==(const Segment&) const = default;
};

struct Glyph {
    std::vector<Segment> segments;
    double advanceEm = 0;
};

// The glyph of the registered face of `contentId` for the scalar; nothing when
// the face is not registered or lacks the character.
std::optional<Glyph> glyph(const std::string& contentId, char32_t scalar);

// The outlines of a whole text in the text's own space, each point at
// (pen + x·size, y·size); nothing when some character has no glyph in the
// face.
std::optional<std::vector<Segment>> textOutline(std::string_view text, const std::string& contentId,
                                                double fontSize);
// The same into out, whose memory serves again for text after text; false,
// and out empty, where textOutline gives nothing.
bool textOutlineInto(std::string_view text, const std::string& contentId, double fontSize, std::vector<Segment>& out);

// The same with each point then mapped through `place`.
std::optional<std::vector<Segment>> textOutline(std::string_view text, const std::string& contentId,
                                                double fontSize,
                                                const std::function<void(double& x, double& y)>& place);

}  // namespace ImportedFaceOutlines
