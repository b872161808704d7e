// Gate identities: the "unique" switch of a gate in the gate tree, its
// fallbacks without a sibling or with a sibling of another shape, and the
// repair of link ids that clash across samples.

#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GateScope.h"
#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "VeziDova/model/ColorMath.h"

namespace {

// An absent value prints as the placeholder the caller picks, so a missing name or link stays
// visible in the assert line and cannot be taken for a real one.
std::string textOr(const std::optional<std::string>& v, const std::string& placeholder) { return v ? *v : placeholder; }

}  // namespace

// Follows one gate through create, ON, OFF and two undos, each step building on the state the last
// one left. A missing gate after creation or a missing hit area ends the run. Differing values are
// only printed beside what is expected, so the log has to be read for them.
void scenarioGateUniqueWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_unique: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    const std::string gid =
        addRectGateWin(names.at(0), 0, 1, false, 1000, 5000, 1000, 5000, std::nullopt, "TestGate", true, true, true);
    const GateObj* created = gateObjForSampleWin(names[0], gid);
    if (!created) failAndExitWin("UITEST FAIL: gate not created");
    // A copy, since the clicks below change the stored gate. It keeps the name, colour and link id
    // from before the first toggle, which the later lines compare against.
    const GateObj g = *created;
    printScenarioLineWin(p + "after create unique=" + scenarioValue(g.unique) +
                         " (expect false) name=" + textOr(g.name, "") +
                         " (expect TestGate) linkId=" + textOr(g.linkId, "") + " (expect " + gid + ")");

    // Queries the second and third sample anew on each call and goes by the copied gate, so the
    // lookup keeps using the original link id whatever the toggles do to the first sample's gate.
    const auto siblings = [&] { return linkedGatesAcrossFilesWin({names.at(1), names.at(2)}, g); };
    // True for an empty list too, which is why the line printed after creation gives the sibling
    // count next to it.
    const auto noneUnique = [](const std::vector<GateObj>& gates) {
        for (const GateObj& s : gates)
            if (s.unique) return false;
        return true;
    };
    std::vector<GateObj> sib = siblings();
    printScenarioLineWin(p + "propagated siblings count=" + scenarioValue(static_cast<int64_t>(sib.size())) +
                         " (expect 2) allNonUnique=" + scenarioValue(noneUnique(sib)) + " (expect true)");

    // The tree is filled by hand with a single row for the new gate. It sits at index 0, and that
    // index is what the hit name "gateunique:0" refers to. The rows have to be set before
    // buildChrome, which lays out the chrome that the click then searches.
    GateTreeRow row;
    row.kind = GateTreeRow::Gate{names[0], gid};
    row.depth = 1;
    row.name = g.name.value_or(gid);
    const ColorMath::RGBFraction rgb =
        ColorMath::parseHexRGB(g.color.value_or(""), ColorMath::RGBFraction{0.5f, 0.5f, 0.5f});
    row.colors = {Float4(rgb.red, rgb.green, rgb.blue, 1)};
    row.count = 10;
    row.pctParent = 100;
    gGateTreeRows = std::vector<GateTreeRow>{row};
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_before_toggle", 1400, 900);
    if (!clickWorkspaceHitWin("gateunique:0")) failAndExitWin("UITEST FAIL: no gateunique:0 hit");

    // Looked up again after the click instead of reusing the earlier pointer. The colour test
    // compares optionals, so going from no colour to some colour also counts as a change.
    const GateObj* g1 = gateObjForSampleWin(names[0], gid);
    printScenarioLineWin(p + "after ON click unique=" + scenarioValue(g1 && g1->unique) + " (expect true) name=" +
                         (g1 ? textOr(g1->name, "") : std::string()) + " (expect TestGate-1) colorChanged=" +
                         scenarioValue((g1 ? g1->color : std::nullopt) != g.color) + " (expect true)");
    sib = siblings();
    std::vector<std::string> sibNames;
    for (const GateObj& s : sib) sibNames.push_back(textOr(s.name, "?"));
    printScenarioLineWin(p + "siblings unaffected by ON name=" + scenarioList(sibNames) +
                         " (expect [TestGate, TestGate]=元の名前のまま) allNonUnique=" +
                         scenarioValue(noneUnique(sib)) + " (expect true)");

    // The toggle may have rebuilt the tree, so the row is searched by sample and gate id and no
    // longer assumed at index 0. The isSample test must come first: std::get throws on a row that
    // holds no gate.
    const std::vector<GateTreeRow>& rows = gGateTreeRows;
    std::optional<size_t> index;
    for (size_t i = 0; i < rows.size() && !index; ++i)
        if (!rows[i].isSample() && rows[i].fileName() == names[0] &&
            std::get<GateTreeRow::Gate>(rows[i].kind).gateId == gid)
            index = i;
    if (!index)
        failAndExitWin(
            "UITEST FAIL: gate row for OFF click not found in rebuilt tree (rows=" + std::to_string(rows.size()) + ")");
    // The hit name is put together from the index found, so a gate in row 3 is clicked as
    // "gateunique:3". The chrome is built first so that its hit areas match the current rows.
    buildChrome(false);
    if (!clickWorkspaceHitWin("gateunique:" + std::to_string(*index)))
        failAndExitWin("UITEST FAIL: no gateunique:" + std::to_string(*index) + " hit");

    // A gate that is gone prints unique=true here, which differs from the expected false and so
    // shows up in the log. The sibling in the second sample supplies the name and colour that the
    // gate should have taken back.
    const GateObj* g2 = gateObjForSampleWin(names[0], gid);
    const GateObj* b = findGateWithSameLink(names[1], g.linkId);
    const std::optional<std::string> g2Color = g2 ? g2->color : std::nullopt;
    const std::optional<std::string> bColor = b ? b->color : std::nullopt;
    printScenarioLineWin(p + "after OFF click unique=" + scenarioValue(!g2 || g2->unique) +
                         " (expect false) name=" + (g2 ? textOr(g2->name, "") : std::string()) +
                         " expectName=" + (b ? textOr(b->name, "??") : std::string("??")) +
                         "(兄弟ゲートの名前と一致すべき) colorMatchesSibling=" + scenarioValue(g2Color == bColor) +
                         " (expect true)");
    // One undo for the OFF click and one for the ON click, which should lead back to the gate as
    // created: not unique and named TestGate. Creation itself is not meant to be undone, since the
    // gate is looked up right after.
    undoWorkspaceWin();
    undoWorkspaceWin();
    const GateObj* g3 = gateObjForSampleWin(names[0], gid);
    printScenarioLineWin(p + "after 2x undo unique=" + scenarioValue(!g3 || g3->unique) +
                         " (expect false) name=" + (g3 ? textOr(g3->name, "") : std::string()) + " (expect TestGate)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_after_toggle", 1400, 900);
}

