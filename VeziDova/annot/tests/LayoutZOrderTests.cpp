// ctest-labels: layoutdoc
// The drawing order of a page's plot items and objects.

#include <gtest/gtest.h>

#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using LayoutZOrder::Kind;
using LayoutZOrder::Ref;
using Items = std::vector<PlotItem>;
using Annots = std::vector<Annotation>;

PlotItem zItem(std::string id, std::optional<double> z) {
    PlotItem p = item(std::move(id));
    p.z = z;
    return p;
}

Annotation zAnnot(std::string id, std::optional<double> z) {
    Annotation a = rect(std::move(id));
    a.z = z;
    return a;
}

TEST(LayoutZOrder, OrderTable) {
    struct Case {
        const char* name;
        Items items;
        Annots annots;
        std::vector<Ref> order;
    };
    // Ties go to plots before objects, then to list order; the id plays no part, so a2 listed
    // before a1 at the same z stays first. An unset z on a plot is not zero: an object at 0.5
    // still sorts below it.
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}},
        {"no z: plots, then objects, each in list order",
         {zItem("p1", {}), zItem("p2", {})},
         {zAnnot("a1", {}), zAnnot("a2", {})},
         {{Kind::item, "p1"}, {Kind::item, "p2"}, {Kind::annot, "a1"}, {Kind::annot, "a2"}}},
        {"equal z: plot first", {zItem("p1", 3)}, {zAnnot("a1", 3)}, {{Kind::item, "p1"}, {Kind::annot, "a1"}}},
        {"object below an unset plot", {zItem("p1", {})}, {zAnnot("a1", 0.5)},
         {{Kind::annot, "a1"}, {Kind::item, "p1"}}},
        {"equal z keeps list order", {}, {zAnnot("a2", 1), zAnnot("a1", 1)}, {{Kind::annot, "a2"}, {Kind::annot, "a1"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayoutZOrder::orderedRefs(c.items, c.annots), c.order) << c.name;
}

TEST(LayoutZOrder, ObjectsWithoutIdsTakeNoPartButKeepTheirIndex) {
    Annotation anonymous = zAnnot("x", 0);
    anonymous.id.reset();
    // Index 0 has no id, index 1 has no z and index 2 has an empty but present id. The expected
    // order holds 1 and 2, positions in this full list rather than in a list with the nameless
    // object removed.
    const Annots annots{anonymous, zAnnot("a1", {}), [] {
                            Annotation e = zAnnot("", 9);
                            return e;
                        }()};
    const auto order = LayoutZOrder::drawOrder(Items{}, annots);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].second, 1u);
    EXPECT_EQ(order[1].second, 2u);  // an empty id still counts
    const auto values = LayoutZOrder::orderedValues(Items{}, annots);
    // std::get throws if the first value is a plot item, so this line also checks which kind came
    // out.
    EXPECT_EQ(std::get<Annotation>(values[0].value).id, "a1");
}

// The z values 1, 2, 3, 4 alternate plot, object, plot, object, which makes four runs. The number
// in each band group is how many plots lie beneath it: one under a2, two under a4.
TEST(LayoutZOrder, RunsAndBands) {
    const Items items{zItem("p1", 1), zItem("p3", 3)};
    const Annots annots{zAnnot("a2", 2), zAnnot("a4", 4)};
    const auto runs = LayoutZOrder::runs(items, annots);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(LayoutZOrder::annotBandGroups(items, annots),
              (std::vector<LayoutZOrder::AnnotBandGroup>{{{"a2"}, 1}, {{"a4"}, 2}}));
    EXPECT_FALSE(LayoutZOrder::isTwoLayered(items, annots));

    const Annots below{zAnnot("a1", 0.5)};
    EXPECT_EQ(LayoutZOrder::annotBandGroups(Items{zItem("p1", {})}, below),
              (std::vector<LayoutZOrder::AnnotBandGroup>{{{"a1"}, 0}}));
    // Two adjacent plots form a single run, yet the band number is 2, so it counts plots and not
    // runs.
    EXPECT_EQ(LayoutZOrder::annotBandGroups(Items{zItem("p1", {}), zItem("p2", {})}, Annots{zAnnot("a", {})}),
              (std::vector<LayoutZOrder::AnnotBandGroup>{{{"a"}, 2}}));
    EXPECT_TRUE(LayoutZOrder::runs(Items{}, Annots{}).empty());
}

