// ctest-labels: export
#include "VeziDova/export/PptxGroupRuns.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace PptxGroupRuns {

void PrintTo(const Entry& e, std::ostream* os) {
    const auto ref = [](const LayoutZOrder::Ref& r) {
        return std::string(r.kind == LayoutZOrder::Kind::item ? "item " : "annot ") + r.id;
    };
    if (const auto* s = std::get_if<Entry::Single>(&e.value)) {
        *os << "single(" << ref(s->ref) << ")";
    } else if (const auto* g = std::get_if<Entry::Group>(&e.value)) {
        *os << "group '" << g->gid << "' (";
        for (const auto& r : g->refs) *os << ref(r) << ";";
        *os << ")";
    }
}

}  // namespace PptxGroupRuns

namespace {

using LayoutZOrder::Kind;
using LayoutZOrder::Ref;
using Entry = PptxGroupRuns::Entry;

PlotItem item(std::optional<std::string> id, std::optional<std::string> group = std::nullopt,
              std::optional<double> z = std::nullopt) {
    PlotItem p;
    p.id = std::move(id);
    p.groupId = std::move(group);
    p.z = z;
    return p;
}

Annotation annot(std::optional<std::string> id, std::optional<std::string> group = std::nullopt,
                 std::optional<double> z = std::nullopt) {
    Annotation a;
    a.id = std::move(id);
    a.groupId = std::move(group);
    a.z = z;
    return a;
}

Ref A(const char* id) { return {Kind::annot, id}; }
Ref I(const char* id) { return {Kind::item, id}; }

TEST(PptxGroupRuns, Entries) {
    struct Case {
        const char* what;
        std::vector<PlotItem> items;
        std::vector<Annotation> annots;
        std::vector<Entry> want;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"no object has an id", {item(std::nullopt, "g")}, {annot(std::nullopt, "g")}, {}},
        {"no group ids: singles in drawing order",
         {item("p1"), item("p2", std::nullopt, 3.0)},
         {annot("a1")},
         {Entry::single(I("p1")), Entry::single(A("a1")), Entry::single(I("p2"))}},
        {"adjacent members form a group",
         {},
         {annot("a", "g"), annot("b", "g"), annot("c")},
         {Entry::group("g", {A("a"), A("b")}), Entry::single(A("c"))}},
        {"a foreign object between members splits the group",
         {},
         {annot("a", "g"), annot("b"), annot("c", "g")},
         {Entry::single(A("a")), Entry::single(A("b")), Entry::single(A("c"))}},
        {"two of three members adjacent",
         {},
         {annot("a", "g"), annot("b", "g"), annot("x"), annot("c", "g")},
         {Entry::single(A("a")), Entry::single(A("b")), Entry::single(A("x")), Entry::single(A("c"))}},
        {"a group of one is a single", {}, {annot("a", "g"), annot("b")}, {Entry::single(A("a")), Entry::single(A("b"))}},
        {"two groups one after the other",
         {item("p", "h", 2.5)},
         {annot("a", "g"), annot("b", "g"), annot("c", "h", 3.0)},
         {Entry::group("g", {A("a"), A("b")}), Entry::group("h", {I("p"), A("c")})}},
        {"the empty group id is a group id",
         {},
         {annot("a", ""), annot("b", ""), annot("c")},
         {Entry::group("", {A("a"), A("b")}), Entry::single(A("c"))}},
        {"drawing order, not list order, decides adjacency",
         {},
         {annot("a", "g", 5.0), annot("b"), annot("c", "g", 5.0)},
         {Entry::single(A("b")), Entry::group("g", {A("a"), A("c")})}},
        {"a member without an id is not drawn and not counted",
         {},
         {annot("a", "g"), annot(std::nullopt, "g"), annot("b", "g")},
         {Entry::group("g", {A("a"), A("b")})}},
        // Ids are looked up without their kind: the object's group id replaces
        // the plot item's, and the shared id is one member.
        {"plot item and object sharing an id",
         {item("s", "g"), item("t", "g")},
         {annot("s", "h"), annot("u", "h")},
         {Entry::single(I("s")), Entry::single(I("t")), Entry::group("h", {A("s"), A("u")})}},
    };
    for (const Case& c : cases) EXPECT_EQ(PptxGroupRuns::entries(c.items, c.annots), c.want) << c.what;
}

}  // namespace
