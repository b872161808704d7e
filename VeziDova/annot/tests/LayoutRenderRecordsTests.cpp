// ctest-labels: layoutdoc
// Render records of layout objects and their batch form.

#include <gtest/gtest.h>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Dispatch.h"

using namespace layoutdoc_test;

namespace {

using AnnotStoreRecord::GradientBody;
using AnnotStoreRecord::ImageBody;
using AnnotStoreRecord::Shape;
using AnnotStoreRecord::TextBody;

// Sets just the id and type; everything else stays unset, so the tests below also exercise the
// defaults.
Annotation typed(std::string id, std::string type) {
    Annotation a;
    a.id = std::move(id);
    a.type = std::move(type);
    return a;
}

// Returns a reference into the record, so it must not outlive it. Tests read a field from a
// temporary within one expression or copy the Shape. Another kind of body makes std::get throw.
const Shape& shapeOf(const LayoutRender::Record& r) { return std::get<Shape>(r.body); }

TEST(RenderRecords, ObjectsWithoutIdOrKnownTypeGiveNone) {
    EXPECT_FALSE(LayoutRender::storeRecord(Annotation{}));
    Annotation noId = typed("x", "rect");
    noId.id.reset();
    EXPECT_FALSE(LayoutRender::storeRecord(noId));
    EXPECT_FALSE(LayoutRender::storeRecord(typed("x", "group")));
    const std::vector<Annotation> mixed{typed("a", "rect"), typed("b", "group"), typed("c", "ellipse")};
    // Objects without a record are left out and leave no gap, so positions in the result do not
    // match positions in the input.
    EXPECT_EQ(LayoutRender::storeRecords(mixed).size(), 2u);
}

TEST(RenderRecords, StrokeWidthsAndFills) {
    Annotation poly = typed("p", "polygon");
    // A point is 4/3 px at 96 px to the inch, so these defaults amount to 2 pt for a polygon and 1
    // pt for an object without a type.
    EXPECT_FLOAT_EQ(LayoutRender::strokeWidthPx(poly), 2.6666667f);
    EXPECT_FLOAT_EQ(LayoutRender::strokeWidthPx(Annotation{}), 1.3333334f);
    Annotation r = typed("r", "rect");
    r.fillColor = "none";
    EXPECT_FALSE(LayoutRender::hasFill(r));
    EXPECT_EQ(shapeOf(*LayoutRender::storeRecord(r)).fill, (Float4{0, 0, 0, 0}));
    r.fillColor = "#ff0000";
    // A gradient without stops does not count as a fill, so the record falls back to the plain
    // colour and remains a Shape.
    r.fillGradient = Gradient{};
    r.fillGradient->stops = std::vector<GradientStop>{};
    EXPECT_EQ(shapeOf(*LayoutRender::storeRecord(r)).fill, (Float4{1, 0, 0, 1}));
    // A malformed colour reads as black.
    r.fillColor = "#zz";
    // The opacity of the object ends up in the alpha of the fill.
    r.opacity = 0.5;
    EXPECT_EQ(shapeOf(*LayoutRender::storeRecord(r)).fill, (Float4{0, 0, 0, 0.5f}));
}

TEST(RenderRecords, GradientsOnlyOnClosedKinds) {
    Annotation e = typed("e", "ellipse");
    e.w = 10;
    e.h = 10;
    e.fillGradient = GradientDefault::newGradient("radial");
    // The record is kept in a local because g below refers into its body.
    const auto rec = *LayoutRender::storeRecord(e);
    ASSERT_TRUE(std::holds_alternative<GradientBody>(rec.body));
    const auto& g = std::get<GradientBody>(rec.body).grad;
    EXPECT_TRUE(g.radial);
    EXPECT_EQ(g.ramp.size(), LayoutRender::kRampBytes);
    // 5 is half the side of the 10 by 10 box, so the default radial gradient reaches 3.75.
    EXPECT_FLOAT_EQ(g.radius, 0.75f * 5);

    Annotation l = typed("l", "line");
    // A line has no interior, so its gradient is ignored and it stays a Shape.
    l.fillGradient = GradientDefault::newGradient();
    EXPECT_TRUE(std::holds_alternative<Shape>(LayoutRender::storeRecord(l)->body));

    Annotation lin = typed("r", "rect");
    lin.w = 100;
    lin.h = 50;
    lin.fillGradient = GradientDefault::newGradient();
    // Angle 0 runs from left to right across the whole width, at half the height: 50 / 2 = 25.
    lin.fillGradient->angle = 0;
    const auto linear = *LayoutRender::storeRecord(lin);
    const auto& p = std::get<GradientBody>(linear.body).grad;
    EXPECT_FLOAT_EQ(p.ax, 0);
    EXPECT_FLOAT_EQ(p.bx, 100);
    EXPECT_FLOAT_EQ(p.ay, 25);
}

TEST(RenderRecords, LinesAndArrows) {
    Annotation l = typed("l", "line");
    l.x = 0;
    l.y = 0;
    l.x2 = 10;
    l.y2 = 0;
    l.rotation = 90;
    l.lineDash = "dot";
    const Shape s = shapeOf(*LayoutRender::storeRecord(l));
    // The rotation is worked into the end points: (0, 0)-(10, 0) turned by 90 about (5, 0) becomes
    // (5, -5)-(5, 5). The record's angle must then be 0, or the line would be turned twice.
    EXPECT_NEAR(s.x, 5, 1e-5);
    EXPECT_NEAR(s.y, -5, 1e-5);
    EXPECT_NEAR(s.y2, 5, 1e-5);
    EXPECT_EQ(s.rotationDeg, 0);
    EXPECT_EQ(s.lineDash, "dot");

    Annotation a = typed("a", "arrow");
    a.lineDash = "dot";
    Shape arrow = shapeOf(*LayoutRender::storeRecord(a));
    EXPECT_FLOAT_EQ(arrow.arrowScale, 1.22f);
    // Arrows drop the dash that a line keeps.
    EXPECT_FALSE(arrow.lineDash);
    EXPECT_TRUE(arrow.arrowHeadEnd);
    // An unknown size name gives a scale of 1, which differs from the 1.22 used when no size is
    // set.
    a.arrowSize = "huge";
    a.arrowHead = "both";
    arrow = shapeOf(*LayoutRender::storeRecord(a));
    EXPECT_EQ(arrow.arrowScale, 1.0f);
    EXPECT_TRUE(arrow.arrowHeadStart);
}

TEST(RenderRecords, PointsGlossAndOtherBodies) {
    Annotation p = typed("p", "polygon");
    // A point with one coordinate is dropped, and a third coordinate is ignored.
    p.points = std::vector<std::vector<double>>{{1}, {2, 3, 4}};
    p.closed = true;
    const Shape poly = shapeOf(*LayoutRender::storeRecord(p));
    EXPECT_EQ(poly.points, (std::vector<Float2>{{2, 3}}));
    EXPECT_TRUE(poly.closed);

    Annotation g = typed("g", "image");
    g.gloss = Gloss{};
    // A size of 0 switches the gloss off, whereas an unset size falls back to a default that comes
    // out as 4 px.
    g.gloss->sizePt = 0.0;
    EXPECT_FALSE(LayoutRender::glossInput(g));
    g.gloss->sizePt.reset();
    const auto rec = *LayoutRender::storeRecord(g);
    ASSERT_TRUE(rec.gloss);
    EXPECT_EQ(rec.gloss->widthPx, 4.0f);
    EXPECT_TRUE(std::holds_alternative<ImageBody>(rec.body));

    Annotation t = typed("t", "text");
    t.gloss = Gloss{};
    const auto text = *LayoutRender::storeRecord(t);
    EXPECT_FALSE(text.gloss);  // a text's halo travels in its model
    EXPECT_TRUE(std::get<TextBody>(text.body).model->gloss);
    // The letter is raised to upper case and the missing coordinates read as 0. A command without
    // any letter becomes 'M'.
    EXPECT_EQ(LayoutRender::bezierCmd({std::string("c"), 1.0, 2.0, 3.0, {}, {}, {}}),
              (AnnotTessellate::BezierCmd{'C', 1, 2, 3, 0, 0, 0, true}));
    EXPECT_EQ(LayoutRender::bezierCmd({}).op, 'M');
}

TEST(RenderRecords, ChunkPlans) {
    using Plan = LayoutRender::ChunkPlan;
    // The second argument limits the number of chunks, with 0 treated like 1, and small batches
    // stay whole. The second result is the chunk size rounded up: 1025 in 3 chunks gives 342, 342
    // and a last one of 341.
    EXPECT_EQ(LayoutRender::storeRecordChunks(511, 16), (Plan{1, 511}));
    EXPECT_EQ(LayoutRender::storeRecordChunks(600, 16), (Plan{2, 300}));
    EXPECT_EQ(LayoutRender::storeRecordChunks(5000, 16), (Plan{8, 625}));
    EXPECT_EQ(LayoutRender::storeRecordChunks(5000, 1), (Plan{1, 5000}));
    EXPECT_EQ(LayoutRender::storeRecordChunks(5000, 0), (Plan{1, 5000}));
    EXPECT_EQ(LayoutRender::storeRecordChunks(1025, 3), (Plan{3, 342}));
}

TEST(RenderRecords, ParallelEqualsSerial) {
    std::vector<Annotation> objects;
    for (int i = 0; i < 5000; ++i) {
        // Every seventh object is a group and yields no record, so chunks return fewer records
        // than they were given. The joined result matches only if the chunks are put together in
        // input order without gaps.
        Annotation a = typed("a" + std::to_string(i), i % 7 == 0 ? "group" : (i % 2 ? "rect" : "polygon"));
        a.x = i;
        a.points = std::vector<std::vector<double>>{{double(i), 0}, {0, double(i)}};
        objects.push_back(a);
    }
    // ChunkPlans above shows that these sizes split into 2 and 8 chunks at a limit of 16, so the
    // parallel path really runs. With fewer than 512 objects both calls could take the same path.
    for (size_t n : {600u, 5000u}) {
        std::vector<Annotation> part(objects.begin(), objects.begin() + n);
        const auto serial = LayoutRender::storeRecords(part, 1);
        const auto parallel = LayoutRender::storeRecords(part, 16);
        // Must stop the test on a mismatch, because the loop indexes both results by the size of
        // the first.
        ASSERT_EQ(serial.size(), parallel.size());
        for (size_t i = 0; i < serial.size(); ++i) {
            EXPECT_EQ(serial[i].id, parallel[i].id);
            EXPECT_EQ(serial[i].body, parallel[i].body);
        }
    }
}

}  // namespace
