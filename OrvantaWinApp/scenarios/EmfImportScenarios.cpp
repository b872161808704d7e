// Metafiles recorded in memory and imported onto the layout page: text
// alignment, stock fonts, pen dashes, bitmaps cut by their source rectangle
// and bitmaps of every depth.

#include "OrvantaWinApp/scenarios/EmfImportScenarios.h"

#include <map>
#include <string>
#include <vector>

#include "base/FileIO.h"

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/EmfFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "platform/Win32.h"

namespace {

// Every metafile scenario needs a layout document to import into.
[[noreturn]] void endWithOverall(std::string_view scenario, bool allOk) {
    // The overall line is printed before the exit because nothing after exitWithVerdictWin runs.
    // For the same reason a scenario must release its handles before it calls this function.
    printScenarioLineWin("UITEST ASSERT " + std::string(scenario) + ": 総合 -> " + (allOk ? "OK" : "FAIL"));
    exitWithVerdictWin(allOk);
}

// The four numbers are edges in the order left, top, right, bottom, not a position and a size: a
// rectangle from (5, 5) that is 8 wide and 6 high reads "5,5,13,11".
std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// One "(position,colour)" group per stop, separated by spaces and in stored order. A gradient
// without a stop list gives the same empty text as one whose list is empty.
std::string gradientStopsText(const Gradient& g) {
    std::string out;
    for (const GradientStop& s : g.stops.value_or(std::vector<GradientStop>{}))
        out += std::string(out.empty() ? "" : " ") + "(" + scenarioValue(s.pos) + "," + scenarioValue(s.color) + ")";
    return out;
}

// One object as the file diagnostic lists it.
std::string objectDebugText(const Annotation& a) {
    // Wraps scenarioValue so that absent coordinates can go straight into the line without being
    // unwrapped first.
    const auto n = [](const std::optional<double>& v) { return scenarioValue(v); };
    // An object without a type is listed as "nil" and takes the general form at the end.
    const std::string type = a.type.value_or("nil");
    // Images show the pixel size next to the placed size, since the two are separate fields and a
    // cropped source changes the pixel size.
    if (type == "image")
        return "IMAGE x=" + n(a.x) + " y=" + n(a.y) + " w=" + n(a.w) + " h=" + n(a.h) + " imgPxW=" + n(a.imgPxW) +
               " imgPxH=" + n(a.imgPxH);
    if (type == "text")
        return "TEXT x=" + n(a.x) + " y=" + n(a.y) + " size=" + n(a.size) + " color=" + scenarioValue(a.color) +
               " bold=" + scenarioValue(a.bold) + " italic=" + scenarioValue(a.italic) +
               " fontName=" + scenarioValue(a.fontName) + " text=" + scenarioValue(a.text);
    // Paths and polygons show only how many points and commands they hold. A missing list and an
    // empty one both print 0.
    std::string out = type + " x=" + n(a.x) + " y=" + n(a.y) + " w=" + n(a.w) + " h=" + n(a.h) +
                      " points=" + std::to_string(a.points ? a.points->size() : 0) +
                      " commands=" + std::to_string(a.commands ? a.commands->size() : 0) +
                      " color=" + scenarioValue(a.color) + " fillColor=" + scenarioValue(a.fillColor);
    // The gradient part is added only when there is one, so its absence from a line means the
    // object has no gradient fill.
    if (a.fillGradient)
        out += " angle=" + n(a.fillGradient->angle) + " stops=[" + gradientStopsText(*a.fillGradient) + "]";
    return out;
}

}  // namespace

