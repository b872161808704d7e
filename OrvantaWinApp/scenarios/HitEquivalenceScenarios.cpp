// Whether the layout page's fast hit paths answer exactly as a plain scan:
// the object hit index across edits and a second page, and the plot label
// test with its item prefilter on a large page and on the fixture samples.
// The label scenarios also print what one click costs on either path.

#include "OrvantaWinApp/scenarios/HitEquivalenceScenarios.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutPlotLabels.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/PaintPerfScenarios.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioTiming.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/PlotLabels.h"

namespace fs = std::filesystem;

namespace {

// The fixed pseudo-random sequence of the probes: a 64-bit linear
// congruential generator, each draw c + (s >> 11) × K × 2^−53.
class ProbeSequence {
public:
    explicit ProbeSequence(uint64_t seed) : state_(seed) {}
    double draw(uint64_t range, double offset) {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. The same seed
        // therefore gives the same sequence on every run.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, so the product fits in 64 bits only while the range is at most
        // 2048; the largest used here is 1450. The result runs from the offset to about offset +
        // range: draw(940, -120) lies between -120 and 820.
        return offset + static_cast<double>((state_ >> 11) * range) * 0x1p-53;
    }

private:
    uint64_t state_;
};

// The returned pointer shares ownership with the global document, and callers may dereference it
// without a check because a missing document ends the run here.
std::shared_ptr<LayoutDoc> layoutDocOrFailWin() {
    ensureDefaultLayoutDocWin();
    std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: no doc");
    return doc;
}

std::string pointText(float x, float y) {
    return "点(" + scenarioValue(static_cast<double>(x)) + "," + scenarioValue(static_cast<double>(y)) + ")";
}

// ----- the object hit index -----------------------------------------------------

std::vector<Annotation> hitIndexObjects(ProbeSequence& sequence) {
    // Draws are made in a fixed order, one statement each, and some only for certain indices.
    // Adding, removing or reordering one shifts every later object and every probe taken from the
    // same sequence.
    std::vector<Annotation> objects;
    objects.reserve(6000);
    for (int64_t i = 0; i < 6000; ++i) {
        Annotation a;
        a.id = "h" + std::to_string(i);
        // The tests run in order, so an index divisible by both 11 and 17, such as 187, becomes an
        // ellipse and not a line.
        a.type = std::string(i % 11 == 0 ? "ellipse" : i % 17 == 0 ? "line" : "rect");
        a.x = sequence.draw(940, -120);
        a.y = sequence.draw(1280, -120);
        a.w = sequence.draw(67, 3);
        a.h = sequence.draw(67, 3);
        a.color = std::string("#333333");
        a.size = sequence.draw(6, 1);
        // A fifth of the objects are turned by up to about 180 degrees either way, so their bounds
        // differ from their plain x, y, w, h box.
        if (i % 5 == 0) a.rotation = sequence.draw(360, -180);
        // Every ninth object gets an explicit height from 0 to 3: index 9 gets 1, 18 gets 2, 27
        // gets 3. The rest leave it unset, which the plain scan reads as 2, so many overlaps are
        // ties that only drawing order settles.
        if (i % 9 == 0) a.z = static_cast<double>(i & 3);
        objects.push_back(std::move(a));
    }
    return objects;
}

HitProbesWin hitIndexProbes(ProbeSequence& sequence, const SharedList<Annotation>& objects) {
    HitProbesWin probes;
    // Random points reach from -200 to about 900 across and 1250 down, past the area the objects
    // occupy, so misses outside the page content are compared too.
    for (int k = 0; k < 3000; ++k) {
        const double x = sequence.draw(1100, -200);
        const double y = sequence.draw(1450, -200);
        probes.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
    int64_t taken = 0;
    // Up to 300 objects with bounds add four edge points each: two opposite corners and the
    // middles of the top and left sides. Points exactly on an edge are where two implementations
    // most easily differ in rounding or in inclusive limits. Objects without bounds don't use up
    // the quota.
    for (size_t i = 0; i < objects.size() && taken < 300; ++i) {
        const std::optional<LayoutRender::Bounds> b = LayoutRender::annotationBounds(objects[i]);
        if (!b) continue;
        ++taken;
        const float w = b->maxX - b->minX;
        const float h = b->maxY - b->minY;
        probes.emplace_back(b->minX, b->minY);
        probes.emplace_back(b->minX + w, b->minY + h);
        probes.emplace_back(b->minX + w * 0.5f, b->minY);
        probes.emplace_back(b->minX, b->minY + h * 0.5f);
    }
    return probes;
}

// ----- plot labels ----------------------------------------------------------------

std::string labelHitDescription(const std::optional<LabelHitWin>& hit) {
    if (!hit) return "nil";
    return "Optional((itemId: \"" + hit->itemId + "\", role: \"" + hit->role + "\"))";
}

// Reduces the fast path's answer to item id and role, the two fields the plain scan reports. The
// label's text and position are not compared.
std::optional<LabelHitWin> fastLabelHit(float x, float y, LayoutDoc& doc) {
    const std::optional<axisLabelHit> hit = plotLabelHitTestWin(x, y, doc);
    if (!hit) return std::nullopt;
    return LabelHitWin{hit->itemId, hit->label.role};
}

// Writes the sample into the folder and makes it the document's only sample,
// registered with the FCS store when its bytes read back.
void registerSingleSampleWin(const std::string& name, const fs::path& folder, const FixtureEvents& events) {
    // The error code overload keeps a folder that cannot be made from throwing at this point.
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path path = folder / name;
    const std::string bytes = writeSyntheticFCSFileWin(fixtureChannelsWin(), events, std::nullopt);
    {
        // The inner block closes the stream, so the bytes are flushed before the path is
        // registered below.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    gFilePaths->insert_or_assign(name, path.string());
    try {
        // Parsing runs on the bytes in memory, not on the file, and supplies the spill data the
        // store is given with the path.
        const ParsedFCS parsed = FCSParser::parse(bytes);
        NativeFcsStore::shared()->registerFile(name, path.string(), parsed.spill);
    } catch (const std::exception&) {
        // Listed but unregistered: the labels of its items are never found.
    }
    // Everything left from earlier samples is replaced: the sample lists, the analysis workspace
    // and the groups. Labels built afterwards depend on this one sample and an empty workspace.
    gRegisteredSamples = std::set<std::string>{name};
    gSampleNames = std::vector<std::string>{name};
    gFlowWs = FlowWorkspace();
    gGroups->clear();
    gActiveGroup = -1;
}

// Seventeen points about every label box of the page's registered items:
// the corners, the centre, and steps of ±0.5 and ±2 off the centre and the
// first corner.
HitProbesWin labelDerivedProbes(const LayoutDoc& doc) {
    HitProbesWin probes;
    for (const PlotItem& item : doc.activePage().itemsList()) {
        const std::optional<std::vector<PlotLabels::Label>> labels = registeredItemLabelsWin(item);
        if (!labels) continue;
        for (const PlotLabels::Label& label : *labels) {
            const std::optional<std::vector<CGPoint>> box = labelBoxCornersWin(label, item);
            // The centre divides by the corner count and the steps below use the first corner, so
            // an empty list must not get through.
            if (!box || box->empty()) continue;
            const std::vector<CGPoint>& corners = *box;
            CGPoint c(0, 0);
            for (const CGPoint& p : corners) {
                probes.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
                // The centre is the mean of the corners, which holds for a turned box as well.
                c.x += p.x / static_cast<double>(corners.size());
                c.y += p.y / static_cast<double>(corners.size());
            }
            probes.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
            // Four distances with three points each give 12, which with four corners and the
            // centre makes 17. The small steps probe just either side of a box's limits, where a
            // prefilter that is slightly too tight would show.
            for (const double d : {-2.0, -0.5, 0.5, 2.0}) {
                probes.emplace_back(static_cast<float>(c.x + d), static_cast<float>(c.y));
                probes.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y + d));
                probes.emplace_back(static_cast<float>(corners[0].x + d), static_cast<float>(corners[0].y + d));
            }
        }
    }
    return probes;
}

std::vector<PlotItem> labelEquivalenceItems(LayoutDoc& doc, const std::vector<std::string>& names) {
    std::vector<PlotItem> items;
    for (int64_t i = 0; i < 6; ++i) {
        // Two rows of three: columns start at 60, 320 and 580, rows at 60 and 340. Index 4 lands
        // in column 1 of the second row. The list of names must hold at least three, since i % 3
        // indexes it unchecked.
        const int64_t col = i < 3 ? i : i - 3;
        PlotItem item = syntheticPlotItemWin(doc.nextPlotItemId(), names[static_cast<size_t>(i % 3)],
                                             60 + 260 * static_cast<double>(col), i < 3 ? 60 : 340, 220, 230);
        item.graphType = std::string(col == 0 ? "hist" : "pseudo");
        // Heights alternate between 0 and 1, so the winner cannot be decided by index alone.
        item.z = static_cast<double>(i & 1);
        if (i % 2 == 0) {
            item.showPct = true;
            item.showGateNames = true;
        }
        // The fourth item carries its own positions for two labels, one pair negative and one pair
        // larger than its 220 by 230 size. A prefilter that looked only at the item's rectangle
        // could drop such labels.
        if (i == 3) item.lp = std::map<std::string, LabelPos>{{"xlab", {-140.0, -90.0}}, {"fname", {300.0, 300.0}}};
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

void scenarioHitIndexEquivalenceWin(const ScenarioRun&) {
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFailWin();
    // One sequence feeds the objects first and the probes second, so both are the same on every
    // run.
    ProbeSequence sequence(0x51e52026);
    // The page is edited as a copy and takes effect only when it is committed. Each edit starts
    // from a fresh copy, so it builds on the commit before it.
    Layout page = doc->currentLayout();
    page.annots = SharedList<Annotation>(hitIndexObjects(sequence));
    doc->commitCurrentLayout(page);

    page = doc->currentLayout();
    // One plot item lies among the objects, so the two kinds compete for the same points and the
    // rule that ranks them is exercised.
    SharedList<PlotItem> items = page.itemsList();
    items.push_back(syntheticPlotItemWin(doc->nextPlotItemId(), "dummyHI", 300, 300, 220, 230));
    page.items = items;
    doc->commitCurrentLayout(page);

    // Probes are made once, from the page as first committed, and reused in each later phase.
    // After a move they cover the places objects have left as well as those they still occupy.
    HitProbesWin probes = hitIndexProbes(sequence, doc->activePage().annotsList());
    checkHitIndexEquivalenceWin("initial", probes, doc);

    // The move goes through the document's drag calls and not through a page commit, so the index
    // must notice changes made by that route too.
    doc->setSelection({"h3", "h77", "h1234"}, false);
    doc->beginDragSnapshot();
    doc->dragSelection(400, -250);
    doc->clearSelection();
    checkHitIndexEquivalenceWin("after-move", probes, doc);

    // Changes stacking without moving anything, so an index that follows geometry only would give
    // stale winners here.
    doc->setSel("h500");
    doc->bringSelectionToFront();
    doc->clearSelection();
    checkHitIndexEquivalenceWin("after-bringToFront", probes, doc);

    Annotation added = shapeAnnotationWin("rect", 150, 150, 90.0, 90.0, "#333333", 2.0);
    added.id = std::string("hNEW");
    // 99 is above the 0 to 3 given to the generated objects and the default of 2.
    added.z = 99.0;
    page = doc->currentLayout();
    SharedList<Annotation> annots = page.annotsList();
    // Inserting at the front shifts every other object by one place, while erasing the last keeps
    // the count as it was. An index that judged freshness by the count would miss this edit.
    annots.insert(0, SharedList<Annotation>::Handle::make(std::move(added)));
    annots.erase(annots.size() - 1);
    page.annots = annots;
    doc->commitCurrentLayout(page);
    // The centre of the added rectangle: 150 + 90 / 2 = 195 on both axes.
    probes.emplace_back(195.0f, 195.0f);
    checkHitIndexEquivalenceWin("after-insert-delete", probes, doc);

    doc->addLayout();
    doc->setActiveLayout(static_cast<int64_t>(doc->layouts().size()) - 1);
    // The phase below means something only on an empty page, so objects carried over to the new
    // layout end the run first.
    if (!doc->activePage().annotsList().empty()) failAndExitWin("UITEST FAIL: hit_index_equivalence new layout not empty");
    checkHitIndexEquivalenceWin("after-newLayout", probes, doc);
    // Agreement alone would also hold if both tests reported the same wrong hit. This loop checks
    // the fast path by itself: on an empty page no probe may return an id.
    for (const auto& [x, y] : probes)
        if (layoutHitTest(x, y, doc).id)
            failAndExitWin("UITEST FAIL: hit_index_equivalence 空レイアウトでヒットした " + pointText(x, y));

    // Going back checks that answers for the first page are not taken from the empty page just
    // tested.
    doc->setActiveLayout(0);
    checkHitIndexEquivalenceWin("back-to-layout0", probes, doc);
    // Reached only when all phases agree, because a phase with a mismatch ends the run.
    printScenarioLineWin("UITEST ASSERT hit_index_equivalence: 全フェーズで参照実装と完全一致");
}

void scenarioLabelHitPrefilterPerfWin(const ScenarioRun& run) {
    registerSingleSampleWin("PF.fcs", run.outDir / "fcs", fixtureEventsWin(200000));
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFailWin();
    Layout page = doc->currentLayout();
    std::vector<PlotItem> items;
    // 25 columns by 20 rows on a 230 by 250 pitch, so the 220 by 230 items never overlap. Index 26
    // is at 250, 270. All share one sample of 200000 events, which makes rebuilding labels the
    // dominant work of a plain scan.
    for (int64_t i = 0; i < 500; ++i) {
        PlotItem item = syntheticPlotItemWin(doc->nextPlotItemId(), "PF.fcs", 20 + 230 * static_cast<double>(i % 25),
                                             20 + 250 * static_cast<double>(i / 25), 220, 230);
        item.showPct = true;
        item.showGateNames = true;
        items.push_back(std::move(item));
    }
    page.items = SharedList<PlotItem>(std::move(items));
    doc->commitCurrentLayout(page);

    std::optional<LabelHitWin> fast;
    // The click is at the top left corner of the first item. The fast path is timed first and
    // once, so any one-time work a first call triggers is charged to it and not to the plain scan.
    const int64_t fastNs = timeIterationsWin(1, [&](int) { fast = fastLabelHit(20.0f, 20.0f, *doc); });
    std::optional<LabelHitWin> plain;
    const int64_t plainNs = timeIterationsWin(1, [&](int) { plain = referencePlotLabelHitTestWin(20.0f, 20.0f, *doc); });
    const bool same = fast == plain;
    printScenarioLineWin("UITEST ASSERT label_hit_prefilter_perf: items=" +
                         scenarioValue(static_cast<int64_t>(doc->activePage().itemsList().size())) +
                         " events=200000 結果一致=" + scenarioValue(same) +
                         " (expect true) new=" + (fast ? fast->itemId : std::string("nil")) +
                         " old=" + (plain ? plain->itemId : std::string("nil")));
    // The speed figures are printed only for equal answers; a faster but different result is a
    // failure. The times themselves are reported and never judged.
    if (!same) failAndExitWin("UITEST FAIL: 事前絞り込みで結果が変わった");
    const double fastMs = static_cast<double>(fastNs) / 1e6;
    const double plainMs = static_cast<double>(plainNs) / 1e6;
    // The floor on the divisor keeps the ratio finite when the fast call measures as zero.
    printScenarioLineWin("UITEST PERF label_hit_prefilter_perf: 1クリック 絞り込みあり=" + fixedWin("%.1f", fastMs) +
                         "ms なし=" + fixedWin("%.1f", plainMs) +
                         "ms 倍率=" + fixedWin("%.1f", plainMs / std::max(fastMs, 1e-9)) + "x");
    printScenarioLineWin("UITEST PASS: label_hit_prefilter_perf");
}

void scenarioLabelHitEquivalenceWin(const ScenarioRun& run) {
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFailWin();
    Layout page = doc->currentLayout();
    page.items = SharedList<PlotItem>(labelEquivalenceItems(*doc, names));
    doc->commitCurrentLayout(page);
    redrawLayoutAfterEdit(true);

    // Points derived from the labels come first and make hits likely; random points alone would
    // mostly fall between the small boxes.
    HitProbesWin probes = labelDerivedProbes(*doc);
    ProbeSequence sequence(0x1ab12026);
    // From -200 to about 1000 across and 800 down, which surrounds the whole grid of items, whose
    // far corner is at 800, 570.
    for (int k = 0; k < 4000; ++k) {
        const double x = sequence.draw(1200, -200);
        const double y = sequence.draw(1000, -200);
        probes.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }

    int64_t hits = 0;
    int64_t mismatches = 0;
    std::string first;
    for (const auto& [x, y] : probes) {
        const std::optional<LabelHitWin> expected = referencePlotLabelHitTestWin(x, y, *doc);
        const std::optional<LabelHitWin> got = fastLabelHit(x, y, *doc);
        // Hits are counted on the plain scan's answer, so a fast path that finds nothing cannot
        // hide that the probes do reach labels.
        if (expected) ++hits;
        if (expected == got) continue;
        if (mismatches++ == 0)
            first = pointText(x, y) + " expect=" + labelHitDescription(expected) + " got=" + labelHitDescription(got);
    }
    printScenarioLineWin("UITEST ASSERT label_hit_equivalence: probes=" +
                         scenarioValue(static_cast<int64_t>(probes.size())) + " ヒットした点=" + scenarioValue(hits) +
                         " mismatch=" + scenarioValue(mismatches) + " (expect 0) " + first);
    // If no probe touched a label, both sides would agree on nothing everywhere and the comparison
    // would prove nothing, so that counts as a failure.
    if (hits == 0)
        failAndExitWin("UITEST FAIL: label_hit_equivalence ラベルに1点もヒットしていない(検証になっていない)");
    if (mismatches != 0)
        failAndExitWin("UITEST FAIL: label_hit_equivalence " + scenarioValue(mismatches) +
                       " mismatches; first: " + first);

    // The 4000 random probes guarantee at least 200 points, so this is 200 and matches the divisor
    // in the averages below. Change the two together.
    const int timed = static_cast<int>(std::min<size_t>(probes.size(), 200));
    const int64_t fastNs = timeIterationsWin(timed, [&](int k) {
        (void)fastLabelHit(probes[static_cast<size_t>(k)].first, probes[static_cast<size_t>(k)].second, *doc);
    });
    // The same leading probes as the timing above, so the two averages are comparable.
    const int64_t plainNs = timeIterationsWin(timed, [&](int k) {
        (void)referencePlotLabelHitTestWin(probes[static_cast<size_t>(k)].first,
                                           probes[static_cast<size_t>(k)].second, *doc);
    });
    printScenarioLineWin("UITEST PERF label_hit_equivalence: 1クリックあたり 早期スキップあり=" +
                         fixedWin("%.3f", static_cast<double>(fastNs) / 1e6 / 200) +
                         "ms なし=" + fixedWin("%.3f", static_cast<double>(plainNs) / 1e6 / 200) + "ms (items=" +
                         scenarioValue(static_cast<int64_t>(doc->activePage().itemsList().size())) + ")");
}
