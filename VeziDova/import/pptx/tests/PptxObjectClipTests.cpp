// ctest-labels: export
#include "VeziDova/import/pptx/PptxObjectClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/model/JSONIO.h"

namespace {

using PPTXVectorMath::ClipPoint;

// Checks how drawing objects held as JSON are cut to a rectangle given by its left, top, right and
// bottom edges. The builders assemble objects, point lists and path commands from literals, and
// with and without derive variants of a base object, so an expectation names just the keys that
// change. clipObject returns a list: empty when nothing is left to draw, several objects when an
// outline falls apart. The later tests call the point-level functions directly, where the
// coordinates can be followed by hand.
JSONObject dict(std::initializer_list<std::pair<const char*, JSONValue>> members) {
    JSONObject object;
    for (const auto& [key, value] : members) object.set(key, value);
    return object;
}

JSONValue pts(std::initializer_list<std::pair<double, double>> points) {
    JSONValue::Array list;
    for (const auto& [x, y] : points) list.emplace_back(JSONValue::Array{JSONValue(x), JSONValue(y)});
    return JSONValue(std::move(list));
}

// The numbers sit beside the letter under their own keys; an empty list gives a command of a
// letter alone, such as Z.
JSONValue cmd(const char* letter, std::initializer_list<std::pair<const char*, double>> numbers) {
    JSONObject command;
    command.set("cmd", JSONValue(letter));
    for (const auto& [key, value] : numbers) command.set(key, JSONValue(value));
    return JSONValue(std::move(command));
}

// Writes one line of JSON per object, so a failed comparison prints both lists in full. An empty
// list gives an empty string, which the malformed polygon test relies on.
std::string show(const std::vector<JSONObject>& objects) {
    std::string out;
    for (const JSONObject& object : objects) out += writeJSON(JSONValue(object)) + "\n";
    return out;
}

// Holds edges, not a size, in the order clipObject takes them: {20, 10, 60, 200} is 40 wide and
// 190 high.
struct Rect {
    double left, top, right, bottom;
};

// The ring lists each corner once; the side from the last point back to the first is implied by
// closed.
const JSONObject filledSquare = dict({{"type", "polygon"},
                                      {"id", "p1"},
                                      {"points", pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}})},
                                      {"closed", true},
                                      {"fillColor", "#ff0000"},
                                      {"color", "#0000ff"}});

// The square with its left half cut away: the clipped ring starts where the
// bottom side enters the rectangle.
const JSONValue squareRightHalf = pts({{5, 0}, {10, 0}, {10, 10}, {5, 10}});

// Takes the object by value, so shared bases such as filledSquare stay unchanged from one case to
// the next.
JSONObject with(JSONObject object, std::initializer_list<std::pair<const char*, JSONValue>> changes) {
    for (const auto& [key, value] : changes) object.set(key, value);
    return object;
}

// Removes the key altogether, which is how the cases express a missing height, line end, type or
// point list.
JSONObject without(JSONObject object, const char* key) {
    object.erase(key);
    return object;
}