// Records three words at the same reference point, each with its own vertical alignment, and
// compares the y of the imported text objects. With y growing downwards, text whose baseline or
// bottom sits on the point has to start higher than text whose top sits there, so its y must be
// smaller.
void scenarioEmfTextAlignWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT emf_text_align: ";
    requireLayoutDocForWin("emf_text_align");
    HDC screen = GetDC(nullptr);
    // The frame is in hundredths of a millimetre, so this is 60 by 40 mm.
    const RECT frame{0, 0, 6000, 4000};
    HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    if (!dc) {
        ReleaseDC(nullptr, screen);
        failAndExitWin("UITEST FAIL emf_text_align: CreateEnhMetaFileW failed");
    }
    // The alignment is state of the device context and governs the text output that follows it, so
    // it has to be set before each word.
    for (const auto& [word, align] : {std::pair<const char16_t*, UINT>{u"TOP", TA_TOP}, {u"BASE", TA_BASELINE},
                                      {u"BOT", TA_BOTTOM}}) {
        SetTextAlign(dc, align);
        TextOutW(dc, 1000, 1000, word, static_cast<int>(std::char_traits<char16_t>::length(word)));
    }
    // Closing ends the recording, gives up the recording context and yields the handle to import.
    // The screen context served as the reference device and is released separately, before the
    // check that may exit.
    const HENHMETAFILE handle = CloseEnhMetaFile(dc);
    ReleaseDC(nullptr, screen);
    if (!handle) failAndExitWin("UITEST FAIL emf_text_align: CloseEnhMetaFile failed");
    // The count has to be taken before the import, because the new objects are found as the ones
    // appended after it.
    const size_t before = currentLayoutObjectsWin().size();
    const bool importOk = importEnhMetaFileWin(handle, 0, 0);
    const std::vector<Annotation> added = objectsAddedSinceWin(before, currentLayoutObjectsWin());
    const std::optional<double> top = yOfTextContainingWin("TOP", added);
    const std::optional<double> base = yOfTextContainingWin("BASE", added);
    const std::optional<double> bottom = yOfTextContainingWin("BOT", added);
    printScenarioLineWin(p + "取込注釈=" + std::to_string(added.size()) + " TOP.y=" + scenarioValue(top) +
                         " BASE.y=" + scenarioValue(base) + " BOT.y=" + scenarioValue(bottom));
    // A word that did not come back fails the run here, and the comparisons below are then skipped
    // for it, so no absent value is read.
    bool allOk = importOk && top && base && bottom;
    if (top && base) {
        // The margin of 1 keeps a rounding difference from passing: with TOP at 100, BASE at 99.5
        // fails and 98 passes.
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
    // Has to come before the overall verdict, which does not return.
    DeleteEnhMetaFile(handle);
    endWithOverall("emf_text_align", allOk);
}

void scenarioEmfStockFontWin(const ScenarioRun&) {
    requireLayoutDocForWin("emf_stock_font");
    // The checks only ever clear this flag, so it starts true, and a failed check does not stop
    // the next one from printing its line.
    bool allOk = true;
    checkEmfStockFontWin("OEM_FIXED_FONT(10)", OEM_FIXED_FONT, "Courier New", allOk);
    checkEmfStockFontWin("SYSTEM_FONT(13)", SYSTEM_FONT, "Arial", allOk);
    endWithOverall("emf_stock_font", allOk);
}

void scenarioEmfPenDashWin(const ScenarioRun&) {
    requireLayoutDocForWin("emf_pen_dash");
    bool allOk = true;
    // No expected dash means the imported stroke must carry none, rather than that anything is
    // accepted.
    checkEmfPenDashWin("PS_SOLID", PS_SOLID, std::nullopt, allOk);
    checkEmfPenDashWin("PS_DASH", PS_DASH, "shortDash", allOk);
    checkEmfPenDashWin("PS_DOT", PS_DOT, "dot", allOk);
    checkEmfPenDashWin("PS_DASHDOT", PS_DASHDOT, "dashDot", allOk);
    // Expects the same dash as PS_DASHDOT, so this scenario does not tell the two pen styles
    // apart.
    checkEmfPenDashWin("PS_DASHDOTDOT", PS_DASHDOTDOT, "dashDot", allOk);
    endWithOverall("emf_pen_dash", allOk);
}