// Runs three cases on the same gate, iso1, in a fixed order: OFF without a template, ON again,
// then OFF with a template in another sample. Unlike in the toggle scenario, a wrong result ends
// the run.
void scenarioGateUniqueFallbackWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_unique_fallback: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    // Starts from an empty workspace with no groups, so that no gate from elsewhere can serve as a
    // template in case 1. Samples have to be named and registered before gates are put into them.
    gFlowWs = FlowWorkspace();
    gSampleNames = names;
    gRegisteredSamples = docfield::StringSet(names.begin(), names.end());
    gGroups = std::vector<WsGroup>{};
    gActiveGroup = -1;
    putGatesIntoSampleWin(names.at(0), {plainGateWin("iso1", "rect", "IsoGate-1", "iso1", true)});

    setGateUniqueWin(names[0], "iso1", false);
    const GateObj* i1 = gateObjForSampleWin(names[0], "iso1");
    printScenarioLineWin(p + "(1)テンプレなし unique=" + scenarioValue(!i1 || i1->unique) + " (expect false) name=" +
                         (i1 ? textOr(i1->name, "??") : std::string("??")) + " (expect IsoGate=接尾辞除去のみ)");
    // Without a template only the suffix goes: "IsoGate-1" becomes "IsoGate" and the gate keeps
    // its id. An absent name fails as well, because the comparison is between optionals.
    if (!i1 || i1->unique || i1->name != std::optional<std::string>("IsoGate"))
        failAndExitWin("UITEST FAIL: gate_unique_fallback (1) no-template fallback mismatch");

    // Case 3 needs a gate that is unique again before it can be switched off a second time. Only
    // the flag is checked here; the name is just printed.
    setGateUniqueWin(names[0], "iso1", true);
    const GateObj* i2 = gateObjForSampleWin(names[0], "iso1");
    printScenarioLineWin(p + "(2)再ON unique=" + scenarioValue(i2 && i2->unique) +
                         " (expect true) name=" + (i2 ? textOr(i2->name, "??") : std::string("??")));
    if (!i2 || !i2->unique) failAndExitWin("UITEST FAIL: gate_unique_fallback (2) re-ON failed");

    // Added only now, as case 1 depends on there being no such gate. Its name equals that of iso1
    // without the suffix, while link id and shape differ, so the match cannot come from the link.
    putGatesIntoSampleWin(names.at(1), {plainGateWin("tmpl1", "ellipse", "IsoGate", "tmpl1", false)});
    setGateUniqueWin(names[0], "iso1", false);
    const bool stillThere = gateObjForSampleWin(names[0], "iso1") != nullptr;
    // The replacement is found by the template's link id, because the id it gets in the first
    // sample is not known here. The old id iso1 must be gone by then.
    const GateObj* r = findGateWithSameLink(names[0], std::string("tmpl1"));
    printScenarioLineWin(p + "(3)テンプレあり iso1exists=" + scenarioValue(stillThere) +
                         " (expect false=元id削除済み) replacedType=" + (r ? r->type : std::string("nil")) +
                         " (expect ellipse=テンプレの独立コピー) replacedUnique=" + scenarioValue(!r || r->unique) +
                         " (expect false)");
    if (stillThere || !r || r->type != "ellipse" || r->unique)
        failAndExitWin("UITEST FAIL: gate_unique_fallback (3) template fallback mismatch");
}