TEST(PptxObjectClip, ClipsEachKindInsideOutsideAndStraddling) {
    const JSONObject rect = dict({{"type", "rect"}, {"x", 0.0}, {"y", 0.0}, {"w", 100.0}, {"h", 50.0},
                                  {"fillColor", "#123456"}});
    // The expected line loses arrowHead but keeps arrowStyle, so only the type and that one key
    // differ from the input.
    const JSONObject arrow = dict({{"type", "arrow"}, {"x", 2.0}, {"y", 3.0}, {"x2", 8.0}, {"y2", 9.0},
                                   {"arrowHead", "both"}, {"arrowStyle", "slim"}});
    const JSONObject line = dict({{"type", "line"}, {"x", -10.0}, {"y", 5.0}, {"x2", 10.0}, {"y2", 5.0},
                                  {"lineDash", "dot"}});
    // Lies far outside the rectangle it is tested with, yet must come back unchanged: text is not
    // clipped.
    const JSONObject text = dict({{"type", "text"}, {"x", 500.0}, {"y", 500.0}, {"text", "far away"}});
    struct Case {
        const char* what;
        JSONObject in;
        Rect clip;
        std::vector<JSONObject> want;
    };
    // In the straddling rect case, x runs from max(0, 20) to min(100, 60) and y from max(0, 10) to
    // min(50, 200), giving a width and height of 40. Edges count differently by kind: a rect that
    // merely shares an edge with the clip area would have no width and is dropped, while a line
    // lying exactly on the top edge is kept, and one at 4.9 under a top of 5 is gone. A rect whose
    // size is missing, text or infinite gives no object, even when the clip area is large.
    const Case cases[] = {
        {"rect inside", rect, {-1, -1, 200, 200}, {rect}},
        {"rect straddling", rect, {20, 10, 60, 200},
         {with(rect, {{"x", 20.0}, {"y", 10.0}, {"w", 40.0}, {"h", 40.0}})}},
        {"rect touching the left edge", rect, {100, 0, 200, 50}, {}},
        {"ellipse outside", with(rect, {{"type", "ellipse"}}), {0, 60, 100, 100}, {}},
        {"image straddling", with(rect, {{"type", "image"}}), {-50, 25, 50, 80},
         {with(rect, {{"type", "image"}, {"x", 0.0}, {"y", 25.0}, {"w", 50.0}, {"h", 25.0}})}},
        {"rect without a height", without(rect, "h"), {-1, -1, 200, 200}, {}},
        {"rect with a width as text", with(rect, {{"w", "100"}}), {-1, -1, 200, 200}, {}},
        {"rect with a width that is not finite", with(rect, {{"w", std::numeric_limits<double>::infinity()}}),
         {-1, -1, 200, 200}, {}},
        {"arrow inside becomes a plain line", arrow, {0, 0, 10, 10},
         {without(with(arrow, {{"type", "line"}}), "arrowHead")}},
        {"line straddling", line, {0, 0, 20, 20}, {with(line, {{"x", 0.0}})}},
        {"line on the top edge", line, {-20, 5, 20, 20}, {line}},
        {"line just above the top edge", with(line, {{"y", 4.9}, {"y2", 4.9}}), {-20, 5, 20, 20}, {}},
        {"line outside", line, {20, 0, 30, 10}, {}},
        {"line without an end", without(line, "y2"), {-20, 0, 20, 20}, {}},
        {"filled polygon inside", filledSquare, {-1, -1, 11, 11}, {filledSquare}},
        {"filled polygon straddling", filledSquare, {5, -5, 20, 20}, {with(filledSquare, {{"points", squareRightHalf}})}},
        {"filled polygon outside", filledSquare, {20, 20, 30, 30}, {}},
        {"text outside stays", text, {0, 0, 10, 10}, {text}},
        {"object without a type stays", without(text, "type"), {0, 0, 10, 10}, {without(text, "type")}},
    };
    for (const Case& c : cases) {
        const auto got = PPTXVectorMath::clipObject(c.in, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        EXPECT_EQ(show(got), show(c.want)) << c.what;
        // A different count ends the test here, because the loop below uses positions in got to
        // index want.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(jsonObjectEquals(got[i], c.want[i])) << c.what;
    }
}

TEST(PptxObjectClip, OutlinesWithoutFillSplitIntoVisibleRuns) {
    // Has no closed key, so it is three sides with no return to the start. With the right edge at
    // 20, the first side is cut at (20, 5), the second lies wholly outside at x = 25, and the
    // third comes back in at (20, 15).
    const JSONObject open = dict({{"type", "polygon"},
                                  {"id", "o"},
                                  {"points", pts({{5, 5}, {25, 5}, {25, 15}, {5, 15}})},
                                  {"fillColor", "#ff0000"}});
    // With the left edge at 5, the first side enters at (5, 0) and the third leaves at (5, 10).
    // The implied last side runs along x = 0 and disappears, so one run of four points remains.
    const JSONObject unfilledSquare = without(filledSquare, "fillColor");
    struct Case {
        const char* what;
        JSONObject in;
        Rect clip;
        // Only the point lists are given; the loop below builds the full objects from them.
        std::vector<JSONValue> runs;
    };
    // A closed outline that is wholly inside gains a fifth point equal to its first: the result is
    // marked open, so the last side has to be spelled out or it would not be drawn.
    const Case cases[] = {
        // Left, gone for the right side, back: two runs even though the fill
        // is set, since an open outline has nothing to fill.
        {"open line leaving and re-entering", open, {0, 0, 20, 20},
         {pts({{5, 5}, {20, 5}}), pts({{20, 15}, {5, 15}})}},
        {"open line inside", open, {0, 0, 30, 30}, {pts({{5, 5}, {25, 5}, {25, 15}, {5, 15}})}},
        // The outline comes back to its start, so its last side is cut too.
        {"closed unfilled square with its left side outside", unfilledSquare, {5, -5, 20, 20},
         {pts({{5, 0}, {10, 0}, {10, 10}, {5, 10}})}},
        {"closed transparent square inside", with(filledSquare, {{"fillColor", "transparent"}}), {-1, -1, 11, 11},
         {pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})}},
        {"outline outside", open, {40, 40, 50, 50}, {}},
    };
    for (const Case& c : cases) {
        const auto got = PPTXVectorMath::clipObject(c.in, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        std::vector<JSONObject> want;
        for (const JSONValue& run : c.runs) {
            // Each run keeps the other keys of its source, the id included, so both pieces of a
            // split outline carry the same id. The two overrides stop a piece from being closed or
            // filled across the gap.
            want.push_back(with(c.in, {{"points", run}, {"closed", false}, {"fillColor", "transparent"}}));
        }
        EXPECT_EQ(show(got), show(want)) << c.what;
    }
}

