// The gate colour mode: raw values and recolouring of gate shapes and labels.
// ctest-labels: annot

#include "VeziDova/plot/GateColorModeCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null colour leaves the key out altogether, which is a different input from a gate with an
// empty colour string.
JSONObject gate(const char* color) {
    JSONObject g;
    g.set("type", JSONValue("rect"));
    if (color) g.set("color", JSONValue(color));
    return g;
}

// One gate has no colour and the other has one, so recolouring is tried both as an insert and as
// an overwrite. The title is there to show that keys outside the gate list survive.
JSONObject payloadWithGates() {
    JSONObject p;
    p.set("title", JSONValue("plot"));
    p.set("gates", JSONValue(JSONValue::Array{JSONValue(gate(nullptr)), JSONValue(gate("#e11"))}));
    return p;
}

PlotLabels::Label label(std::string role, std::string color) {
    PlotLabels::Label l;
    l.role = std::move(role);
    l.color = std::move(color);
    return l;
}

TEST(GateColorModeCoreTest, RawValues) {
    EXPECT_EQ(GateColorModeCore(GateColorModeCore::black).rawValue(), "black");
    EXPECT_EQ(GateColorModeCore(GateColorModeCore::colored).rawValue(), "colored");
    EXPECT_EQ(GateColorModeCore::fromRawValue("colored"), GateColorModeCore(GateColorModeCore::colored));
    // The match is exact: case counts, spaces are not trimmed, and an unknown or empty string
    // gives no mode instead of a default.
    for (const char* bad : {"Black", " colored", "colored ", "", "none"})
        EXPECT_FALSE(GateColorModeCore::fromRawValue(bad)) << bad;
}

TEST(GateColorModeCoreTest, ColoredLeavesEverything) {
    JSONObject p = payloadWithGates();
    GateColorModeCore::applyToGates(p, GateColorModeCore::colored);
    // The expected value is built afresh, so it cannot have been touched by the call being tested.
    EXPECT_TRUE(jsonObjectEquals(p, payloadWithGates()));
    std::vector<PlotLabels::Label> labels{label("gname_0", "#e11")};
    GateColorModeCore::applyToGateLabels(labels, GateColorModeCore::colored);
    EXPECT_EQ(labels[0].color, "#e11");
}

TEST(GateColorModeCoreTest, BlackRecoloursEveryGateShape) {
    JSONObject p = payloadWithGates();
    GateColorModeCore::applyToGates(p, GateColorModeCore::black);
    const JSONValue::Array& gates = *p.find("gates")->ifArray();
    ASSERT_EQ(gates.size(), 2u);
    for (const JSONValue& g : gates) {
        // The first gate had no colour before, so black must add the key; otherwise there would be
        // nothing here to dereference.
        EXPECT_EQ(*g.ifObject()->find("color")->ifString(), "#000000");
        EXPECT_EQ(*g.ifObject()->find("type")->ifString(), "rect");
    }
    EXPECT_EQ(*p.find("title")->ifString(), "plot");
}

TEST(GateColorModeCoreTest, BlackLeavesPayloadsWithoutAGateList) {
    JSONObject none;
    none.set("title", JSONValue("x"));
    JSONObject wrongShape;
    wrongShape.set("gates", JSONValue("not a list"));
    JSONObject mixed;
    // One entry that is not an object blocks the whole list: the valid "#e11" gate beside the
    // number 3.0 keeps its colour too, so a payload is never half recoloured.
    mixed.set("gates", JSONValue(JSONValue::Array{JSONValue(gate("#e11")), JSONValue(3.0)}));
    for (JSONObject* p : {&none, &wrongShape, &mixed}) {
        const JSONObject before = *p;
        GateColorModeCore::applyToGates(*p, GateColorModeCore::black);
        EXPECT_TRUE(jsonObjectEquals(*p, before));
    }
}

TEST(GateColorModeCoreTest, BlackRecoloursGateNameLabelsOnly) {
    // Labels are picked by the role prefix "gname_". A bare "gname_" with no number still matches,
    // while "gstat_3" keeps its colour although it carries the same number as "gname_3".
    std::vector<PlotLabels::Label> labels{label("gname_3", "#e11"), label("gstat_3", "#e11"), label("xlab", "#333"),
                                          label("gname_", "#0f0")};
    GateColorModeCore::applyToGateLabels(labels, GateColorModeCore::black);
    EXPECT_EQ(labels[0].color, "#000000");
    EXPECT_EQ(labels[1].color, "#e11");
    EXPECT_EQ(labels[2].color, "#333");
    EXPECT_EQ(labels[3].color, "#000000");
    EXPECT_EQ(labels.size(), 4u);
}

}  // namespace
