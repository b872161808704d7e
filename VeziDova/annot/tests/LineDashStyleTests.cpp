// Dash styles: arrays from name and width, cutting lines and outlines into
// dashes, naming imported arrays, and the presentation preset mapping.
// ctest-labels: render

#include "VeziDova/annot/LineDashStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/AppLocalization.h"

namespace {

using LineDashStyle::Piece;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void expectPieces(const std::vector<Piece>& got, const std::vector<Piece>& want, const std::string& what) {
    // The size check must come first because the loop indexes both lists. A failed ASSERT leaves
    // only this helper, so the calling table goes on to its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].start.x, want[i].start.x, 1e-9) << what << " piece " << i;
        EXPECT_NEAR(got[i].start.y, want[i].start.y, 1e-9) << what << " piece " << i;
        EXPECT_NEAR(got[i].end.x, want[i].end.x, 1e-9) << what << " piece " << i;
        EXPECT_NEAR(got[i].end.y, want[i].end.y, 1e-9) << what << " piece " << i;
    }
}

TEST(LineDashStyle, StylesInMenuOrderWithLocalizedLabels) {
    const auto& list = LineDashStyle::styles();
    // The expected labels go through the same lookup as the styles, so the comparison does not
    // depend on the language in use.
    const std::vector<std::pair<std::string, std::string>> want{
        {"fineDot", AppLocalization::lookup("細かい点線")}, {"dot", AppLocalization::lookup("点線")},
        {"shortDash", AppLocalization::lookup("短い破線")}, {"longDash", AppLocalization::lookup("長い破線")},
        {"dashDot", AppLocalization::lookup("一点鎖線")},
    };
    ASSERT_EQ(list.size(), want.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, want[i].first);
        EXPECT_EQ(list[i].label, want[i].second);
        // Every listed style has a dash array.
        EXPECT_TRUE(LineDashStyle::dashPattern(list[i].name, 1)) << list[i].name;
    }
    EXPECT_EQ(&LineDashStyle::styles(), &list);  // built once
}

TEST(LineDashStyle, DashPatternTable) {
    struct Case {
        std::optional<std::string> name;
        double width;
        std::optional<std::vector<double>> want;
    };
    // Entries are multiples of the line width, and the dot lengths have minimums. At width 2 "dot"
    // is 1.4 and 2.2 times the width, {2.8, 4.4}; at 0.5 it stays at {1.4, 2.2} instead of
    // shrinking to {0.7, 1.1}. In "dashDot" at 0.5 only the dot is held at 1.4, while the dash is
    // 6 × 0.5 = 3 and the gaps 2.2 × 0.5 = 1.1.
    const Case cases[] = {
        {"dot", 0.5, std::vector<double>{1.4, 2.2}},
        {"dot", 2, std::vector<double>{2.8, 4.4}},
        {"fineDot", 1, std::vector<double>{1.0, 1.6}},
        {"fineDot", 2, std::vector<double>{1.8, 3.2}},
        {"fineDot", 0.1, std::vector<double>{1.0, 1.6}},
        {"shortDash", 0.1, std::vector<double>{0.3, 0.22}},  // no minimum on plain multiples
        {"longDash", 2, std::vector<double>{14, 6}},
        {"dashDot", 0.5, std::vector<double>{3, 1.1, 1.4, 1.1}},
        {"dashDot", 2, std::vector<double>{12, 4.4, 2.8, 4.4}},
        {"longDash", 0, std::nullopt},
        {"longDash", -1, std::nullopt},
        {"longDash", kNaN, std::nullopt},
        {"longDash", kInf, std::nullopt},
        {"longDash", 1e308, std::nullopt},  // 7·w overflows
        {"solid", 1, std::nullopt},
        {"Dot", 1, std::nullopt},  // names compare exactly
        {"", 1, std::nullopt},
        {std::nullopt, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string what = c.name.value_or("<absent>") + " @ " + std::to_string(c.width);
        const auto got = LineDashStyle::dashPattern(c.name, c.width);
        // Both sides must agree on having a pattern before either is dereferenced; when both are
        // absent there is nothing more to compare.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << what;
        if (!got) continue;
        ASSERT_EQ(got->size(), c.want->size()) << what;
        for (size_t i = 0; i < got->size(); ++i) EXPECT_NEAR((*got)[i], (*c.want)[i], 1e-12) << what;
    }
}

TEST(LineDashStyle, DashLineSegmentsTable) {
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        std::vector<double> pattern;
        std::vector<Piece> want;
    };
    // Entries alternate between drawn and gap, and the alternation runs on when the pattern
    // repeats. With {1, 2, 3} over 8 units that gives draw 1, skip 2, draw 3, skip 1, then a dash
    // of 2 cut to 1 at the end. An unusable pattern falls back to one solid piece, but unusable
    // coordinates are decided first and give nothing. That includes finite ends whose distance
    // overflows, as from -1e308 to 1e308.
    const Case cases[] = {
        {"10 px with [3, 2]", 0, 0, 10, 0, {3, 2}, {{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}}},
        {"last dash cut at the end", 0, 0, 0, 9, {3, 2}, {{{0, 0}, {0, 3}}, {{0, 5}, {0, 8}}}},
        {"ends inside a dash", 0, 0, 7, 0, {3, 2}, {{{0, 0}, {3, 0}}, {{5, 0}, {7, 0}}}},
        {"diagonal 3-4-5", 1, 1, 4, 5, {2.5, 5}, {{{1, 1}, {2.5, 3}}}},
        {"dash-dot wraps round", 0, 0, 20, 0, {6, 2, 1, 2},
         {{{0, 0}, {6, 0}}, {{8, 0}, {9, 0}}, {{11, 0}, {17, 0}}, {{19, 0}, {20, 0}}}},
        {"odd-length pattern alternates", 0, 0, 8, 0, {1, 2, 3},
         {{{0, 0}, {1, 0}}, {{3, 0}, {6, 0}}, {{7, 0}, {8, 0}}}},
        {"zero gap draws solid", 0, 0, 10, 0, {3, 0}, {{{0, 0}, {10, 0}}}},
        {"one entry draws solid", 0, 0, 10, 0, {3}, {{{0, 0}, {10, 0}}}},
        {"NaN entry draws solid", 0, 0, 10, 0, {3, kNaN}, {{{0, 0}, {10, 0}}}},
        {"segment of 0.00005", 0, 0, 0.00005, 0, {3, 2}, {}},
        {"NaN coordinate", 0, 0, kNaN, 0, {3, 2}, {}},
        {"infinite coordinate", 0, 0, kInf, 0, {3, 2}, {}},
        {"infinite coordinate, bad pattern", 0, 0, kInf, 0, {3, 0}, {}},
        {"length overflows", -1e308, 0, 1e308, 0, {3, 2}, {}},
    };
    for (const Case& c : cases) {
        expectPieces(LineDashStyle::dashLineSegments(c.x1, c.y1, c.x2, c.y2, c.pattern), c.want, c.what);
    }
}

