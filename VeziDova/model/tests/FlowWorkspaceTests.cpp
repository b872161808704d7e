/*
 * Checks that a workspace survives being written to JSON and read back, and that damaged or odd
 * input turns into absent or default values instead of errors. Text passes through parseJSON into
 * FlowWorkspace::fromJSON, and the way back runs through the RiduWrite functions, whose entries
 * writeAnalysis joins into one top-level object. richWorkspace supplies the data that the
 * round-trip tests compare and that the garbage test spoils one node at a time. The tests at the
 * end cover the axis settings, where stored values are held within limits and missing ones are
 * derived from the channel's range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text must hold an object at the top, because the pointer from ifObject is dereferenced
// unchecked. Parse errors leave as exceptions.
FlowWorkspace readText(const std::string& text) {
    JSONValue v = parseJSON(text);
    return FlowWorkspace::fromJSON(*v.ifObject());
}

// The sample "s" of a workspace whose "files" holds only it.
FileWs readSample(const std::string& sampleJSON) {
    FlowWorkspace ws = readText(R"({"files":{"s":)" + sampleJSON + "}}");
    // The index below would create an empty sample if "s" were missing, so this count is what
    // tells a lost sample from an empty one.
    EXPECT_EQ(ws.files.size(), 1u);
    return ws.files["s"];
}

// Sorts the keys, so comparisons do not depend on the order in which they were written. The value
// must be an object.
std::vector<std::string> keysOf(const JSONValue& v) {
    std::vector<std::string> keys;
    for (const auto& [k, _] : *v.ifObject()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A channel without parameters still gets an entry, an empty object, because the reader keeps such
// channels and the round trip compares them.
JSONValue paramMapJSON(const AxisParamMap& map) {
    JSONObject out;
    for (const auto& [channel, params] : map) {
        JSONObject inner;
        for (const auto& [name, value] : params) inner.set(name, JSONValue(value));
        out.set(channel, JSONValue(std::move(inner)));
    }
    return JSONValue(std::move(out));
}

// What the shell's workspace writer puts at the top level for a workspace:
// the samples under "files", the settings entries, and the "linParams" the
// file was loaded with (here: the workspace's own).
JSONObject writeAnalysis(const FlowWorkspace& ws) {
    JSONObject extras;
    JSONObject files;
    for (const auto& [name, file] : ws.files) files.set(name, RiduWrite::fileEntry(file));
    extras.set("files", JSONValue(std::move(files)));
    // The scale, the text style flags and the script are fixed values that FlowWorkspace does not
    // supply. Keeping them constant lets two saves be compared byte for byte.
    for (auto& [key, value] : RiduWrite::settingsEntries(ws.axisTrans, ws.biexParams, ws.logParams, 0.75, true,
                                                         false, std::string("sup")))
        extras.set(key, value);
    // settingsEntries returns no "linParams", so they are added here; without this the linear
    // settings would vanish in every round trip.
    extras.set("linParams", paramMapJSON(ws.linParams));
    return extras;
}

// Compares gate by gate before comparing whole samples, so that a mismatch prints the two gates as
// JSON. The ASSERT macros return from this helper alone, which is why it must return void and why
// a caller carries on after a failure.
void expectSameWorkspace(const FlowWorkspace& a, const FlowWorkspace& b) {
    // Equal counts together with every name of a being found in b mean that both hold the same set
    // of names.
    EXPECT_EQ(a.files.size(), b.files.size());
    for (const auto& [name, file] : a.files) {
        auto it = b.files.find(name);
        ASSERT_NE(it, b.files.end()) << name;
        for (const auto& [key, gate] : file.gates) {
            auto g = it->second.gates.find(key);
            ASSERT_NE(g, it->second.gates.end()) << name << "/" << key;
            EXPECT_TRUE(gate == g->second) << name << "/" << key << "\n"
                                           << writeJSON(RiduWrite::gateEntry(gate)) << "\n"
                                           << writeJSON(RiduWrite::gateEntry(g->second));
        }
        // Catches what the gate loop cannot see: gates that exist only in b, the gate order, the
        // spillover and the channel lists.
        EXPECT_TRUE(file == it->second) << name;
    }
    EXPECT_EQ(a.axisTrans, b.axisTrans);
    EXPECT_EQ(a.biexParams, b.biexParams);
    EXPECT_EQ(a.logParams, b.logParams);
    EXPECT_EQ(a.linParams, b.linParams);
}

// A workspace that uses every field of every record, each gate kind, and the
// forms that survive a save and a load (no "-A" channel keys, points of two
// numbers, spillover with both parts).
FlowWorkspace richWorkspace() {
    using Pts = std::vector<std::vector<double>>;
    FileWs a;
    {
        GateGeom rect;
        rect.x0 = 100;
        rect.x1 = 5000.5;
        rect.y0 = -20;
        rect.y1 = 1e5;
        GateObj g1("g1", std::nullopt, 0, 1, "rect", rect, "#ff8800", "Lymphocytes", "link-1", std::nullopt, 2, true,
                   GateObj::LastAxes(0, 1, "pseudo"), 4.5, -3.25);
        // Entries in extra belong to no field and must still survive a save and a load, including
        // nested nulls, booleans and escaped characters.
        g1.extra.set("note", JSONValue("kept"));
        g1.extra.set("nested", parseJSON(R"({"a":[1,null,true,{"b":"\u00e9"}]})"));
        a.gates["g1"] = g1;

        GateGeom poly;
        poly.poly = Pts{{1, 2}, {3.5, 4}, {-5, 6e10}};
        poly.gateChX = FjChanDef{"linear", -100, 262144, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt};
        // The positional values follow the field order of FjChanDef, so after the two absent ones
        // come pos 4.42, neg 0.5, width -1000 and length 4096.
        poly.gateChY = FjChanDef{"biex", 0, 262144, std::nullopt, std::nullopt, 4.42, 0.5, -1000, 4096};
        a.gates["g2"] = GateObj("g2", "g1", 2, 3, "poly", poly, std::nullopt, "CD4+", std::nullopt, std::nullopt,
                                std::nullopt, false, std::nullopt, std::nullopt, std::nullopt);

        GateGeom ellipse;
        ellipse.cx = 0.5;
        ellipse.cy = 0.25;
        ellipse.rx = 0.1;
        ellipse.ry = 0.05;
        // The ellipse carries both its own centre, radii and angle and the separate ch fields, so
        // a reader or writer that mixed up the two sets would show here.
        ellipse.angle = -0.7853981633974483;
        ellipse.space = "disp";
        ellipse.gateRes = 256;
        ellipse.gateChX = FjChanDef{"log", 0, 262144, 1, 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        ellipse.gateChY = ellipse.gateChX;
        ellipse.chCx = 128;
        ellipse.chCy = 100;
        ellipse.chRx = 20;
        ellipse.chRy = 10;
        ellipse.chAngle = 0.3;
        a.gates["g3"] = GateObj("g3", "g1", 2, 3, "ellipse", ellipse, "#00ff00", std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, false, GateObj::LastAxes(2, std::nullopt, "hist"),
                                std::nullopt, std::nullopt);

        GateGeom free;
        // A polygon that is present but has no points. It must come back as an empty list, not as
        // an absent one.
        free.poly = Pts{};
        a.gates["g4"] = GateObj("g4", "g2", 2, 3, "freehand", free, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt);

        // Marks the open sides of a quadrant. It is large but finite, because JSON has no way to
        // write infinity.
        const double open = 1e12;
        const double quads[4][4] = {{-open, 1000, 500, open}, {1000, open, 500, open}, {-open, 1000, -open, 500},
                                    {1000, open, -open, 500}};
        // The four quadrants meet at x = 1000, y = 500 and share the quadId "quad-1"; each is a
        // gate of its own, q1 to q4.
        for (int i = 0; i < 4; ++i) {
            GateGeom q;
            q.x0 = quads[i][0];
            q.x1 = quads[i][1];
            q.y0 = quads[i][2];
            q.y1 = quads[i][3];
            const std::string id = "q" + std::to_string(i + 1);
            a.gates[id] = GateObj(id, "g1", 2, 3, "quad", q, std::nullopt, "Q" + std::to_string(i + 1),
                                  std::nullopt, "quad-1", std::nullopt, false, std::nullopt, std::nullopt,
                                  std::nullopt);
        }

        GateGeom range;
        range.x0 = 10;
        range.x1 = 20;
        // The 0 among the absent arguments is a present value and must be read back as 0, not as
        // missing.
        a.gates["r1"] = GateObj("r1", std::nullopt, 4, std::nullopt, "range", range, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, 0, false, std::nullopt, std::nullopt, std::nullopt);

        // Two halves of a bisector saved without a quadId: the id is made up on
        // every load and never written.
        for (const char* side : {"hi", "lo"}) {
            // Both halves carry the same cut value and differ in side alone.
            GateGeom b;
            b.c = 1500;
            b.side = side;
            // The quadId has to match, character for character, what the reader makes up from the
            // parent, the channel and the cut value: g1, 4 and 1500 written as 1500.0.
            GateObj g(std::string("b-") + side, "g1", 4, std::nullopt, "bisector", b, std::nullopt, std::nullopt,
                      std::nullopt, "bisector:g1/4/1500.0", std::nullopt, false, std::nullopt, std::nullopt,
                      std::nullopt);
            // This flag makes the writer leave the id out. If it were false the id would be saved,
            // and the later search for "bisector:g1" in the text would find it.
            g.quadIdSynthesized = true;
            a.gates[g.id] = g;
        }
        GateGeom b;
        // This bisector has a quadId of its own, "bis-7", which is saved like any other field.
        b.c = 0.125;
        b.side = "lo";
        a.gates["b7"] = GateObj("b7", std::nullopt, 5, std::nullopt, "bisector", b, std::nullopt, std::nullopt,
                                std::nullopt, "bis-7", std::nullopt, true, std::nullopt, std::nullopt, std::nullopt);

        // Stored under another key than its id.
        a.gates["g8"] = GateObj("g8-copy", "g1", 0, 1, "rect", rect, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt);

        // The order lists map keys, so it names "g8" and not the id "g8-copy". It also names
        // "gone", for which there is no gate; the list must survive unchanged all the same.
        a.gateOrder = {"g1", "g2", "g3", "g4", "q1", "q2", "q3", "q4", "r1", "b-hi", "b-lo", "b7", "g8", "gone"};
        // Names and matrix are both set because the writer drops the spillover when the matrix is
        // missing.
        a.spilloverNames = std::vector<std::string>{"FL1-A", "FL2-A"};
        a.spilloverMat = Pts{{1, 0.125}, {0.0625, 1}};
        a.compHiddenChans = std::vector<int64_t>{0, 3, -1};
        // Channel lists keep the "-A" ending and the repeated name, unlike the keys of the
        // settings maps, which lose the ending on reading.
        a.forceKeepChannels = std::vector<std::string>{"FSC-A", "FL1-A", "FL1-A"};
    }
    FileWs b;
    // An empty hidden-channel list is written and comes back as present, so it can stand in a
    // round trip; an empty forceKeepChannels would not survive.
    b.compHiddenChans = std::vector<int64_t>{};
    FileWs c;
    c.gates["g1"] = GateObj("g1", std::nullopt, 0, 1, "rect", GateGeom{}, std::nullopt, "\xE6\x97\xA5\xE6\x9C\xAC",
                            std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt,
                            std::nullopt);
    c.gateOrder = {"g1"};

    FlowWorkspace ws;
    ws.files["A1.fcs"] = a;
    ws.files["B2.fcs"] = b;
    ws.files["\xE6\x97\xA5\xE6\x9C\xAC.fcs"] = c;
    // The keys are already without "-A", since the reader would strip it and the comparison would
    // fail. "SSC-H" has another ending and stays whole.
    ws.axisTrans = {{"FL1", "biex"}, {"FSC", "linear"}, {"SSC-H", "log"}};
    // "custom" shows that parameter names are not checked against a list, and "FL2" that a channel
    // without parameters stays in the map.
    ws.biexParams = {{"FL1", {{"cof", 50}, {"fjPos", 4.2}, {"custom", 3}}}, {"FL2", {}}};
    ws.logParams = {{"SSC-H", {{"min", 1}, {"max", 262144}}}};
    ws.linParams = {{"FSC", {{"min", -5}, {"max", 1000}}}};
    return ws;
}

// ---- records ------------------------------------------------------------------

TEST(FileWs, EmptySamplesCompareByPresenceOfOptionalLists) {
    EXPECT_TRUE(FileWs{} == FileWs{});
    FileWs names;
    // A list that is present but empty is not equal to an absent one, although both hold no names.
    names.spilloverNames = std::vector<std::string>{};
    EXPECT_FALSE(FileWs{} == names);
    FileWs keep;
    keep.forceKeepChannels = std::vector<std::string>{};
    EXPECT_FALSE(FileWs{} == keep);

    // Lists keep order and duplicates: they are not sets.
    FileWs x, y;
    x.forceKeepChannels = std::vector<std::string>{"FL1", "FL2"};
    y.forceKeepChannels = std::vector<std::string>{"FL2", "FL1"};
    EXPECT_FALSE(x == y);
    y.forceKeepChannels = std::vector<std::string>{"FL1", "FL2", "FL2"};
    EXPECT_FALSE(x == y);

    // Gate keys are texts and compare by canonical equivalence.
    FileWs pre, dec;
    // The two keys spell the same word with different bytes: one has a single code point for the
    // accented e, the other a plain e followed by a combining accent.
    pre.gates["caf\xC3\xA9"] = GateObj{};
    dec.gates["cafe\xCC\x81"] = GateObj{};
    EXPECT_TRUE(pre == dec);
    // Changing a field under one spelling must break the equality, which shows that gates matched
    // by equivalent keys are really compared.
    dec.gates["cafe\xCC\x81"].xChan = 1;
    EXPECT_FALSE(pre == dec);
}

// ---- writer -------------------------------------------------------------------

TEST(RiduWrite, GateWithNothingOptionalWritesFourKeys) {
    GateObj g("g1", std::nullopt, 3, std::nullopt, "range", GateGeom{}, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt);
    JSONValue v = RiduWrite::gateEntry(g);
    EXPECT_EQ(keysOf(v), (std::vector<std::string>{"geom", "id", "type", "xChan"}));
    // An empty geometry is written as an empty object; the key itself is not left out.
    EXPECT_TRUE(v.member("geom")->ifObject()->empty());
    EXPECT_EQ(*v.member("xChan")->ifNumber(), 3);
    EXPECT_FALSE(v.member("unique"));

    // The flag is written when true and omitted when false, so a missing key has to be read as
    // false.
    g.unique = true;
    EXPECT_TRUE(RiduWrite::gateEntry(g).member("unique")->equals(JSONValue(true)));
}

TEST(RiduWrite, GateQuadIdAndExtra) {
    GateObj g("g1", "g0", 3, std::nullopt, "bisector", GateGeom{}, std::nullopt, std::nullopt, std::nullopt,
              "bisector:g0/3/nil", std::nullopt, false, GateObj::LastAxes(3, std::nullopt, "hist"), std::nullopt,
              std::nullopt);
    EXPECT_EQ(*RiduWrite::gateEntry(g).member("quadId")->ifString(), "bisector:g0/3/nil");
    // The id text stays as it was; the flag alone decides whether it is written.
    g.quadIdSynthesized = true;
    EXPECT_FALSE(RiduWrite::gateEntry(g).member("quadId"));

    // The first two entries collide with real fields and must lose to them. "future" matches no
    // field and is written as it is.
    g.extra.set("id", JSONValue("from-extra"));
    g.extra.set("lastAxes", JSONValue(1));
    g.extra.set("future", parseJSON(R"([1,{"x":null}])"));
    JSONValue v = RiduWrite::gateEntry(g);
    EXPECT_EQ(*v.member("id")->ifString(), "g1");  // the field wins over a kept entry
    // The y of lastAxes is absent, so its key is left out instead of being written as null.
    EXPECT_TRUE(v.member("lastAxes")->equals(parseJSON(R"({"x":3,"type":"hist"})")));
    EXPECT_TRUE(v.member("future")->equals(parseJSON(R"([1,{"x":null}])")));
}

TEST(RiduWrite, SampleEntry) {
    FileWs f;
    JSONValue v = RiduWrite::fileEntry(f);
    // The gates and their order are written even when empty, while the other lists need a value.
    EXPECT_EQ(writeJSON(v), R"({"gates":{},"gateOrder":[]})");

    // Three cases of "nothing much to save" that end differently: names without a matrix are
    // dropped, an empty forceKeepChannels is dropped, and an empty compHiddenChans is written as
    // [].
    f.spilloverNames = std::vector<std::string>{"FL1"};
    f.forceKeepChannels = std::vector<std::string>{};
    f.compHiddenChans = std::vector<int64_t>{};
    v = RiduWrite::fileEntry(f);
    EXPECT_FALSE(v.member("spillover"));  // names without a matrix
    EXPECT_FALSE(v.member("forceKeepChannels"));
    EXPECT_TRUE(v.member("compHiddenChans")->equals(parseJSON("[]")));

    f.spilloverMat = std::vector<std::vector<double>>{{1}};
    f.forceKeepChannels = std::vector<std::string>{"FL2", "FL1"};
    // The order 5, 2 must be kept; sorting the list would fail the comparison below.
    f.compHiddenChans = std::vector<int64_t>{5, 2};
    v = RiduWrite::fileEntry(f);
    EXPECT_TRUE(v.member("spillover")->equals(parseJSON(R"({"names":["FL1"],"mat":[[1]]})")));
    EXPECT_TRUE(v.member("forceKeepChannels")->equals(parseJSON(R"(["FL2","FL1"])")));
    EXPECT_TRUE(v.member("compHiddenChans")->equals(parseJSON("[5,2]")));
}

TEST(RiduWrite, Groups) {
    // A group marked as holding all samples is written without its file names and colour, although
    // both are given here. The last group has no files and keeps an empty list, so it differs from
    // an all-samples group.
    const std::vector<RiduWrite::GroupInfo> groups = {
        {"All Samples", true, {"a.fcs"}, std::string("#112233")},
        {"Controls", false, {"b.fcs", "a.fcs"}, std::string("#aabbcc")},
        {"Empty", false, {}, std::nullopt},
    };
    // Compares the exact text, so the order of the keys is fixed as well as their values.
    EXPECT_EQ(writeJSON(RiduWrite::groupEntry(groups)),
              R"([{"name":"All Samples","all":true},)"
              R"({"name":"Controls","fileNames":["b.fcs","a.fcs"],"color":"#aabbcc"},)"
              R"({"name":"Empty","fileNames":[]}])");
    EXPECT_EQ(writeJSON(RiduWrite::groupEntry({})), "[]");
}

TEST(RiduWrite, SettingsEntries) {
    JSONObject s = RiduWrite::settingsEntries({{"FL1", "biex"}}, {{"FL1", {{"cof", 5}}}}, {}, 0.5, true, false,
                                              std::nullopt);
    EXPECT_EQ(keysOf(JSONValue(s)),
              (std::vector<std::string>{"axisTrans", "biexParams", "compAxisRedScale", "layoutDefaults", "logParams"}));
    EXPECT_TRUE(JSONValue(s).equals(parseJSON(R"({"axisTrans":{"FL1":"biex"},"biexParams":{"FL1":{"cof":5}},
        "logParams":{},"compAxisRedScale":0.5,
        "layoutDefaults":{"textStyleDefaults":{"bold":true,"italic":false,"script":null}}})")));
    // A given script is written as text, whereas the absent one above is written as null and not
    // left out.
    s = RiduWrite::settingsEntries({}, {}, {}, 1, false, true, std::string("sub"));
    EXPECT_EQ(*s.find("layoutDefaults")->member("textStyleDefaults")->member("script")->ifString(), "sub");
}

// ---- reader -------------------------------------------------------------------

TEST(FlowWorkspaceFromJSON, MissingOrWronglyTypedTopLevelKeysLeaveTheirPartEmpty) {
    // The first text has no keys, the second a wrong type under each key. In the third, biexParams
    // and logParams are proper objects whose single channel holds a wrong value, so the channel
    // itself is skipped.
    for (const char* text :
         {"{}", R"({"files":[],"axisTrans":"x","biexParams":[1],"logParams":null,"linParams":7})",
          R"({"files":"A1.fcs","axisTrans":[["FL1","log"]],"biexParams":{"FL1":[1]},"logParams":{"FL1":3}})"}) {
        FlowWorkspace ws = readText(text);
        EXPECT_TRUE(ws.files.empty()) << text;
        EXPECT_TRUE(ws.axisTrans.empty()) << text;
        EXPECT_TRUE(ws.biexParams.empty()) << text;
        EXPECT_TRUE(ws.logParams.empty()) << text;
        EXPECT_TRUE(ws.linParams.empty()) << text;
    }
}

TEST(FlowWorkspaceFromJSON, SamplesAndGates) {
    FlowWorkspace ws = readText(R"({"files":{
        "text.fcs":"oops", "null.fcs":null, "arr.fcs":[1],
        "a.fcs":{"gates":{"g5":{"type":"rect"},"g6":{"type":"rect","id":"g9"},
                          "bad1":{},"bad2":{"id":"x"},"bad3":[],"bad4":"rect"},
                 "gateOrder":["g5",7,null,"g6","g5"]}}})");
    // A sample whose value is no object still counts: its name is kept and its content is empty,
    // so all four names are present.
    EXPECT_EQ(ws.files.size(), 4u);
    for (const char* name : {"text.fcs", "null.fcs", "arr.fcs"}) EXPECT_TRUE(ws.files[name] == FileWs{}) << name;
    const FileWs& a = ws.files["a.fcs"];
    // Two gates remain of six: bad1 and bad2 have no type, and bad3 and bad4 are no objects.
    ASSERT_EQ(a.gates.size(), 2u);
    // Without an "id" entry the gate takes its key as id.
    EXPECT_EQ(a.gates.at("g5").id, "g5");
    EXPECT_EQ(a.gates.at("g6").id, "g9");  // stored under its key, not its id
    // Items that are not text are skipped, while the second "g5" stays.
    EXPECT_EQ(a.gateOrder, (std::vector<std::string>{"g5", "g6", "g5"}));
    EXPECT_FALSE(a.spilloverNames);
    EXPECT_FALSE(a.spilloverMat);
    EXPECT_FALSE(a.compHiddenChans);
    EXPECT_FALSE(a.forceKeepChannels);

    // Containers of the wrong kind read as empty, which leaves the sample equal to a new one.
    EXPECT_TRUE(readSample(R"({"gates":[],"gateOrder":{}})") == FileWs{});
}

TEST(FlowWorkspaceFromJSON, Spillover) {
    using Rows = std::vector<std::vector<double>>;
    // Names and matrix are read independently. A name that is no text is dropped and the list gets
    // shorter, but the matrix keeps its places: an unusable cell becomes 0 and an unusable row an
    // empty row, so [[1,"x"],7,[]] gives {1, 0}, {}, {}. Text such as "0.5" and the value true
    // count as numbers, 0.5 and 1.
    struct Case {
        const char* spillover;
        std::optional<std::vector<std::string>> names;
        std::optional<Rows> mat;
    };
    const Case cases[] = {
        {R"({"names":["FL1",2,"FL2"]})", std::vector<std::string>{"FL1", "FL2"}, std::nullopt},
        {R"({"mat":[[1,"x"],7,[]]})", std::nullopt, Rows{{1, 0}, {}, {}}},
        {R"({"names":"FL1","mat":{}})", std::nullopt, std::nullopt},
        {R"({"names":[],"mat":[]})", std::vector<std::string>{}, Rows{}},
        {R"({"mat":[["nan","inf","1e400",true,"0.5",null]]})", std::nullopt, Rows{{0, 0, 0, 1, 0.5, 0}}},
        {R"({"other":1})", std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt},
        {R"([{"names":["FL1"]}])", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FileWs f = readSample(std::string(R"({"spillover":)") + c.spillover + "}");
        EXPECT_EQ(f.spilloverNames, c.names) << c.spillover;
        EXPECT_EQ(f.spilloverMat, c.mat) << c.spillover;
    }
}

TEST(FlowWorkspaceFromJSON, HiddenChannelsTruncateAndSkipWhatIsNoChannel) {
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.5 gives -2. The hexadecimal text
    // "0x10" gives 16 and false gives 0. A number outside the signed 64-bit range is skipped:
    // 9223372036854775808 is one too many, while the smallest value, -9223372036854775808, still
    // fits.
    struct Case {
        const char* list;
        std::optional<std::vector<int64_t>> expected;
    };
    using V = std::vector<int64_t>;
    const Case cases[] = {
        {R"([2.9,"4","x",null,false])", V{2, 4, 0}},
        {R"(["nan","inf","-Infinity","1e400",1e300,-1e300,9223372036854775808,-2.5,"0x10"])", V{-2, 16}},
        {R"([-9223372036854775808])", V{std::numeric_limits<int64_t>::min()}},
        {"[]", V{}},
        {"[[1],{}]", V{}},
        {"3", std::nullopt},
        {"\"1,2\"", std::nullopt},
    };
    // A value that is no list gives an absent result; a list with nothing usable in it gives a
    // present, empty one.
    for (const auto& c : cases)
        EXPECT_EQ(readSample(std::string(R"({"compHiddenChans":)") + c.list + "}").compHiddenChans, c.expected)
            << c.list;
}

TEST(FlowWorkspaceFromJSON, ForcedChannelsKeepOrderAndDuplicates) {
    // Numbers and nulls are skipped, not turned into text, so [1] gives an empty list rather than
    // the name "1".
    struct Case {
        const char* list;
        std::optional<std::vector<std::string>> expected;
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        {R"(["FL2-A","FSC-A",3,"FL2-A",null])", V{"FL2-A", "FSC-A", "FL2-A"}},
        {"[]", V{}},
        {"[1]", V{}},
        {"\"FL1\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readSample(std::string(R"({"forceKeepChannels":)") + c.list + "}").forceKeepChannels, c.expected)
            << c.list;
}

TEST(FlowWorkspaceFromJSON, ChannelKeysLoseTheirAEnding) {
    // One ending is removed, in either letter case: "x-a-a" becomes "x-a", and "-A" becomes the
    // empty key. "A" has no hyphen and stays, as does the key ending in an accented A. "FSC-A" is
    // skipped for its numeric value, so "fsc" comes from the lower-case key alone.
    FlowWorkspace ws = readText(R"({"axisTrans":{"FL1-A":"biex","FSC-A":5,"fsc-a":"linear","FL1-H":"log",
                                                "-A":"log","A":"log","x-a-a":"log","FL2-\u00c1":"log"}})");
    const std::map<std::string, std::string> expected = {
        {"FL1", "biex"}, {"fsc", "linear"}, {"FL1-H", "log"}, {"", "log"},
        {"A", "log"},    {"x-a", "log"},    {"FL2-\xC3\x81", "log"},
    };
    EXPECT_EQ(ws.axisTrans, expected);

    // The example of the file format: a non-text value is skipped.
    EXPECT_EQ(readText(R"({"axisTrans":{"FL1-A":"biex","FSC-A":5}})").axisTrans,
              (std::map<std::string, std::string>{{"FL1", "biex"}}));
}

TEST(FlowWorkspaceFromJSON, ParameterMaps) {
    // The text "40" and the value true are read as 40 and 1; the entries that give no finite
    // number are dropped. FL3 loses its only parameter but stays as a channel, whereas FL4 and
    // FL5, whose values are no objects, disappear.
    JSONValue v = parseJSON(R"({"FL1-A":{"cof":"40","neg":true,"bad":"nan","inf":"1e400","arr":[1],"x":null},
                                "FL2":{},"FL3":{"only":"junk"},"FL4":5,"FL5":[{"cof":1}]})");
    const AxisParamMap expected = {
        {"FL1", {{"cof", 40}, {"neg", 1}}},
        {"FL2", {}},
        {"FL3", {}},
    };
    EXPECT_EQ(FlowWorkspace::paramMapFromJSON(&v), expected);
    // A null pointer stands for a missing key and gives an empty map, so callers can pass the
    // result of a lookup directly.
    EXPECT_TRUE(FlowWorkspace::paramMapFromJSON(nullptr).empty());
    JSONValue arr = parseJSON("[]");
    EXPECT_TRUE(FlowWorkspace::paramMapFromJSON(&arr).empty());

    FlowWorkspace ws = readText(R"({"biexParams":{"FL1-A":{"cof":3}},"logParams":{"SSC-A":{"min":2}},
                                    "linParams":{"FSC-A":{"max":"100"}}})");
    EXPECT_EQ(ws.biexParams, (AxisParamMap{{"FL1", {{"cof", 3}}}}));
    EXPECT_EQ(ws.logParams, (AxisParamMap{{"SSC", {{"min", 2}}}}));
    EXPECT_EQ(ws.linParams, (AxisParamMap{{"FSC", {{"max", 100}}}}));
}

// Numeric text that the lenient readings accept but that is not a finite
// number must never reach the model: in every numeric slot it reads as absent,
// and a save of what was read then succeeds.
TEST(FlowWorkspaceFromJSON, NonFiniteNumericTextIsAbsentEverywhere) {
    for (const char* bad : {"nan", "-NaN", "inf", "-Infinity", "1e400", "-1e400", "0x1p5000"}) {
        // The quotes make each value a JSON string, so the parser lets it through and the model's
        // own number reading has to reject it.
        const std::string b = std::string("\"") + bad + "\"";
        std::string geom = "{";
        // Every numeric field of the geometry gets the same bad text. Each piece ends with a
        // comma, which is why "poly" and "gateChX" must follow.
        for (const char* k : {"x0", "x1", "y0", "y1", "cx", "cy", "rx", "ry", "angle", "gateRes", "chCx", "chCy",
                              "chRx", "chRy", "chAngle", "c"})
            geom += std::string("\"") + k + "\":" + b + ",";
        geom += R"("poly":[[)" + b + "," + b + "]],";
        geom += R"("gateChX":{"kind":"biex","minRange":)" + b + R"(,"maxRange":)" + b + R"(,"offset":)" + b +
                R"(,"decades":)" + b + R"(,"pos":)" + b + R"(,"neg":)" + b + R"(,"width":)" + b +
                R"(,"length":)" + b + "}}";
        const std::string text = R"({"files":{"s":{"gates":{"g1":{"type":"bisector","xChan":)" + b +
                                 R"(,"yChan":)" + b + R"(,"groupId":)" + b + R"(,"annoOffsetX":)" + b +
                                 R"(,"annoOffsetY":)" + b + R"(,"lastAxes":{"x":1,"y":)" + b +
                                 R"(,"type":"pseudo"},"geom":)" + geom + R"(}},
                "spillover":{"names":["FL1"],"mat":[[)" + b + R"(]]},"compHiddenChans":[)" + b + R"(]}},
            "biexParams":{"FL1":{"cof":)" + b + R"(}},"logParams":{"FL1":{"min":)" + b + R"(}},
            "linParams":{"FL1":{"max":)" + b + "}}}";
        FlowWorkspace ws = readText(text);
        const FileWs& f = ws.files["s"];
        const GateObj& g = f.gates.at("g1");
        // xChan is no optional, so an unusable value becomes 0 and the gate is kept; the optional
        // fields below become absent.
        EXPECT_EQ(g.xChan, 0) << bad;
        EXPECT_FALSE(g.yChan) << bad;
        EXPECT_FALSE(g.groupId) << bad;
        EXPECT_FALSE(g.annoOffsetX) << bad;
        EXPECT_FALSE(g.annoOffsetY) << bad;
        // lastAxes survives because its x is a valid 1; just the bad y is dropped.
        ASSERT_TRUE(g.lastAxes) << bad;
        EXPECT_FALSE(g.lastAxes->y) << bad;
        // The made-up id shows all the fallbacks at once: no parent gives an empty part, the
        // channel is 0, and the missing cut value reads "nil".
        EXPECT_EQ(g.quadId, "bisector:/0/nil") << bad;
        GateGeom expectedGeom;
        // A point keeps its two coordinates, with 0 for each unusable one, in the same way as the
        // spillover matrix.
        expectedGeom.poly = std::vector<std::vector<double>>{{0, 0}};
        // The definition is kept because its kind is valid text; its range falls back to 0 and
        // 1048576 and its optional fields are absent.
        expectedGeom.gateChX = FjChanDef{"biex", 0, 1048576, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt};
        EXPECT_TRUE(g.geom == expectedGeom) << bad << "\n" << writeJSON(JSONValue(g.geom.jsonObject()));
        EXPECT_EQ(f.spilloverMat, (std::vector<std::vector<double>>{{0}})) << bad;
        // Unlike a matrix cell, a bad entry in this list is dropped, since 0 would hide a real
        // channel.
        EXPECT_EQ(f.compHiddenChans, std::vector<int64_t>{}) << bad;
        EXPECT_EQ(ws.biexParams, (AxisParamMap{{"FL1", {}}})) << bad;
        EXPECT_EQ(ws.logParams, (AxisParamMap{{"FL1", {}}})) << bad;
        EXPECT_EQ(ws.linParams, (AxisParamMap{{"FL1", {}}})) << bad;
        EXPECT_NO_THROW(writeJSON(JSONValue(writeAnalysis(ws)))) << bad;
    }
}

// ---- round trip ---------------------------------------------------------------

TEST(FlowWorkspace, FullAnalysisRoundTrips) {
    const FlowWorkspace original = richWorkspace();
    const std::string text = writeJSON(JSONValue(writeAnalysis(original)));
    const FlowWorkspace back = readText(text);
    expectSameWorkspace(original, back);

    // A second save writes the same bytes: nothing drifts from save to save.
    EXPECT_EQ(writeJSON(JSONValue(writeAnalysis(back))), text);

    // The synthesized bisector ids were not written but came back equal.
    EXPECT_EQ(text.find("bisector:g1"), std::string::npos);
    // The reader rebuilds the id from the parent, the channel and the cut value, so both halves
    // get the same one on every load.
    EXPECT_EQ(back.files.at("A1.fcs").gates.at("b-lo").quadId, "bisector:g1/4/1500.0");
}

TEST(FlowWorkspace, ReadsFromADecodedWorkspaceFile) {
    const FlowWorkspace original = richWorkspace();
    JSONObject top = writeAnalysis(original);
    // Adds top-level keys that writeAnalysis does not produce. The fileNames list names two of the
    // three samples, yet all three must come back.
    top.set("version", JSONValue(7));
    top.set("fileNames", parseJSON(R"(["A1.fcs","B2.fcs"])"));
    const Workspace decoded = RiduCodec::decode(writeJSON(JSONValue(top)));
    expectSameWorkspace(original, FlowWorkspace::fromJSON(decoded));
    // The constructor and fromJSON must give the same result for a decoded workspace.
    expectSameWorkspace(original, FlowWorkspace(decoded));
    EXPECT_TRUE(FlowWorkspace::fromJSON(Workspace{}).files.empty());
}

// Pins the changes that a save and a load are known to make, which is why richWorkspace avoids
// these forms. If one of them starts to survive, this test and that helper's data need another
// look.
TEST(FlowWorkspace, WhatASaveAndLoadChanges) {
    FlowWorkspace ws;
    FileWs f;
    f.spilloverNames = std::vector<std::string>{"FL1"};
    f.forceKeepChannels = std::vector<std::string>{};
    GateGeom g;
    g.poly = std::vector<std::vector<double>>{{1, 2, 3}};
    f.gates["g1"] = GateObj("g1", std::nullopt, 0, 1, "poly", g, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt);
    ws.files["s"] = f;
    ws.axisTrans = {{"FL1-A", "log"}};
    ws.biexParams = {{"FL2-a", {{"cof", 2}}}};

    FlowWorkspace back = readText(writeJSON(JSONValue(writeAnalysis(ws))));
    const FileWs& b = back.files.at("s");
    EXPECT_FALSE(b.spilloverNames);
    EXPECT_FALSE(b.forceKeepChannels);
    // A point is cut to its first two numbers, so {1, 2, 3} comes back as {1, 2}.
    EXPECT_EQ(b.gates.at("g1").geom.poly, (std::vector<std::vector<double>>{{1, 2}}));
    EXPECT_EQ(back.axisTrans, (std::map<std::string, std::string>{{"FL1", "log"}}));
    EXPECT_EQ(back.biexParams, (AxisParamMap{{"FL2", {{"cof", 2}}}}));
}

// ---- hostile input ------------------------------------------------------------

using PathStep = std::variant<std::string, size_t>;
using Path = std::vector<PathStep>;

// Records the path of every node, each parent before its children, so the root's empty path comes
// first. The shared path is extended before each descent and shortened after it, which leaves it
// as the caller passed it.
void collectPaths(const JSONValue& v, Path& path, std::vector<Path>& out) {
    out.push_back(path);
    if (const auto* a = v.ifArray()) {
        for (size_t i = 0; i < a->size(); ++i) {
            path.push_back(i);
            collectPaths((*a)[i], path, out);
            path.pop_back();
        }
    } else if (const auto* o = v.ifObject()) {
        for (const auto& [k, child] : *o) {
            path.push_back(k);
            collectPaths(child, path, out);
            path.pop_back();
        }
    }
}

// Walks a path down to its node and returns a reference into root, so assigning to the result
// replaces that subtree in place. The path must fit the tree: neither a missing key nor a wrong
// container is checked for.
JSONValue& at(JSONValue& root, const Path& path) {
    JSONValue* v = &root;
    for (const auto& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            v = v->ifObject()->find(*key);
        } else {
            v = &(*v->ifArray())[std::get<size_t>(step)];
        }
    }
    return *v;
}

// Builds from the inside out, wrapping the value once per round. With depth 2 and arrays the
// result is [["bottom","nan"],"nan"]; the object form has a "type" at each level, so that every
// level resembles a gate.
JSONValue nested(int depth, bool arrays) {
    JSONValue v("bottom");
    for (int i = 0; i < depth; ++i) {
        if (arrays) {
            v = JSONValue(JSONValue::Array{std::move(v), JSONValue("nan")});
        } else {
            JSONObject o;
            o.set("type", JSONValue("rect"));
            o.set("x", std::move(v));
            v = JSONValue(std::move(o));
        }
    }
    return v;
}

// Every node of a full analysis part replaced in turn by every kind of
// garbage: the reader never throws, and what it reads can always be saved
// (every number in it finite).
TEST(FlowWorkspaceFromJSON, SurvivesGarbageInEveryPlace) {
    const JSONValue root(writeAnalysis(richWorkspace()));
    std::vector<Path> paths;
    Path path;
    collectPaths(root, path, paths);
    paths.erase(paths.begin());  // the root itself is an object by type
    // Guards the test itself: if the sample data shrank, the loops below would still pass while
    // covering little.
    ASSERT_GT(paths.size(), 250u);

    // Mixes values of every JSON type with finite numbers beyond 64 bits, such as 9.3e18, text
    // that reads as non-finite, objects that are half valid, and deep nesting.
    const std::vector<JSONValue> garbage = {
        JSONValue(), JSONValue(true), JSONValue(false), JSONValue(0), JSONValue(-1.0), JSONValue(2.5),
        JSONValue(1e308), JSONValue(-1e308), JSONValue(9.3e18), JSONValue("nan"), JSONValue("-inf"),
        JSONValue("Infinity"), JSONValue("1e400"), JSONValue("0x1p99999"), JSONValue(""), JSONValue("abc"),
        parseJSON("[]"), parseJSON("{}"), parseJSON(R"([["nan","inf"],[1e308,-1e308,"1e999"]])"),
        parseJSON(R"({"type":"bisector","xChan":"1e400","yChan":1e300,"geom":{"c":"nan"},"lastAxes":{"x":"inf"}})"),
        parseJSON(R"({"kind":"biex","length":1e308,"maxRange":"-1e400"})"),
        nested(300, true), nested(300, false),
    };
    for (const Path& p : paths) {
        for (const JSONValue& g : garbage) {
            // Each pair starts from a new copy, so exactly one place is spoiled at a time and the
            // garbage does not add up.
            JSONValue mutated = root;
            at(mutated, p) = g;
            // Declared before the assertion because ASSERT_NO_THROW puts its statement in a block
            // of its own, and the next line still needs the result.
            FlowWorkspace ws;
            ASSERT_NO_THROW(ws = FlowWorkspace::fromJSON(*mutated.ifObject()));
            ASSERT_NO_THROW(writeJSON(JSONValue(writeAnalysis(ws)))) << writeJSON(mutated);
        }
    }
}

TEST(FlowWorkspaceFromJSON, DeepGarbageFromAFile) {
    std::string deep;
    // Each round opens an array and an object, so 500 rounds give 1000 levels; the second loop
    // closes them in the reverse order.
    for (int i = 0; i < 500; ++i) deep += "[{\"a\":";
    deep += "\"nan\"";
    for (int i = 0; i < 500; ++i) deep += "}]";
    const std::string text = R"({"files":{"deep":)" + deep + R"(,"s":{"gates":{"g1":{"type":"rect","x":)" + deep +
                             R"(,"geom":{"poly":)" + deep + R"(}}},"compHiddenChans":)" + deep +
                             R"(}},"axisTrans":)" + deep + R"(,"biexParams":{"FL1":)" + deep + "}}";
    // Deeper than the parser allows: the file fails as a whole, with its error.
    EXPECT_THROW(parseJSON(text), JSONParseError);
    JSONParseOptions opts;
    // Leaves room for the 1000 levels and the few around them, so that the deep value reaches the
    // reader instead of stopping in the parser.
    opts.maxDepth = 2000;
    JSONValue v = parseJSON(text, opts);
    FlowWorkspace ws;
    ASSERT_NO_THROW(ws = FlowWorkspace::fromJSON(*v.ifObject()));
    EXPECT_TRUE(ws.files.at("deep") == FileWs{});
    const GateObj& g = ws.files.at("s").gates.at("g1");
    // The outer array is a valid list, but its single item is an object and no point, so the
    // polygon is present and empty.
    EXPECT_EQ(g.geom.poly, std::vector<std::vector<double>>{});
    // "x" is no gate field, so its deep value is kept in extra instead of being dropped.
    EXPECT_TRUE(g.extra.contains("x"));
    EXPECT_EQ(ws.files.at("s").compHiddenChans, std::vector<int64_t>{});
    EXPECT_TRUE(ws.axisTrans.empty());
    EXPECT_TRUE(ws.biexParams.empty());
}

// ---- per-channel transform settings ------------------------------------------------

TEST(AxisSettings, DefaultTransform) {
    // The search looks for the word anywhere in the upper-cased name, so "xfscx" is linear, while
    // "FS C" and "Tim e" break the word and fall to "log".
    struct Case {
        const char* channel;
        const char* transform;
    };
    const Case cases[] = {
        {"Time", "linear"}, {"TIME", "linear"}, {"FSC-A", "linear"}, {"fsc-h", "linear"}, {"xfscx", "linear"},
        {"SSC-A", "log"},   {"FL1-A", "log"},   {"", "log"},         {"FS C", "log"},     {"Tim e", "log"},
        // Full case mapping, as the upper-cased name is what is searched:
        // dotless i upper-cases to I.
        {"t\xC4\xB1me", "linear"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultAxisTransform(c.channel), c.transform) << c.channel;
        EXPECT_EQ(FlowWorkspace::defaultAxisTransform(c.channel), c.transform) << c.channel;
    }
    FlowWorkspace ws;
    ws.axisTrans = {{"FL1", "biex"}};
    EXPECT_EQ(ws.axisTransform("FL1"), "biex");
    // The map holds "FL1", so "FL1-A" misses it and gets the default. Callers have to pass the
    // name without the ending that the reader strips.
    EXPECT_EQ(ws.axisTransform("FL1-A"), "log");  // lookups are exact
    EXPECT_EQ(ws.axisTransform("Time"), "linear");
}

TEST(AxisSettings, DefaultsForA262144Range) {
    const AxisParams p = mergedAxisParams("FL1", 262144, {}, {}, {});
    EXPECT_EQ(p.size(), 9u);
    EXPECT_EQ(p.at("cof"), 50);
    EXPECT_EQ(p.at("neg"), 0.0005);
    EXPECT_EQ(p.at("fjMax"), 262144);
    // With nothing stored, fjPos is derived from the top of the range: log10(262144) - 1 = 4.4185.
    EXPECT_NEAR(p.at("fjPos"), 4.4185, 1e-4);
    EXPECT_EQ(p.at("fjWidth"), -1000);
    EXPECT_EQ(p.at("fjNeg"), 0);
    EXPECT_EQ(p.at("fjLength"), 256);
    EXPECT_EQ(p.at("logMin"), 1);
    EXPECT_EQ(p.at("logMax"), 262144);
    // The linear limits have no defaults: their keys appear only if a value was stored, so callers
    // must test for them before using at().
    EXPECT_FALSE(p.count("linMax"));
    EXPECT_FALSE(p.count("linMin"));
}

TEST(AxisSettings, BiexponentialLimits) {
    struct Case {
        const char* key;
        // Each row stores one parameter and checks one result, which may be another: a stored
        // fjMax of 1e6 must yield an fjPos of log10(1e6) - 1 = 5. Stored fjPos values are held
        // between 0.5 and 7, derived ones between 1 and 7. NaN ends at a limit too: 7 for fjPos,
        // -1 for fjWidth, 0.3 for neg.
        double stored;
        double range;
        const char* resultKey;
        double expected;
    };
    const Case cases[] = {
        {"fjPos", 9, 262144, "fjPos", 7},
        {"fjPos", 0.2, 262144, "fjPos", 0.5},
        {"fjPos", kNaN, 262144, "fjPos", 7},
        {"fjWidth", -0.5, 262144, "fjWidth", -1},
        {"fjWidth", 5, 262144, "fjWidth", -1},
        {"fjWidth", kNaN, 262144, "fjWidth", -1},
        {"neg", 0.5, 262144, "neg", 0.3},
        {"neg", -1, 262144, "neg", 0},
        {"neg", kNaN, 262144, "neg", 0.3},
        {"cof", 0.5, 262144, "cof", 1},
        {"cof", kNaN, 262144, "cof", 1},
        {"fjNeg", -2, 262144, "fjNeg", 0},
        {"fjNeg", kNaN, 262144, "fjNeg", 0},
        {"fjMax", 0, 262144, "fjPos", 1},    // log10(0) - 1 is -inf: at least 1
        {"fjMax", -5, 262144, "fjPos", 7},   // log10 of a negative is NaN: 7
        {"fjMax", 1e6, 262144, "fjPos", 5},
        {"fjMax", 1e12, 262144, "fjPos", 7},
        {"fjMax", 0, 262144, "fjMax", 0},    // taken as it is
        {"none", 0, kNaN, "fjMax", 1},
        {"none", 0, 0.5, "fjMax", 1},
        {"fjLength", 1e9, 262144, "fjLength", 1e9},  // taken as it is; the table builder bounds it
    };
    for (const auto& c : cases) {
        const AxisParamMap stored = {{"FL1", {{c.key, c.stored}}}};
        const AxisParams p = channelBiexParams("FL1", c.range, stored);
        // The size stays 7 even for the stored key "none", so unknown parameters do not reach the
        // result.
        EXPECT_EQ(p.size(), 7u);
        EXPECT_DOUBLE_EQ(p.at(c.resultKey), c.expected) << c.key << "=" << c.stored << " range " << c.range;
    }
    // A NaN stored under fjMax or fjLength stays NaN.
    const AxisParams n = channelBiexParams("FL1", 100, {{"FL1", {{"fjMax", kNaN}, {"fjLength", kNaN}}}});
    EXPECT_TRUE(std::isnan(n.at("fjMax")));
    EXPECT_TRUE(std::isnan(n.at("fjLength")));
    // The derived fjPos is still a usable 7 although the fjMax it comes from is NaN.
    EXPECT_EQ(n.at("fjPos"), 7);
}

TEST(AxisSettings, LogarithmicAndLinear) {
    struct Case {
        // A stored max is held at 1.01 times the min or more, so 10 and 10 give 10.1. A max taken
        // from the range is not raised that way: a min of 10 with a range of 5 gives logMax 5. The
        // min is at least 1, and a NaN or negative range counts as 1.
        AxisParams stored;
        double range;
        double logMin;
        double logMax;
    };
    const Case cases[] = {
        {{{"min", 10}, {"max", 10}}, 262144, 10, 10.1},
        {{{"min", 10}}, 5, 10, 5},
        {{{"min", 0.1}, {"max", 1000}}, 5, 1, 1000},
        {{{"min", kNaN}, {"max", kNaN}}, 5, 1, 1.01},
        {{}, kNaN, 1, 1},
        {{}, -3, 1, 1},
    };
    for (const auto& c : cases) {
        const AxisParams p = channelLogParams("SSC", c.range, {{"SSC", c.stored}});
        EXPECT_EQ(p.size(), 2u);
        EXPECT_DOUBLE_EQ(p.at("logMin"), c.logMin);
        EXPECT_DOUBLE_EQ(p.at("logMax"), c.logMax);
    }

    // Varies the linear settings alone, so any change in size from the basic 9 entries comes from
    // linMin and linMax.
    const auto merged = [](AxisParams lin) { return mergedAxisParams("FSC", 1024, {}, {}, {{"FSC", lin}}); };
    // A linear max must be above zero to be used; the min may be negative, as -5 shows below.
    EXPECT_FALSE(merged({{"max", 0}}).count("linMax"));
    EXPECT_FALSE(merged({{"max", -3}}).count("linMax"));
    EXPECT_EQ(merged({{"max", 500}}).at("linMax"), 500);
    EXPECT_EQ(merged({{"min", -5}}).at("linMin"), -5);
    EXPECT_EQ(merged({{"min", -5}, {"max", 9}}).size(), 11u);
    EXPECT_EQ(merged({}).size(), 9u);

    // The member functions must hand over the workspace's own maps. Giving the linear and the
    // logarithmic map different values, -5 and 3, would expose a swap.
    FlowWorkspace ws;
    ws.linParams = {{"FSC", {{"min", -5}}}};
    ws.logParams = {{"FSC", {{"min", 3}}}};
    const AxisParams p = ws.mergedAxisParams("FSC", 1024);
    EXPECT_EQ(p.at("linMin"), -5);
    EXPECT_EQ(p.at("logMin"), 3);
    // Only a min is stored, so the max comes from the range passed in.
    EXPECT_EQ(ws.channelLogParams("FSC", 1024).at("logMax"), 1024);
    EXPECT_EQ(ws.channelBiexParams("FSC", 1024).at("fjMax"), 1024);
}

}  // namespace
