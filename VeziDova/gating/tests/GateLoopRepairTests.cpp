// ctest-labels: fcs-trust
// Gates whose parent links run in a circle are cut loose at the first gate of
// the circle in gateOrder; every gate stays, and so does every other link.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/gating/GateIdRepair.h"

namespace {

using Ref = GateIdRepair::Ref;

// (id, parent) per gate, listed in gateOrder in this order unless unlisted.
struct Row {
    std::string id;
    std::optional<std::string> parent;
    bool listed = true;
};

FileWs sample(const std::vector<Row>& rows) {
    FileWs f;
    for (const Row& r : rows) {
        GateObj g;
        g.id = r.id;
        g.type = "rect";
        g.parentId = r.parent;
        f.gates[r.id] = g;
        if (r.listed) f.gateOrder.push_back(r.id);
    }
    return f;
}

std::map<std::string, std::optional<std::string>> parents(const FileWs& f) {
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& [id, g] : f.gates) out[id] = g.parentId;
    return out;
}

TEST(GateLoopRepair, FirstGateOfEachCircleLosesItsParent) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<std::string> cut;  // in the order returned
    };
    const std::vector<Case> cases = {
        {"no circle", {{"a", std::nullopt}, {"b", "a"}, {"c", "b"}}, {}},
        {"a parent that names no gate ends the chain", {{"a", "gone"}, {"b", "a"}}, {}},
        {"its own parent", {{"a", "a"}, {"b", "a"}}, {"a"}},
        {"two gates", {{"a", "b"}, {"b", "a"}}, {"a"}},
        {"listed in the other order", {{"b", "a"}, {"a", "b"}}, {"b"}},
        {"a circle of three below a tail", {{"t", "c"}, {"c", "b"}, {"a", "c"}, {"b", "a"}}, {"c"}},
        {"two circles", {{"a", "a"}, {"x", "y"}, {"y", "x"}, {"r", std::nullopt}}, {"a", "x"}},
        {"an unlisted gate comes after the listed ones", {{"u", "v", false}, {"v", "u"}}, {"v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, FileWs> files{{"s1.fcs", sample(c.rows)}};
        const auto before = parents(files.at("s1.fcs"));
        const std::vector<Ref> cut = GateIdRepair::breakParentLoops(files);
        std::vector<Ref> want;
        for (const std::string& id : c.cut) want.push_back({"s1.fcs", id});
        EXPECT_EQ(cut, want);
        // Every gate stays; only the cut ones lose their parent.
        auto after = parents(files.at("s1.fcs"));
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [id, parent] : before) {
            const bool wasCut = std::find(c.cut.begin(), c.cut.end(), id) != c.cut.end();
            EXPECT_EQ(after.at(id), wasCut ? std::nullopt : parent) << id;
        }
        // Every gate now reaches one without a parent, or a missing one.
        for (const auto& [id, parent] : after) {
            std::string cur = id;
            size_t steps = 0;
            while (after.count(cur) && after.at(cur) && steps++ <= after.size()) cur = *after.at(cur);
            EXPECT_LE(steps, after.size()) << id;
        }
        // Running it again changes nothing.
        EXPECT_TRUE(GateIdRepair::breakParentLoops(files).empty());
    }
}

TEST(GateLoopRepair, EachSampleOnItsOwn) {
    std::map<std::string, FileWs> files{{"b.fcs", sample({{"g1", "g1"}})}, {"a.fcs", sample({{"g1", "g1"}})},
                                        {"c.fcs", sample({{"g1", std::nullopt}})}};
    EXPECT_EQ(GateIdRepair::breakParentLoops(files), (std::vector<Ref>{{"a.fcs", "g1"}, {"b.fcs", "g1"}}));
}

}  // namespace