TEST(LineDashStyle, DashSegmentsTable) {
    struct Case {
        const char* what;
        std::vector<CGPoint> points;
        bool closed;
        std::vector<double> pattern;
        std::vector<Piece> want;
    };
    // The first point is not repeated at the end; the closed flag is what adds the fourth edge,
    // from (0, 4) back to (0, 0).
    const std::vector<CGPoint> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // The pattern position carries over from edge to edge. With {3, 2} round the right angle, the
    // gap takes the last unit of the first edge and the first unit of the second, so drawing
    // resumes at (4, 1). A dash that reaches a corner is split into one piece per edge. An
    // unusable pattern gives no pieces here, unlike dashLineSegments, which returns the whole
    // line.
    const Case cases[] = {
        {"open right angle, gap spans the corner", {{0, 0}, {4, 0}, {4, 4}}, false, {3, 2},
         {{{0, 0}, {3, 0}}, {{4, 1}, {4, 4}}}},
        {"closed square, dash split at the corner", square, true, {6, 2},
         {{{0, 0}, {4, 0}}, {{4, 0}, {4, 2}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 2}}}},
        {"open square has no closing edge", square, false, {6, 2},
         {{{0, 0}, {4, 0}}, {{4, 0}, {4, 2}}, {{4, 4}, {0, 4}}}},
        {"degenerate edge is skipped without resetting", {{0, 0}, {2, 0}, {2, 0}, {6, 0}}, false, {3, 1},
         {{{0, 0}, {2, 0}}, {{2, 0}, {3, 0}}, {{4, 0}, {6, 0}}}},
        {"non-finite edges are skipped", {{0, 0}, {kNaN, 0}, {0, 0}, {5, 0}}, false, {3, 2},
         {{{0, 0}, {3, 0}}}},
        {"one point", {{0, 0}}, false, {3, 2}, {}},
        {"bad pattern draws nothing", square, true, {3, 0}, {}},
        {"one-entry pattern draws nothing", square, true, {3}, {}},
    };
    for (const Case& c : cases) {
        expectPieces(LineDashStyle::dashSegments(c.points, c.closed, c.pattern), c.want, c.what);
    }
}