// Sets up one real clash and one legitimate copy, repairs, and then repairs again to show that
// nothing moves. Results are printed with their expected values; no mismatch ends the run here.
void scenarioGateIdRepairWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_id_repair: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    gFlowWs = FlowWorkspace();
    // R1 and O1 share link g1 but differ in shape, which is the clash. The two Legit gates share
    // link g2 and are both rects, as a copy across samples would be, so they must keep their link.
    const GateObj r = plainGateWin("g1", "rect", "R1", "g1", false);
    const GateObj o = plainGateWin("g1", "ellipse", "O1", "g1", false);
    const GateObj l = plainGateWin("g2", "rect", "Legit", "g2", false);
    const GateObj l2 = plainGateWin("g2b", "rect", "Legit", "g2", false);
    {
        // A reference, so the files written below land directly in the workspace. The arrow needs
        // the value assigned at the top of the scenario. Each gate goes into both the map and
        // gateOrder, under the same id.
        std::optional<FlowWorkspace>& flow = gFlowWs;
        flow->files.clear();
        FileWs first;
        first.gates = {{"g1", r}, {"g2", l}};
        first.gateOrder = {"g1", "g2"};
        FileWs second;
        second.gates = {{"g1", o}, {"g2b", l2}};
        second.gateOrder = {"g1", "g2b"};
        flow->files[names.at(0)] = first;
        flow->files[names.at(1)] = second;
    }
    // Put below the ids already in use, so the repair has to raise it. The highest number among
    // g1, g2 and g2b is 2, hence at least 3 is expected afterwards.
    gNextGateIdWin = 1;
    repairWorkspaceGateIdsWin();

    const auto link = [](const GateObj* gate) { return gate ? textOr(gate->linkId, "nil") : std::string("nil"); };
    const auto field = [](const GateObj* gate, bool name) {
        if (!gate) return std::string();
        return name ? textOr(gate->name, "") : gate->type;
    };
    const GateObj* ra = gateObjForSampleWin(names[0], "g1");
    const GateObj* oa = gateObjForSampleWin(names[1], "g1");
    // The links are copied out now, as the second repair at the end is compared with them.
    const std::optional<std::string> raLink = ra ? ra->linkId : std::nullopt;
    const std::optional<std::string> oaLink = oa ? oa->linkId : std::nullopt;
    printScenarioLineWin(p + "衝突解消後 rect.linkId=" + link(ra) + " ellipse.linkId=" + link(oa) +
                         " (expect 互いに異なる値=衝突が解消された)");
    printScenarioLineWin(p + "形状/色/名前は不変 rect.name=" + field(ra, true) + " (expect R1) rect.type=" +
                         field(ra, false) + " (expect rect) ellipse.name=" + field(oa, true) +
                         " (expect O1) ellipse.type=" + field(oa, false) + " (expect ellipse)");
    // The tie is settled by type name: "ellipse" sorts before "rect", so O1 keeps g1 although R1
    // sits in the first sample, and R1 gets another link.
    printScenarioLineWin(p + "決定的規則によりtype名アルファベット順で先頭(ellipse)がg1を維持=" +
                         scenarioValue(oaLink == std::optional<std::string>("g1")) + " (expect true)");
    const GateObj* la = gateObjForSampleWin(names[0], "g2");
    const GateObj* lb = gateObjForSampleWin(names[1], "g2b");
    const std::optional<std::string> laLink = la ? la->linkId : std::nullopt;
    const std::optional<std::string> lbLink = lb ? lb->linkId : std::nullopt;
    // Equality alone would also hold if both links had been changed alike, so the link is printed
    // too and should still read g2.
    printScenarioLineWin(p + "正当なバッチ複製(同一type)は不変=" + scenarioValue(laLink == lbLink) +
                         " linkId=" + link(la) + " (expect true/g2=衝突誤判定されていない)");
    printScenarioLineWin(p + "gNextGateIdWin再同期後=" + scenarioValue(static_cast<int64_t>(gNextGateIdWin)) +
                         " (expect 3以上=既存g1/g2/g2bの最大連番2を超えた値)");
    // Takes an id from the counter, so the counter is printed before this call to show the value
    // the repair left. The new id is then checked against the gates of all samples.
    const std::string fresh = nextGateIdWin();
    const bool clash = anySampleHasGateWin(gFlowWs->value().files, fresh);
    printScenarioLineWin(p + "新規発行id=" + fresh + " 既存ゲートと衝突=" + scenarioValue(clash) + " (expect false)");
    // The gates are fetched again after the second pass, and both links must equal the copies
    // taken after the first.
    repairWorkspaceGateIdsWin();
    ra = gateObjForSampleWin(names[0], "g1");
    oa = gateObjForSampleWin(names[1], "g1");
    printScenarioLineWin(
        p + "2回目呼び出しは冪等 rect.linkId不変=" + scenarioValue((ra ? ra->linkId : std::nullopt) == raLink) +
        " ellipse.linkId不変=" + scenarioValue((oa ? oa->linkId : std::nullopt) == oaLink) + " (expect 両方true)");
}
