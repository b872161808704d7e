#pragma once
// A page's objects as the clean-up passes carry them: each annotation
// dictionary with what the passes ask of it (its kind, paint, point count,
// duplicate rank and, once asked for, its bounds), read from it once. Every
// pass reads the ~20,000 objects of a dense page; reading their members and
// walking their points again at each pass cost more than the passes' own
// work. A pass that changes an object reads its facts again; one that drops
// objects drops their facts with them, so the two lists stay index for index.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"
#include "geometry2d/CoreGraphics.h"

struct ImportedObjectFacts {
    // The kinds the passes tell apart; `other` for a dictionary without a
    // "type" text or with a type none of them knows.
    enum class Kind : uint8_t { other, rect, ellipse, polygon, bezier, line, arrow, image, text };
    static constexpr size_t kNoPointList = SIZE_MAX;

    Kind kind = Kind::other;
    bool closedTrue = false;      // "closed" is the Boolean true
    bool closedFalse = false;     // "closed" is the Boolean false
    bool fillVisible = false;     // hasVisibleFill
    bool colorVisible = false;    // "color" is painted, whatever the width
    bool strokeVisible = false;   // hasVisibleStroke
    bool thickStroke = false;     // hasThickStroke
    bool darkFill = false;        // isDarkColor of "fillColor"
    bool veryDarkFill = false;    // isVeryDarkColor of "fillColor"
    bool nearWhiteFill = false;   // isNearWhiteColor of "fillColor"
    bool transparentFill = false; // "fillColor" is the text "transparent"
    bool darkColor = false;       // isDarkColor of "color"
    bool nearWhiteColor = false;  // isNearWhiteColor of "color"
    bool gradientKey = false;     // "fillGradient" is there at all
    bool gradientObject = false;  // and is a dictionary
    int8_t rank = -1;             // duplicateRank
    double size = 0;              // "size", 0 when missing
    size_t pointListSize = kNoPointList;  // entries of "points" when it is a list of lists
    size_t pointCount = 0;                // importedPointCount

    ImportedObjectFacts() = default;
    explicit ImportedObjectFacts(const ImportDict& object);
    bool operator==(const ImportedObjectFacts&) const = default;

    bool isAreaKind() const {
        return kind == Kind::rect || kind == Kind::ellipse || kind == Kind::polygon || kind == Kind::bezier;
    }
    bool fillOnly() const { return fillVisible && !colorVisible; }
    bool strokeOnly() const { return !fillVisible && strokeVisible; }
};

// The "type" text of a kind the passes tell apart ("" for `other`).
std::string_view importedKindName(ImportedObjectFacts::Kind kind);

class ImportedObjects {
public:
    ImportedObjects() = default;
    // Reads the facts of every object.
    explicit ImportedObjects(ImportDictList objects);

    size_t size() const { return dicts_.size(); }
    bool empty() const { return dicts_.empty(); }
    const ImportDictList& dicts() const { return dicts_; }
    ImportDict& dict(size_t i) { return dicts_[i]; }
    const ImportDict& dict(size_t i) const { return dicts_[i]; }
    const ImportedObjectFacts& facts(size_t i) const { return facts_[i]; }
    // importedShapeBounds of the object, measured when first asked for.
    const std::optional<CGRect>& bounds(size_t i);
    bool boundsMeasured(size_t i) const { return boundsRead_[i] != 0; }

    void push(ImportDict object);
    // Reads the facts of an object again after a pass changed it.
    void refresh(size_t i);
    // Moves the object at `from` to `to` (to < from), facts and all; the
    // one left at `from` is to be dropped.
    void moveTo(size_t from, size_t to);
    // Keeps the first n objects.
    void truncate(size_t n);
    // Keeps the objects whose flag is 0, in order.
    void removeFlagged(const std::vector<uint8_t>& removed);
    void reserve(size_t n);
    // The dictionaries, the facts dropped.
    ImportDictList take();

    // A number the page's placement gives an object, carried with it through
    // every pass (0 unless set): what it was asked to keep in place beside the
    // object still finds it once other objects have gone or joined.
    uint32_t mark(size_t i) const { return marks_[i]; }
    void setMark(size_t i, uint32_t mark) { marks_[i] = mark; }

private:
    ImportDictList dicts_;
    std::vector<ImportedObjectFacts> facts_;
    std::vector<std::optional<CGRect>> bounds_;
    std::vector<uint8_t> boundsRead_;
    std::vector<uint32_t> marks_;
};
