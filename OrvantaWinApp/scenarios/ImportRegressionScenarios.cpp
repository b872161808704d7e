// Regressions of PDF, Illustrator and presentation metafile imports: each
// imports one fixture file named on the command line onto the active layout,
// checks the objects that came in, prints PASS or FAIL, dumps the page and
// ends with 1 when the verdict is negative.

#include "OrvantaWinApp/scenarios/ImportRegressionScenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/scenarios/EmfFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "platform/Win32.h"
#include "renderer/AnnotationGeometry.h"

namespace {

// An argument that was not given shows as empty parentheses, which tells it apart from a path that
// was given but could not be used.
std::string fixtureMissingLine(const std::string& scenario, const std::optional<std::string>& path) {
    return "UITEST FAIL " + scenario + ": fixtureが見つからない(" + path.value_or("") + ")";
}

// Reads the whole fixture into a string. The dereference at the end relies on failAndExitWin not
// returning, so callers can use the bytes without a check of their own.
std::string fixtureOrFail(const std::string& scenario, const ScenarioRun& run) {
    const std::optional<std::string> path = run.further(0);
    const std::optional<std::string> bytes = readScenarioFixtureWin(path);
    if (!bytes) failAndExitWin(fixtureMissingLine(scenario, path));
    return *bytes;
}

// The span only views the string's bytes, so the string must stay alive and unchanged until the
// import returns.
bool importPdfBytes(const std::string& bytes) {
    return importPDFIntoLayoutWin(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                           bytes.size()));
}

// The PASS or FAIL line, the redrawn page's dump and the verdict's exit code.
[[noreturn]] void endRegression(const ScenarioRun& run, const std::string& scenario, bool pass,
                                const std::string& dump) {
    // The verdict is printed before the redraw and the dump, and the exit comes last because
    // nothing after it runs. The redraw has to precede the dump so that the picture shows the
    // imported objects.
    printScenarioLineWin("UITEST ASSERT " + scenario + ": " + (pass ? "PASS" : "FAIL"));
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, dump, 1400, 900);
    exitWithVerdictWin(pass);
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts are needed because std::tolower is undefined for negative char values.
// "#4472c4" and "#4472C4" count as equal.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A missing number prints as -1, so the line can be built without testing each field.
std::string numberOr(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }

// The comparison is exact, including letter case, unlike sameIgnoringCase. An object without a
// fill never matches.
bool hasFill(const Annotation& a, const char* color) { return a.fillColor == std::optional<std::string>(color); }

// A missing command list counts as 0, the same as an empty one.
int64_t commandCount(const Annotation& a) { return a.commands ? static_cast<int64_t>(a.commands->size()) : 0; }

// The contours of a path's commands with every curve cut into 16 straight pieces.
std::vector<std::vector<Float2>> flattenedContours(const Annotation& a) {
    std::vector<std::vector<Float2>> contours;
    if (!a.commands) return contours;
    // Commands carry only their control and end points, so the start of each curve is remembered
    // here from the command before.
    Float2 at{0, 0};
    for (const BezierCmd2& c : *a.commands) {
        const Float2 to{static_cast<float>(c.x.value_or(0)), static_cast<float>(c.y.value_or(0))};
        const std::string cmd = c.cmd.value_or("");
        // Each M opens a new contour and then adds its own point through the last branch. The
        // empty test covers a list that does not begin with M, where contours.back() would
        // otherwise be undefined.
        if (cmd == "M" || contours.empty()) contours.emplace_back();
        if (cmd == "C" || cmd == "Q") {
            const Float2 p1{static_cast<float>(c.x1.value_or(0)), static_cast<float>(c.y1.value_or(0))};
            const Float2 p2 = cmd == "C" ? Float2{static_cast<float>(c.x2.value_or(0)), static_cast<float>(c.y2.value_or(0))}
                                         : p1;
            // Starts at 1 because the curve's start point is already in the contour. At k = 8, t
            // and u are both 0.5 and the weights are 1/8, 3/8, 3/8 and 1/8; at k = 16, u is 0 and
            // the piece ends exactly on the end point.
            for (int k = 1; k <= 16; ++k) {
                const float t = static_cast<float>(k) / 16, u = 1 - t;
                contours.back().push_back(Float2{u * u * u * at.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * to.x,
                                                 u * u * u * at.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * to.y});
            }
        } else {
            contours.back().push_back(to);
        }
        at = to;
    }
    return contours;
}

