// The selection's PDF (absent with nothing selected, otherwise a whole file
// with a page cut tightly round the selection) and the object finder panel:
// its groups, a ticked row taken as the selection, clearing, closing, and the
// finder on the whole page and on an empty one.

#include "OrvantaWinApp/scenarios/SelectionFinderScenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "renderer/ObjectFinderPanel.h"

namespace {

// The colour and size set here are what the finder scenario later reads back as a group's stroke
// and size. Two rectangles that agree in both are expected in one group, wherever they lie on the
// page.
Annotation strokedRectWin(double x, double y, double w, double h, const char* color, double size) {
    Annotation a = makeBoxAnnotationWin("rect", x, y, w, h);
    a.color = color;
    a.size = size;
    return a;
}


// The cast matters: where char is signed, a byte such as 0xE3 is negative and would pass the
// comparison with 0x80. Empty text counts as ASCII.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The width and height of the first "/MediaBox [0 0 W H]" whose W and H are
// runs of digits and dots.
std::optional<std::pair<double, double>> mediaBoxSizeWin(std::string_view text) {
    // The match is literal, down to the zero origin and the single spaces, so a box written in
    // another form is passed over.
    constexpr std::string_view head = "/MediaBox [0 0 ";
    // Gives the index just past the run that starts at from, or from itself when no digit or dot
    // stands there. The callers take that equality as "no number".
    const auto numberRun = [&](size_t from) {
        size_t end = from;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
        return end;
    };
    // A candidate that does not fit does not end the search; it resumes one byte after the start
    // of the failed match.
    for (size_t at = text.find(head); at != std::string_view::npos; at = text.find(head, at + 1)) {
        const size_t w0 = at + head.size(), w1 = numberRun(w0);
        // The bound is tested before text[w1] is read, since a run may reach the end of the text.
        if (w1 == w0 || w1 >= text.size() || text[w1] != ' ') continue;
        const size_t h0 = w1 + 1, h1 = numberRun(h0);
        if (h1 == h0 || h1 >= text.size() || text[h1] != ']') continue;
        char* end = nullptr;
        // strtod needs a terminated string, which a slice of a string_view is not, so both runs
        // are copied first.
        const std::string w(text.substr(w0, w1 - w0)), h(text.substr(h0, h1 - h0));
        const double width = std::strtod(w.c_str(), &end);
        // Taken before the second strtod call, which overwrites end. A run that is not wholly a
        // number, such as "1.2.3", leaves end at the second dot and gives -1 for that side;
        // nullopt is kept for text with no matching box. "/MediaBox [0 0 84.5 64]" gives 84.5 and
        // 64.
        const bool widthOk = end && *end == '\0';
        const double height = std::strtod(h.c_str(), &end);
        return std::pair<double, double>(widthOk ? width : -1.0, end && *end == '\0' ? height : -1.0);
    }
    return std::nullopt;
}

// The hit of the open finder panel with that id, built as the window shows it.
std::optional<UIHit> finderHitWin(const std::string& id) {
    const std::optional<ObjectFinderPanelState>& panel = gObjectFinderPanel.get();
    if (!panel) return std::nullopt;
    // Falls back to 96 while no system DPI is set.
    const int64_t dpi = gSystemDpi > 0 ? gSystemDpi : 96;
    return findHitById(buildObjectFinderPanel(*panel, gAnnotGlyphAtlas.get(), dpi).hits, id);
}

// A press and a release at the centre of a panel hit.
void clickFinderHitWin(const UIHit& hit) {
    const std::optional<ObjectFinderPanelState>& panel = gObjectFinderPanel.get();
    // Hits are relative to the panel's corner, so the panel's position is added to reach client
    // pixels. With the panel at x 20 and a hit at 10, 41 wide, the centre is 50.5 and the click
    // lands on 50. The panel must be open here; clickFinderOrFailWin ensures it, as finderHitWin
    // finds no hit without a panel. Both coordinates are fixed before the press, because the click
    // itself may close the panel.
    const float x = panel->x + hit.x + 0.5f * hit.w, y = panel->y + hit.y + 0.5f * hit.h;
    const int32_t cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    sendLButtonUpWin(gLayoutHwnd, cx, cy);
}

// Clicks the panel's hit, or fails the scenario with the line.
void clickFinderOrFailWin(const std::string& id, const std::string& failLine) {
    // The hits are built anew for each click, so the position fits the panel as the previous click
    // left it. The dereference below relies on failAndExitWin not returning.
    const std::optional<UIHit> hit = finderHitWin(id);
    if (!hit) failAndExitWin(failLine);
    clickFinderHitWin(*hit);
}

bool finderOpen() { return gObjectFinderPanel->has_value(); }

// Lets id lists be compared without regard to their order.
std::set<std::string> idSet(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

// Builds the PDF twice, first with nothing selected and then with one of two rectangles. Most
// results are printed beside the expected value instead of being judged here; a missing PDF in (B)
// ends the run, since everything after it reads the bytes.
void scenarioSelectionPdfExportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT selection_pdf_export: ";
    requireDefaultLayoutDocWin();
    printScenarioLineWin(p + "(A)未選択時 result=" + scenarioValue(!buildSelectionPDFWin().has_value()) +
                         "(expect true=nil)");

    // The rectangles lie far apart so that the page size tells what was cut out. A page round both
    // would be at least 480 by 460, while one round the selected first rectangle stays well under
    // 200 each way.
    const std::vector<std::string> ids = placeAnnotationsWin(
        {strokedRectWin(100, 100, 80, 60, "#FF0000", 2), strokedRectWin(500, 500, 80, 60, "#0000FF", 2)});
    setPageSelSetWin({ids[0]});
    const std::optional<std::vector<uint8_t>> pdf = buildSelectionPDFWin();
    if (!pdf) failAndExitWin("UITEST FAIL selection_pdf_export: (B) nil result");

    const std::string bytes(pdf->begin(), pdf->end());
    // The min keeps the start from wrapping below zero in a file shorter than 64 bytes, where the
    // tail is then the whole file.
    const std::string header = bytes.substr(0, 5), tail = bytes.substr(bytes.size() - std::min<size_t>(64, bytes.size()));
    // A header that is not ASCII is printed as "?", which keeps raw bytes out of the output line.
    printScenarioLineWin(p + "(B)選択1件 byteCount=" + scenarioValue(static_cast<int64_t>(bytes.size())) +
                         "(expect >0) header=" + (isAscii(header) ? header : "?") + "(expect %PDF-) hasEOF=" +
                         scenarioValue(isAscii(tail) && tail.find("%%EOF") != std::string::npos) + "(expect true)");
    if (const std::optional<std::pair<double, double>> box = mediaBoxSizeWin(bytes))
        printScenarioLineWin(p + "(B)MediaBox実測 w=" + scenarioValue(box->first) + " h=" +
                             scenarioValue(box->second) +
                             "(expect 両方とも200pt未満=選択範囲相当のタイトな寸法、全用紙の約596x842ptではない)");
    else
        printScenarioLineWin("UITEST FAIL selection_pdf_export: (B) MediaBox not found in PDF bytes");

    base::writeFileAtomically(run.file("selection.pdf"), bytes);
    exitScenarioWin(0);
}

// The steps (A) to (G) share one document and one panel, and each starts from the state the one
// before left, so their order matters. The first two rectangles agree in colour and size and the
// third differs in both, hence two groups, of two and of one.
void scenarioObjectFinderWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT object_finder: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::vector<std::string> ids =
        placeAnnotationsWin({strokedRectWin(100, 100, 40, 30, "#FF0000", 2), strokedRectWin(200, 100, 40, 30, "#FF0000", 2),
                             strokedRectWin(300, 100, 40, 30, "#0000FF", 3)});
    setPageSelSetWin(ids);
    redrawLayoutAfterEdit(true);
    layoutToolbarCommandWin("lt:finder");
    if (!finderOpen()) failAndExitWin("UITEST FAIL object_finder: panel not opened");

