#include "VeziDova/import/pdf/ImportedObjects.h"

#include <algorithm>
#include <string>
#include <utility>

#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFPageCleanup.h"
#include "base/Dispatch.h"

namespace {

using Kind = ImportedObjectFacts::Kind;

Kind kindOf(const std::string* type) {
    if (!type) return Kind::other;
    // Told by length and first letter, then compared in full.
    const std::string_view t = *type;
    Kind k = Kind::other;
    switch (t.size()) {
        case 4:
            k = t[0] == 'r' ? Kind::rect : t[0] == 'l' ? Kind::line : Kind::text;
            break;
        case 5: k = t[0] == 'i' ? Kind::image : Kind::arrow; break;
        case 6: k = Kind::bezier; break;
        case 7: k = t[0] == 'p' ? Kind::polygon : Kind::ellipse; break;
        default: return Kind::other;
    }
    return t == importedKindName(k) ? k : Kind::other;
}

struct ColourTests {
    bool visible = false, dark = false, veryDark = false, nearWhite = false;
};

// The tests of the last colour text seen: a page paints most of its objects
// in a few colours, so most objects ask about the text the one before asked.
struct ColourMemo {
    bool have = false;
    std::string text;
    ColourTests tests;

    ColourTests of(const std::string* color) {
        if (!color) return {};
        if (have && *color == text) return tests;
        have = true;
        text = *color;
        tests = {*color != "transparent" && *color != "none", isDarkColor(color), isVeryDarkColor(color),
                 isNearWhiteColor(color)};
        return tests;
    }
};

ImportedObjectFacts readFacts(const ImportedShapeKeys& keys, ColourMemo& fills, ColourMemo& strokes) {
    ImportedObjectFacts f;
    f.kind = kindOf(keys.typeText());
    f.closedTrue = importDictBoolIs(keys.closed, true);
    f.closedFalse = importDictBoolIs(keys.closed, false);
    const std::string* fill = importDictString(keys.fillColor);
    const ColourTests fillTests = fills.of(fill);
    const ColourTests colorTests = strokes.of(importDictString(keys.color));
    f.fillVisible = fillTests.visible;
    f.colorVisible = colorTests.visible;
    f.size = importDictNumber(keys.size).value_or(0);
    f.strokeVisible = f.colorVisible && f.size > 0.001;
    f.thickStroke = f.colorVisible && f.size > 0.2;
    f.darkFill = fillTests.dark;
    f.veryDarkFill = fillTests.veryDark;
    f.nearWhiteFill = fillTests.nearWhite;
    f.transparentFill = fill && *fill == "transparent";
    f.darkColor = colorTests.dark;
    f.nearWhiteColor = colorTests.nearWhite;
    f.gradientKey = keys.fillGradient != nullptr;
    f.gradientObject = keys.fillGradient && keys.fillGradient->isObject();
    if (const std::optional<size_t> points = importedPointListSize(keys.points)) {
        f.pointListSize = *points;
        f.pointCount = *points;
    } else {
        f.pointCount = importedPointCount(keys);
    }
    f.rank = int8_t(duplicateRank(f, keys));
    return f;
}

}  // namespace

std::string_view importedKindName(ImportedObjectFacts::Kind kind) {
    switch (kind) {
        case Kind::rect: return "rect";
        case Kind::ellipse: return "ellipse";
        case Kind::polygon: return "polygon";
        case Kind::bezier: return "bezier";
        case Kind::line: return "line";
        case Kind::arrow: return "arrow";
        case Kind::image: return "image";
        case Kind::text: return "text";
        case Kind::other: break;
    }
    return "";
}

ImportedObjectFacts::ImportedObjectFacts(const ImportDict& object) {
    ColourMemo fills, strokes;
    *this = readFacts(ImportedShapeKeys(object), fills, strokes);
}

ImportedObjects::ImportedObjects(ImportDictList objects) : dicts_(std::move(objects)) {
    facts_.resize(dicts_.size());
    bounds_.resize(dicts_.size());
    boundsRead_.assign(dicts_.size(), 0);
    marks_.assign(dicts_.size(), 0);
    // Each object's facts come from its own members alone: a page of many
    // thousand objects is read in pieces side by side.
    constexpr size_t kObjectsAPiece = 2048;
    base::concurrentFor((dicts_.size() + kObjectsAPiece - 1) / kObjectsAPiece, [&](size_t k) {
        ColourMemo fills, strokes;
        const size_t from = k * kObjectsAPiece, to = std::min(dicts_.size(), from + kObjectsAPiece);
        for (size_t i = from; i < to; ++i) {
            const ImportedShapeKeys keys(dicts_[i]);
            facts_[i] = readFacts(keys, fills, strokes);
            // The duplicate search measures every shape that has a rank:
            // those are measured now, from the members already found.
            if (facts_[i].rank >= 0) {
                bounds_[i] = importedShapeBounds(keys);
                boundsRead_[i] = 1;
            }
        }
    });
}

const std::optional<CGRect>& ImportedObjects::bounds(size_t i) {
    if (!boundsRead_[i]) {
        boundsRead_[i] = 1;
        // Text objects have no shape bounds; their members need no walk.
        bounds_[i] = facts_[i].kind == Kind::text || facts_[i].kind == Kind::other
                         ? std::nullopt
                         : importedShapeBounds(dicts_[i]);
    }
    return bounds_[i];
}

void ImportedObjects::push(ImportDict object) {
    facts_.emplace_back(object);
    dicts_.push_back(std::move(object));
    bounds_.emplace_back();
    boundsRead_.push_back(0);
    marks_.push_back(0);
}

void ImportedObjects::refresh(size_t i) {
    facts_[i] = ImportedObjectFacts(dicts_[i]);
    boundsRead_[i] = 0;
    bounds_[i].reset();
}

void ImportedObjects::moveTo(size_t from, size_t to) {
    dicts_[to] = std::move(dicts_[from]);
    facts_[to] = facts_[from];
    bounds_[to] = bounds_[from];
    boundsRead_[to] = boundsRead_[from];
    marks_[to] = marks_[from];
}

void ImportedObjects::truncate(size_t n) {
    if (n >= dicts_.size()) return;
    dicts_.erase(dicts_.begin() + std::ptrdiff_t(n), dicts_.end());
    facts_.resize(n);
    bounds_.resize(n);
    boundsRead_.resize(n);
    marks_.resize(n);
}

void ImportedObjects::removeFlagged(const std::vector<uint8_t>& removed) {
    size_t w = 0;
    for (size_t r = 0; r < dicts_.size(); ++r) {
        if (removed[r]) continue;
        if (r != w) moveTo(r, w);
        ++w;
    }
    truncate(w);
}

void ImportedObjects::reserve(size_t n) {
    dicts_.reserve(n);
    facts_.reserve(n);
    bounds_.reserve(n);
    boundsRead_.reserve(n);
    marks_.reserve(n);
}

ImportDictList ImportedObjects::take() {
    facts_.clear();
    bounds_.clear();
    boundsRead_.clear();
    marks_.clear();
    return std::move(dicts_);
}