TEST(PptxObjectClip, FilledRingThatOnlyTouchesTheRectangleVanishes) {
    // The triangle's side passes through the rectangle's top-left corner and
    // nowhere else: the cut ring is that corner three times over.
    const JSONObject triangle = with(filledSquare, {{"points", pts({{-5, 5}, {5, -5}, {-5, -5}})}});
    // The object is dropped although clipPolygon, called below with the same points, still returns
    // a ring, so an empty ring cannot be the only sign that nothing is visible.
    EXPECT_TRUE(PPTXVectorMath::clipObject(triangle, 0, 0, 10, 10).empty());
    // The part of the triangle with x ≥ 0 has the corners (0, 0), (5, -5) and (0, -5), and of that
    // part only (0, 0) also has y ≥ 0.
    const auto ring = PPTXVectorMath::clipPolygon({{-5, 5}, {5, -5}, {-5, -5}}, 0, 0, 10, 10);
    EXPECT_EQ(ring, (std::vector<ClipPoint>{{0, 0}, {0, 0}, {0, 0}}));
}

TEST(PptxObjectClip, MalformedPolygonsAreDropped) {
    // The array is copied out within this statement, while the temporary value that ifArray points
    // into still exists.
    JSONValue::Array shortPoint = *pts({{0, 0}, {10, 0}, {10, 10}}).ifArray();
    // The fourth point has an x but no y. The three before it would make a valid triangle, so one
    // bad point must drop the whole polygon.
    shortPoint.emplace_back(JSONValue::Array{JSONValue(1.0)});
    const JSONObject cases[] = {
        without(filledSquare, "points"),
        with(filledSquare, {{"points", pts({{0, 0}})}}),
        with(filledSquare, {{"points", JSONValue(std::move(shortPoint))}}),
        with(filledSquare, {{"points", JSONValue::Array{JSONValue("0,0"), JSONValue("1,1")}}}),
        with(filledSquare, {{"points", pts({{0, 0}, {std::nan(""), 3}, {4, 4}})}}),
    };
    // The rectangle contains every finite point used above, so an empty result comes from the
    // malformed list and not from clipping.
    for (const JSONObject& c : cases) EXPECT_EQ(show(PPTXVectorMath::clipObject(c, -100, -100, 100, 100)), "") << show({c});
}