    // A copy, because a and b point into it and are still used after clicks have changed the
    // panel.
    const std::vector<ObjectFinder::Group> groups = gObjectFinderPanel.get()->groups;
    printScenarioLineWin(p + "(A)オープン groups.count=" + scenarioValue(static_cast<int64_t>(groups.size())) +
                         "(expect 2)");
    // Groups are looked up by their size, so the checks do not depend on the order in which the
    // finder lists them.
    const ObjectFinder::Group* a = findObjectFinderGroupOfSize(groups, 2);
    const ObjectFinder::Group* b = findObjectFinderGroupOfSize(groups, 1);
    if (!a || !b) failAndExitWin("UITEST FAIL object_finder: expected group split not found");
    const std::set<std::string> pair{ids[0], ids[1]};
    printScenarioLineWin(p + "(A)グループA idsCount=" + scenarioValue(static_cast<int64_t>(a->ids.size())) +
                         "(expect 2) containsBoth=" + scenarioValue(idSet(a->ids) == pair) +
                         " size=" + scenarioValue(a->size) + "(expect 2) stroke=" + a->stroke + "(expect #FF0000)");
    printScenarioLineWin(p + "(A)グループB ids=" + scenarioList(b->ids) + "(expect [" + ids[2] + "]) size=" +
                         scenarioValue(b->size) + "(expect 3) stroke=" + b->stroke + "(expect #0000FF)");
    dumpLayoutPageWin(run, "00_finder_open");

