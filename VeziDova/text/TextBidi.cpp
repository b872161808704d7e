#include "VeziDova/text/TextBidi.h"

#include <algorithm>
#include <limits>

#include "VeziDova/text/TextScalars.h"
#include "base/Utf.h"

namespace TextLayout::detail {

namespace {

using base::bidi::Direction;

void appendUnits(std::u16string& units, char32_t c) {
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(c));
    }
}

// The UTF-16 units of UTF-8 text, each unit with the byte offset (plus
// `base`) of the scalar it belongs to.
void appendUnitsOf(std::string_view text, size_t base, std::u16string& units, std::vector<size_t>& unitByte) {
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = TextScalars::decode(text, i);
        const size_t before = units.size();
        appendUnits(units, c);
        unitByte.insert(unitByte.end(), units.size() - before, base + at);
    }
}

void appendUtf16AsUtf8(std::string& out, std::u16string_view units) {
    for (size_t i = 0; i < units.size();) {
        char32_t c = units[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
        }
        base::appendUtf8(out, c);
    }
}

}  // namespace

bool BidiScratch::oversized(size_t maxBytes, size_t maxItems) const {
    return shaped.stored.capacity() > maxBytes || shaped.origin.capacity() > maxBytes ||
           toShaped.capacity() > maxBytes || units.capacity() > maxBytes || unitByte.capacity() > maxBytes ||
           segments.capacity() > maxItems || spanUnits.capacity() > maxItems || spanLogical.capacity() > maxItems ||
           pieces.capacity() > maxItems;
}

bool shapeSegments(std::string& text, std::span<const ByteRange> segments, ShapedOrigin& out,
                   std::vector<size_t>& toShaped, BidiScratch& scratch, const PrivateFormDrawn& drawn) {
    std::string shaped;
    shaped.reserve(text.size() + text.size() / 2);
    std::vector<size_t> origin;
    origin.reserve(text.size() + text.size() / 2 + 1);
    toShaped.assign(text.size() + 1, 0);
    bool changed = false;
    size_t pos = 0;
    const auto copyThrough = [&](size_t end) {
        for (; pos < end; ++pos) {
            toShaped[pos] = shaped.size();
            origin.push_back(pos);
            shaped.push_back(text[pos]);
        }
    };
    std::u16string& units = scratch.units;
    std::vector<size_t>& scalarStart = scratch.unitByte;  // byte offset of the scalar of each unit
    for (const ByteRange& segment : segments) {
        if (segment.begin < pos || segment.end > text.size() || segment.end < segment.begin) continue;
        copyThrough(segment.begin);
        const std::string_view part = std::string_view(text).substr(segment.begin, segment.end - segment.begin);
        if (!base::bidi::hasArabic(part)) {
            copyThrough(segment.end);
            continue;
        }
        units.clear();
        scalarStart.clear();
        appendUnitsOf(part, segment.begin, units, scalarStart);
        scalarStart.push_back(segment.end);
        const std::u16string forms = base::bidi::shapeArabic(units);
        std::vector<char32_t> privateForms;
        if (drawn) privateForms = base::bidi::privateJoinedForms(units, forms);
        for (size_t u = 0; u < units.size();) {
            const size_t from = scalarStart[u];
            size_t next = u + 1;
            while (next < units.size() && scalarStart[next] == from) ++next;
            const size_t to = scalarStart[next];
            for (size_t b = from; b < to; ++b) toShaped[b] = shaped.size();
            if (next - u == 1 && !privateForms.empty() && privateForms[u] != 0 && drawn(from, privateForms[u])) {
                changed = true;
                const size_t start = shaped.size();
                base::appendUtf8(shaped, privateForms[u]);
                origin.insert(origin.end(), shaped.size() - start, from);
            } else if (next - u == 1 && forms[u] != units[u]) {
                changed = true;
                if (forms[u] != base::bidi::kLigatureFiller) {
                    const size_t start = shaped.size();
                    base::appendUtf8(shaped, forms[u]);
                    origin.insert(origin.end(), shaped.size() - start, from);
                }
            } else {
                // Unchanged characters keep their bytes, ill-formed ones too.
                shaped.append(text, from, to - from);
                origin.insert(origin.end(), to - from, from);
            }
            u = next;
        }
        pos = segment.end;
    }
    if (!changed) return false;
    copyThrough(text.size());
    toShaped[text.size()] = shaped.size();
    origin.push_back(text.size());
    // The offset after a dropped filler is the one after its alef: every
    // offset stands for the start of the byte there, and the byte after a
    // ligature starts where the character after the alef did.
    out.active = true;
    out.stored = std::move(text);
    out.origin = std::move(origin);
    text = std::move(shaped);
    return true;
}

