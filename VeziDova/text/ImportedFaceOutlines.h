#pragma once
// Imported text as the outlines of its own face, for outputs that cannot
// carry the face as a font (printing, the clipboard's metafile, SVG); the
// vector sinks fill them through VectorPageRenderer::fillImportedFaceOutlines
// (export/VectorPageText.h).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Glyphs read once per face and character, for a writer that puts the same
// glyphs down again and again (a page of text repeats a few dozen letters
// thousands of times). The faces must stay registered while it is used. One
// memo serves one thread.
class GlyphMemo {
public:
    GlyphMemo() = default;
    // A copy or a moved memo finds its last face again.
    GlyphMemo(const GlyphMemo& other) : faces_(other.faces_) {}
    GlyphMemo(GlyphMemo&& other) noexcept : faces_(std::move(other.faces_)) { other.forgetLast(); }
    GlyphMemo& operator=(const GlyphMemo& other) {
        faces_ = other.faces_;
        forgetLast();
        return *this;
    }
    GlyphMemo& operator=(GlyphMemo&& other) noexcept {
        faces_ = std::move(other.faces_);
        forgetLast();
        other.forgetLast();
        return *this;
    }

    // glyph(contentId, scalar), read the first time it is asked for.
    const std::optional<Glyph>& find(const std::string& contentId, char32_t scalar);

private:
    void forgetLast() {
        lastId_ = nullptr;
        lastFace_ = nullptr;
    }
    std::unordered_map<std::string, std::unordered_map<char32_t, std::optional<Glyph>>> faces_;
    // The face last asked for: runs ask for one face many times in a row.
    const std::string* lastId_ = nullptr;
    std::unordered_map<char32_t, std::optional<Glyph>>* lastFace_ = nullptr;
};

// textOutlineInto with the glyphs taken from the memo: the same segments.
bool textOutlineInto(std::string_view text, const std::string& contentId, double fontSize, std::vector<Segment>& out,
                     GlyphMemo& memo);

// The same with each point then mapped through `place`.
std::optional<std::vector<Segment>> textOutline(std::string_view text, const std::string& contentId,
                                                double fontSize,
                                                const std::function<void(double& x, double& y)>& place);

}  // namespace ImportedFaceOutlines
