// Gates copied between samples of other instruments and panels land on the
// channels of the same short names, and never on a channel the target lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"

namespace orvtest {
namespace {

// Every channel holds e + its own offset whatever its position, so a gate
// copied onto the right channels keeps its count in every sample.
FCSFixture panel(const std::vector<std::string>& channels) {
    static const std::map<std::string, double> offsets{
        {"FSC-H", 0}, {"SSC-H", 1000}, {"FL1-H", 2000}, {"FL2-H", 3000}, {"FL3-H", 4000}};
    FCSFixture f = fixture(channels, 100);
    f.generator = [channels](int64_t e, size_t j) { return static_cast<double>(e) + offsets.at(channels[j]); };
    return f;
}

class ModelGateChannels : public ModelTest {
protected:
    // a and b come from one instrument in two channel orders; c has only the
    // scatter channels, d has FL1 but not FL2.
    void SetUp() override {
        ModelTest::SetUp();
        model = makeModel();
        a = add(*model, "a.fcs", panel({"FSC-H", "SSC-H", "FL1-H", "FL2-H"}));
        b = add(*model, "b.fcs", panel({"FL1-H", "FL2-H", "FSC-H", "SSC-H"}));
        c = add(*model, "c.fcs", panel({"FSC-H", "SSC-H"}));
        d = add(*model, "d.fcs", panel({"FSC-H", "SSC-H", "FL3-H", "FL1-H"}));
        log.install(*model);
    }

    std::string gateOn(const std::string& sample, int64_t x, std::optional<int64_t> y, double lo, double hi,
                       const std::string& name, const std::optional<std::string>& parent = std::nullopt,
                       bool propagate = true) {
        OrvantaApp::RectGateOptions o;
        o.name = name;
        o.parentId = parent;
        o.propagate = propagate;
        o.recordUndo = false;
        return *model->addRectGate(sample, x, y, lo, hi, y ? *y * 1000.0 : 0, y ? *y * 1000.0 + 50 : 0, o);
    }

    // The gate of that name in the sample, or nothing.
    const GateObj* named(const std::string& sample, const std::string& name) const {
        for (const auto& [id, gate] : model->loadedFile(sample)->gateMap())
            if (gate.name == name) return &gate;
        return nullptr;
    }

    std::string leftOutStatus(const std::string& names) const {
        return AppLocalization::format("%@ には同じ名前のチャンネルがないため、ゲートをコピーしませんでした", names);
    }

