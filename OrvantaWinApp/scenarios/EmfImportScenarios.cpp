// Metafiles recorded in memory and imported onto the layout page: text
// alignment, stock fonts, pen dashes, bitmaps cut by their source rectangle
// and bitmaps of every depth.

#include "OrvantaWinApp/scenarios/EmfImportScenarios.h"

#include <string>
#include <vector>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/EmfFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioLines.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"

namespace {

// Every metafile scenario needs a layout document to import into.
void requireLayoutDocFor(std::string_view scenario) {
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL " + std::string(scenario) + ": no doc");
}

[[noreturn]] void endWithOverall(std::string_view scenario, bool allOk) {
    printScenarioLineWin("UITEST ASSERT " + std::string(scenario) + ": 総合 -> " + (allOk ? "OK" : "FAIL"));
    exitWithVerdictWin(allOk);
}

}  // namespace

void scenarioEmfTextAlignWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT emf_text_align: ";
    requireLayoutDocFor("emf_text_align");
    HDC screen = GetDC(nullptr);
    const RECT frame{0, 0, 6000, 4000};
    HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    if (!dc) {
        ReleaseDC(nullptr, screen);
        failAndExitWin("UITEST FAIL emf_text_align: CreateEnhMetaFileW failed");
    }
    for (const auto& [word, align] : {std::pair<const char16_t*, UINT>{u"TOP", TA_TOP}, {u"BASE", TA_BASELINE},
                                      {u"BOT", TA_BOTTOM}}) {
        SetTextAlign(dc, align);
        TextOutW(dc, 1000, 1000, word, static_cast<int>(std::char_traits<char16_t>::length(word)));
    }
    const HENHMETAFILE handle = CloseEnhMetaFile(dc);
    ReleaseDC(nullptr, screen);
    if (!handle) failAndExitWin("UITEST FAIL emf_text_align: CloseEnhMetaFile failed");
    const size_t before = currentLayoutObjectsWin().size();
    const bool importOk = importEnhMetaFileWin(handle, 0, 0);
    const std::vector<Annotation> added = objectsAddedSinceWin(before, currentLayoutObjectsWin());
    const std::optional<double> top = yOfTextContainingWin("TOP", added);
    const std::optional<double> base = yOfTextContainingWin("BASE", added);
    const std::optional<double> bottom = yOfTextContainingWin("BOT", added);
    printScenarioLineWin(p + "取込注釈=" + std::to_string(added.size()) + " TOP.y=" + scenarioValue(top) +
                         " BASE.y=" + scenarioValue(base) + " BOT.y=" + scenarioValue(bottom));
    bool allOk = importOk && top && base && bottom;
    if (top && base) {
        const bool above = *base < *top - 1;
        allOk = allOk && above;
        printScenarioLineWin(p + "BASELINE は TOP より上 (" + scenarioValue(*base) + " < " + scenarioValue(*top) +
                             ") -> " + (above ? "OK" : "FAIL"));
    }
    if (top && bottom) {
        const bool above = *bottom < *top - 1;
        allOk = allOk && above;
        printScenarioLineWin(p + "BOTTOM は TOP より上 (" + scenarioValue(*bottom) + " < " + scenarioValue(*top) +
                             ") -> " + (above ? "OK" : "FAIL"));
    }
    DeleteEnhMetaFile(handle);
    endWithOverall("emf_text_align", allOk);
}

void scenarioEmfStockFontWin(const ScenarioRun&) {
    requireLayoutDocFor("emf_stock_font");
    bool allOk = true;
    checkEmfStockFontWin("OEM_FIXED_FONT(10)", OEM_FIXED_FONT, "Courier New", allOk);
    checkEmfStockFontWin("SYSTEM_FONT(13)", SYSTEM_FONT, "Arial", allOk);
    endWithOverall("emf_stock_font", allOk);
}

void scenarioEmfPenDashWin(const ScenarioRun&) {
    requireLayoutDocFor("emf_pen_dash");
    bool allOk = true;
    checkEmfPenDashWin("PS_SOLID", PS_SOLID, std::nullopt, allOk);
    checkEmfPenDashWin("PS_DASH", PS_DASH, "shortDash", allOk);
    checkEmfPenDashWin("PS_DOT", PS_DOT, "dot", allOk);
    checkEmfPenDashWin("PS_DASHDOT", PS_DASHDOT, "dashDot", allOk);
    checkEmfPenDashWin("PS_DASHDOTDOT", PS_DASHDOTDOT, "dashDot", allOk);
    endWithOverall("emf_pen_dash", allOk);
}

void scenarioEmfSrcCropWin(const ScenarioRun&) {
    requireLayoutDocFor("emf_src_crop");
    bool allOk = true;
    const auto size = [](const Annotation& a, double expectW, double expectH, bool& ok) {
        const double w = a.imgPxW.value_or(-1.0), h = a.imgPxH.value_or(-1.0);
        ok = w == expectW && h == expectH;
        return "imgPx=" + scenarioValue(w) + "x" + scenarioValue(h);
    };
    const Annotation whole = importCroppedDIBFixtureWin(0, 0, 20, 20, 20, 20);
    if (whole.type != std::optional<std::string>("image")) {
        printScenarioLineWin("UITEST FAIL emf_src_crop[全体]: image注釈が無い");
        allOk = false;
    } else {
        bool ok = false;
        const std::string shown = size(whole, 20, 20, ok);
        allOk = allOk && ok;
        printScenarioLineWin("UITEST ASSERT emf_src_crop[全体]: " + shown + " (expect 20x20) -> " +
                             (ok ? "OK" : "FAIL"));
    }
    const Annotation cut = importCroppedDIBFixtureWin(5, 5, 8, 6, 20, 20);
    if (cut.type != std::optional<std::string>("image")) {
        printScenarioLineWin("UITEST FAIL emf_src_crop[切出]: image注釈が無い");
        allOk = false;
    } else {
        bool ok = false;
        const std::string shown = size(cut, 8, 6, ok);
        allOk = allOk && ok;
        printScenarioLineWin("UITEST ASSERT emf_src_crop[切出5,5,8x6]: " + shown +
                             " (expect 8x6・元画像20x20のままなら未対応) -> " + (ok ? "OK" : "FAIL"));
    }
    endWithOverall("emf_src_crop", allOk);
}

void scenarioEmfDibFormatsWin(const ScenarioRun&) {
    requireLayoutDocFor("emf_dib_formats");
    bool allOk = true;
    checkEmfDIBFormatWin("8bpp-palette", 8, false, 8, 8, allOk);
    checkEmfDIBFormatWin("4bpp-palette", 4, false, 8, 8, allOk);
    checkEmfDIBFormatWin("1bpp-palette", 1, false, 8, 8, allOk);
    checkEmfDIBFormatWin("16bpp-BITFIELDS", 16, true, 8, 8, allOk);
    checkEmfDIBFormatWin("24bpp-RGB", 24, false, 8, 8, allOk);
    checkEmfDIBFormatWin("32bpp-RGB", 32, false, 8, 8, allOk);
    endWithOverall("emf_dib_formats", allOk);
}