TEST(PptxObjectClip, BezierPathsBecomePolygonsWithOnlyTheirDrawingKeys) {
    // Carries no color, size, closed or fillColor, so the expected polygon shows the defaults for
    // them. Its id and opacity must not appear in the result.
    const JSONObject open = dict({{"type", "bezier"},
                                  {"id", "b1"},
                                  {"opacity", 0.5},
                                  {"commands", JSONValue::Array{cmd("M", {{"x", 0}, {"y", 0}}),
                                                                cmd("L", {{"x", 20}, {"y", 0}})}}});
    // The path runs along y = 0 from x = 0 to 20, and the part between 5 and 10 remains.
    auto got = PPTXVectorMath::clipObject(open, 5, -5, 10, 5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(jsonObjectEquals(got[0], dict({{"type", "polygon"},
                                               {"points", pts({{5, 0}, {10, 0}})},
                                               {"color", "#000000"},
                                               {"size", 0.0},
                                               {"closed", false},
                                               {"fillColor", "transparent"}})))
        << show(got);

    // Sets the drawing keys that the first path lacks, to show that they are carried over in place
    // of the defaults.
    const JSONObject filled = dict({{"type", "bezier"},
                                    {"id", "b2"},
                                    {"closed", true},
                                    {"fillColor", "#00ff00"},
                                    {"color", "#111111"},
                                    {"size", 2.0},
                                    {"commands", JSONValue::Array{cmd("M", {{"x", 0}, {"y", 0}}),
                                                                  cmd("L", {{"x", 10}, {"y", 0}}),
                                                                  cmd("L", {{"x", 10}, {"y", 10}}),
                                                                  cmd("L", {{"x", 0}, {"y", 10}}),
                                                                  cmd("Z", {})}}});
    // Being closed and filled, the path is cut as a ring and stays one closed polygon, with the
    // same points as the plain square.
    got = PPTXVectorMath::clipObject(filled, 5, -5, 20, 20);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(jsonObjectEquals(got[0], dict({{"type", "polygon"},
                                               {"points", squareRightHalf},
                                               {"color", "#111111"},
                                               {"size", 2.0},
                                               {"closed", true},
                                               {"fillColor", "#00ff00"}})))
        << show(got);

    // An unfilled closed path comes back to its start, like a polygon.
    got = PPTXVectorMath::clipObject(without(filled, "fillColor"), 5, -5, 20, 20);
    ASSERT_EQ(got.size(), 1u);
    // The points equal those of the filled ring because the side at x = 0 is cut away; with that
    // side visible, the run would end on its starting point.
    EXPECT_EQ(writeJSON(*got[0].find("points")), writeJSON(squareRightHalf));

    // A curve wholly inside comes back flattened: its start and eight points.
    const JSONObject curve = dict({{"type", "bezier"},
                                   {"color", "#ff00ff"},
                                   {"commands", JSONValue::Array{cmd("M", {{"x", 0}, {"y", 0}}),
                                                                 cmd("C", {{"x1", 0}, {"y1", 10}, {"x2", 10},
                                                                           {"y2", 10}, {"x", 10}, {"y", 0}})}}});
    // The curve rises no higher than y = 7.5, so this rectangle cuts nothing and the point count
    // reflects flattening alone.
    got = PPTXVectorMath::clipObject(curve, -1, -1, 11, 11);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].find("points")->ifArray()->size(), 9u);
    EXPECT_EQ(*got[0].find("color"), JSONValue("#ff00ff"));

    // A path without commands yields no object, even though its color and fill are set.
    EXPECT_TRUE(PPTXVectorMath::clipObject(without(filled, "commands"), 0, 0, 20, 20).empty());
    EXPECT_TRUE(PPTXVectorMath::clipObject(filled, 30, 30, 40, 40).empty());
}