void scenarioEmfSrcCropWin(const ScenarioRun&) {
    requireLayoutDocForWin("emf_src_crop");
    bool allOk = true;
    // Returns the text to print and hands the result back through `ok`. A missing pixel size
    // becomes -1, which matches no expected size and therefore fails.
    const auto size = [](const Annotation& a, double expectW, double expectH, bool& ok) {
        const double w = a.imgPxW.value_or(-1.0), h = a.imgPxH.value_or(-1.0);
        ok = w == expectW && h == expectH;
        return "imgPx=" + scenarioValue(w) + "x" + scenarioValue(h);
    };
    // The source rectangle covers the whole bitmap, so the pixel size must stay as it was. This is
    // the baseline for the cut below.
    const Annotation whole = importCroppedDIBFixtureWin(0, 0, 20, 20, 20, 20);
    // When no image came in, the fixture returns an empty object whose type is absent, which also
    // differs from "image".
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
    // The cut spans x 5 to 13 and y 5 to 11, inside the 20x20 bitmap. Unequal width and height
    // also reveal swapped sides, and an import that ignored the source rectangle would report
    // 20x20.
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
    requireLayoutDocForWin("emf_dib_formats");
    bool allOk = true;
    // Bitmap rows are padded to 4 bytes. At 8 pixels wide only the 1-bit row needs it, with 1 byte
    // of pixels; the other depths take 4, 8, 16, 24 and 32 bytes.
    checkEmfDIBFormatWin("8bpp-palette", 8, false, 8, 8, allOk);
    checkEmfDIBFormatWin("4bpp-palette", 4, false, 8, 8, allOk);
    checkEmfDIBFormatWin("1bpp-palette", 1, false, 8, 8, allOk);
    checkEmfDIBFormatWin("16bpp-BITFIELDS", 16, true, 8, 8, allOk);
    checkEmfDIBFormatWin("24bpp-RGB", 24, false, 8, 8, allOk);
    checkEmfDIBFormatWin("32bpp-RGB", 32, false, 8, 8, allOk);
    endWithOverall("emf_dib_formats", allOk);
}

// Diagnostic listing of a metafile from disk. It exits with a failure when the input cannot be
// loaded, but a failed import only shows as ok=false, and the listing and the picture still
// follow.
void scenarioEmfFromFileWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT emf_from_file: ";
    const std::optional<std::string> path = run.further(0);
    if (!path) failAndExitWin("UITEST FAIL emf_from_file: needs 4th arg (emf file path)");
    const std::optional<std::string> bytes = readScenarioFixtureWin(path);
    if (!bytes) failAndExitWin("UITEST FAIL emf_from_file: cannot read file at " + *path);
    printScenarioLineWin(p + "file loaded bytes=" + std::to_string(bytes->size()));
    requireLayoutDocForWin("emf_from_file");
    // Cleared so that the code in the failure message cannot be left over from an earlier call.
    SetLastError(0);
    const HENHMETAFILE handle = enhMetaFileFromDataWin(*bytes);
    if (!handle) failAndExitWin("UITEST FAIL emf_from_file: SetEnhMetaFileBits failed err=" +
                                std::to_string(GetLastError()));
    // Zeroed first, so the rectangles print as zeros if the header cannot be read.
    ENHMETAHEADER header{};
    const bool headerOk = GetEnhMetaFileHeader(handle, sizeof header, &header) != 0;
    printScenarioLineWin(p + "rehydrated header ok=" + scenarioValue(headerOk) + " rclBounds=(" +
                         rectText(header.rclBounds) + ") rclFrame=(" + rectText(header.rclFrame) + ")");
    const size_t before = currentLayoutObjectsWin().size();
    const bool ok = importEnhMetaFileWin(handle, 100, 100);
    const std::vector<Annotation> after = currentLayoutObjectsWin();
    // The handle is no longer needed: what follows works on the object list, the flags and the
    // record types the import left behind.
    DeleteEnhMetaFile(handle);
    printScenarioLineWin(p + "importEnhMetaFileWin ok=" + scenarioValue(ok) + " annots " + std::to_string(before) +
                         "→" + std::to_string(after.size()));
    const EmfImportFlags flags = emfImportFlagsWin();
    printScenarioLineWin(p + "vectorFirst dual=" + scenarioValue(flags.dual) +
                         " emfPlusVector=" + scenarioValue(flags.emfPlusVectorDrawing) +
                         " suppressClassicRaster=" + scenarioValue(flags.suppressClassicRaster) +
                         " (実PowerPointのDual EMFなので3つとも true が期待値＝classicのラスタ代替を捨ててEMF+のベクターを採る)");
    const std::vector<uint32_t>& types = EmfImportContext::shared().seenRecordTypes;
    std::string names;
    for (const uint32_t t : types) names += (names.empty() ? "" : ",") + emfRecordTypeNameWin(t);
    printScenarioLineWin(p + "record count=" + std::to_string(types.size()) + " types=" + names);
    const std::vector<Annotation> added = objectsAddedSinceWin(before, after);
    // The map keeps the types in alphabetical order, so the counts line does not depend on the
    // order in which objects were imported.
    std::map<std::string, int> perType;
    for (const Annotation& a : added) ++perType[a.type.value_or("nil")];
    std::string counts;
    for (const auto& [type, count] : perType) counts += (counts.empty() ? "" : " ") + type + "=" + std::to_string(count);
    printScenarioLineWin(p + "type counts = " + counts);
    for (const Annotation& a : added) printScenarioLineWin("UITEST DEBUG emf_from_file: " + objectDebugText(a));
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "emf_from_file_result", 1400, 900);
}

void scenarioEmfplusGradientRegressionWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT emfplus_gradient_regression: ";
    const std::optional<std::string> path = run.further(0);
    const std::optional<std::string> bytes = readScenarioFixtureWin(path);
    // A missing path argument ends here too, since reading without a path gives nothing; the
    // message then shows empty parentheses.
    if (!bytes)
        failAndExitWin("UITEST FAIL emfplus_gradient_regression: fixtureが見つからない(" + path.value_or("") + ")");
    requireLayoutDocForWin("emfplus_gradient_regression");
    const HENHMETAFILE handle = enhMetaFileFromDataWin(*bytes);
    if (!handle) failAndExitWin("UITEST FAIL emfplus_gradient_regression: SetEnhMetaFileBits失敗");
    const size_t before = currentLayoutObjectsWin().size();
    const bool ok = importEnhMetaFileWin(handle, 100, 100);
    DeleteEnhMetaFile(handle);
    const std::vector<Annotation> after = currentLayoutObjectsWin();
    const std::vector<Annotation> added = objectsAddedSinceWin(before, after);
    // Points into `added`, which must stay unchanged while the pointer is in use. It keeps the
    // first object with a gradient, while the count goes on so that a second one fails the
    // verdict.
    const Annotation* graded = nullptr;
    size_t gradAnnots = 0;
    for (const Annotation& a : added)
        if (a.fillGradient) {
            ++gradAnnots;
            if (!graded) graded = &a;
        }
    printScenarioLineWin(p + "importOk=" + scenarioValue(ok) + " total=" + std::to_string(after.size()) +
                         " gradAnnots=" + std::to_string(gradAnnots));
    if (graded)
        printScenarioLineWin(p + "type=" + scenarioValue(graded->fillGradient->type) +
                             " stops=" + gradientStopsText(*graded->fillGradient));
    // Without a gradient object the list is empty, which the verdict's stop count rejects.
    const std::vector<GradientStop> stops =
        graded ? graded->fillGradient->stops.value_or(std::vector<GradientStop>{}) : std::vector<GradientStop>{};
    // The total covers the whole layout, including objects present before the import. The stop
    // count must be checked separately, because the comparison ends at the shorter list and an
    // empty one would match. `graded` is tested before it is followed. An offset of 0.505 still
    // passes for 0.5, while 0.52 does not.
    const bool pass = ok && after.size() == 2 && gradAnnots == 1 && graded &&
                      graded->fillGradient->type == std::optional<std::string>("linear") && stops.size() == 3 &&
                      gradientStopsMatchWin(stops, {{0.0, "#e0e5f7"}, {0.5, "#bfcbf0"}, {1.0, "#95abea"}});
    printScenarioLineWin(p + (pass ? "PASS" : "FAIL"));
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "emfplus_gradient_result", 1400, 900);
    // A negative verdict is a failure, whatever the run reached.
    exitWithVerdictWin(pass);
}
