// The group bar: pill order and states, widths and placement, scrolling and
// centring, the dragged pill, drop-target and dashed drawing, clipping of
// triangles and labels to the bar, and the glyph quad clipper it relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/GroupBar.h"
#include "renderer/MacColor.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"

namespace {

// Used as a scroll offset: NaN fails every ordered comparison, so it can slip through a plain
// minimum and maximum clamp.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Named defaults for the fifteen positional parameters of buildGroupBarChrome, so that a test sets
// only what it is about. With the null atlas the result has triangles and hit areas but no glyphs,
// which is enough for the tests that need no device.
struct Args {
    WinAnnotGlyphAtlas* atlas = nullptr;
    int64_t dpi = 96;
    float top = 0;
    float width = 600;
    std::vector<std::string> names = {"CD4", "CD8"};
    // Groups count from 0, and a negative index means All Samples.
    int64_t active = -1;
    std::vector<int64_t> counts = {3, 12};
    float scrollX = 0;
    bool centre = false;
    int64_t renameIndex = -1;
    FieldLiveState rename;
    // Optional rather than -1 for "none", because -1 is a real target here: All Samples. The same
    // holds for dragIndex.
    std::optional<int64_t> dropTarget;
    std::optional<std::vector<int64_t>> visualOrder;
    std::optional<int64_t> dragIndex;
    float dragX = 0;
};

// The order must follow the builder's parameter list exactly. Neighbours such as top and width
// share a type, so a swapped pair would still compile.
GroupBarBuildResult build(const Args& a) {
    return buildGroupBarChrome(a.atlas, a.dpi, a.top, a.width, a.names, a.active, a.counts, a.scrollX, a.centre,
                               a.renameIndex, a.rename, a.dropTarget, a.visualOrder, a.dragIndex, a.dragX);
}

std::vector<std::string> manyGroups(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("Group" + std::to_string(i));
    return names;
}

// Vertices of one colour whose position lies in the rectangle (edges included).
size_t verticesIn(const std::vector<GeomVertexGPU>& geom, const UIHit& area, uint32_t packed) {
    size_t n = 0;
    for (const GeomVertexGPU& v : geom) {
        // The slack of 1e-3 admits vertices that rounding puts just past an edge. The count is of
        // vertices, so one triangle inside the area adds three.
        if (v.packedColor == packed && v.position.x >= area.x - 1e-3f && v.position.x <= area.x + area.w + 1e-3f &&
            v.position.y >= area.y - 1e-3f && v.position.y <= area.y + area.h + 1e-3f)
            ++n;
    }
    return n;
}

size_t verticesOfColour(const std::vector<GeomVertexGPU>& geom, uint32_t packed) {
    size_t n = 0;
    for (const GeomVertexGPU& v : geom) n += v.packedColor == packed ? 1 : 0;
    return n;
}

Float4 withAlpha(Float4 c, float a) {
    c.a = a;
    return c;
}

// The thumb is a 36-point rounded fan and the bottom line two triangles; all
// other triangles belong to the pills.
constexpr size_t kThumbVerts = 36 * 3;
// Tests find these pieces by counting back from the end of geom: the last 6 vertices are the line
// and the 108 before them the thumb, if there is one. A change in drawing order or in the thumb's
// rounding breaks those offsets.
constexpr size_t kLineVerts = 6;

TEST(GroupBarPills, OrderLabelsAndStates) {
    struct Case {
        const char* name;
        std::vector<std::string> groups;
        int64_t active;
        std::vector<int64_t> counts;
        std::optional<std::vector<int64_t>> order;
        std::vector<std::string> labels;
        std::vector<std::string> ids;
        std::vector<bool> activeFlags;
    };
    // In "visual order", {2, 0, 1} puts C first, yet its id stays "group:2" and its count stays
    // counts[2]: ids and counts go by group index, not by position. A count of 0 is shown, as in
    // "B (0)", while an absent count leaves the bare name. An order with the wrong length or an
    // unknown index is ignored as a whole, not used in part.
    const Case cases[] = {
        {"no groups", {}, -1, {}, std::nullopt, {"All Samples", "＋"}, {"group:-1", "group:add"}, {true, false}},
        {"counts shorter than names",
         {"A", "B", "C"},
         1,
         {3, 0},
         std::nullopt,
         {"All Samples", "A (3)", "B (0)", "C", "＋"},
         {"group:-1", "group:0", "group:1", "group:2", "group:add"},
         {false, false, true, false, false}},
        {"active beyond the groups",
         {"A", "B"},
         2,
         {},
         std::nullopt,
         {"All Samples", "A", "B", "＋"},
         {"group:-1", "group:0", "group:1", "group:add"},
         {false, false, false, false}},
        {"visual order",
         {"A", "B", "C"},
         -7,
         {1, 2, 3},
         std::vector<int64_t>{2, 0, 1},
         {"All Samples", "C (3)", "A (1)", "B (2)", "＋"},
         {"group:-1", "group:2", "group:0", "group:1", "group:add"},
         {true, false, false, false, false}},
        {"visual order of the wrong length",
         {"A", "B", "C"},
         0,
         {},
         std::vector<int64_t>{1, 0},
         {"All Samples", "A", "B", "C", "＋"},
         {"group:-1", "group:0", "group:1", "group:2", "group:add"},
         {false, true, false, false, false}},
        {"visual order naming no group",
         {"A", "B", "C"},
         0,
         {},
         std::vector<int64_t>{0, 7, 1},
         {"All Samples", "A", "B", "C", "＋"},
         {"group:-1", "group:0", "group:1", "group:2", "group:add"},
         {false, true, false, false, false}},
    };
    for (const Case& c : cases) {
        const std::vector<PillSpec> pills = groupBarPills(c.groups, c.active, c.counts, c.order);
        // Stops the test on a length mismatch, since the loop indexes the expected lists by the
        // pills' positions.
        ASSERT_EQ(pills.size(), c.labels.size()) << c.name;
        for (size_t i = 0; i < pills.size(); ++i) {
            EXPECT_EQ(pills[i].label, c.labels[i]) << c.name << " " << i;
            EXPECT_EQ(pills[i].hitId, c.ids[i]) << c.name << " " << i;
            EXPECT_EQ(pills[i].active, c.activeFlags[i]) << c.name << " " << i;
            // Only the closing "＋" pill is dashed, even when there are no groups.
            EXPECT_EQ(pills[i].dashed, i + 1 == pills.size()) << c.name << " " << i;
        }
    }
}

TEST(GroupBar, PillsSitSideBySideWithTooltipsByPosition) {
    Args a;
    a.dpi = 144;
    a.top = 10;
    a.scrollX = 50;  // nothing to scroll: comes back as 0
    const float s = 1.5f;
    const GroupBarBuildResult r = build(a);
    EXPECT_EQ(hitIds(r), (std::vector<std::string>{"group:-1", "group:0", "group:1", "group:add"}));
    // The offset scales but the given top does not: 10 + 35 * 1.5 = 62.5.
    EXPECT_FLOAT_EQ(r.groupBarY, 10 + 35 * s);
    EXPECT_GE(r.groupBarH, 24 * s);
    EXPECT_EQ(r.scrollX, 0);
    EXPECT_EQ(r.clipW, 600);

    ASSERT_EQ(r.hits.size(), 4u);
    EXPECT_FLOAT_EQ(r.hits[0].x, 8 * s);
    for (size_t i = 0; i < r.hits.size(); ++i) {
        EXPECT_EQ(r.hits[i].y, r.groupBarY);
        EXPECT_EQ(r.hits[i].h, r.groupBarH);
        EXPECT_GT(r.hits[i].w, 20 * s);
        if (i > 0) {
            // The gap is 4 * 1.5 = 6 pixels, measured from the previous pill's right edge, so an
            // error in one width would move all pills after it.
            EXPECT_NEAR(r.hits[i].x, r.hits[i - 1].x + r.hits[i - 1].w + 4 * s, 1e-3);
        }
        // The first position has its own text and all others share the second one, "＋" included.
        EXPECT_EQ(r.hits[i].tooltip, AppLocalization::lookup(i == 0 ? "全サンプル（チェックで選択→グループ作成で追加）"
                                                                    : "ダブルクリックで名前変更 / 右クリックで削除"));
    }
    // Hit positions equal content positions here only because nothing is scrolled. The content
    // width ends with a right margin of 8 * 1.5 = 12 pixels, matching the left one.
    EXPECT_NEAR(r.contentW, r.hits.back().x + r.hits.back().w + 8 * s, 1e-3);
    // The count widens its pill.
    Args noCounts = a;
    noCounts.counts = {};
    EXPECT_LT(build(noCounts).hits[1].w, r.hits[1].w);

    // No scroll bar: zero scroll fields, the bottom line 10 s under the pills.
    EXPECT_EQ(r.scrollBarSpace, 0);
    EXPECT_EQ(r.scrollThumbW, 0);
    EXPECT_EQ(r.scrollTrackW, 0);
    EXPECT_EQ(r.scrollBarY, 0);
    ASSERT_GE(r.geom.size(), kLineVerts);
    const GeomVertexGPU* line = &r.geom[r.geom.size() - kLineVerts];
    EXPECT_EQ(line[0].packedColor, GeomVertexGPU::packColor(MacColor::separator));
    EXPECT_FLOAT_EQ(line[0].position.y, r.groupBarY + r.groupBarH + 10 * s);
    EXPECT_FLOAT_EQ(line[2].position.y, line[0].position.y + 1);  // one pixel at every scale
    EXPECT_EQ(line[2].position.x, 600);
}

TEST(GroupBar, DpiBelowOneCountsAsNinetySix) {
    Args a;
    a.names = manyGroups(12);
    a.width = 300;
    a.scrollX = 40;
    const GroupBarBuildResult ref = build(a);
    for (const int64_t dpi : {0, -120}) {
        a.dpi = dpi;
        const GroupBarBuildResult r = build(a);
        // Whole vertex lists are compared exactly, so even a slight difference in scale from 96
        // dpi would show.
        EXPECT_EQ(r.geom, ref.geom) << dpi;
        EXPECT_EQ(r.hits, ref.hits) << dpi;
        EXPECT_EQ(r.scrollX, ref.scrollX) << dpi;
        EXPECT_EQ(r.groupBarH, ref.groupBarH) << dpi;
    }
}

TEST(GroupBar, ScrollIsClampedAndTheBarShowsWhereItIs) {
    Args a;
    a.names = manyGroups(20);
    a.counts = {};
    a.width = 300;
    // A first build at scroll 0 measures the row. The content width does not depend on the scroll,
    // so the furthest offset is that width minus the visible one.
    const float maxScroll = build(a).contentW - a.width;
    // Keeps the case of 77 inside the range, where it must come back unchanged.
    ASSERT_GT(maxScroll, 100);

    struct Case {
        float input;
        float expected;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {77, 77}, {1e6f, maxScroll}, {kNaN, 0}};
    for (const Case& c : cases) {
        a.scrollX = c.input;
        const GroupBarBuildResult r = build(a);
        EXPECT_FLOAT_EQ(r.scrollX, c.expected) << c.input;
        EXPECT_EQ(r.scrollBarSpace, 12);
        EXPECT_EQ(r.scrollTrackX, 10);
        EXPECT_EQ(r.scrollTrackW, 280);
        // The thumb takes the visible share of the track, but at least 24. A content width of 1200
        // would give 300 / 1200 * 280 = 70; the minimum takes over once the content passes 3500.
        EXPECT_FLOAT_EQ(r.scrollThumbW, std::max(24.0f, 300 / r.contentW * 280));
        // The thumb travels the track less its own width, so at the furthest scroll its right end
        // meets the track's end at 290. With a thumb of 70 and a furthest scroll of 900, an offset
        // of 77 gives 10 + 77 / 900 * 210, about 28.
        EXPECT_NEAR(r.scrollThumbX, 10 + c.expected / maxScroll * (280 - r.scrollThumbW), 1e-3);
        EXPECT_FLOAT_EQ(r.scrollBarY, r.groupBarY + r.groupBarH + 13);
        EXPECT_EQ(r.scrollBarH, 9);
        // The thumb just before the bottom line, which moves down by the bar's space.
        const GeomVertexGPU& thumb = r.geom[r.geom.size() - kLineVerts - kThumbVerts];
        EXPECT_EQ(thumb.packedColor, GeomVertexGPU::packColor(MacColor::border));
        // The fan's first vertex is its centre, hence the middle of the thumb rather than its left
        // edge.
        EXPECT_NEAR(thumb.position.x, r.scrollThumbX + r.scrollThumbW / 2, 1e-2);
        EXPECT_FLOAT_EQ(r.geom[r.geom.size() - kLineVerts].position.y, r.groupBarY + r.groupBarH + 10 + 12);
        // Only pills inside the strip have areas, cut to it.
        for (const UIHit& h : r.hits) {
            EXPECT_GE(h.x, 0);
            EXPECT_LE(h.x + h.w, 300 + 1e-3);
            EXPECT_GT(h.w, 0);
        }
    }
    // A pill cut by the left edge keeps only its visible part as its area.
    a.scrollX = 0;
    // Copied, not referenced: the build result is a temporary that is gone after this statement.
    const UIHit first = *findHit(build(a), "group:0");
    // Puts the pill's left edge at -5, so 5 pixels are cut off. All Samples lies wholly to the
    // left of that and loses its area, which makes this pill the first hit.
    a.scrollX = first.x + 5;
    const GroupBarBuildResult mid = build(a);
    EXPECT_EQ(mid.hits.front().id, "group:0");
    EXPECT_EQ(mid.hits.front().x, 0);
    EXPECT_NEAR(mid.hits.front().w, first.w - 5, 1e-3);
    // 22 would be all of them: 20 groups, All Samples and "＋".
    EXPECT_LT(mid.hits.size(), 22u);

    // Pills at their narrowest overrunning the width by less than half a
    // pixel: no bar at all, yet the scroll may stay up to that half pixel.
    Args fit;
    fit.names = {"A"};
    fit.counts = {};
    // With no width the pills take their narrowest form. The content width measured that way is
    // the base for a bar just 0.4 pixels too small, where a scroll of 5 is cut back to 0.4.
    fit.width = 0;
    fit.width = build(fit).contentW - 0.4f;
    fit.scrollX = 5;
    const GroupBarBuildResult f = build(fit);
    EXPECT_NEAR(f.scrollX, 0.4f, 1e-4);
    EXPECT_EQ(f.scrollBarSpace, 0);
    EXPECT_EQ(f.scrollThumbX, 0);
    EXPECT_EQ(f.scrollThumbW, 0);
    EXPECT_EQ(f.scrollBarH, 0);
}

TEST(GroupBar, CentringOnTheActivePill) {
    Args a;
    a.names = manyGroups(20);
    a.width = 300;
    a.scrollX = 30;
    a.centre = true;

    // Group 9 is near the middle of the row, so neither end of the scroll range limits the
    // centring and the pill's middle lands at 300 / 2 = 150.
    a.active = 9;
    const GroupBarBuildResult mid = build(a);
    const UIHit* pill = findHit(mid, "group:9");
    ASSERT_NE(pill, nullptr);
    EXPECT_NEAR(pill->x + pill->w / 2, 150, 1e-2);

    // Near the end the centring stops at the far end of the row.
    a.active = 19;
    const GroupBarBuildResult end = build(a);
    EXPECT_FLOAT_EQ(end.scrollX, end.contentW - 300);

    // All Samples is active for a negative index; it sits at the start.
    a.active = -1;
    EXPECT_EQ(build(a).scrollX, 0);

    // No pill active: the given scroll stands.
    a.active = 20;
    EXPECT_EQ(build(a).scrollX, 30);
    // Centring needs both the flag and an active pill. With the flag off, group 9 being active
    // does not move the row.
    a.centre = false;
    a.active = 9;
    EXPECT_EQ(build(a).scrollX, 30);
}

TEST(GroupBar, TheDraggedPillFollowsThePointerAndComesLast) {
    Args a;
    a.names = {"A", "B", "C"};
    const GroupBarBuildResult still = build(a);
    a.dragIndex = 0;
    a.dragX = 123;
    const GroupBarBuildResult r = build(a);
    EXPECT_EQ(hitIds(r), (std::vector<std::string>{"group:-1", "group:1", "group:2", "group:add", "group:0"}));
    EXPECT_EQ(r.hits.back().x, 123);
    EXPECT_EQ(r.hits.back().w, findHit(still, "group:0")->w);
    // The other pills keep their places, so the slot the dragged pill left stays open instead of
    // closing up.
    EXPECT_EQ(r.hits[1], *findHit(still, "group:1"));
    // Its triangles come after the others too: the same pill geometry, moved.
    EXPECT_EQ(r.geom.size(), still.geom.size());

    // Wholly outside the bar on either side. At 600 the pill's left edge touches the bar's right
    // edge, which leaves no visible width and therefore no area.
    for (const float x : {-500.0f, 600.0f}) {
        a.dragX = x;
        EXPECT_EQ(findHit(build(a), "group:0"), nullptr) << x;
    }
    // The drag also picks All Samples by its index -1.
    a.dragIndex = -1;
    a.dragX = 300;
    EXPECT_EQ(build(a).hits.back().id, "group:-1");
}

TEST(GroupBar, ColoursFollowTheState) {
    Args a;
    a.names = {"A", "B", "C"};
    a.active = 1;
    a.dropTarget = 2;
    const GroupBarBuildResult r = build(a);
    const uint32_t accent = GeomVertexGPU::packColor(MacColor::accent);
    const uint32_t white = GeomVertexGPU::packColor(MacColor::controlBackground);
    const uint32_t border = GeomVertexGPU::packColor(MacColor::border);
    const uint32_t green = GeomVertexGPU::packColor(MacColor::accentGreen);
    const uint32_t greenLight = GeomVertexGPU::packColor(MacColor::accentGreenLight);
    // The ring's lower alpha packs to a different value than the solid green frame, so the two can
    // be counted apart.
    const uint32_t ring = GeomVertexGPU::packColor(withAlpha(MacColor::accentGreen, 0.3f));

    // These references point into r.hits, so r must stay alive and unchanged while they are used.
    const UIHit& all = *findHit(r, "group:-1");
    const UIHit& active = *findHit(r, "group:1");
    const UIHit& drop = *findHit(r, "group:2");
    const UIHit& plus = *findHit(r, "group:add");
    // Active: accent frame and face.
    EXPECT_GT(verticesIn(r.geom, active, accent), 100u);
    // Frame and face are both accent, so no white may show. The gaps between pills keep the
    // neighbours' white faces out of this area.
    EXPECT_EQ(verticesIn(r.geom, active, white), 0u);
    // Plain: grey frame around white.
    EXPECT_GT(verticesIn(r.geom, all, border), 0u);
    EXPECT_GT(verticesIn(r.geom, all, white), 0u);
    EXPECT_EQ(verticesIn(r.geom, all, accent), 0u);
    // Drop target: green frame around light green, and a ring whose rounded
    // ends stand out beside the pill.
    EXPECT_GT(verticesIn(r.geom, drop, green), 0u);
    EXPECT_GT(verticesIn(r.geom, drop, greenLight), 0u);
    // The ring may reach sideways into the gaps beside the pill, but above and below it is cut at
    // the bar. Each ring vertex is therefore held to the bar's height, and at least one must lie
    // left or right of the pill.
    bool ringBeside = false;
    for (const GeomVertexGPU& v : r.geom) {
        if (v.packedColor != ring) continue;
        EXPECT_GE(v.position.y, r.groupBarY - 1e-3);
        EXPECT_LE(v.position.y, r.groupBarY + r.groupBarH + 1e-3);
        ringBeside |= v.position.x < drop.x || v.position.x > drop.x + drop.w;
    }
    EXPECT_TRUE(ringBeside);
    // The default arguments have no drop target, so no ring may be drawn.
    EXPECT_EQ(verticesOfColour(build(Args{}).geom, ring), 0u);
    // "＋": white face with grey dashes, many short pieces.
    EXPECT_GT(verticesIn(r.geom, plus, white), 0u);
    // More than 60 vertices, that is more than 20 triangles' worth of grey.
    EXPECT_GT(verticesIn(r.geom, plus, border), 3u * 20);

    // The drop target may be All Samples; "＋" is never one.
    a.dropTarget = -1;
    const GroupBarBuildResult onAll = build(a);
    EXPECT_GT(verticesIn(onAll.geom, *findHit(onAll, "group:-1"), greenLight), 0u);
    // Index 3 is one past the groups 0 to 2, just where "＋" follows them, so it must not light
    // that pill either.
    a.dropTarget = 3;  // no such group: nothing turns green
    EXPECT_EQ(verticesOfColour(build(a).geom, greenLight), 0u);
}

TEST(GroupBar, PillTrianglesStayInsideTheBar) {
    Args a;
    a.names = manyGroups(20);
    a.width = 300;
    a.scrollX = 77;
    a.dropTarget = 3;
    a.active = 4;
    for (const int64_t dpi : {96, 144}) {
        a.dpi = dpi;
        const GroupBarBuildResult r = build(a);
        // Guards the subtraction below: the sizes are unsigned and would wrap to a huge number if
        // geom were shorter than the thumb and line together.
        ASSERT_GT(r.geom.size(), kThumbVerts + kLineVerts);
        // The thumb and line lie below the pills on purpose and would fail the height check, so
        // they are left out.
        const size_t pillVerts = r.geom.size() - kThumbVerts - kLineVerts;
        for (size_t i = 0; i < pillVerts; ++i) {
            const Float2 p = r.geom[i].position;
            ASSERT_GE(p.x, -1e-3) << i;
            ASSERT_LE(p.x, 300 + 1e-3) << i;
            ASSERT_GE(p.y, r.groupBarY - 1e-3) << i;
            ASSERT_LE(p.y, r.groupBarY + r.groupBarH + 1e-3) << i;
        }
    }
}

// Gives each test a fresh atlas over a recording device, so labels can be laid out and their
// vertices inspected. Args holds only a raw pointer, so the atlas member must outlive every build
// that uses it.
class GroupBarLabels : public testing::Test {
protected:
    void SetUp() override { atlas = WinAnnotGlyphAtlas::init(device, 1024); }
    size_t glyphVertsIn(const GroupBarBuildResult& r, const UIHit& h) const {
        size_t n = 0;
        // Testing x alone is enough because the pills stand in a single row. Each glyph adds 6
        // vertices when it lies fully within the pill.
        for (const AnnotGlyphVertex& v : r.glyph) n += v.position.x >= h.x && v.position.x <= h.x + h.w ? 1 : 0;
        return n;
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

TEST_F(GroupBarLabels, LabelsAreCutToTheBarAndLeaveShapesAlone) {
    // A null atlas would merely produce no glyphs, so it is ruled out before anything is compared.
    ASSERT_TRUE(atlas);
    Args a;
    a.names = manyGroups(20);
    a.width = 300;
    a.scrollX = 77;
    a.active = 1;
    const GroupBarBuildResult plain = build(a);
    a.atlas = atlas.get();
    const GroupBarBuildResult r = build(a);
    EXPECT_TRUE(plain.glyph.empty());
    ASSERT_FALSE(r.glyph.empty());
    // Shapes and hit areas must not depend on the atlas: pills are sized the same whether or not
    // their labels can be drawn.
    EXPECT_EQ(r.geom, plain.geom);
    EXPECT_EQ(r.hits, plain.hits);
    ASSERT_EQ(r.glyph.size() % 6, 0u);
    for (const AnnotGlyphVertex& v : r.glyph) {
        // No slack here, unlike the triangle checks: a cut glyph vertex must not pass the bar's
        // edge even by rounding.
        ASSERT_GE(v.position.x, 0);
        ASSERT_LE(v.position.x, 300);
        ASSERT_GE(v.position.y, r.groupBarY);
        ASSERT_LE(v.position.y, r.groupBarY + r.groupBarH);
    }
    // White text on the active pill, dark text elsewhere.
    ASSERT_NE(findHit(r, "group:1"), nullptr);
    const UIHit& active = *findHit(r, "group:1");
    size_t onActive = 0;
    for (const AnnotGlyphVertex& v : r.glyph) {
        const bool inActive = v.position.x > active.x + 1 && v.position.x < active.x + active.w - 1;
        onActive += inActive ? 1 : 0;
        // The expected colour follows from where the vertex lies, so a dark glyph on the active
        // pill fails just as a white one elsewhere does.
        const Float4 expected = inActive ? MacColor::controlBackground : MacColor::textPrimary;
        EXPECT_EQ(GeomVertexGPU::packColor(v.color), GeomVertexGPU::packColor(expected));
    }
    EXPECT_GT(onActive, 0u);
}

TEST_F(GroupBarLabels, ThePillBeingRenamedShowsTheLiveText) {
    Args a;
    a.atlas = atlas.get();
    a.names = {"CD4", "CD8"};
    a.renameIndex = 0;  // position 1
    // Empty text still counts as the live text; the stored name must not come back in its place.
    a.rename.text = "";
    const GroupBarBuildResult empty = build(a);
    const UIHit& renamed = *findHit(empty, "group:0");
    EXPECT_EQ(glyphVertsIn(empty, renamed), 0u);
    EXPECT_GT(glyphVertsIn(empty, *findHit(empty, "group:1")), 0u);

    // One letter, and no count behind it; the pill keeps the width of its label.
    a.rename.text = "X";
    const GroupBarBuildResult one = build(a);
    // One quad of 6 vertices. The group's count of 3 would add more glyphs if it were still drawn
    // behind the live text.
    EXPECT_EQ(glyphVertsIn(one, *findHit(one, "group:0")), 6u);
    // The pill is sized from its stored label, so typing does not shift the pills after it.
    EXPECT_EQ(*findHit(one, "group:0"), renamed);
}

TEST_F(GroupBarLabels, LongNamesShrinkWrapAndRaiseEveryPill) {
    Args a;
    a.atlas = atlas.get();
    a.width = 200;
    a.counts = {};
    a.names = {"alpha beta gamma delta", "B"};
    const GroupBarBuildResult r = build(a);
    // The reference height of a row with short names at the same dpi.
    const float oneLine = build(Args{}).groupBarH;
    EXPECT_GT(r.groupBarH, oneLine);
    for (const UIHit& h : r.hits) EXPECT_EQ(h.h, r.groupBarH);
    // The long label lies on more than one line.
    const UIHit& pill = *findHit(r, "group:0");
    // The label's full width plus 20 is what the pill would take without wrapping, so it has to be
    // narrower. It may not shrink below the word "gamma" plus the same 20, as words stay whole.
    EXPECT_LT(pill.w, labelWidth("alpha beta gamma delta", 11, false, 1) + 20);
    EXPECT_GE(pill.w, labelWidth("gamma", 11, false, 1) + 20 - 1e-3);
    float minTop = 1e9f, maxTop = -1e9f;
    // Each step is one quad, whose first vertex is its top left corner, so minTop and maxTop range
    // over glyph tops.
    for (size_t i = 0; i + 6 <= r.glyph.size(); i += 6) {
        const AnnotGlyphVertex& v = r.glyph[i];
        if (v.position.x < pill.x || v.position.x > pill.x + pill.w) continue;
        minTop = std::min(minTop, v.position.y);
        maxTop = std::max(maxTop, v.position.y);
    }
    // Tops differ a little within one line too, as letters vary in height, so the spread has to
    // pass 8 and not just 0.
    EXPECT_GT(maxTop - minTop, 8);
}

TEST(ClipGlyphQuadsToRect, CutsQuadsAndTheirTexture) {
    const Float4 ink{0.2f, 0.4f, 0.6f, 1};
    const Float4 other{1, 0, 0, 1};
    // Two quads: (0,0)-(10,10) and (20,0)-(30,10), texture 0..1 each.
    std::vector<AnnotGlyphVertex> quads;
    for (const float x0 : {0.0f, 20.0f}) {
        const float x1 = x0 + 10;
        // Only the first vertex carries ink. The colour check further down thus proves that a cut
        // quad takes its first vertex's colour for all six.
        quads.push_back({{x0, 0}, {0, 0}, ink});
        quads.push_back({{x1, 0}, {1, 0}, other});
        quads.push_back({{x1, 10}, {1, 1}, other});
        quads.push_back({{x0, 0}, {0, 0}, other});
        quads.push_back({{x1, 10}, {1, 1}, other});
        quads.push_back({{x0, 10}, {0, 1}, other});
    }
    const std::vector<AnnotGlyphVertex> cut = clipGlyphQuadsToRect(quads, 5, 2, 10, 100);
    ASSERT_EQ(cut.size(), 6u);  // the second quad lies wholly outside
    EXPECT_EQ(cut[0].position, Float2(5, 2));
    EXPECT_EQ(cut[1].position, Float2(10, 2));
    EXPECT_EQ(cut[5].position, Float2(5, 10));
    // Texture is cut in proportion to position: 5 of 10 pixels are gone on the left, so u starts
    // at 0.5, and 2 of 10 at the top, so v starts at 0.2. The right edge is not cut and keeps u =
    // 1.
    EXPECT_FLOAT_EQ(cut[0].uv.x, 0.5f);
    EXPECT_FLOAT_EQ(cut[0].uv.y, 0.2f);
    EXPECT_FLOAT_EQ(cut[2].uv.x, 1);
    for (const AnnotGlyphVertex& v : cut) EXPECT_EQ(v.color, ink);

    EXPECT_EQ(clipGlyphQuadsToRect(quads, -100, -100, 1000, 1000).size(), 12u);
    // Five vertices make no whole quad, so nothing is emitted for them.
    EXPECT_TRUE(clipGlyphQuadsToRect({quads.begin(), quads.begin() + 5}, 0, 0, 100, 100).empty());
    std::vector<AnnotGlyphVertex> flat(quads.begin(), quads.begin() + 6);
    // The share of texture to cut is a distance divided by the quad's width, which has no value at
    // zero width, so such a quad must vanish.
    flat[1].position.x = flat[0].position.x;  // no width
    EXPECT_TRUE(clipGlyphQuadsToRect(flat, 0, 0, 100, 100).empty());
}

}  // namespace