// Sums cross products around the ring; the modulo joins the last point to the first, and fabs
// drops the winding direction. The corners (0,0), (2,0), (2,1), (0,1) sum to 4 and give an area of
// 2. A ring of fewer than three points gives 0.
double ringArea(const std::vector<Float2>& ring) {
    double sum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Float2 a = ring[i], b = ring[(i + 1) % ring.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(sum) / 2;
}

// Whether the face's fill keeps its holes: the area of the triangles the
// program fills it with (without its outline) is no larger than that of its
// largest contour.
bool faceKeepsHoles(const Annotation& face) {
    double outer = 0;
    // The outer contour is found by its area, so the order of the contours in the path does not
    // matter.
    for (const std::vector<Float2>& ring : flattenedContours(face)) outer = std::max(outer, ringArea(ring));
    // Works on a copy so the page's object stays as imported. Zero size and a transparent colour
    // keep the outline's triangles out of the sum, which would otherwise be mistaken for a filled
    // hole.
    Annotation fillOnly = face;
    fillOnly.size = 0.0;
    fillOnly.color = std::string("transparent");
    fillOnly.fillGradient = std::nullopt;
    const AnnotationGeometry geometry = buildAnnotationGeometry({fillOnly}, nullptr, 1.0f);
    double filled = 0;
    // Three consecutive vertices make one triangle, and the bound drops an incomplete group at the
    // end. Areas are added without regard to overlap, so a region covered twice counts twice.
    for (size_t i = 0; i + 2 < geometry.shapes.size(); i += 3)
        filled += ringArea({geometry.shapes[i].position, geometry.shapes[i + 1].position, geometry.shapes[i + 2].position});
    // The factor absorbs rounding in proportion to the size, and the small constant matters when
    // the contour's area is near zero. With a largest contour of 100, a fill of 80 passes and one
    // of 120 fails; the limit is about 100.01.
    return filled <= outer * 1.0001 + 1e-6;
}

// The Illustrator fixture named first on the command line imported onto the
// page (its absence ends the run); the page's objects afterwards.
std::vector<Annotation> importIllustratorFixture(const std::string& scenario, const ScenarioRun& run) {
    const std::optional<std::string> path = run.further(0);
    std::error_code ec;
    // The path is tested before it is dereferenced, and the error_code overload reports a file
    // system error as false instead of throwing.
    if (!path || !std::filesystem::is_regular_file(*path, ec)) failAndExitWin(fixtureMissingLine(scenario, path));
    requireLayoutDocForWin(scenario);
    // No success value is taken here, so callers judge the import by the objects it left on the
    // page.
    importIllustratorFileWin(*path);
    return currentLayoutObjectsWin();
}

// Prints the line and clears the verdict when the condition failed.
void failedCheck(bool failed, bool& pass, const std::string& line) {
    // The flag is true when the check failed. The verdict is only ever cleared, so a later check
    // that succeeds cannot undo an earlier failure, and every failure gets its own line.
    if (!failed) return;
    pass = false;
    printScenarioLineWin(line);
}

}  // namespace

void scenarioPdfJpegImageRegressionWin(const ScenarioRun& run) {
    const std::string name = "pdf_jpeg_image_regression";
    const std::string bytes = fixtureOrFail(name, run);
    requireLayoutDocForWin(name);
    const bool ok = importPdfBytes(bytes);
    const std::vector<Annotation> objects = currentLayoutObjectsWin();
    // Only the images are counted towards the verdict; the total is printed for diagnosis, and
    // further objects of other types do not fail the run.
    const auto images = std::count_if(objects.begin(), objects.end(),
                                      [](const Annotation& a) { return a.type == std::optional<std::string>("image"); });
    printScenarioLineWin("UITEST ASSERT " + name + ": importOk=" + scenarioValue(ok) +
                         " total=" + std::to_string(objects.size()) + " imageAnnots=" + std::to_string(images));
    endRegression(run, name, ok && images == 1, "pdf_jpeg_image_result");
}

void scenarioPdfDiagonalArrowRegressionWin(const ScenarioRun& run) {
    const std::string name = "pdf_diagonal_arrow_regression";
    const std::string p = "UITEST ASSERT " + name + ": ";
    const std::string bytes = fixtureOrFail(name, run);
    requireLayoutDocForWin(name);
    const bool ok = importPdfBytes(bytes);
    const std::vector<Annotation> objects = currentLayoutObjectsWin();
    const std::vector<std::string> types = annotationTypesWin(objects);
    printScenarioLineWin(p + "importOk=" + scenarioValue(ok) + " total=" + std::to_string(objects.size()) +
                         " types=" + scenarioList(types));
    // The arrow has to arrive as a single arrow object; a line with a separate head, or anything
    // beside it, fails.
    bool pass = ok && objects.size() == 1 && types == std::vector<std::string>{"arrow"};
    // Guards front() on an empty list, for which the verdict is already negative.
    if (!objects.empty()) {
        const Annotation& a = objects.front();
        printScenarioLineWin(p + "x=" + numberOr(a.x) + " y=" + numberOr(a.y) + " x2=" + numberOr(a.x2) +
                             " y2=" + numberOr(a.y2) + " color=" + scenarioValue(a.color) +
                             " arrowHead=" + scenarioValue(a.arrowHead) + " size=" + numberOr(a.size));
        // Both differences must be strictly positive, so a mirrored or flat arrow fails. The
        // colour is compared without regard to letter case, and a missing size fails like a zero
        // one.
        pass = pass && a.x2.value_or(-1) > a.x.value_or(-1) && a.y2.value_or(-1) > a.y.value_or(-1) &&
               sameIgnoringCase(a.color.value_or(""), "#4472C4") && a.arrowHead == std::optional<std::string>("end") &&
               a.size && *a.size > 0;
    }
    endRegression(run, name, pass, "pdf_diagonal_arrow_result");
}