void shapeParagraphs(RunText& text, SpanLines& paragraphs, BidiScratch& scratch,
                     const std::function<bool(const std::string& face, char32_t form)>& faceDraws,
                     const std::optional<std::string>& modelFace) {
    if (!base::bidi::hasArabic(text.text)) return;
    // Each paragraph's runs are one range of the buffer when they follow
    // each other; otherwise each run joins on its own.
    std::vector<ByteRange>& segments = scratch.segments;
    segments.clear();
    for (size_t i = 0; i < paragraphs.lineCount(); ++i) {
        const std::span<const RunSpan> line = paragraphs.line(i);
        if (line.empty()) continue;
        bool contiguous = true;
        for (size_t k = 1; k < line.size(); ++k) contiguous = contiguous && line[k].begin == line[k - 1].end;
        if (contiguous) {
            segments.push_back({line.front().begin, line.back().end});
        } else {
            for (const RunSpan& span : line) segments.push_back({span.begin, span.end});
        }
    }
    std::sort(segments.begin(), segments.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    // Overlapping ranges (spans sharing bytes) are shaped as one.
    size_t kept = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        if (kept > 0 && segments[k].begin < segments[kept - 1].end) {
            segments[kept - 1].end = std::max(segments[kept - 1].end, segments[k].end);
        } else {
            segments[kept++] = segments[k];
        }
    }
    segments.resize(kept);
    PrivateFormDrawn drawn;
    if (faceDraws)
        drawn = [&](size_t byte, char32_t form) {
            // The face of the span that holds the byte.
            for (const RunSpan& span : paragraphs.spans) {
                if (byte < span.begin || byte >= span.end) continue;
                const std::optional<std::string> face =
                    span.style < text.styles.size() ? drawingFace(text.styles[span.style].face, modelFace) : modelFace;
                return face && faceDraws(*face, form);
            }
            return false;
        };
    if (!shapeSegments(text.text, segments, scratch.shaped, scratch.toShaped, scratch, drawn)) return;
    for (RunSpan& span : paragraphs.spans) {
        span.begin = scratch.toShaped[span.begin];
        span.end = scratch.toShaped[span.end];
        span.width = std::numeric_limits<double>::quiet_NaN();
    }
}

std::string_view shapedPlainText(std::string_view text, std::string& storage, const PrivateFormDrawn& drawn) {
    if (!base::bidi::hasArabic(text)) return text;
    storage.assign(text);
    BidiScratch scratch;
    ShapedOrigin origin;
    std::vector<ByteRange> paragraphs;
    size_t start = 0;
    while (true) {
        const size_t nl = storage.find('\n', start);
        const size_t end = nl == std::string::npos ? storage.size() : nl;
        paragraphs.push_back({start, end});
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    shapeSegments(storage, paragraphs, origin, scratch.toShaped, scratch, drawn);
    return storage;
}

bool lineNeedsBidi(const RunText& text, std::span<const RunSpan> line, Direction paragraph) {
    if (paragraph == Direction::rtl) return true;
    for (const RunSpan& span : line) {
        if (base::bidi::hasRightToLeft(text.textOf(span))) return true;
    }
    return false;
}

Direction paragraphDirection(const RunText& text, const SpanLines& lines, size_t first, ParagraphDirection set) {
    if (set == ParagraphDirection::rtl) return Direction::rtl;
    if (set == ParagraphDirection::ltr) return Direction::ltr;
    const int64_t para = first < lines.paraOf.size() ? lines.paraOf[first] : static_cast<int64_t>(first);
    for (size_t h = first; h < lines.lineCount(); ++h) {
        if (h > first && (h >= lines.paraOf.size() || lines.paraOf[h] != para)) break;
        for (const RunSpan& span : lines.line(h)) {
            if (const auto d = base::bidi::firstStrongDirection(text.textOf(span))) return *d;
        }
    }
    return Direction::ltr;
}

void visualPieces(const RunText& text, std::span<const RunSpan> line, Direction paragraph, BidiScratch& scratch) {
    std::u16string& units = scratch.units;
    std::vector<size_t>& unitByte = scratch.unitByte;
    std::vector<size_t>& spanUnits = scratch.spanUnits;
    units.clear();
    unitByte.clear();
    spanUnits.clear();
    scratch.pieces.clear();
    for (const RunSpan& span : line) {
        spanUnits.push_back(units.size());
        appendUnitsOf(text.textOf(span), span.begin, units, unitByte);
    }
    spanUnits.push_back(units.size());
    // The byte offset of unit u of span k; its end is the span's own end.
    const auto byteOf = [&](size_t k, size_t u) { return u >= spanUnits[k + 1] ? line[k].end : unitByte[u]; };
    for (const base::bidi::VisualRun& run : base::bidi::visualRuns(units, paragraph)) {
        const size_t runEnd = run.start + run.length;
        const size_t first = scratch.pieces.size();
        // The spans a run covers follow each other: from the one that holds
        // its start (found by halving, so that a long line of many runs and
        // styles costs no product of the two).
        const auto holder = std::upper_bound(spanUnits.begin(), spanUnits.end() - 1, run.start);
        for (size_t k = static_cast<size_t>(holder - spanUnits.begin()) - (holder == spanUnits.begin() ? 0 : 1);
             k < line.size() && spanUnits[k] < runEnd; ++k) {
            const size_t a = std::max(run.start, spanUnits[k]);
            const size_t b = std::min(runEnd, spanUnits[k + 1]);
            if (a >= b) continue;
            scratch.pieces.push_back({k, byteOf(k, a), byteOf(k, b), run.rtl});
        }
        if (run.rtl) std::reverse(scratch.pieces.begin() + static_cast<std::ptrdiff_t>(first), scratch.pieces.end());
    }
}

void pieceDisplayText(const RunText& text, const LinePiece& piece, BidiScratch& scratch, std::string& out) {
    out.clear();
    const std::string_view s = std::string_view(text.text).substr(piece.begin, piece.end - piece.begin);
    if (!piece.rtl) {
        out.assign(s);
    } else {
        std::u16string& units = scratch.units;
        units.clear();
        for (size_t i = 0; i < s.size();) appendUnits(units, TextScalars::decode(s, i));
        appendUtf16AsUtf8(out, base::bidi::reverseForDisplay(units));
    }
    std::replace(out.begin(), out.end(), '\t', ' ');
}

}  // namespace TextLayout::detail
