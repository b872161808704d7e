// Hit shapes straight from layout objects.
// ctest-labels: annot

#include <gtest/gtest.h>

#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

namespace {

using HitShape = AnnotHitModel::HitShape;
using Kind = HitShape::Kind;

// The box runs from 10 to 110 across and from 20 to 70 down. Each test gets its own copy and
// changes just the fields its case depends on.
Annotation object(const char* type) {
    Annotation a;
    a.id = "a1";
    a.type = type;
    a.x = 10, a.y = 20, a.w = 100, a.h = 50;
    return a;
}

class AnnotHitShape : public testsupport::FakeFontTest {};

TEST_F(AnnotHitShape, ObjectsWithoutIdOrRecordHaveNone) {
    Annotation noId = object("rect");
    // A rect with an id does have a shape, so the missing id alone explains the empty result here.
    // The group below has an id and a box and still gets none.
    noId.id.reset();
    EXPECT_FALSE(AnnotHitModel::hitShape(noId));
    EXPECT_FALSE(AnnotHitModel::hitShape(object("group")));
}

TEST_F(AnnotHitShape, ShapesFollowTheirRecord) {
    Annotation r = object("rect");
    r.size = 6;  // an 8 px stroke: hit base 16
    r.rotation = 30;
    const std::optional<HitShape> s = AnnotHitModel::hitShape(r);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "a1");
    EXPECT_EQ(s->kind, Kind::rect);
    EXPECT_EQ(s->hitBase, 16);
    EXPECT_EQ(s->rotationDeg, 30);
    // The turn is about the middle of the box: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(s->rotationCenter, CGPoint(60, 45));
    EXPECT_FALSE(s->filled);
    // The same shape the record gives.
    EXPECT_EQ(*s, *AnnotHitModel::shapeFromRecord("a1", *LayoutRender::storeRecord(r), std::nullopt));

    Annotation line = object("arrow");
    // The segment runs from (10, 20) to (200, 20), using x2 and y2 and not the w and h set by the
    // helper.
    line.x2 = 200, line.y2 = 20;
    const std::optional<HitShape> l = AnnotHitModel::hitShape(line);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, Kind::line);
    // The point is 6 units below the segment here and 8 units below it in the next check, so the
    // tolerance at zoom 1 must lie between the two.
    EXPECT_TRUE(AnnotHitModel::hitTest(*l, CGRect(10, 20, 190, 1), 100, 26, 1));
    EXPECT_FALSE(AnnotHitModel::hitTest(*l, CGRect(10, 20, 190, 1), 100, 28, 1));
}

TEST_F(AnnotHitShape, TextIsItsLaidOutQuad) {
    Annotation t = object("text");
    t.text = "Hello";
    t.size = 12;
    // The expected size comes from the same layout code, so the checks hold whatever widths the
    // fake font gives.
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(t));
    const std::optional<HitShape> s = AnnotHitModel::hitShape(t);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, Kind::quad);
    ASSERT_EQ(s->points.size(), 4u);
    EXPECT_EQ(s->points[0], CGPoint(10, 20));
    EXPECT_NEAR(s->points[2].x, 10 + r.w, 1e-4);
    EXPECT_NEAR(s->points[2].y, 20 + r.bh, 1e-4);
    const CGRect box(10, 20, r.w, r.bh);
    EXPECT_TRUE(AnnotHitModel::hitTest(*s, box, 10 + r.w / 2, 20 + r.bh / 2, 1));
    // One unit past the right edge already misses, because text gets no stroke tolerance.
    EXPECT_FALSE(AnnotHitModel::hitTest(*s, box, 10 + r.w + 1, 20 + r.bh / 2, 1));
}

}  // namespace