void scenarioAiImportRegressionWin(const ScenarioRun& run) {
    const std::string name = "ai_import_regression";
    const std::string p = "UITEST ASSERT " + name + ": ";
    const std::vector<Annotation> objects = importIllustratorFixture(name, run);
    int64_t black = 0, salmonBezier = 0, ladderCmds = 0, stripes = 0;
    for (const Annotation& a : objects) {
        if (hasFill(a, "#000000")) ++black;
        if (hasFill(a, "#DC885A") && a.type == std::optional<std::string>("bezier")) {
            ++salmonBezier;
            // Keeps the largest command count, so the value is still defined when several ladder
            // candidates were found, and stays 0 when there was none.
            ladderCmds = std::max(ladderCmds, commandCount(a));
        }
        if (hasFill(a, "#DC885A") && a.type == std::optional<std::string>("polygon")) ++stripes;
    }
    printScenarioLineWin(p + "total=" + std::to_string(objects.size()) + " black=" + std::to_string(black) +
                         " salmonBezier=" + std::to_string(salmonBezier) + " ladderCmds=" +
                         std::to_string(ladderCmds) + " stripes=" + std::to_string(stripes));
    // A lower bound: more than 601 objects still pass. A shortfall has no message of its own and
    // shows only in the total printed above.
    bool pass = objects.size() >= 601;
    const auto check = [&](bool failed, const std::string& line) { failedCheck(failed, pass, p + line); };
    check(black != 0, "黒い塗りが" + std::to_string(black) + "個ある（Separationのtint変換が効いていない）");
    check(salmonBezier != 1, "はしごが1本に畳まれていない(" + std::to_string(salmonBezier) + "本)");
    // 59 commands fail and 60 pass. If no ladder was found, this line and the one before it both
    // print.
    check(ladderCmds <= 59, "はしごのコマンド数が少なすぎる(" + std::to_string(ladderCmds) + ")＝穴が畳み込まれていない");
    check(stripes != 7, "ストローの縞が7本でない(" + std::to_string(stripes) + "本)");
    printScenarioLineWin(p + (pass ? "PASS" : "FAIL"));
    // Cleared ahead of the redraw, so that the redraw already sees the changed flag.
    gLayoutZoomSet = false;
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "ai_import_top", 1400, 900);
    // A fit that is zero or negative is replaced by 1, which keeps the scroll computation below
    // usable.
    const float fit = gLayoutFit.get() > 0 ? gLayoutFit.get() : 1.0f;
    // Scrolls to the scaled sheet height less half the dump's 900. A height of 2000 at a fit of
    // 0.5 gives 1000 - 450 = 550; a height of 600 would give -150 and is held at 0.
    gLayoutScrollY = std::max(0.0f, static_cast<float>(gSheetH.get()) * fit - 900.0f * 0.5f);
    // The scroll changed after the first redraw, so a second one is needed before the bottom is
    // dumped.
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "ai_import_bottom", 1400, 900);
    exitWithVerdictWin(pass);
}