    // Used again in (D) after the panel has been reopened, which works only if the same rectangles
    // give the same group key.
    const std::string rowA = "row:" + a->key;
    clickFinderOrFailWin(rowA, "UITEST FAIL object_finder: no row hit for groupA");
    // finderOpen() comes first so that a panel closed by mistake prints false and is not
    // dereferenced.
    printScenarioLineWin(p + "(B)行クリック後 checkedContainsA=" +
                         scenarioValue(finderOpen() && gObjectFinderPanel.get()->checked.count(a->key) > 0) +
                         "(expect true)");
    dumpLayoutPageWin(run, "01_finder_checked");

    clickFinderOrFailWin("select", "UITEST FAIL object_finder: no select button hit");
    // Read from the document, not from the panel, which should be closed by now. Three rectangles
    // were selected before, so two show that the ticked group replaced the selection.
    const std::set<std::string> selected = idSet(doc->selectedIds());
    printScenarioLineWin(p + "(C)選択確定後 panelClosed=" + scenarioValue(!finderOpen()) +
                         "(expect true) finalSel==groupAのみ=" + scenarioValue(selected == pair) +
                         "(expect true) count=" + scenarioValue(static_cast<int64_t>(selected.size())) +
                         "(expect 2)");

    // Confirming left only group A selected, so all three are selected again before the finder is
    // reopened.
    setPageSelSetWin(ids);
    layoutToolbarCommandWin("lt:finder");
    clickFinderOrFailWin(rowA, "UITEST FAIL object_finder: no row hit(D)");
    clickFinderOrFailWin("clear", "UITEST FAIL object_finder: no clear hit");
    printScenarioLineWin(p + "(D)クリア後 checkedEmpty=" +
                         scenarioValue(finderOpen() && gObjectFinderPanel.get()->checked.empty()) +
                         "(expect true) panelStillOpen=" + scenarioValue(finderOpen()) + "(expect true)");

    clickFinderOrFailWin("close", "UITEST FAIL object_finder: no close hit");
    printScenarioLineWin(p + "(E)×クリック後 panelClosed=" + scenarioValue(!finderOpen()) + "(expect true)");

    // With nothing selected the search should cover the whole page. The document is asked directly
    // first, then the panel, and both should give the same two groups.
    setPageSelSetWin({});
    printScenarioLineWin(p + "(F)未選択・純関数 pureGroups.count=" +
                         scenarioValue(static_cast<int64_t>(doc->findSimilarObjects().size())) + "(expect 2)");
    layoutToolbarCommandWin("lt:finder");
    if (!finderOpen()) failAndExitWin("UITEST FAIL object_finder: (F) panel not opened on empty selection");
    std::set<std::string> allIds;
    // Gathers the ids of all groups; equality with the placed ids shows that no rectangle is
    // missing and no other object was taken in. An id listed in two groups would not show, as a
    // set drops repeats.
    for (const ObjectFinder::Group& g : gObjectFinderPanel.get()->groups) allIds.insert(g.ids.begin(), g.ids.end());
    printScenarioLineWin(p + "(F)未選択オープン groups.count=" +
                         scenarioValue(static_cast<int64_t>(gObjectFinderPanel.get()->groups.size())) +
                         "(expect 2) searchedAll=" + scenarioValue(gObjectFinderPanel.get()->searchedAll) +
                         "(expect true) allIds==全3件=" + scenarioValue(allIds == idSet(ids)) + "(expect true)");
    dumpLayoutPageWin(run, "02_finder_searchall");
    clickFinderOrFailWin("close", "UITEST FAIL object_finder: (F) no close hit");
    printScenarioLineWin(p + "(F)×クリック後 panelClosed=" + scenarioValue(!finderOpen()) + "(expect true)");

    {
        // Works on a copy of the layout, swaps its annotations for an empty list and commits it,
        // leaving the rest of the layout as it was. The selection is then emptied too, so the last
        // search is again one over the whole page.
        Layout layout = doc->currentLayout();
        layout.annots = SharedList<Annotation>();
        doc->commitCurrentLayout(std::move(layout));
    }
    setPageSelSetWin({});
    printScenarioLineWin(p + "(G)未選択・対象皆無 groups.count=" +
                         scenarioValue(static_cast<int64_t>(doc->findSimilarObjects().size())) + "(expect 0)");
    exitScenarioWin(0);
}
