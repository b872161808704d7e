/*
 * Checks the functions that read and edit a sample's gate tree, which is held as a map from id to
 * gate plus a separate ordered list of ids. A typical test builds small samples from rows, runs
 * one operation and compares the resulting order, parent links and fields with results worked out
 * by hand. Map and order travel side by side, so an id can be in one and not in the other, and
 * several tests depend on that difference. New ids come from a generator function or from an
 * integer counter; both count upwards, so the id of a copy tells when it was made. Loops, missing
 * parents and used-up counters are fed in on purpose, and the operations have to end with a
 * defined result.
 */
#include "VeziDova/gating/GateModelOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace GateModelOps;

namespace {

using Ids = std::vector<std::string>;
using IdSet = std::set<std::string>;

// Rows are written as positional aggregates, so the field order here is the column order of the
// tables below. Trailing columns may be left off: {"b", "a"} is a gate b under a with no name,
// group or link.
struct Row {
    std::string id;
    std::optional<std::string> parent{};
    std::optional<std::string> name{};
    std::optional<int64_t> group{};
    std::optional<std::string> link{};
    std::string type = "rect";
    // False keeps the gate in the map but out of the order, which gives a gate that code driven by
    // the order does not meet.
    bool listed = true;  // in the gate order
};

struct Sample {
    GateMap gates;
    GateOrder order;
};

// Rows enter the order as written, so the row sequence also fixes the order of siblings. The gates
// share one colour, one pair of channels and the x bounds 1 and 2, while the y bounds stay unset.
// A repeated id would overwrite the map entry yet stand twice in the order.
Sample sample(const std::vector<Row>& rows) {
    Sample s;
    for (const Row& r : rows) {
        GateObj g;
        g.id = r.id;
        g.parentId = r.parent;
        g.name = r.name;
        g.groupId = r.group;
        g.linkId = r.link;
        g.type = r.type;
        g.color = "#123456";
        g.xChan = 3;
        g.yChan = 4;
        g.geom.x0 = 1;
        g.geom.x1 = 2;
        s.gates[r.id] = g;
        if (r.listed) s.order.push_back(r.id);
    }
    return s;
}

// Hands out "n1", "n2", … and counts its calls.
struct CountingGenerator {
    int calls = 0;
    // The returned function points back at this object, so the generator must outlive it.
    // Functions taken from the same generator share one count: if the first use drew n1 and n2,
    // the next one starts at n3.
    IdGenerator fn() {
        return [this] { return "n" + std::to_string(++calls); };
    }
};

// Keeps the sequence of the chain, so an expectation checks the root-first order as well as the
// members.
Ids ids(const std::vector<GateObj>& chain) {
    Ids out;
    for (const GateObj& g : chain) out.push_back(g.id);
    return out;
}

// A damaged workspace: a → b → c → a, plus d under a.
Sample loopSample() {
    // Climbing from a, b, c or d never reaches a root. The gate x is an unrelated root that
    // operations on the loop have to leave alone.
    return sample({{"a", "c", "A"}, {"b", "a", "B"}, {"c", "b", "C"}, {"d", "a", "D"}, {"x", std::nullopt, "X"}});
}

// root r with children m (with its own children k1, k2) and s; t elsewhere.
Sample treeSample() {
    // The order is r, m, s, k1, t, k2, so the children of m are not adjacent and s stands before
    // them. A depth-first result therefore differs visibly from one that follows the list. k2 has
    // no link id, and the groups mix unset, 0 and positive values.
    return sample({{"r", std::nullopt, "R", std::nullopt, "L-r"},
                   {"m", "r", "M", 1, "L-m"},
                   {"s", "r", "S", 2, "L-s"},
                   {"k1", "m", "K1", std::nullopt, "L-k1"},
                   {"t", std::nullopt, "T", 0, "L-t"},
                   {"k2", "m", "K2", 3}});
}

// ---- Ancestors and name paths ------------------------------------------------

TEST(GateModelOps, AncestorChain) {
    const Sample tree = treeSample();
    // The parent of c is not in the map, so the climb from d stops at c and c heads the chain. A
    // broken link thus still gives a chain, whereas a loop gives an empty one.
    const Sample orphan = sample({{"c", "missing", "C"}, {"d", "c", "D"}});
    const Sample loop = loopSample();
    struct Case {
        const char* label;
        // A reference, so the samples must be locals that live as long as the table.
        const Sample& s;
        std::optional<std::string> id;
        Ids expected;
    } cases[] = {
        {"root alone", tree, "r", {"r"}},
        {"deep gate, root first", tree, "k1", {"r", "m", "k1"}},
        {"unset id", tree, std::nullopt, {}},
        {"unknown id", tree, "zz", {}},
        {"missing parent starts with the gate", orphan, "d", {"c", "d"}},
        {"gate in a loop has no chain", loop, "b", {}},
        {"below a loop has no chain either", loop, "d", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(ancestorChain(c.s.gates, c.id)), c.expected) << c.label;
}

TEST(GateModelOps, ResolveNamePath) {
    // By name, b is the path Lymph / CD3. c has no name and hangs below b, and u is an unnamed
    // root, so those two can only be recognised by their ids.
    const Sample source = sample({{"a", std::nullopt, "Lymph"}, {"b", "a", "CD3"}, {"c", "b"}, {"u"}});
    // d is also called CD3 but is a root, so it must not be taken for b, whose path needs a parent
    // called Lymph. c2 is unnamed and in the right place, yet its id differs from c, so it is no
    // match either.
    const Sample target = sample({{"x", std::nullopt, "Lymph"},
                                  {"y1", "x", "CD3"},
                                  {"y2", "x", "CD3"},  // later duplicate loses
                                  {"c", "y1", "named"},  // has a name, so id "c" does not match
                                  {"c2", "y1"},
                                  {"d", std::nullopt, "CD3"}});
    const Sample unnamedTarget = sample({{"x", std::nullopt, "Lymph"}, {"y", "x", "CD3"}, {"c", "y"}});
    // "u" in the order without a gate counts as a root named "u".
    Sample ghostTarget = sample({});
    ghostTarget.order = {"u"};
    // The first name is か followed by the combining voicing mark, the second is the single
    // character が. Their bytes differ although Unicode treats them as canonically equal, so a
    // plain byte comparison would miss the match.
    const Sample decomposed = sample({{"p", std::nullopt, "か\u3099"}});
    const Sample precomposed = sample({{"q", std::nullopt, "が"}});
    const Sample loop = loopSample();
    struct Case {
        const char* label;
        const Sample& src;
        std::optional<std::string> id;
        const Sample& dst;
        std::optional<std::string> expected;
    } cases[] = {
        {"ids all differ", source, "b", target, "y1"},
        {"root level", source, "a", target, "x"},
        {"unnamed matches only by id", source, "c", unnamedTarget, "c"},
        {"named gate with that id does not match", source, "c", target, std::nullopt},
        {"order id without gate is a root", source, "u", ghostTarget, "u"},
        {"unset id", source, std::nullopt, target, std::nullopt},
        {"unknown source id", source, "zz", target, std::nullopt},
        {"canonically equal names", decomposed, "p", precomposed, "q"},
        {"looped source", loop, "b", loop, std::nullopt},
        {"looped gates never match from the root", source, "a", loop, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveNamePath(c.src.gates, c.id, c.dst.gates, c.dst.order), c.expected) << c.label;
}

// The candidate comes first, then the gate whose parents are climbed. A gate is not its own
// ancestor in a tree, but it is one when the climb leads back to it: b goes to a, then c, then b
// again.
TEST(GateModelOps, HasAncestor) {
    const Sample tree = treeSample();
    const Sample loop = loopSample();
    // The shortest possible loop: the first step up already lands on the gate itself.
    const Sample self = sample({{"s", "s"}});
    struct Case {
        const char* label;
        const Sample& s;
        const char* candidate;
        const char* gate;
        bool expected;
    } cases[] = {
        {"parent", tree, "m", "k1", true},
        {"grandparent", tree, "r", "k1", true},
        {"itself", tree, "k1", "k1", false},
        {"sibling", tree, "k2", "k1", false},
        {"descendant is no ancestor", tree, "k1", "r", false},
        {"root has none", tree, "t", "r", false},
        {"gate not in map", tree, "r", "zz", false},
        {"itself through a loop", loop, "b", "b", true},
        {"other loop member", loop, "c", "a", true},
        {"outside the loop ends", loop, "x", "b", false},
        {"own parent", self, "s", "s", true},
    };
    // For x and b in the loop the climb passes a, c and b without meeting x, so it ends only if
    // repeated gates are noticed.
    for (const Case& c : cases) EXPECT_EQ(hasAncestor(c.candidate, c.gate, c.s.gates), c.expected) << c.label;
}

TEST(GateModelOps, LinkIdsInSubtree) {
    const Sample tree = treeSample();
    // k2 lies in the subtree but has no link id and adds nothing, and t is outside it. The root's
    // own link id belongs to the result.
    EXPECT_EQ(linkIdsInSubtree(tree.gates, tree.order, "r"), (IdSet{"L-r", "L-m", "L-s", "L-k1"}));
    EXPECT_EQ(linkIdsInSubtree(tree.gates, tree.order, "m"), (IdSet{"L-m", "L-k1"}));
    EXPECT_EQ(linkIdsInSubtree(tree.gates, tree.order, "zz"), IdSet{});

    Sample loop = loopSample();
    for (auto& [id, g] : loop.gates) g.linkId = "L-" + id;
    // From b the way down is c, then a, then d, which hangs under a. x is not reached, so L-x is
    // absent, and meeting b again must not restart the walk.
    EXPECT_EQ(linkIdsInSubtree(loop.gates, loop.order, "b"), (IdSet{"L-a", "L-b", "L-c", "L-d"}));
}

// ---- Materialising chains ----------------------------------------------------

TEST(GateModelOps, EnsureChainGroupFit) {
    // The group rule is not symmetric. An ungrouped target gate is accepted when group 2 is
    // wanted, but a gate in group 2 is not accepted when no group is wanted.
    struct Case {
        const char* label;
        std::optional<int64_t> existingGroup;
        std::optional<int64_t> wanted;
        bool reused;
    } cases[] = {
        {"group 2 reuses ungrouped", std::nullopt, 2, true},
        {"group 2 reuses group 2", 2, 2, true},
        {"group 2 skips group 1", 1, 2, false},
        {"no group reuses ungrouped", std::nullopt, std::nullopt, true},
        {"no group skips grouped", 2, std::nullopt, false},
    };
    // The ids s1 and t1 differ, so reuse can come only from the equal name at root level.
    const Sample source = sample({{"s1", std::nullopt, "Lymph"}});
    for (const Case& c : cases) {
        Sample target = sample({{"t1", std::nullopt, "Lymph", c.existingGroup}});
        std::map<std::string, std::string> links;
        CountingGenerator gen;
        const auto last = ensureChain(target.gates, target.order, ancestorChain(source.gates, "s1"), c.wanted,
                                      links, gen.fn());
        // The returned id tells the two outcomes apart: t1 is the gate that was there, n1 is the
        // first id drawn for a new one.
        EXPECT_EQ(last, c.reused ? std::optional<std::string>("t1") : std::optional<std::string>("n1")) << c.label;
        EXPECT_EQ(target.order.size(), c.reused ? 1u : 2u) << c.label;
        if (!c.reused) {
            EXPECT_EQ(target.gates.at("n1").groupId, c.wanted) << c.label;
        }
    }
}

TEST(GateModelOps, EnsureChainCreatesOnlyWhatIsMissing) {
    Sample source = sample({{"a", std::nullopt, "A", std::nullopt, "la"}, {"b", "a", "B"}, {"c", "b", "C"}});
    // Set on the source so that the false value on the created gate shows the flag is not carried
    // over.
    source.gates.at("c").unique = true;
    const std::vector<GateObj> chain = ancestorChain(source.gates, "c");
    // A and B exist here under other ids, so the chain is matched by name down to y and only C has
    // to be made below it.
    Sample target = sample({{"x", std::nullopt, "A"}, {"y", "x", "B"}});
    // Maps the id of a source gate to the link id that a gate created from it should get. There is
    // no entry for c yet.
    std::map<std::string, std::string> links{{"b", "kept-link"}};
    int64_t counter = 40;

    const auto first = ensureChainCounted(target.gates, target.order, chain, 5, links, counter);
    // The id is g plus the counter's value before it advances: 40 gives g40 and leaves 41. It is
    // asserted because the lookups below would throw without that gate.
    ASSERT_EQ(first, "g40");
    EXPECT_EQ(counter, 41);
    EXPECT_EQ(target.order, (Ids{"x", "y", "g40"}));
    const GateObj& made = target.gates.at("g40");
    EXPECT_EQ(made.parentId, "y");
    EXPECT_EQ(made.linkId, "g40");  // no entry for "c": its own id, now entered
    EXPECT_EQ(links.at("c"), "g40");
    EXPECT_EQ(made.groupId, 5);
    EXPECT_FALSE(made.unique);
    EXPECT_EQ(made.name, "C");
    EXPECT_EQ(made.color, "#123456");

    // Running the chain again finds all three gates, since the new C is in group 5 and 5 is
    // wanted. No id is drawn and the order does not grow, so the operation can be repeated without
    // effect.
    const auto again = ensureChainCounted(target.gates, target.order, chain, 5, links, counter);
    EXPECT_EQ(again, "g40");
    EXPECT_EQ(counter, 41);
    EXPECT_EQ(target.order.size(), 3u);

    std::map<std::string, std::string> none;
    // An empty chain has no last gate to report.
    EXPECT_EQ(ensureChainCounted(target.gates, target.order, {}, std::nullopt, none, counter), std::nullopt);
}

TEST(GateModelOps, EnsureChainSharedLinkMapLinksSamples) {
    const Sample source = sample({{"a", std::nullopt, "A"}, {"b", "a", "B"}});
    const std::vector<GateObj> chain = ancestorChain(source.gates, "b");
    Sample one = sample({});
    Sample two = sample({});
    // Both calls must use this one map. The first call makes n1 and n2 and enters their link ids
    // for a and b; the second makes n3 and n4 and finds those entries, so n3 is linked to n1. A
    // fresh map for each sample would give each its own link ids.
    std::map<std::string, std::string> links;
    CountingGenerator gen;
    const auto lastOne = ensureChain(one.gates, one.order, chain, std::nullopt, links, gen.fn());
    const auto lastTwo = ensureChain(two.gates, two.order, chain, std::nullopt, links, gen.fn());
    ASSERT_TRUE(lastOne && lastTwo);
    EXPECT_EQ(one.gates.at(*lastOne).linkId, two.gates.at(*lastTwo).linkId);
    EXPECT_EQ(one.gates.at("n1").linkId, two.gates.at("n3").linkId);
    // Links run across samples but parents do not: the second sample's child hangs under its own
    // n3.
    EXPECT_EQ(two.gates.at("n4").parentId, "n3");
}

// ---- Copies -----------------------------------------------------------------------

TEST(GateModelOps, CopySubtreeOverrides) {
    struct Case {
        const char* label;
        // Setting the group to nothing and keeping the group are different requests, and a bare
        // optional index could not tell them apart. Setting to nothing clears the groups 1, 3 and
        // 2 of the tree, while keeping leaves them.
        GroupOverride override;
        bool clearUnique;
        std::vector<std::optional<int64_t>> groups;  // of the copies of r, m, k1, k2, s
        bool unique;                                // of the copy of m
    } cases[] = {
        {"set with no index clears", GroupOverride::set(std::nullopt), false,
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, true},
        {"set with an index", GroupOverride::set(7), true, {7, 7, 7, 7, 7}, false},
        {"keep", GroupOverride::keep(), false, {std::nullopt, 1, std::nullopt, 3, 2}, true},
    };
    for (const Case& c : cases) {
        Sample source = treeSample();
        // Only m starts with the flag, so its copy n2 shows whether it was kept or cleared,
        // independently of the group choice.
        source.gates.at("m").unique = true;
        // The gate that the copied root is attached to. It also shows that copies are appended
        // after what the target already holds.
        Sample target = sample({{"old"}});
        CountingGenerator gen;
        copySubtree(source.gates, source.order, "r", target.gates, target.order, "old", c.override, c.clearUnique,
                    gen.fn());
        // Depth first: r, then m with k1 and k2, then s.
        ASSERT_EQ(target.order, (Ids{"old", "n1", "n2", "n3", "n4", "n5"})) << c.label;
        // Position i here belongs to the copy n(i+1). For i = 2 that is k1, copied as n3, whose
        // parent is n2, the copy of m. s comes last and goes back under n1.
        const Ids sourceIds{"r", "m", "k1", "k2", "s"};
        const std::vector<std::optional<std::string>> parents{"old", "n1", "n2", "n2", "n1"};
        for (size_t i = 0; i < sourceIds.size(); ++i) {
            const GateObj& copy = target.gates.at("n" + std::to_string(i + 1));
            const GateObj& orig = source.gates.at(sourceIds[i]);
            EXPECT_EQ(copy.parentId, parents[i]) << c.label << " " << i;
            EXPECT_EQ(copy.groupId, c.groups[i]) << c.label << " " << i;
            // Link ids are carried over unchanged, including the unset one of k2, so a copy stays
            // linked to its original.
            EXPECT_EQ(copy.linkId, orig.linkId) << c.label << " " << i;
            EXPECT_EQ(copy.name, orig.name) << c.label << " " << i;
            EXPECT_EQ(copy.geom, orig.geom) << c.label << " " << i;
        }
        EXPECT_EQ(target.gates.at("n2").unique, c.unique) << c.label;
    }
}

TEST(GateModelOps, CopySubtreeWithinOneSampleNeverCopiesItsCopies) {
    Sample s = treeSample();
    int64_t counter = 1;
    // Source and target are the same containers, so the function writes into what it reads. The
    // walk still covers just m, k1 and k2: three ids are drawn and the counter goes from 1 to 4.
    cloneSubtree(s.gates, s.order, "m", s.gates, s.order, std::string("r"), GroupOverride::keep(), false, counter);
    EXPECT_EQ(s.order, (Ids{"r", "m", "s", "k1", "t", "k2", "g1", "g2", "g3"}));
    EXPECT_EQ(s.gates.at("g1").parentId, "r");
    EXPECT_EQ(s.gates.at("g2").parentId, "g1");
    EXPECT_EQ(s.gates.at("g3").parentId, "g1");
    EXPECT_EQ(counter, 4);

    // The new parent may be a field of a gate the copy inserts next to.
    Sample t = treeSample();
    // The counter still stands at 4 from the first copy, hence g4. The parent of k1 is m, so the
    // copy becomes a sibling of k1.
    cloneSubtree(t.gates, t.order, "k1", t.gates, t.order, t.gates.at("k1").parentId, GroupOverride::keep(), false,
                 counter);
    EXPECT_EQ(t.gates.at("g4").parentId, "m");
}

// The root is looked up before an id is drawn. Otherwise a copy that comes to nothing would still
// use up an id and move the counter.
TEST(GateModelOps, CopyOfMissingGateDrawsNoId) {
    Sample s = treeSample();
    Sample target = sample({});
    CountingGenerator gen;
    copySubtree(s.gates, s.order, "zz", target.gates, target.order, std::nullopt, GroupOverride::keep(), false,
                gen.fn());
    int64_t counter = 9;
    cloneSubtree(s.gates, s.order, "zz", target.gates, target.order, std::nullopt, GroupOverride::keep(), false,
                 counter);
    EXPECT_EQ(gen.calls, 0);
    EXPECT_EQ(counter, 9);
    EXPECT_TRUE(target.gates.empty());
    EXPECT_TRUE(target.order.empty());
}

TEST(GateModelOps, DuplicateSubtree) {
    // x stands between the two children of a in the order. The copies have to pass over it and
    // land together at the end.
    Sample s = sample({{"p"}, {"a", "p", "A", 1, "la"}, {"c1", "a", "C1"}, {"x", "p"}, {"c2", "a", "C2"}});
    s.gates.at("c1").unique = true;
    CountingGenerator gen;
    // The result is the id of the top copy, through which a caller can reach the new subtree. The
    // group 4 is applied to each copy, whatever its original had.
    const std::string top = duplicateSubtree(s.gates, s.order, "a", std::string("p"), 4, gen.fn());
    EXPECT_EQ(top, "n1");
    EXPECT_EQ(s.order, (Ids{"p", "a", "c1", "x", "c2", "n1", "n2", "n3"}));
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected{
        {"n1", "p"}, {"n2", "n1"}, {"n3", "n1"}};
    for (const auto& [id, parent] : expected) {
        const GateObj& g = s.gates.at(id);
        // Unlike copySubtree, a duplicate gets its own new id as link id, so it is not linked to
        // the original: n1 does not inherit "la" from a.
        EXPECT_EQ(g.linkId, id);
        EXPECT_EQ(g.parentId, parent);
        EXPECT_EQ(g.groupId, 4);
        // c1 carried the flag, so its copy n2 is the one that proves it is cleared.
        EXPECT_FALSE(g.unique);
    }
    EXPECT_EQ(s.gates.at("n2").name, "C1");
    EXPECT_EQ(s.gates.at("n3").name, "C2");

    int64_t counter = 3;
    // When nothing is copied, the id that was passed in comes back, so the result is still a
    // string but names no new gate.
    EXPECT_EQ(duplicateSubtreeCounted(s.gates, s.order, "zz", std::nullopt, std::nullopt, counter), "zz");
    EXPECT_EQ(counter, 3);
}

TEST(GateModelOps, CopiesOfLoopedGatesAreTrees) {
    Sample loop = loopSample();
    Sample target = sample({});
    int64_t counter = 1;
    cloneSubtree(loop.gates, loop.order, "a", target.gates, target.order, std::nullopt, GroupOverride::keep(), false,
                 counter);
    // a, then its children in order (b with c below it, then d); a is not copied again below c.
    EXPECT_EQ(target.order, (Ids{"g1", "g2", "g3", "g4"}));
    // The top copy takes the parent that was asked for, here none, and not a's own parent c, which
    // would close the loop again.
    EXPECT_EQ(target.gates.at("g1").parentId, std::nullopt);
    EXPECT_EQ(target.gates.at("g3").name, "C");
    EXPECT_EQ(target.gates.at("g3").parentId, "g2");
    EXPECT_EQ(target.gates.at("g4").name, "D");
    // Being one's own ancestor is the mark of a loop, so this catches any parent link that was
    // copied in a circle.
    for (const auto& [id, g] : target.gates) EXPECT_FALSE(hasAncestor(id, id, target.gates)) << id;
}

// ---- Fresh ids ---------------------------------------------------------------------

TEST(GateModelOps, CounterSkipsIdsInUseAndNeverWraps) {
    const Sample source = sample({{"a"}, {"b", "a"}});
    // The counter below starts at 5, an id this sample already uses. g5 and g6 are passed over, a
    // and b become g7 and g8, and the counter ends at 9. Without the check, the copy would
    // overwrite an existing gate.
    Sample target = sample({{"g5"}, {"g6"}});
    int64_t counter = 5;
    cloneSubtree(source.gates, source.order, "a", target.gates, target.order, std::nullopt, GroupOverride::keep(),
                 false, counter);
    EXPECT_EQ(target.order, (Ids{"g5", "g6", "g7", "g8"}));
    EXPECT_EQ(target.gates.at("g5").parentId, std::nullopt);  // untouched
    EXPECT_EQ(counter, 9);

    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    Sample top = sample({});
    // At the largest value the counter cannot advance without signed overflow, so it stays where
    // it is. Whether the last id is still free then depends on the map already holding it.
    counter = kMax;
    cloneSubtree(source.gates, source.order, "a", top.gates, top.order, std::nullopt, GroupOverride::keep(), false,
                 counter);
    // The last id is handed out once; the child finds none and is not made.
    EXPECT_EQ(top.order, (Ids{"g9223372036854775807"}));
    EXPECT_EQ(counter, kMax);

    std::map<std::string, std::string> links;
    // The copy in this sample is unnamed and its id is not a, so the chain finds no match and
    // needs a new gate. No id is left for one, so there is no last gate and the order keeps its
    // length.
    EXPECT_EQ(ensureChainCounted(top.gates, top.order, ancestorChain(source.gates, "b"), std::nullopt, links, counter),
              std::nullopt);
    EXPECT_EQ(top.order.size(), 1u);
    // The same fallback as for an unknown gate: the id passed in is returned when no copy can be
    // made.
    EXPECT_EQ(duplicateSubtreeCounted(top.gates, top.order, "g9223372036854775807", std::nullopt, std::nullopt,
                                      counter),
              "g9223372036854775807");
    EXPECT_EQ(counter, kMax);
}

TEST(GateModelOps, GeneratorRepeatingUsedIdsStops) {
    Sample s = sample({{"dup"}, {"a"}});
    int calls = 0;
    // Returns an id that is already in the map however often it is asked, so waiting for a fresh
    // one would never end.
    const IdGenerator stuck = [&calls] {
        ++calls;
        return std::string("dup");
    };
    EXPECT_EQ(duplicateSubtree(s.gates, s.order, "a", std::nullopt, std::nullopt, stuck), "a");
    EXPECT_EQ(s.order, (Ids{"dup", "a"}));
    // The number of tries is bounded. The test sets only the upper limit and leaves the exact
    // count open.
    EXPECT_LE(calls, 3);
    // Calling an empty std::function throws, so an empty generator has to be recognised beforehand
    // and treated like one that yields no usable id.
    EXPECT_EQ(duplicateSubtree(s.gates, s.order, "a", std::nullopt, std::nullopt, IdGenerator{}), "a");
}

TEST(GateModelOps, DeepChainsNeedNoRecursion) {
    // A crafted workspace may nest gates as deep as it likes.
    constexpr int kDepth = 30000;
    Sample s;
    for (int i = 0; i < kDepth; ++i) {
        GateObj g;
        g.id = "d" + std::to_string(i);
        if (i > 0) g.parentId = "d" + std::to_string(i - 1);
        g.linkId = "L";
        s.gates[g.id] = g;
        s.order.push_back(g.id);
    }
    EXPECT_EQ(ancestorChain(s.gates, "d29999").size(), static_cast<size_t>(kDepth));
    // These gates have no names, so each level of the path is matched by id, and the chain
    // resolves to itself within the same sample.
    EXPECT_EQ(resolveNamePath(s.gates, "d29999", s.gates, s.order), "d29999");
    Sample copy;
    int64_t counter = 1;
    cloneSubtree(s.gates, s.order, "d0", copy.gates, copy.order, std::nullopt, GroupOverride::keep(), false, counter);
    EXPECT_EQ(copy.order.size(), static_cast<size_t>(kDepth));
    // The counter starts at 1, so the copy of d(i) is g(i+1): the deepest gate d29999 becomes
    // g30000 under g29999.
    EXPECT_EQ(copy.gates.at("g30000").parentId, "g29999");
    // Removal comes last because the calls above need the whole chain. It takes the 29999 gates
    // from d1 down and leaves the root.
    EXPECT_EQ(removeSubtree(s.gates, s.order, "d1").size(), static_cast<size_t>(kDepth - 1));
    EXPECT_EQ(s.order, Ids{"d0"});
}

// ---- Removal ---------------------------------------------------------------------------

TEST(GateModelOps, RemoveSubtree) {
    struct Case {
        const char* label;
        // Held by value, since the operation edits it. Each case works on its own copy, which is
        // also why the table is not const.
        Sample s;
        const char* root;
        // The root id is in this set even when no such gate exists. Gates that name a missing root
        // as parent still count as its descendants: o1 goes, and o2 below it goes too.
        IdSet removed;
        Ids orderAfter;
    } cases[] = {
        {"middle gate", treeSample(), "m", {"m", "k1", "k2"}, {"r", "s", "t"}},
        {"leaf", treeSample(), "k2", {"k2"}, {"r", "m", "s", "k1", "t"}},
        {"unknown root is still reported", treeSample(), "zz", {"zz"}, {"r", "m", "s", "k1", "t", "k2"}},
        {"orphans of a missing root go too", sample({{"o1", "gone"}, {"a"}, {"o2", "o1"}}), "gone",
         {"gone", "o1", "o2"}, {"a"}},
        {"loop", loopSample(), "b", {"a", "b", "c", "d"}, {"x"}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(removeSubtree(c.s.gates, c.s.order, c.root), c.removed) << c.label;
        EXPECT_EQ(c.s.order, c.orderAfter) << c.label;
        // Equal sizes, together with each remaining id being found in the map, mean that map and
        // order hold the same gates after the removal.
        EXPECT_EQ(c.s.gates.size(), c.orderAfter.size()) << c.label;
        for (const std::string& id : c.orderAfter) EXPECT_TRUE(c.s.gates.contains(id)) << c.label;
    }
}

// ---- Group renumbering -------------------------------------------------------------

std::vector<std::optional<int64_t>> groupsAfter(const std::function<void(GateMap&)>& op,
                                                const std::vector<std::optional<int64_t>>& before) {
    // Gate i is stored as g(i) and read back by that id, so position i after the operation is the
    // same gate as position i before it, however the map sorts its keys.
    GateMap gates;
    for (size_t i = 0; i < before.size(); ++i) {
        GateObj g;
        g.id = "g" + std::to_string(i);
        g.groupId = before[i];
        gates[g.id] = g;
    }
    op(gates);
    std::vector<std::optional<int64_t>> after;
    for (size_t i = 0; i < before.size(); ++i) after.push_back(gates.at("g" + std::to_string(i)).groupId);
    return after;
}

TEST(GateModelOps, GroupRenumbering) {
    using G = std::vector<std::optional<int64_t>>;
    // Arithmetic at the ends of the range is where renumbering could overflow. Moving the lowest
    // index to the highest shifts those above it down by one, so the old maximum becomes kMax - 1
    // and 0 becomes -1, with no step below kMin.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // Dropping an index ungroups its gates and closes the gap, so 2 becomes 1 when 1 is dropped.
    // Moving 0 to 2 sends 0 to 2 and shifts 1 and 2 down to 0 and 1, while 3, outside the span,
    // stays.
    struct Case {
        const char* label;
        std::function<void(GateMap&)> op;
        G before;
        G after;
    } cases[] = {
        {"drop 1", [](GateMap& g) { dropGroupIndex(g, 1); }, {0, 1, 2, std::nullopt}, {0, std::nullopt, 1, std::nullopt}},
        {"drop at the bottom of the range", [](GateMap& g) { dropGroupIndex(g, kMin); }, {kMin, kMax}, {std::nullopt, kMax - 1}},
        {"move 0 to 2", [](GateMap& g) { moveGroupIndex(g, 0, 2); }, {0, 1, 2, 3}, {2, 0, 1, 3}},
        {"move 2 to 0", [](GateMap& g) { moveGroupIndex(g, 2, 0); }, {0, 1, 2, 3}, {1, 2, 0, 3}},
        {"move to itself", [](GateMap& g) { moveGroupIndex(g, 1, 1); }, {0, 1, 2}, {0, 1, 2}},
        {"ungrouped stay", [](GateMap& g) { moveGroupIndex(g, 0, 1); }, {std::nullopt, 0}, {std::nullopt, 1}},
        {"ends of the range", [](GateMap& g) { moveGroupIndex(g, kMin, kMax); }, {kMin, kMax, 0}, {kMax, kMax - 1, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(groupsAfter(c.op, c.before), c.after) << c.label;
}

// ---- Snapshots -------------------------------------------------------------------------

TEST(GateModelOps, GateSnapshotRoundTrip) {
    std::map<std::string, Sample> doc{{"f1", treeSample()}, {"f2", sample({{"z"}})}};
    // Yields nothing for a sample that does not exist, which is how the snapshot learns to leave
    // it out.
    const auto fetch = [&](const std::string& id) -> std::optional<SampleGates> {
        auto it = doc.find(id);
        if (it == doc.end()) return std::nullopt;
        return SampleGates{it->second.gates, it->second.order};
    };
    // "missing" is skipped and the second f1 adds no entry, so four ids give two snapshots.
    const GateSnapshot snap = gateSnapshot({"f1", "missing", "f2", "f1"}, fetch);
    ASSERT_EQ(snap.size(), 2u);
    const FileWs& f1 = snap.at("f1");
    EXPECT_EQ(f1.gates, doc["f1"].gates);
    EXPECT_EQ(f1.gateOrder, doc["f1"].order);
    // Only gates and their order are captured. The other parts stay unset, so they can be told
    // from parts captured with a value.
    EXPECT_FALSE(f1.spilloverNames || f1.spilloverMat || f1.compHiddenChans || f1.forceKeepChannels);

    std::map<std::string, Ids> restored;
    // The first function decides which samples may be restored, and the second receives the stored
    // gates and does the writing. Refusing f2 must keep the writer from being called for it.
    restoreGateSnapshot(
        snap, [](const std::string& id) { return id != "f2"; },
        [&](const std::string& id, const GateMap&, const GateOrder& order) { restored[id] = order; });
    EXPECT_EQ(restored, (std::map<std::string, Ids>{{"f1", doc["f1"].order}}));

    restored.clear();
    // A null filter means that nothing is held back, so both samples are written.
    restoreGateSnapshot(snap, nullptr, [&](const std::string& id, const GateMap&, const GateOrder& order) {
        restored[id] = order;
    });
    EXPECT_EQ(restored.size(), 2u);
}

// ---- Labels ------------------------------------------------------------------------------

TEST(GateModelOps, QuadGroupIds) {
    const auto gate = [](std::string id, std::optional<std::string> quad) {
        GateObj g;
        g.id = std::move(id);
        g.quadId = std::move(quad);
        return g;
    };
    // The members of q9 are not adjacent: r and b1 stand between them, so the whole list has to be
    // searched and not just the neighbours.
    const std::vector<GateObj> gates{gate("q1", "q9"), gate("q2", "q9"), gate("r", std::nullopt),
                                     gate("q3", "q9"), gate("b1", "q10"), gate("q4", "q9")};
    // A gate without a quadrant id forms a group of its own, so callers can treat single gates and
    // quadrants alike. Only an unset or unknown id gives an empty set.
    struct Case {
        const char* label;
        std::optional<std::string> id;
        IdSet expected;
    } cases[] = {
        {"four quadrants", "q2", {"q1", "q2", "q3", "q4"}},
        {"other group", "b1", {"b1"}},
        {"no quadrant id", "r", {"r"}},
        {"unknown id", "zz", {}},
        {"unset id", std::nullopt, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(quadGroupIds(gates, c.id), c.expected) << c.label;
}

// ---- Naming ----------------------------------------------------------------------------------

TEST(GateModelOps, DefaultGateName) {
    Sample s = sample({{"a", {}, {}, {}, {}, "rect"},
                       {"b", {}, {}, {}, {}, "rect"},
                       {"c", {}, {}, {}, {}, "ellipse"},
                       {"d", {}, {}, {}, {}, "poly"},
                       {"e", {}, {}, {}, {}, "freehand"},
                       {"hidden", {}, {}, {}, {}, "rect", false}});
    // An id in the order with no gate behind it must neither be counted nor cause a failure.
    s.order.push_back("not-in-map");
    // The number is one more than the count of listed gates of that kind. Two listed rects give
    // R3, as the unlisted one is not counted. poly and freehand share a letter and a count, so one
    // of each gives P3. range also uses R but is counted apart from rect, hence R1.
    const std::pair<const char*, const char*> cases[] = {
        {"rect", "R3"},  {"ellipse", "O2"}, {"poly", "P3"},   {"freehand", "P3"},
        {"range", "R1"}, {"quad", "Q"},     {"bisector", "Gate"}, {"", "Gate"},
    };
    for (const auto& [kind, name] : cases) EXPECT_EQ(defaultGateName(s.gates, s.order, kind), name) << kind;
}

TEST(GateModelOps, CleanGateName) {
    // White space is cut at both ends only, so the space inside "CD4 CD8" stays. It follows the
    // Unicode notion of white space, including the wide and no-break spaces. If nothing is left,
    // the name is built from the gate id, and an invalid UTF-8 byte becomes the replacement
    // character.
    struct Case {
        std::optional<std::string> typed;
        std::string expected;
    } cases[] = {
        {"  \n", "Gate g12"},
        {"  CD3  ", "CD3"},
        {std::nullopt, "Gate g12"},
        {"", "Gate g12"},
        {"\t CD4 CD8 \r\n", "CD4 CD8"},
        {"\u3000抗体\u3000", "抗体"},
        {"\u00a0\u2028x\u2029\u0085\u200a", "x"},
        {"\u3000\u00a0", "Gate g12"},
        {"é ", "é"},
        {"\xff ab", "\xef\xbf\xbd ab"},
        {"\u200b", "\u200b"},  // zero width space is no white space
    };
    for (const Case& c : cases) EXPECT_EQ(cleanGateName(c.typed, "g12"), c.expected) << c.typed.value_or("<unset>");
}

// ---- Colours ----------------------------------------------------------------------------------

TEST(GateModelOps, HslColor) {
    // Hue is in degrees, saturation and lightness in percent. For 0, 70, 42 the chroma is 0.84 ×
    // 0.7 = 0.588, so the channels are 0.42 ± 0.294, that is 0.714 and 0.126, which times 255 give
    // b6 and 20. Saturation 300 and lightness 200 are limited to 100.
    struct Case {
        double h, s, l;
        const char* expected;
    } cases[] = {
        {0, 70, 42, "#b62020"},    {120, 70, 42, "#20b620"},  {240, 70, 42, "#2020b6"},
        {200, 70, 42, "#2084b6"},  {360, 70, 42, "#b62020"},
        // The remainder keeps the hue's sign, so a negative hue is not read round the circle.
        {-120, 70, 42, "#b620b6"},
        {0, 0, 50, "#808080"},     {0, 100, 100, "#ffffff"},  {0, 100, 0, "#000000"},
        {60, 100, 50, "#ffff00"},  {0, 300, 50, "#ff0000"},   {0, 70, 200, "#ffffff"},
    };
    for (const Case& c : cases) EXPECT_EQ(hslColor(c.h, c.s, c.l), c.expected) << c.h << " " << c.s << " " << c.l;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // For values that are not finite only the form is fixed: seven characters made of # and hex
    // digits. Which colour comes out is left open.
    for (const auto& [h, s, l] : std::vector<std::tuple<double, double, double>>{
             {nan, 70, 42}, {inf, 70, 42}, {0, nan, 42}, {0, 70, nan}, {0, 70, inf}, {0, 70, -inf}}) {
        const std::string c = hslColor(h, s, l);
        EXPECT_EQ(c.size(), 7u);
        EXPECT_EQ(c.find_first_not_of("#0123456789abcdef"), std::string::npos) << c;
    }
}

TEST(GateModelOps, NewGateColorIsAHueOfTheGatePalette) {
    // The choice varies from call to call, so a single expected colour is impossible. Each draw is
    // checked against the colours of the 360 whole hues instead, and more than one distinct colour
    // must turn up in 200 draws.
    std::set<std::string> palette;
    for (int h = 0; h < 360; ++h) palette.insert(gateColorForHue(h));
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string c = newGateColor();
        EXPECT_TRUE(palette.contains(c)) << c;
        seen.insert(c);
    }
    EXPECT_GT(seen.size(), 1u);
}

// ---- Geometry edits ----------------------------------------------------------------------------

TEST(GateModelOps, SetQuadCenter) {
    GateMap gates;
    const auto quad = [&](std::string id, std::optional<std::string> quadId, GateGeom geom) {
        GateObj g;
        g.id = id;
        g.type = "quad";
        g.quadId = std::move(quadId);
        g.geom = geom;
        gates[id] = g;
    };
    // The centre of the quadrants is at 5, 3. Here it is held in x1 and y0, while the bounds at
    // ±1e12 are the outer edges, which must keep their values when the centre moves.
    GateGeom upperLeft;
    upperLeft.x0 = -1e12;
    upperLeft.x1 = 5;
    upperLeft.y0 = 3;
    upperLeft.y1 = 1e12;
    GateGeom lowerRight;
    lowerRight.x0 = 5;
    lowerRight.x1 = 1e12;
    lowerRight.y0 = -1e12;
    lowerRight.y1 = 3;
    // With no bounds to tell its side, this gate is handled as if it lay right of and above the
    // centre: x0 and y0 are filled in and x1 stays unset.
    GateGeom unset;
    quad("ul", "q1", upperLeft);
    quad("lr", "q1", lowerRight);
    quad("bare", "q1", unset);
    quad("other", "q2", upperLeft);
    quad("none", std::nullopt, upperLeft);
    quad("unlisted", "q1", upperLeft);
    // "unlisted" is in the map but not here, and "missing" is here but not in the map. The first
    // must stay unchanged although its quadrant id fits, and the second must be passed over.
    const GateOrder listed{"ul", "lr", "bare", "other", "none", "missing"};

    setQuadCenter(gates, listed, "q1", 7, 8);
    const GateGeom& ul = gates.at("ul").geom;
    EXPECT_EQ(ul.x0, -1e12);
    EXPECT_EQ(ul.x1, 7);
    EXPECT_EQ(ul.y0, 8);
    EXPECT_EQ(ul.y1, 1e12);
    const GateGeom& lr = gates.at("lr").geom;
    EXPECT_EQ(lr.x0, 7);
    EXPECT_EQ(lr.x1, 1e12);
    EXPECT_EQ(lr.y0, -1e12);
    EXPECT_EQ(lr.y1, 8);
    EXPECT_EQ(gates.at("bare").geom.x0, 7);
    EXPECT_EQ(gates.at("bare").geom.y0, 8);
    EXPECT_FALSE(gates.at("bare").geom.x1);
    EXPECT_EQ(gates.at("other").geom, upperLeft);
    EXPECT_EQ(gates.at("none").geom, upperLeft);
    EXPECT_EQ(gates.at("unlisted").geom, upperLeft);

    // One coordinate that is not finite rejects the whole edit. Each call has one valid value, and
    // comparing the full map shows that this value was not applied on its own.
    const GateMap before = gates;
    setQuadCenter(gates, listed, "q1", std::nan(""), 1);
    setQuadCenter(gates, listed, "q1", 1, std::numeric_limits<double>::infinity());
    EXPECT_EQ(gates, before);
}

TEST(GateModelOps, SetBisectorSplit) {
    GateMap gates;
    // lo and hi are the two sides of one split, so they must end with the same c. x has another
    // quadrant id and keeps its 1.
    for (const auto& [id, quad] : std::vector<std::pair<std::string, std::string>>{{"lo", "q3"}, {"hi", "q3"}, {"x", "q4"}}) {
        GateObj g;
        g.id = id;
        g.type = "bisector";
        g.quadId = quad;
        g.geom.c = 1;
        gates[id] = g;
    }
    setBisectorSplit(gates, {"lo", "hi", "x"}, "q3", 42);
    EXPECT_EQ(gates.at("lo").geom.c, 42);
    EXPECT_EQ(gates.at("hi").geom.c, 42);
    EXPECT_EQ(gates.at("x").geom.c, 1);
    // A split that is not a number is ignored, so the earlier 42 remains.
    setBisectorSplit(gates, {"lo", "hi"}, "q3", std::nan(""));
    EXPECT_EQ(gates.at("lo").geom.c, 42);
}

TEST(GateModelOps, NormalizeBounds) {
    using O = std::optional<double>;
    // The axes are handled separately, and a pair is swapped only when both bounds are set and
    // reversed: 10 and 2 become 2 and 10. A single bound has nothing to be compared with and stays
    // on its side.
    struct Case {
        const char* label;
        O x0, x1, y0, y1;
        O ex0, ex1, ey0, ey1;
    } cases[] = {
        {"x swapped, no y", 10, 2, {}, {}, 2, 10, {}, {}},
        {"both swapped", 10, 2, 5, -5, 2, 10, -5, 5},
        {"already ordered", 1, 2, 3, 4, 1, 2, 3, 4},
        {"one bound missing", 10, {}, 5, {}, 10, {}, 5, {}},
        {"equal", 3, 3, 3, 3, 3, 3, 3, 3},
    };
    for (const Case& c : cases) {
        GateMap gates;
        GateObj g;
        g.id = "g1";
        g.geom.x0 = c.x0;
        g.geom.x1 = c.x1;
        g.geom.y0 = c.y0;
        g.geom.y1 = c.y1;
        gates["g1"] = g;
        normalizeBounds(gates, "g1");
        // An unknown id changes nothing and must not add a gate to the map.
        normalizeBounds(gates, "missing");
        const GateGeom& r = gates.at("g1").geom;
        EXPECT_EQ(r.x0, c.ex0) << c.label;
        EXPECT_EQ(r.x1, c.ex1) << c.label;
        EXPECT_EQ(r.y0, c.ey0) << c.label;
        EXPECT_EQ(r.y1, c.ey1) << c.label;
    }
}

}  // namespace
