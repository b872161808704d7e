// The line spacing panel for one paragraph of a text being edited and for a
// selection of two text boxes: its scope, its mode button and both sliders.

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/panels/LineSpacingHost.h"
#include "OrvantaWinApp/scenarios/ClipboardScenarios.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/scenarios/TextEditScenarioSupport.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "renderer/LineSpacingPanel.h"

namespace {

using namespace text_scenario;

// Drives the panel with synthetic mouse input at computed points, then reads the outcome back from
// the panel list and the document. There are two passes: the first has a text edit open with its
// middle paragraph selected, the second has two boxes selected after that edit has ended. Each
// pass opens a panel, drags a slider, prints what changed and closes the panel. Panel states are
// held as copies, so hit areas are worked out from the state last read. A missing prerequisite
// stops the run, while other outcomes are printed beside what is expected.
std::optional<UIHit> panelHit(const LineSpacingPanelState& panel, std::string_view id) {
    const LineSpacingPanel built =
        buildLineSpacingPanel(panel, lineSpacingScopeLabelWin(), nullptr, gSystemDpi > 0 ? gSystemDpi : 96, {});
    return findHitById(built.hits, id);
}

// Press near the slider's left end, nudge, then drag to `fraction` of its width.
void dragSlider(const LineSpacingPanelState& panel, const UIHit& hit, double fraction) {
    // Hit areas are relative to the panel, so the panel's own origin is added. With panel.x 100,
    // hit.x 20, hit.w 200 and fraction 0.8, the press lands at 122, the nudge at 124 and the
    // release at 280.
    const auto y = static_cast<int32_t>(panel.y + hit.y + 0.5 * hit.h);
    const int32_t x0 = static_cast<int32_t>(panel.x + hit.x) + 2;
    const auto x1 = static_cast<int32_t>(panel.x + hit.x + fraction * hit.w);
    sendLButtonDownWin(gLayoutHwnd, x0, y);
    sendMouseDragMoveWin(gLayoutHwnd, x0 + 2, y);
    sendMouseDragMoveWin(gLayoutHwnd, x1, y);
    sendLButtonUpWin(gLayoutHwnd, x1, y);
}

// Closes only the last panel in the list, and does nothing when the list is empty.
void closeOpenPanel() {
    if (!gLineSpacingPanels->empty()) closeLineSpacingPanelWin(gLineSpacingPanels->back().id);
}

// Gives "nil?" for a null object, no per-paragraph list, an index past its end or an entry without
// a mode, so callers can build their log line without checking first.
std::string paraMode(const Annotation* text, size_t i) {
    if (!text || !text->paraLineSpacing || text->paraLineSpacing->size() <= i) return "nil?";
    return (*text->paraLineSpacing)[i].mode.value_or("nil?");
}

// The result points into `objects`, so the caller has to keep that vector alive while using it. An
// empty id matches nothing; without that test it would equal an object that has no id either.
const Annotation* objectWithId(const std::vector<Annotation>& objects, const std::optional<std::string>& id) {
    for (const Annotation& a : objects)
        if (id && a.id == id) return &a;
    return nullptr;
}

// Where the word stands in the control's text, in the control's own
// positions (a paragraph break takes two of them).
std::pair<LONG, LONG> rangeOfWord(HWND edit, std::u16string_view word) {
    // Room for 255 characters and the terminator. Longer text is cut, and a word beyond the cut
    // counts as not found.
    std::vector<char16_t> buffer(256, 0);
    const int n = GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
    const std::u16string_view text(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
    const size_t at = text.find(word);
    if (at == std::u16string_view::npos) failAndExitWin("UITEST FAIL: word not found in the edit");
    // The end is exclusive. In Line1, Line2, Line3 the word Line2 starts at 5 + 2 = 7 and ends at
    // 12, which leaves its paragraph break out of the selection.
    return {static_cast<LONG>(at), static_cast<LONG>(at + word.size())};
}

}  // namespace

// The order matters: the empty scope is checked before any text exists, the paragraph pass needs
// the edit open, and the box pass needs it ended.
void scenarioLineSpacingWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT line_spacing: ";
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL: no doc");
    LayoutDoc& doc = *gLayoutDoc.get();
    dumpLayout(run, "00_initial");
    printScenarioLineWin(p + "無選択時scope=" + scenarioValue(!currentLineSpacingTargetWin().has_value()) +
                         " (expect true=nil)");

    startNewTextAt100();
    if (!gTextEditHwnd.get()) failAndExitWin("UITEST FAIL: no edit hwnd after doubleclick");
    const HWND edit = gTextEditHwnd;
    typeText("Line1");
    sendKeyDownWin(edit, VK_RETURN, false);
    typeText("Line2");
    sendKeyDownWin(edit, VK_RETURN, false);
    typeText("Line3");
    const auto [first, last] = rangeOfWord(edit, u"Line2");
    selectChars(first, last);

    // Paragraphs count from zero, so a selection inside Line2 alone has to give start 1 and end 1.
    std::optional<LayoutDoc::LineSpacingTarget> target = currentLineSpacingTargetWin();
    if (!target) failAndExitWin("UITEST FAIL: nil scope during text edit");
    printScenarioLineWin(p + "line-scope単一行 isLine=" + scenarioValue(target->isLine) + "(expect true) paraStart=" +
                         std::to_string(target->paraStart) + " paraEnd=" + std::to_string(target->paraEnd) +
                         " (expect 1,1)");

