#pragma once
// Clean-up passes over the objects of an imported page, each taking a list
// of annotation dictionaries in paint order and giving the kept (and merged)
// objects, in order. PDF writers split one polyline into pieces, paint page
// backgrounds, leave glyph outlines under real text, outline strokes as
// filled rings, and paint a shape's fill and stroke, or the same shape
// several times, as separate objects; these passes undo that so the layout
// gets objects a user can edit. None of them fails. Each takes its list by
// value and moves the objects it keeps: a caller done with a list hands it
// over instead of paying for a copy of every object at every pass. The page
// clean-up runs them over ImportedObjects, which carry each object's facts
// from pass to pass; the list forms read the facts afresh.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/ImportedObjects.h"
#include "VeziDova/import/pdf/PDFTextInk.h"
#include "geometry2d/CoreGraphics.h"

struct ImportedShapeKeys;

// Appends each open polygon that starts where the open polygon before it
// ends (same paint and width) to that polygon.
ImportDictList joinSplitPolylines(ImportDictList objects);
void joinSplitPolylines(ImportedObjects& objects);

// Drops near-white or heavily stroked shapes covering the page, and near-white
// polygons of many points whose bounds exceed a fifth of `pageArea`. The page spans
// (0, 0)–(width, height) of `pageRect`; its origin is not used.
// `droppedPolygons`, when given, counts the large polygons of many points that
// go (the page-cover backgrounds are not counted: they are what the pass is for).
ImportDictList removePageBackgrounds(ImportDictList objects, double pageArea, const CGRect& pageRect,
                                     size_t* droppedPolygons = nullptr);
// The same over objects that carry their facts; gives the count of large
// polygons of many points that went.
size_t removePageBackgrounds(ImportedObjects& objects, double pageArea, const CGRect& pageRect);
// Drops the objects lying wholly outside the page grown by a small margin.
ImportDictList removeOffPageObjects(ImportDictList objects, const CGRect& pageRect);
void removeOffPageObjects(ImportedObjects& objects, const CGRect& pageRect);
// Drops the text objects that lie wholly outside the page and are wider or
// taller than the page itself: no reader shows them, and a page sets no text
// of that size beyond its edges (a damaged digit in a matrix or a size does).
// Gives how many went.
size_t removeOffPageTextLargerThanThePage(ImportDictList& texts, const CGRect& pageRect);

// Drops small dark polygons and beziers lying within a text rectangle (grown
// by a small margin) and meeting the rectangle itself. With `ink`, only
// those that also lie within the ink of the glyphs they meet, or meet a text
// whose glyphs' ink is not known: a shape inside a word's em box but clear
// of its letters is drawing of its own. So is a shape marked with
// kPDFTextStrokeKey: the stroke a stroking render mode draws round the
// letters, which widens them beyond what the text fills.
ImportDictList removeGlyphOutlinesUnderText(ImportDictList shapes, const std::vector<CGRect>& textRects,
                                            PDFTextInk* ink = nullptr);
inline constexpr const char* kPDFTextStrokeKey = "textStroke";
void removeGlyphOutlinesUnderText(ImportedObjects& shapes, const std::vector<CGRect>& textRects,
                                  PDFTextInk* ink = nullptr);

// Turns a very dark filled ring painted right after a filled shape, evenly
// around it, into that shape's stroke.
ImportDictList mergeOutlinedStrokes(ImportDictList shapes);
void mergeOutlinedStrokes(ImportedObjects& shapes);

// Joins a fill-only and a stroke-only copy of one shape, painted one after
// the other, into one object.
ImportDictList mergeFillStrokeCopies(ImportDictList shapes);
void mergeFillStrokeCopies(ImportedObjects& shapes);

// An ellipse's bounds in millionths, rounded: equal keys are the same ellipse.
struct EllipseKey {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
    friend bool operator==(const EllipseKey&, const EllipseKey&) = default;
};

struct EllipseKeyHash {
    size_t operator()(const EllipseKey& key) const;
};

// Keeps one of each set of closed filled shapes that copy one another; the
// input as it is when nothing is removed.
ImportDictList removeDuplicateShapes(ImportDictList shapes);
void removeDuplicateShapes(ImportedObjects& shapes);
// How far right of a box spanning `minX`...`maxX` in x another box may start
// and still be a copy of it: the shapes are swept in order of their left
// sides, and the sweep stops for this one there.
double sweepReach(double minX, double maxX);
// The indices of the values in ascending order of value, equal values (both
// zeros among them) in the order of their indices: what sorting the pairs of
// value and index gives, without comparing them.
std::vector<uint32_t> orderByValue(const std::vector<double>& values);
// 3 for a real gradient, 1 for a flat fill, 0 for a gradient without spread,
// −1 for objects that take no part (among them fills one can see through).
int duplicateRank(const ImportDict& object);
// The same for an object whose facts are read (its members found as `keys`).
int duplicateRank(const ImportedObjectFacts& facts, const ImportedShapeKeys& keys);
// The spread of the fill gradient's stop positions.
std::optional<double> gradientStopSpan(const ImportDict& object);