void scenarioAiHolesRegressionWin(const ScenarioRun& run) {
    const std::string name = "ai_holes_regression";
    const std::string p = "UITEST ASSERT " + name + ": ";
    const std::vector<Annotation> objects = importIllustratorFixture(name, run);
    // The set keeps each fill colour once and in sorted order, so the printed list does not depend
    // on the order of the objects.
    std::set<std::string> fills;
    const Annotation* face = nullptr;
    for (const Annotation& a : objects) {
        if (a.fillColor) fills.insert(*a.fillColor);
        // Takes the first blue object. The pointer refers into the objects vector, which must not
        // be changed while it is in use.
        if (!face && hasFill(a, "#0000FF")) face = &a;
    }
    const int64_t faceCmds = face ? commandCount(*face) : 0;
    // Without a face this is false, so a missing face fails the hole check instead of being
    // dereferenced.
    const bool faceHoleOK = face && faceKeepsHoles(*face);
    printScenarioLineWin(p + "total=" + std::to_string(objects.size()) +
                         " eyeFills=" + scenarioList(std::vector<std::string>(fills.begin(), fills.end())) +
                         " faceCmds=" + std::to_string(faceCmds) + " faceHoleOK=" + scenarioValue(faceHoleOK));
    bool pass = true;
    const auto check = [&](bool failed, const std::string& line) { failedCheck(failed, pass, p + line); };
    // The count must match exactly: 866 means an object was lost and 868 means one too many, and
    // both fail.
    check(objects.size() != 867, "図形が867個でない(" + std::to_string(objects.size()) + ")＝重複判定が別図形を消している");
    check(!fills.count("#FEDB11"), "黄色い目が消えている（外接矩形だけで重複と判断された）");
    check(!fills.count("#FF9A00"), "橙色の目の縁が消えている");
    check(!faceHoleOK, "顔の穴が塗り潰されている（三角形の面積が輪郭より大きい）");
    printScenarioLineWin(p + (pass ? "PASS" : "FAIL"));
    gLayoutZoomSet = false;
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "ai_holes", 1400, 900);
    exitWithVerdictWin(pass);
}

void scenarioColorPickerPptxGradientReopenWin(const ScenarioRun& run) {
    const std::string name = "color_picker_pptx_gradient_reopen";
    const std::string bytes = fixtureOrFail(name, run);
    requireLayoutDocForWin(name);
    const HENHMETAFILE handle = enhMetaFileFromDataWin(bytes);
    if (!handle) failAndExitWin("UITEST FAIL " + name + ": SetEnhMetaFileBits失敗");
    const bool ok = importEnhMetaFileWin(handle, 100, 100);
    // The handle is released before the result is looked at, so the failure exit below needs no
    // cleanup of its own.
    DeleteEnhMetaFile(handle);
    const std::vector<Annotation> objects = currentLayoutObjectsWin();
    const auto graded = std::find_if(objects.begin(), objects.end(), [](const Annotation& a) { return a.fillGradient.has_value(); });
    // Either cause ends the run here, before the iterator is dereferenced; the printed importOk
    // tells which one it was.
    if (!ok || graded == objects.end())
        failAndExitWin("UITEST FAIL " + name + ": import失敗またはグラデ注釈が見つからない(importOk=" +
                       scenarioValue(ok) + ")");
    const std::string id = graded->id.value_or("");
    const std::string d = "UITEST DEBUG " + name + ": ";
    printScenarioLineWin(d + "pgId=" + id + " type=" + scenarioValue(graded->type) +
                         " fillGradient.type=" + scenarioValue(graded->fillGradient->type) + " stops=" +
                         std::to_string(graded->fillGradient->stops ? graded->fillGradient->stops->size() : 0));
    printScenarioLineWin(d + "totalAnnots=" + std::to_string(objects.size()) +
                         " allIds=" + scenarioList(annotationIdsWin(objects)));
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The selection is set before the colour adjustment and the toolbar command, and the page copy
    // is taken after it so that the debug line shows the new selection.
    doc->setSelection({id}, false);
    const Layout page = doc->currentLayout();
    const bool adjust = doc->beginColorAdjust("fill");
    const std::optional<Annotation> found = doc->annotation(id);
    printScenarioLineWin(d + "after setSel sel=" + scenarioValue(page.sel) + " selSet=" +
                         scenarioList(page.selSetList()) + " beginColorAdjust(fill)=" + scenarioValue(adjust) +
                         " annotationForId=" + (found ? found->id.value_or("nil") : std::string("nilResult")));
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    // Runs the fill command by its identifier, after the page and the toolbar tile have been
    // rebuilt for the selected object.
    layoutToolbarCommandWin("lt:fill");
    const std::optional<ColorPickerPanelState> picker = gColorPickerPanel;
    if (!picker) failAndExitWin("UITEST FAIL " + name + ": picker not opened");
    std::vector<std::string> stops;
    for (const CPGradStop& s : picker->gradStops) stops.push_back(s.color);
    printScenarioLineWin("UITEST ASSERT " + name + ": tab=" + std::string(toString(picker->tab)) +
                         " gradType=" + picker->gradType + " stops=" + scenarioList(stops));
    // The verdict needs the gradient tab and a gradient type that is not empty. The stops are
    // printed but not judged.
    endRegression(run, name, picker->tab == ColorPickerTab::gradient && !picker->gradType.empty(),
                  "00_pptx_gradient_reopen");
}