    openLineSpacingPanelWin();
    if (gLineSpacingPanels->empty()) failAndExitWin("UITEST FAIL: no panel after open (line scope)");
    // A copy: later clicks change the list entry, not this one.
    LineSpacingPanelState panel = gLineSpacingPanels->back();
    printScenarioLineWin(p + "パネルopen後 count=" + std::to_string(gLineSpacingPanels->size()) + "(expect 1) mode=" +
                         panel.mode);
    dumpLayout(run, "01_panel_line_scope");
    std::optional<UIHit> hit = panelHit(panel, "radio:pt");
    if (!hit) failAndExitWin("UITEST FAIL: no radio:pt hit");
    const auto cx = static_cast<int32_t>(panel.x + hit->x + 0.5 * hit->w);
    const auto cy = static_cast<int32_t>(panel.y + hit->y + 0.5 * hit->h);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    sendLButtonUpWin(gLayoutHwnd, cx, cy);
    // Read the state again after the click, because the copy still holds the old mode and the
    // slider is looked up from the new state.
    std::optional<LineSpacingPanelState> after = findLineSpacingPanelLike(panel);
    if (!after) failAndExitWin("UITEST FAIL: panel gone after radio:pt click");
    printScenarioLineWin(p + "radio:ptクリック後 mode=" + after->mode + "(expect pt)");

    panel = *after;
    hit = panelHit(panel, "slider:pt");
    if (!hit) failAndExitWin("UITEST FAIL: no pt slider hit");
    dragSlider(panel, *hit, 0.8);
    // Taken after the drag and kept in a named vector, since `edited` points into it.
    const std::vector<Annotation> objects = doc.currentLayout().annotsList().toVector();
    const Annotation* edited = objectWithId(objects, *gTextEditingAnnotId);
    const std::string lastMode = gLineSpacingPanels->empty() ? "??" : gLineSpacingPanels->back().mode;
    // Paragraph 1 is the target. Modes 0 and 2 are printed as well to show whether the change
    // spread to its neighbours.
    printScenarioLineWin(p + "ptスライダードラッグ後 panelMode=" + lastMode + "(expect pt) para[1].mode=" +
                         paraMode(edited, 1) + "(expect pt) para[0].mode=" + paraMode(edited, 0) +
                         " para[2].mode=" + paraMode(edited, 2) + " (対象外の0,2は変化しないはず)");
    closeOpenPanel();
    printScenarioLineWin(p + "close後(line scope) count=" + std::to_string(gLineSpacingPanels->size()) + "(expect 0)");

    // Ends the edit so that the next scope comes from the selected boxes rather than from a
    // paragraph.
    endTextEditWin();
    Annotation a = textObject("Box A", 300, 100, 14);
    a.id = doc.nextAnnotationId();
    a.color = "#000000";
    Annotation b = textObject("Box B", 300, 200, 14);
    b.id = doc.nextAnnotationId();
    b.color = "#000000";
    // The page is a working copy: the boxes reach the document only through setAnnotsList and the
    // commit.
    Layout page = doc.currentLayout();
    SharedList<Annotation> annots = page.annotsList();
    annots.push_back(a);
    annots.push_back(b);
    page.setAnnotsList(annots);
    doc.commitCurrentLayout(page);
    // Read the page back after the first commit, so that the selection is put on the committed
    // state that already holds both boxes.
    page = doc.currentLayout();
    page.selSet = std::vector<std::string>{*a.id, *b.id};
    doc.commitCurrentLayout(page);

    target = currentLineSpacingTargetWin();
    if (!target) failAndExitWin("UITEST FAIL: nil scope for box selection");
    printScenarioLineWin(p + "box-scope isLine=" + scenarioValue(target->isLine) + "(expect false) boxIds.count=" +
                         std::to_string(target->boxIds.size()) + "(expect 2)");
    openLineSpacingPanelWin();
    if (gLineSpacingPanels->empty()) failAndExitWin("UITEST FAIL: no panel (box scope)");
    dumpLayout(run, "02_panel_box_scope");
    // The paragraph pass closed its panel, so the last entry is the one opened for the boxes.
    panel = gLineSpacingPanels->back();
    hit = panelHit(panel, "slider:mult");
    if (!hit) failAndExitWin("UITEST FAIL: no mult slider hit");
    dragSlider(panel, *hit, 0.7);
    const std::vector<Annotation> boxes = doc.currentLayout().annotsList().toVector();
    const Annotation* boxA = objectWithId(boxes, a.id);
    const Annotation* boxB = objectWithId(boxes, b.id);
    const auto mode = [](const Annotation* t) { return t && t->lineSpacingMode ? *t->lineSpacingMode : "nil?"; };
    // Prints -1 both for a box that was not found and for one without a spacing value.
    const auto value = [](const Annotation* t) { return scenarioValue(t ? t->lineSpacing.value_or(-1) : -1.0); };
    printScenarioLineWin(p + "box multドラッグ後 A.mode=" + mode(boxA) + "(expect mult) B.mode=" + mode(boxB) +
                         "(expect mult) A.value=" + value(boxA) + " B.value=" + value(boxB) + " (両方同値のはず)");
    closeOpenPanel();
    printScenarioLineWin(p + "close後(box scope) count=" + std::to_string(gLineSpacingPanels->size()) + "(expect 0)");
    exitScenarioWin(0);
}