    std::shared_ptr<OrvantaApp> model;
    std::string a, b, c, d;
    CallbackLog log;
};

TEST_F(ModelGateChannels, PropagationFindsEachChannelByItsShortName) {
    struct Case {
        std::string name;
        int64_t x;
        std::optional<int64_t> y;
        // Channels of the copy in b, c and d; -1: no copy.
        std::vector<std::pair<int64_t, std::optional<int64_t>>> copies;
        std::string leftOut;
    };
    const std::vector<Case> cases{
        {"scatter", 0, 1, {{2, 3}, {0, 1}, {0, 1}}, ""},
        {"fluorescence", 2, 3, {{0, 1}, {-1, {}}, {-1, {}}}, "c, d"},
        {"FL1 range", 2, std::nullopt, {{0, {}}, {-1, {}}, {3, {}}}, "c"},
    };
    const std::vector<std::string> targets{b, c, d};
    for (const Case& k : cases) {
        log.clear();
        const std::string id = gateOn(a, k.x, k.y, k.x * 1000.0, k.x * 1000.0 + 50, k.name);
        for (size_t t = 0; t < targets.size(); ++t) {
            const GateObj* copy = named(targets[t], k.name);
            if (k.copies[t].first < 0) {
                EXPECT_EQ(copy, nullptr) << k.name << " in " << targets[t];
                continue;
            }
            ASSERT_NE(copy, nullptr) << k.name << " in " << targets[t];
            EXPECT_EQ(copy->xChan, k.copies[t].first) << k.name << " in " << targets[t];
            EXPECT_EQ(copy->yChan, k.copies[t].second) << k.name << " in " << targets[t];
            EXPECT_EQ(model->populationCount(targets[t], copy->id), model->populationCount(a, id))
                << k.name << " in " << targets[t];
        }
        if (k.leftOut.empty())
            EXPECT_TRUE(log.statuses.empty()) << k.name;
        else
            EXPECT_EQ(log.statuses, std::vector<std::string>{leftOutStatus(k.leftOut)}) << k.name;
    }
    EXPECT_EQ(model->populationCount(a, named(a, "fluorescence")->id), 51);
}

TEST_F(ModelGateChannels, ASubtreeGoesWholeOrNotAtAll) {
    const std::string scatter = gateOn(a, 0, 1, 0, 50, "cells", std::nullopt, false);
    gateOn(a, 2, 3, 2000, 2050, "FL gate", scatter, false);
    const int64_t before = model->nextGid();
    model->propagateGate(a, scatter);
    // b takes the pair on its own channels; c, which lacks FL1 and FL2, takes neither.
    ASSERT_NE(named(b, "FL gate"), nullptr);
    EXPECT_EQ(named(b, "FL gate")->xChan, 0);
    EXPECT_EQ(named(b, "FL gate")->parentId, named(b, "cells")->id);
    EXPECT_EQ(named(c, "cells"), nullptr);
    EXPECT_EQ(named(d, "cells"), nullptr);
    // Copies left out take no gate numbers.
    EXPECT_EQ(model->nextGid(), before + 2);
    EXPECT_EQ(log.statuses.back(), leftOutStatus("c, d"));
}

TEST_F(ModelGateChannels, ApplyingToASampleWithoutTheChannelsChangesNothing) {
    const std::string fl = gateOn(a, 2, 3, 2000, 2050, "FL gate", std::nullopt, false);
    log.clear();
    model->applyGateToSample(a, fl, c, std::nullopt);
    EXPECT_EQ(named(c, "FL gate"), nullptr);
    EXPECT_EQ(model->undoLedger().gateUndoCount(), 0);
    EXPECT_EQ(log.statuses, std::vector<std::string>{leftOutStatus("c")});

    model->applyGateToSample(a, fl, b, std::nullopt);
    ASSERT_NE(named(b, "FL gate"), nullptr);
    EXPECT_EQ(named(b, "FL gate")->xChan, 0);
    EXPECT_EQ(named(b, "FL gate")->yChan, 1);
}

TEST_F(ModelGateChannels, GroupGatesAndPromotionUseTheMembersChannels) {
    const std::string scatter = gateOn(a, 0, 1, 0, 50, "cells", std::nullopt, false);
    const std::string fl = gateOn(a, 2, 3, 2000, 2050, "FL gate", scatter, false);
    const int64_t group = model->addGroup("mixed", {a, b, c});
    log.clear();
    model->promoteGate(a, fl, group);
    // b gets the chain and the gate on its channels; c is left out and named.
    const auto bCopies = [&] {
        std::vector<const GateObj*> out;
        for (const auto& [id, gate] : model->loadedFile(b)->gateMap())
            if (gate.name == "FL gate") out.push_back(&gate);
        return out;
    }();
    ASSERT_EQ(bCopies.size(), 1u);
    EXPECT_EQ(bCopies[0]->xChan, 0);
    ASSERT_TRUE(bCopies[0]->parentId);
    EXPECT_EQ(model->loadedFile(b)->gateMap().at(*bCopies[0]->parentId).xChan, 2);
    EXPECT_EQ(named(c, "FL gate"), nullptr);
    EXPECT_EQ(named(c, "cells"), nullptr);
    EXPECT_EQ(log.statuses.back(), leftOutStatus("c"));
}

TEST_F(ModelGateChannels, ASampleAddedLaterTakesTheLinkedGatesOnItsOwnChannels) {
    const std::string fl = gateOn(a, 2, 3, 2000, 2050, "FL gate", std::nullopt, false);
    const std::string scatter = gateOn(a, 0, 1, 0, 50, "cells", std::nullopt, false);
    editGates(*model, a, [&](OrvantaApp::GateMap& gates) {
        gates.at(fl).linkId = "L1";
        gates.at(scatter).linkId = "L2";
    });
    const std::string e = add(*model, "e.fcs", panel({"SSC-H", "FSC-H"}));
    EXPECT_EQ(named(e, "FL gate"), nullptr);
    ASSERT_NE(named(e, "cells"), nullptr);
    EXPECT_EQ(named(e, "cells")->xChan, 1);
    EXPECT_EQ(named(e, "cells")->yChan, 0);
}

TEST_F(ModelGateChannels, TheLastViewOfLinkedGatesNamesEachSamplesOwnChannels) {
    const std::string fl = gateOn(a, 2, 3, 2000, 2050, "FL gate");
    const std::string range = gateOn(a, 2, std::nullopt, 2000, 2050, "FL1 range");
    // Copies made by propagation carry no link; link them as a workspace file would.
    for (const std::string& sample : {a, b, c, d})
        editGates(*model, sample, [&](OrvantaApp::GateMap& gates) {
            for (auto& [id, gate] : gates) gate.linkId = gate.name;
        });
    model->setGateLastAxes(a, fl, 2, 3, "pseudo");
    ASSERT_TRUE(named(b, "FL gate")->lastAxes);
    EXPECT_EQ(named(b, "FL gate")->lastAxes->x, 0);
    EXPECT_EQ(named(b, "FL gate")->lastAxes->y, 1);
    EXPECT_EQ(named(a, "FL gate")->lastAxes->x, 2);
    // d has FL1 but no FL2: its copy of the FL1 range keeps no two-channel view.
    model->setGateLastAxes(a, range, 2, 3, "pseudo");
    ASSERT_NE(named(d, "FL1 range"), nullptr);
    EXPECT_FALSE(named(d, "FL1 range")->lastAxes);
    model->setGateLastAxes(a, range, 2, std::nullopt, "hist");
    ASSERT_TRUE(named(d, "FL1 range")->lastAxes);
    EXPECT_EQ(named(d, "FL1 range")->lastAxes->x, 3);
}

}  // namespace
}  // namespace orvtest
