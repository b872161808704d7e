#include "VeziDova/text/ImportedFaceOutlines.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "VeziDova/text/AnnotFontResolver.h"
#include "base/Utf.h"
#include "native/QVNative.h"

namespace ImportedFaceOutlines {

namespace {

// Values of one outline that fit without an allocation; glyphs of text faces
// rarely need more. A larger outline is asked for again at its own size, so
// the face is read once for almost every glyph.
constexpr int32_t kStackOutlineValues = 1024;

// The face's name as the native layer takes it; nothing when the content id
// has no registered face.
std::optional<std::u16string> nativeFaceName(const std::string& contentId) {
    const auto face = AnnotFontResolver::shared()->embeddedFaceName(contentId);
    if (!face) return std::nullopt;
    // Face names are ASCII (a prefix and the hexadecimal content hash): their
    // UTF-16 is their bytes widened.
    if (std::all_of(face->begin(), face->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::u16string(face->begin(), face->end());
    return base::utf8ToUtf16(*face);
}

// Appends the outline of the face's glyph for scalar to out, each point
// given to place(x, y) as the face draws it (em units, y up) first; the
// glyph's advance in ems, or nothing when the face lacks the glyph or its
// outline does not read. out may hold part of the outline then.
template <class Place>
std::optional<double> appendGlyphOfFace(const std::u16string& name, char32_t scalar, std::vector<Segment>& out,
                                        Place place) {
    double advance = 0;
    double stackValues[kStackOutlineValues];
    std::vector<double> heapValues;
    const int32_t needed =
        qvFaceGlyphOutline(name.c_str(), static_cast<uint32_t>(scalar), stackValues, kStackOutlineValues, &advance);
    if (needed < 0) return std::nullopt;
    std::span<const double> v(stackValues, static_cast<size_t>(std::min(needed, kStackOutlineValues)));
    if (needed > kStackOutlineValues) {
        heapValues.resize(static_cast<size_t>(needed));
        if (qvFaceGlyphOutline(name.c_str(), static_cast<uint32_t>(scalar), heapValues.data(), needed, &advance) !=
            needed)
            return std::nullopt;
        v = heapValues;
    }

    // Each command takes at least three values and adds at most one closing
    // segment besides its own; the room grows by doubling over a text.
    const size_t room = out.size() + v.size() / 3 + 2;
    if (out.capacity() < room) out.reserve(std::max(room, 2 * out.capacity()));
    double cx = 0, cy = 0;
    bool open = false;
    size_t i = 0;
    auto take = [&](size_t count) { return i + count <= v.size(); };
    auto add = [&](Segment::Kind kind, double x1, double y1, double x2, double y2, double x, double y) {
        Segment& s = out.emplace_back(Segment{kind, x1, y1, x2, y2, x, y});
        if (kind == Segment::Kind::cubic) {
            place(s.x1, s.y1);
            place(s.x2, s.y2);
        }
        place(s.x, s.y);
    };
    while (i < v.size()) {
        const double command = v[i++];
        if (command == QV_OUTLINE_MOVE && take(2)) {
            if (open) out.push_back({Segment::Kind::close});
            cx = v[i], cy = v[i + 1];
            add(Segment::Kind::move, 0, 0, 0, 0, cx, cy);
            open = true;
            i += 2;
        } else if (command == QV_OUTLINE_LINE && take(2)) {
            cx = v[i], cy = v[i + 1];
            add(Segment::Kind::line, 0, 0, 0, 0, cx, cy);
            i += 2;
        } else if (command == QV_OUTLINE_QUAD && take(4)) {
            const double qx = v[i], qy = v[i + 1], x = v[i + 2], y = v[i + 3];
            add(Segment::Kind::cubic, cx + 2.0 / 3.0 * (qx - cx), cy + 2.0 / 3.0 * (qy - cy), x + 2.0 / 3.0 * (qx - x),
                y + 2.0 / 3.0 * (qy - y), x, y);
            cx = x, cy = y;
            i += 4;
        } else if (command == QV_OUTLINE_CUBIC && take(6)) {
            add(Segment::Kind::cubic, v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
            cx = v[i + 4], cy = v[i + 5];
            i += 6;
        } else {
            return std::nullopt;
        }
    }
    if (open) out.push_back({Segment::Kind::close});
    return std::isfinite(advance) ? advance : 0;
}

}  // namespace

std::optional<Glyph> glyph(const std::string& contentId, char32_t scalar) {
    const std::optional<std::u16string> name = nativeFaceName(contentId);
    if (!name) return std::nullopt;
    Glyph g;
    const std::optional<double> advance = appendGlyphOfFace(*name, scalar, g.segments, [](double&, double&) {});
    if (!advance) return std::nullopt;
    g.advanceEm = *advance;
    return g;
}

bool textOutlineInto(std::string_view text, const std::string& contentId, double fontSize, std::vector<Segment>& out) {
    out.clear();
    const std::optional<std::u16string> name = nativeFaceName(contentId);
    if (!name) return false;
    // Each glyph's points are scaled to the size and moved along by the
    // advances before it, as they are added.
    double pen = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t scalar = base::decodeUtf8(text, i);
        const std::optional<double> advance = appendGlyphOfFace(*name, scalar, out, [&](double& x, double& y) {
            x = pen + x * fontSize;
            y = y * fontSize;
        });
        if (!advance) {
            out.clear();
            return false;
        }
        pen += *advance * fontSize;
    }
    return true;
}

const std::optional<Glyph>& GlyphMemo::find(const std::string& contentId, char32_t scalar) {
    if (!lastId_ || *lastId_ != contentId) {
        const auto face = faces_.try_emplace(contentId).first;
        lastId_ = &face->first;
        lastFace_ = &face->second;
    }
    auto it = lastFace_->find(scalar);
    if (it == lastFace_->end()) it = lastFace_->emplace(scalar, glyph(contentId, scalar)).first;
    return it->second;
}

bool textOutlineInto(std::string_view text, const std::string& contentId, double fontSize, std::vector<Segment>& out,
                     GlyphMemo& memo) {
    out.clear();
    // The points scaled and moved along as textOutlineInto places them as
    // the face gives them, so both give the same numbers.
    double pen = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t scalar = base::decodeUtf8(text, i);
        const std::optional<Glyph>& g = memo.find(contentId, scalar);
        if (!g) {
            out.clear();
            return false;
        }
        if (out.capacity() < out.size() + g->segments.size())
            out.reserve(std::max(out.size() + g->segments.size(), 2 * out.capacity()));
        for (const Segment& s : g->segments) {
            Segment& placed = out.emplace_back(s);
            if (s.kind == Segment::Kind::close) continue;
            if (s.kind == Segment::Kind::cubic) {
                placed.x1 = pen + s.x1 * fontSize;
                placed.y1 = s.y1 * fontSize;
                placed.x2 = pen + s.x2 * fontSize;
                placed.y2 = s.y2 * fontSize;
            }
            placed.x = pen + s.x * fontSize;
            placed.y = s.y * fontSize;
        }
        pen += g->advanceEm * fontSize;
    }
    return true;
}

std::optional<std::vector<Segment>> textOutline(std::string_view text, const std::string& contentId,
                                                double fontSize) {
    std::vector<Segment> out;
    if (!textOutlineInto(text, contentId, fontSize, out)) return std::nullopt;
    return out;
}

std::optional<std::vector<Segment>> textOutline(std::string_view text, const std::string& contentId,
                                                double fontSize,
                                                const std::function<void(double& x, double& y)>& place) {
    std::optional<std::vector<Segment>> out = textOutline(text, contentId, fontSize);
    if (!out) return std::nullopt;
    for (Segment& s : *out) {
        if (s.kind == Segment::Kind::cubic) {
            place(s.x1, s.y1);
            place(s.x2, s.y2);
        }
        if (s.kind != Segment::Kind::close) place(s.x, s.y);
    }
    return out;
}

}  // namespace ImportedFaceOutlines