// The same open polyline cut as one path and edge by edge: the pieces agree
// where the pattern happens to restart at the vertex, and the path version
// never lets a piece cross a vertex.
TEST(LineDashStyle, DashSegmentsPiecesStayOnTheirEdges) {
    const std::vector<CGPoint> zigzag{{0, 0}, {7.3, 0}, {7.3, 5.1}, {1, 9}, {12, 9}};
    const std::vector<double> pattern{2.5, 1.25, 0.5, 1.25};
    const auto pieces = LineDashStyle::dashSegments(zigzag, false, pattern);
    ASSERT_FALSE(pieces.empty());
    double drawn = 0;
    for (const Piece& p : pieces) {
        bool onEdge = false;
        for (size_t i = 0; i + 1 < zigzag.size(); ++i) {
            const CGPoint a = zigzag[i], b = zigzag[i + 1];
            // The cross product is zero for any point on the endless line through a and b, so the
            // box test in within is also needed to keep the point between the two vertices.
            auto crossOf = [&](CGPoint q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
            auto within = [&](CGPoint q) {
                return q.x >= std::min(a.x, b.x) - 1e-9 && q.x <= std::max(a.x, b.x) + 1e-9 &&
                       q.y >= std::min(a.y, b.y) - 1e-9 && q.y <= std::max(a.y, b.y) + 1e-9;
            };
            if (std::abs(crossOf(p.start)) < 1e-9 && std::abs(crossOf(p.end)) < 1e-9 && within(p.start) &&
                within(p.end))
                onEdge = true;
        }
        EXPECT_TRUE(onEdge) << p.start.x << "," << p.start.y << " → " << p.end.x << "," << p.end.y;
        // Pieces are summed by their own length, so a dash split at a vertex still counts in full.
        drawn += std::hypot(p.end.x - p.start.x, p.end.y - p.start.y);
    }
    // Total length 7.3 + 5.1 + √(6.3² + 3.9²) + 11, period 5.5 with 3 drawn:
    // the drawn share is close to 3/5.5.
    const double total = 7.3 + 5.1 + std::hypot(6.3, 3.9) + 11;
    // The tolerance covers the unfinished last period. The path is about 30.81 long: five periods
    // draw 15, and the remaining 3.31 draws 2.5 more, giving 17.5 / 30.81 ≈ 0.568 against 0.545.
    EXPECT_NEAR(drawn / total, 3 / 5.5, 0.05);
}

// A pattern far finer than its line must neither spin nor fill memory: the
// walk stops at its step limit and draws the rest solid.
TEST(LineDashStyle, FinePatternsOnHugeLinesAreBounded) {
    const std::vector<double> tiny{1e-6, 1e-6};
    const auto line = LineDashStyle::dashLineSegments(0, 0, 1e9, 0, tiny);
    ASSERT_FALSE(line.empty());
    // Every second step is a gap, so at most half the steps give a piece; the one extra is the
    // solid remainder.
    EXPECT_LE(line.size(), LineDashStyle::kMaxDashSteps / 2 + 1);
    EXPECT_EQ(line.back().end, CGPoint(1e9, 0));  // the rest of the line is one solid piece
    // Steps of 1e-6 that end at 0.2 amount to about 200,000 steps before the remainder begins.
    EXPECT_NEAR(line.back().start.x, 0.2, 1e-6);

    // Entries so small that the line would take 1e21 steps.
    const std::vector<double> subUlp{1e-20, 1e-20};
    // Near 1e6 neighbouring doubles are about 1e-10 apart, so adding 1e-20 to the coordinate does
    // not change it. Only a limit on the number of steps, not on distance covered, can end this
    // walk.
    const auto stuck = LineDashStyle::dashLineSegments(1e6, 0, 1e6 + 10, 0, subUlp);
    ASSERT_FALSE(stuck.empty());
    EXPECT_EQ(stuck.back().end, CGPoint(1e6 + 10, 0));

    const std::vector<CGPoint> path{{0, 0}, {1e9, 0}, {1e9, 1e9}};
    const auto outline = LineDashStyle::dashSegments(path, true, tiny);
    // The closed path has three edges, and each can add one solid piece beyond the dashes counted
    // by the step limit.
    EXPECT_LE(outline.size(), LineDashStyle::kMaxDashSteps / 2 + 3);
    ASSERT_GE(outline.size(), 3u);
    // After the limit each remaining edge is drawn whole.
    EXPECT_EQ(outline.back().start, CGPoint(1e9, 1e9));
    // The last piece is the closing edge back to the first point, so stopping the dashes early
    // does not leave the outline open.
    EXPECT_EQ(outline.back().end, CGPoint(0, 0));

    // Entries below the emit tolerance draw nothing, yet would still take
    // 1e21 steps to cross the outline.
    const std::vector<double> belowTolerance{1e-12, 1e-12};
    const auto stalled = LineDashStyle::dashSegments(path, false, belowTolerance);
    // The open path has two edges, so the bound leaves room for one solid piece on each and no
    // dashes.
    EXPECT_LE(stalled.size(), 2u);
}

TEST(LineDashStyle, StyleNameTable) {
    struct Case {
        std::vector<double> pattern;
        double width;
        std::optional<std::string> want;
    };
    // "dashDot" needs at least four entries of which more than two are positive: {0, 2, 6, 2} has
    // three and qualifies, {6, 2, 0, 0} does not. A leading zero or NaN does not prevent a match,
    // as {0, 4} and {NaN, 3} show. The width has to be positive and finite.
    const Case cases[] = {
        {{3, 2}, 1, "shortDash"},
        {{1, 1}, 1, "fineDot"},
        {{1.15, 1}, 1, "fineDot"},
        {{0, 4}, 2, "dot"},
        {{5, 1}, 1, "shortDash"},
        {{8, 3}, 1, "longDash"},
        {{0, 2, 6, 2}, 1, "dashDot"},
        {{6, 2, 1, 2}, 1, "dashDot"},
        {{6, 2, 0, 0}, 1, "longDash"},  // four entries but only two positive
        {{6, 2, 1}, 1, "longDash"},     // three entries are not enough
        {{0, 0}, 1, std::nullopt},
        {{}, 1, std::nullopt},
        {{kNaN, 3}, 1, "shortDash"},  // NaN is not a positive entry
        {{3, 2}, 0, std::nullopt},
        {{3, 2}, kNaN, std::nullopt},
        {{3, 2}, kInf, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineDashStyle::styleName(c.pattern, c.width), c.want)
            << c.pattern.size() << " entries @ " << c.width;
    }
    // Every style's own array at a few widths is named back as that style.
    for (const auto& s : LineDashStyle::styles()) {
        // Lengths are judged relative to the width: "shortDash" at width 4 starts with 12, longer
        // than the 8 that reads as "longDash" at width 1. Below width 1 the minimums in
        // dashPattern would distort that ratio; "dot" at 0.5 starts with 2.8 widths instead of
        // 1.4.
        for (double w : {1.0, 2.0, 4.0}) {
            // Dereferencing the pattern relies on every listed style having one at these widths.
            EXPECT_EQ(LineDashStyle::styleName(*LineDashStyle::dashPattern(s.name, w), w), s.name) << w;
        }
    }
}

TEST(LineDashStyle, PresetDashMapping) {
    struct Export {
        std::optional<std::string> style;
        std::optional<std::string> preset;
    };
    // Export accepts style names only, so the preset name "sysDot" gives no preset, just like
    // "solid" or an absent style.
    const Export exports[] = {
        {"fineDot", "sysDot"}, {"dot", "dot"},   {"shortDash", "sysDash"}, {"longDash", "lgDash"},
        {"dashDot", "dashDot"}, {"solid", std::nullopt}, {std::nullopt, std::nullopt}, {"sysDot", std::nullopt},
    };
    for (const Export& e : exports) EXPECT_EQ(LineDashStyle::pptxPresetDash(e.style), e.preset);

    struct Import {
        std::optional<std::string> preset;
        std::optional<std::string> style;
    };
    // Import maps several presets to one style, so it loses detail: all the dash-dot variants
    // become "dashDot". Names must match exactly, and a style name such as "fineDot" is not
    // accepted as a preset.
    const Import imports[] = {
        {"sysDot", "fineDot"},       {"dot", "dot"},           {"sysDash", "shortDash"},
        {"dash", "shortDash"},       {"lgDash", "longDash"},   {"dashDot", "dashDot"},
        {"sysDashDot", "dashDot"},   {"lgDashDot", "dashDot"}, {"sysDashDotDot", "dashDot"},
        {"lgDashDotDot", "dashDot"}, {"solid", std::nullopt},  {std::nullopt, std::nullopt},
        {"DOT", std::nullopt},       {"fineDot", std::nullopt},
    };
    for (const Import& i : imports) EXPECT_EQ(LineDashStyle::fromPptxPresetDash(i.preset), i.style);

    // Round trips: import then export.
    EXPECT_EQ(LineDashStyle::pptxPresetDash(LineDashStyle::fromPptxPresetDash("lgDashDotDot")), "dashDot");
    // A preset may come back as a different one: "dash" is read as "shortDash", which is written
    // as "sysDash".
    EXPECT_EQ(LineDashStyle::pptxPresetDash(LineDashStyle::fromPptxPresetDash("dash")), "sysDash");
    // The other direction must lose nothing, so each style needs a preset of its own that import
    // maps back to it. A new style sharing an existing preset would fail here.
    for (const auto& s : LineDashStyle::styles()) {
        EXPECT_EQ(LineDashStyle::fromPptxPresetDash(LineDashStyle::pptxPresetDash(s.name)), s.name);
    }
}

}  // namespace
