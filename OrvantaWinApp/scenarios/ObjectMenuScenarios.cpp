// The layout objects' context menu without its popup: the selection step of
// a right-click, the commands chosen by their offsets, and the entries the
// menu offers for a selection.

#include <algorithm>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/MenuEntryProbes.h"
#include "OrvantaWinApp/scenarios/ObjectMenuScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/import/pdf/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

Annotation rectAnnot(LayoutDoc& doc, double x, double y, double w, double h, const std::string& color, double size) {
    Annotation a;
    a.id = doc.nextAnnotationId();
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.color = color;
    a.size = size;
    return a;
}

void appendAnnot(const Annotation& annot) {
    std::vector<Annotation> annots = pageAnnotationsWin();
    annots.push_back(annot);
    replacePageAnnotationsWin(annots);
}

std::optional<std::string> rightClickSelectAtDesign(double x, double y) {
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(x), static_cast<float>(y));
    return selectObjectAtClientPointWin(static_cast<float>(cx), static_cast<float>(cy));
}

bool guidesOn(const LayoutDoc& doc) {
    const std::optional<LayoutGuides> guides = doc.currentGuides();
    return guides && guides->on.value_or(false);
}

bool monoOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a && a->mono.value_or(false);
}

std::vector<std::string> sortedSelection(const LayoutDoc& doc) {
    std::vector<std::string> ids = doc.selectedIds();
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int64_t> subItemOffsets(const std::vector<ObjMenuEntry::SubItem>& items) {
    std::vector<int64_t> offsets;
    for (const ObjMenuEntry::SubItem& item : items) offsets.push_back(item.offset);
    return offsets;
}

std::string optionalNumber(const std::optional<double>& v) { return v ? scenarioValue(*v) : std::string("-1"); }

}  // namespace

void scenarioObjectCtxMenuWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT object_ctx_menu: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;

    const Annotation r1 = rectAnnot(*doc, 50, 50, 40, 30, "#000000", 2);
    const Annotation r2 = rectAnnot(*doc, 150, 50, 40, 30, "#cc0000", 2);
    replacePageAnnotationsWin({r1, r2});
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    std::optional<std::string> hit = rightClickSelectAtDesign(70, 65);
    printScenarioLineWin(p + "unselected rightclick hit=" + optionalTextWin(hit) + " (expect " + *r1.id +
                         ") sel=" + scenarioList(doc->selectedIds()) + " (expect just [" + *r1.id + "])");

    setPageSelSetWin({*r1.id, *r2.id});
    hit = rightClickSelectAtDesign(70, 65);
    std::vector<std::string> both = {*r1.id, *r2.id};
    std::sort(both.begin(), both.end());
    printScenarioLineWin(p + "multi-selected rightclick hit=" + optionalTextWin(hit) +
                         " sel=" + scenarioList(sortedSelection(*doc)) + " (expect both " + scenarioList(both) +
                         " preserved)");

    hit = rightClickSelectAtDesign(500, 500);
    printScenarioLineWin(p + "empty canvas rightclick hit=" + optionalTextWin(hit) + " (expect nil)");

    int64_t before = pageAnnotationCountWin();
    applyObjectMenuChoiceWin(4);
    printScenarioLineWin(p + "Duplicate offset=4 annots before=" + std::to_string(before) +
                         " after=" + std::to_string(pageAnnotationCountWin()) + " (expect +2)");

    applyObjectMenuChoiceWin(5);
    printScenarioLineWin(p + "SelectAll offset=5 sel.count=" + std::to_string(doc->selectedIds().size()) +
                         " (expect " + std::to_string(pageAnnotationCountWin()) + ")");

    const bool guidesBefore = guidesOn(*doc);
    applyObjectMenuChoiceWin(6);
    printScenarioLineWin(p + "GuideToggle offset=6 before=" + scenarioValue(guidesBefore) +
                         " after=" + scenarioValue(guidesOn(*doc)) + " (expect flipped)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_dispatch", 1400, 900);

    setPageSelSetWin({*r1.id});
    clearLayoutSelectionWin();
    printScenarioLineWin(p + "clearSelection sel=" + scenarioList(doc->selectedIds()) + " (expect empty)");

    Annotation t;
    t.id = doc->nextAnnotationId();
    t.type = "text";
    t.text = "abc";
    t.x = 10;
    t.y = 10;
    t.size = 12;
    appendAnnot(t);
    setPageSelSetWin({*t.id});
    applyObjectMenuChoiceWin(13);
    const bool after1 = monoOf(*t.id);
    applyObjectMenuChoiceWin(13);
    const bool after2 = monoOf(*t.id);
    printScenarioLineWin(p + "monoToggle after1=" + scenarioValue(after1) + "(expect true) after2=" +
                         scenarioValue(after2) + "(expect false)");

    setPageSelSetWin({*r1.id});
    applyObjectMenuChoiceWin(15);
    const std::optional<Annotation> r1Now = findAnnotationByIdWin(*r1.id);
    printScenarioLineWin(p + "rectToBezier type=" + (r1Now ? r1Now->type.value_or("?") : std::string("?")) +
                         " (expect bezier)");

    const Annotation v1 = rectAnnot(*doc, 50, 400, 60, 60, "#000000", 1);
    const Annotation v2 = rectAnnot(*doc, 80, 400, 60, 60, "#000000", 1);
    appendAnnot(v1);
    appendAnnot(v2);
    setPageSelSetWin({*v1.id, *v2.id});
    before = pageAnnotationCountWin();
    applyObjectMenuChoiceWin(17);
    printScenarioLineWin(p + "vectorUnion before=" + std::to_string(before) +
                         " after=" + std::to_string(pageAnnotationCountWin()) + " (expect merged, fewer objects)");

    Annotation g = rectAnnot(*doc, 200, 400, 50, 40, "#00aa00", 2);
    g.fillColor = "#00aa00";
    g.fillOpacity = 1;
    appendAnnot(g);
    setPageSelSetWin({*g.id});
    redrawLayoutAfterEdit(true);
    applyObjectMenuChoiceWin(21);
    const std::vector<AdjustPanelState> panels = gAdjustPanels;
    const AdjustPanelState* first = panels.empty() ? nullptr : &panels.front();
    printScenarioLineWin(p + "vectorToPng panel opened count=" + std::to_string(panels.size()) +
                         " kind=" + (first ? std::string(toString(first->kind)) : std::string("<nil>")) +
                         " (expect 1, vectorToPng) previewPxW=" + std::to_string(first ? first->vecPxW : -1) +
                         " previewPxH=" + std::to_string(first ? first->vecPxH : -1) +
                         " (expect both >0 = 開いた瞬間にライブプレビュー済み)");
    if (!first) failAndExitWin("UITEST FAIL object_ctx_menu: no adjust panel for vectorToPng");

    closeAdjustPanelWin(first->id, true);
    const std::optional<Annotation> image = findAnnotationByIdWin(*g.id);
    printScenarioLineWin(p + "vectorToPng resultType=" + (image ? image->type.value_or("<nil>") : std::string("<nil>")) +
                         " hasDataUrl=" + scenarioValue(image && image->dataUrl.has_value()) +
                         " (expect image, true) w=" + optionalNumber(image ? image->imgPxW : std::nullopt) +
                         " h=" + optionalNumber(image ? image->imgPxH : std::nullopt));
    const std::optional<RgbaImageData> decoded =
        image && image->dataUrl ? parseRgbaDataURL(*image->dataUrl) : std::nullopt;
    if (decoded) {
        const int64_t w = decoded->width, h = decoded->height;
        const size_t at = static_cast<size_t>(((h / 2) * w + w / 2) * 4);
        const std::vector<uint8_t>& px = decoded->pixels;
        printScenarioLineWin(p + "vectorToPng centerPixel r=" + std::to_string(px[at]) +
                             " g=" + std::to_string(px[at + 1]) + " b=" + std::to_string(px[at + 2]) +
                             " a=" + std::to_string(px[at + 3]) + " (expect ~g=170,others low,a=255 for #00aa00 fill)");
    } else {
        printScenarioLineWin("UITEST FAIL object_ctx_menu: vectorToPng dataUrl decode failed");
    }

    const Annotation d = rectAnnot(*doc, 350, 400, 80, 60, "#000000", 1);
    appendAnnot(d);
    setPageSelSetWin({*d.id});
    const std::optional<LayoutDoc::RoundCornersFrame> start = doc->beginRoundCornersAdjust(*d.id);
    if (!start) {
        printScenarioLineWin("UITEST FAIL object_ctx_menu: beginRoundCorners returned nil");
    } else {
        doc->updateRoundCornersAdjust(*d.id, start->x, start->y, start->w, start->h, 30);
        const std::optional<Annotation> rounded = findAnnotationByIdWin(*d.id);
        const std::optional<double> pct =
            rounded && rounded->_roundRect ? rounded->_roundRect->pct : std::nullopt;
        printScenarioLineWin(p + "roundCorners initPct=" + scenarioValue(start->pct) + "(expect 25) type=" +
                             (rounded ? rounded->type.value_or("?") : std::string("?")) +
                             "(expect bezier) roundRectPct=" + optionalNumber(pct) + "(expect 30)");
    }
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_new_items", 1400, 1000);
}

void scenarioObjectCtxMenuEntriesWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT object_ctx_menu_entries: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    replacePageAnnotationsWin({});
    setPageSelSetWin({});

    std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, false);
    const std::vector<int64_t> offsets = menuEntryOffsets(entries);
    printScenarioLineWin(p + "(1)空選択 offsets=" + scenarioList(offsets) +
                         " (expect [0,36,1,2,3,4,5]=mac基本7項目のみ) entryCount=" + std::to_string(entries.size()) +
                         " (expect 8=7項目+区切り線1)");
    if (offsets != std::vector<int64_t>{0, 36, 1, 2, 3, 4, 5} || entries.size() != 8)
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (1) empty-selection entries mismatch");
    const std::optional<ObjMenuEntry::SubItem> copy = objectMenuItemForOffsetWin(1, entries);
    const std::optional<ObjMenuEntry::SubItem> paste = objectMenuItemForOffsetWin(3, entries);
    if (!copy || copy->label != "コピー" || copy->enabled || !paste || paste->label != "ペースト" || !paste->enabled)
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (1) enabled-flags mismatch for empty selection");

    const Annotation line = lineAnnotationWin(*doc, "line", 0, 0, 10, 10);
    Annotation styled = line;
    styled.color = "#000000";
    styled.size = 1;
    replacePageAnnotationsWin({styled});
    setPageSelSetWin({*styled.id});
    entries = buildObjectMenuEntriesWin(*doc, false);
    const auto selectAll = std::find_if(entries.begin(), entries.end(), [](const ObjMenuEntry& e) {
        return e.kind == ObjMenuEntry::Kind::item && e.offset == 5;
    });
    const std::vector<ObjMenuEntry> after(selectAll == entries.end() ? entries.end() : selectAll + 1, entries.end());
    const bool consecutive = hasConsecutiveSeparators(after);
    const bool specialCopy = hasSubmenuLabelled(entries, "特殊コピー");
    printScenarioLineWin(p + "(2)無属性図形単独選択 consecutiveSeparators=" + scenarioValue(consecutive) +
                         " (expect false=空セクション無し) hasSpecialCopy=" + scenarioValue(specialCopy) +
                         " (expect true)");
    if (consecutive) failAndExitWin("UITEST FAIL: object_ctx_menu_entries (2) empty object-section separator regression");

    entries = buildObjectMenuEntriesWin(*doc, true);
    const bool plotSettings = hasEnabledPlotSettingsEntry(entries);
    printScenarioLineWin(p + "(3)isItem=true hasプロット設定=" + scenarioValue(plotSettings) + " (expect true)");
    if (!plotSettings) failAndExitWin("UITEST FAIL: object_ctx_menu_entries (3) プロット設定 missing when isItem=true");

    const auto copies = submenuItemsLabelled(entries, "特殊コピー");
    const auto exports = submenuItemsLabelled(entries, "エクスポート");
    if (copies.empty() || exports.empty())
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (4) 特殊コピー/エクスポート submenu missing");
    const std::vector<int64_t> copyOffsets = subItemOffsets(copies.front());
    const std::vector<int64_t> exportOffsets = subItemOffsets(exports.front());
    printScenarioLineWin(p + "(4)特殊コピー offsets=" + scenarioList(copyOffsets) + " (expect [11,23]) エクスポート offsets=" +
                         scenarioList(exportOffsets) + " (expect [28,7,8,9,10])");
    if (copyOffsets != std::vector<int64_t>{11, 23} || exportOffsets != std::vector<int64_t>{28, 7, 8, 9, 10})
        failAndExitWin("UITEST FAIL: object_ctx_menu_entries (4) submenu offsets mismatch");
}