TEST(LayoutZOrder, TwoLayers) {
    struct Case {
        std::vector<double> items, annots;
        bool twoLayered;
    };
    // Two-layered means the order changes kind at most once, whichever kind is lower: objects at 1
    // and 2 under a plot at 7 qualify, and so does an empty page. An object at 5 between plots at
    // 4 and 6 does not.
    for (const Case& c : {Case{{}, {}, true}, Case{{5}, {5}, true}, Case{{5}, {6, 5}, true}, Case{{4, 6}, {5}, false},
                          Case{{7}, {1, 2}, true}}) {
        Items items;
        Annots annots;
        for (double z : c.items) items.push_back(zItem("p" + std::to_string(items.size()), z));
        for (double z : c.annots) annots.push_back(zAnnot("a" + std::to_string(annots.size()), z));
        EXPECT_EQ(LayoutZOrder::isTwoLayered(items, annots), c.twoLayered);
    }
}

}  // namespace

namespace {

TEST(LayoutZOrder, StackingWalkTakesTheFirstObjectOfAnIdAndStopsWhenAsked) {
    Annotation first = zAnnot("a", 1);
    first.x = 1;
    Annotation twin = zAnnot("a", 2);
    twin.x = 2;
    Annotation nameless = zAnnot("n", 3);
    nameless.id.reset();
    const Items items = {zItem("p", 5)};
    // By z the walk meets first (1), twin (2), nameless (3) and the plot (5). The twin's turn
    // hands over the first object with id "a", hence "@1" twice, and the nameless object is never
    // passed on, which lets the callback dereference the id.
    const Annots annots = {first, twin, nameless};
    std::vector<std::string> seen;
    LayoutZOrder::forEachInStackingOrder(
        items, annots, [&](const PlotItem& p) { seen.push_back("item " + *p.id); },
        [&](const Annotation& a) { seen.push_back("annot " + *a.id + "@" + std::to_string(int(*a.x))); },
        [] { return false; });
    EXPECT_EQ(seen, (std::vector<std::string>{"annot a@1", "annot a@1", "item p"}));
    // The stop condition below counts entries in this list, so it has to start empty.
    seen.clear();
    LayoutZOrder::forEachInStackingOrder(
        items, annots, [&](const PlotItem&) { seen.push_back("item"); }, [&](const Annotation&) { seen.push_back("annot"); },
        [&] { return seen.size() == 1; });
    EXPECT_EQ(seen, (std::vector<std::string>{"annot"}));
}

}  // namespace

namespace {

// Many more objects than the table starts with, ids that repeat near and far
// (the same id three times, one id for a run of objects), and objects
// without an id: each position answers the first position of its id, as a
// plain search from the list's start finds it.
TEST(LayoutZOrder, FirstOfEachIdAnswersAsASearchFromTheStart) {
    Annots annots;
    for (size_t i = 0; i < 3000; ++i) {
        // Multiples of seven reuse an earlier number: index 14 gets "obj-2", the id index 2
        // already has.
        std::string id = "obj-" + std::to_string(i % 7 == 0 ? i / 7 : i);
        if (i >= 1000 && i < 1040) id = "run";
        annots.push_back(zAnnot(std::move(id), {}));
        if (i % 11 == 0) annots.back().id.reset();
    }
    const std::vector<size_t> first = LayoutZOrder::firstOfEachId(annots);
    ASSERT_EQ(first.size(), annots.size());
    size_t repeated = 0;
    for (size_t i = 0; i < annots.size(); ++i) {
        size_t expected = i;
        // Two absent optionals compare equal, so without this check every nameless object would be
        // expected to answer 0, the index of the first nameless one.
        if (annots[i].id)
            for (size_t k = 0; k < i; ++k)
                if (annots[k].id == annots[i].id) {
                    expected = k;
                    break;
                }
        if (expected != i) ++repeated;
        EXPECT_EQ(first[i], expected) << "object " << i << " id " << annots[i].id.value_or("(none)");
    }
    // Guards the test data: with few repeats, nearly every position would answer itself and the
    // comparison would prove little.
    EXPECT_GT(repeated, 300u);
    EXPECT_TRUE(LayoutZOrder::firstOfEachId(Annots{}).empty());
}

}  // namespace