TEST(PptxObjectClip, FlattensCurvesIntoEightPointsEach) {
    // The start point comes first and the curve adds points at t = 1/8, 2/8 and so on up to 1, so
    // index i is t = i/8 and index 4 is the middle.
    const auto cubic = PPTXVectorMath::flattenCommands(
        {cmd("M", {{"x", 0}, {"y", 0}}), cmd("C", {{"x1", 0}, {"y1", 10}, {"x2", 10}, {"y2", 10}, {"x", 10}, {"y", 0}})});
    ASSERT_EQ(cubic.size(), 9u);
    EXPECT_EQ(cubic.front(), (ClipPoint{0, 0}));
    EXPECT_EQ(cubic.back(), (ClipPoint{10, 0}));
    // Halfway: (0 + 3·0 + 3·10 + 10) / 8 and (0 + 3·10 + 3·10 + 0) / 8.
    EXPECT_DOUBLE_EQ(cubic[4][0], 5.0);
    EXPECT_DOUBLE_EQ(cubic[4][1], 7.5);

    // Mixes usable commands with ones to be skipped. The leading Q has no point to start from, and
    // the two incomplete commands must neither add points nor stop the rest from being read.
    // Lower-case letters are accepted as well.
    const auto quadratic = PPTXVectorMath::flattenCommands({
        cmd("Q", {{"x1", 1}, {"y1", 1}, {"x", 2}, {"y", 2}}),  // no current point yet
        cmd("m", {{"x", 0}, {"y", 0}}),
        cmd("q", {{"x1", 5}, {"y1", 10}, {"x", 10}, {"y", 0}}),
        cmd("L", {{"x", 3}}),                                 // lacks y
        cmd("C", {{"x1", 1}, {"y1", 1}, {"x", 4}, {"y", 4}}),  // lacks the second control point
        cmd("Z", {}),
        cmd("L", {{"x", 0}, {"y", 0}}),
    });
    // One point from m and eight from q make nine; Z and the line after it add one more between
    // them.
    ASSERT_EQ(quadratic.size(), 10u);
    EXPECT_EQ(quadratic[0], (ClipPoint{0, 0}));
    EXPECT_EQ(quadratic[4], (ClipPoint{5, 5}));  // t = 1/2: (2·½·½·5 + ¼·10, 2·½·½·10)
    EXPECT_EQ(quadratic[8], (ClipPoint{10, 0}));
    EXPECT_EQ(quadratic[9], (ClipPoint{0, 0}));
}

TEST(PptxObjectClip, SegmentsAndPolylines) {
    // A segment through the corner only touches: one point, twice.
    const auto touch = PPTXVectorMath::clipSegment({-5, 5}, {5, -5}, 0, 0, 10, 10);
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->first, (ClipPoint{0, 0}));
    EXPECT_EQ(touch->second, (ClipPoint{0, 0}));
    // Both ends have a negative x, so the segment stays left of the rectangle for its whole
    // length.
    EXPECT_FALSE(PPTXVectorMath::clipSegment({-5, 5}, {-1, 20}, 0, 0, 10, 10));
    // A point with a single coordinate gives no result.
    EXPECT_FALSE(PPTXVectorMath::clipSegment({1}, {5, 5}, 0, 0, 10, 10));
    // Crosses the rectangle with both ends outside, so both are replaced, and the cut points keep
    // the direction of travel.
    const auto through = PPTXVectorMath::clipSegment({-10, 5}, {20, 5}, 0, 0, 10, 10);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->first, (ClipPoint{0, 5}));
    EXPECT_EQ(through->second, (ClipPoint{10, 5}));

    // Out through the right edge and straight back in elsewhere: the pieces
    // do not meet, so they are two runs.
    const auto runs = PPTXVectorMath::clipPolyline({{5, 5}, {25, 10}, {5, 15}}, 0, 0, 20, 20);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<ClipPoint>{{5, 5}, {20, 8.75}}));
    EXPECT_EQ(runs[1], (std::vector<ClipPoint>{{20, 11.25}, {5, 15}}));
    // A lone point has no side to clip, so it gives no run although it lies inside.
    EXPECT_TRUE(PPTXVectorMath::clipPolyline({{5, 5}}, 0, 0, 20, 20).empty());
}

}  // namespace
