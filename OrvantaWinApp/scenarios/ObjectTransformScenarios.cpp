// What the layout window shows while an object is dragged (the move
// distance, the live size fields and their committed values) and how objects
// are mirrored and turned: flips of rectangles, lines, images and text, and a
// line and an arrow turned upright through their bounds, GPU vertices and
// handles.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/MoveReadouts.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutWindowScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/NumberFormat.h"
#include "renderer/AnnotationGeometry.h"

namespace {

// Puts known objects on the layout page, acts on them through synthetic mouse input, toolbar
// commands or direct document calls, then reads the outcome back from the document, the field
// texts or freshly built geometry. The scenarios share the global gLayoutDoc and start by making
// sure it exists. Objects are built as local values, copied onto the page and found again by id,
// so a local keeps its state from before the edit. A mismatch ends the run through failAndExitWin,
// except in the move distance scenario, which prints its expectations beside the values.
void dumpLayout(const ScenarioRun& run, const std::string& name) {
    dumpLayoutRenderRGBAWin(run.outDir, name, 1400, 900);
}

// The default document is set up before the check, so a run that starts without one can still pass
// it. The caller gets its own shared reference, which keeps the document alive even if gLayoutDoc
// is reassigned later.
std::shared_ptr<LayoutDoc> guardedDoc() {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    return gLayoutDoc;
}

// The page's objects become this one alone, selected.
void replaceObjectsAndSelect(LayoutDoc& doc, const Annotation& a) {
    // The object must already carry an id, because the next line dereferences it. It goes onto the
    // page first so that the selection refers to an object that is there.
    replacePageAnnotationsWin({a});
    doc.setSel(*a.id);
}

// Takes a new id from the document but does not place the rectangle; the caller does that. It
// spans x 100 to 160 and y 100 to 140, and the drags rely on this: (130, 120) is its centre and
// (160, 140) its bottom right corner.
Annotation blueRect(LayoutDoc& doc) {
    Annotation r;
    r.id = doc.nextAnnotationId();
    r.type = "rect";
    r.x = 100;
    r.y = 100;
    r.w = 60;
    r.h = 40;
    r.color = "#000000";
    r.fillColor = "#3366cc";
    r.fillOpacity = 1;
    r.size = 2;
    return r;
}

// The stand-by number is printed when the value is missing, so callers pass one that differs from
// the expected result, such as -1 for a coordinate that should be 100.
std::string num(const std::optional<double>& v, double absent) { return scenarioValue(v.value_or(absent)); }

// The fields' own conversion (96 / 2.54 design pixels a centimetre): a
// length of exactly half a last digit, such as 120 pixels (3.175 cm), must
// round the way the fields round it.
std::string cm(double designLength) { return NumberFormat::significantDigits(designLength / kPxPerCm, 3); }

// A missing box gives "nil" instead of being dereferenced, so a line can be printed before the box
// itself is checked.
std::string boxText(const std::optional<LayoutDoc::Rect>& box) {
    if (!box) return "nil";
    return "Optional((x: " + scenarioValue(box->x) + ", y: " + scenarioValue(box->y) + ", w: " + scenarioValue(box->w) +
           ", h: " + scenarioValue(box->h) + "))";
}

// Starts inverted, with the minimum at +infinity and the maximum at -infinity, so the first vertex
// sets both ends. The centre of 50 is fixed because the line and the arrow measured here both run
// from x 0 to 100 and turn about their middle.
struct VertexRange {
    float minX = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
    float deviation = 0;  // the largest |x − 50|
};

// With an empty list the ranges stay infinite and the deviation stays 0, which would look like a
// perfect upright line. Callers therefore reject empty geometry before they trust the result.
VertexRange rangeOf(const std::vector<GeomVertexGPU>& verts) {
    VertexRange r;
    for (const GeomVertexGPU& v : verts) {
        r.minX = std::min(r.minX, v.position.x);
        r.maxX = std::max(r.maxX, v.position.x);
        r.minY = std::min(r.minY, v.position.y);
        r.maxY = std::max(r.maxY, v.position.y);
        r.deviation = std::max(r.deviation, std::abs(v.position.x - 50));
    }
    return r;
}

std::string f(float v) { return scenarioFloatWin(v); }

// A move with the display switch as it is: press inside R, two moves, and
// whether the display tile is there before the release.
bool dragShowsMoveDist(LayoutDoc& doc, const Annotation& r, std::pair<int32_t, int32_t> p0,
                       std::pair<int32_t, int32_t> p1, std::pair<int32_t, int32_t> p2) {
    // The object is put back at its starting place for each drag, so an earlier move does not
    // shift where the press lands.
    replaceObjectsAndSelect(doc, r);
    const HWND layout = gLayoutHwnd;
    sendLButtonDownWin(layout, p0.first, p0.second);
    sendMouseDragMoveWin(layout, p1.first, p1.second);
    sendMouseDragMoveWin(layout, p2.first, p2.second);
    // The button is still down on return. The caller has to send the release at p2, after it has
    // read the tile or dumped the picture.
    return gMoveDistTile->has_value();
}

}  // namespace

// Runs the same drag three times, with the display switch off, on and off again. The last pass
// shows that turning the switch off takes effect after the tile has once been shown.
void scenarioMoveDistHudWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT move_dist_hud: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    const Annotation r = blueRect(*doc);
    replaceObjectsAndSelect(*doc, r);
    dumpLayout(run, "00_initial");
    // The press point is the rectangle's centre, well away from its corners, so the drag moves the
    // object instead of resizing it.
    const std::pair<int32_t, int32_t> p0 = designToLayoutClientWin(130, 120);
    // Turns a move of 50 by 30 design pixels into client pixels, cut to whole ones: at a fit of
    // 0.75 that is 37 and 22. Without the cut, 50 / (96 / 2.54) gives the 1.3229 cm named in the
    // expectation below, and 30 gives 0.79375 cm.
    const int32_t dx = truncateToInt32Win(50 * gLayoutFit), dy = truncateToInt32Win(30 * gLayoutFit);
    const std::pair<int32_t, int32_t> p1{p0.first + 5, p0.second + 5}, p2{p0.first + dx, p0.second + dy};
    const HWND layout = gLayoutHwnd;
    printScenarioLineWin(p + "gShowMoveDist既定=" + scenarioValue(gShowMoveDist.get()) + " (expect false)");

    bool shown = dragShowsMoveDist(*doc, r, p0, p1, p2);
    printScenarioLineWin(p + "OFF中はドラッグしてもgMoveDistTile=" + scenarioValue(shown) + " (expect false)");
    sendLButtonUpWin(layout, p2.first, p2.second);

    // From here the drag is expected to create the tile. Its size and position are read and the
    // picture is dumped before the button goes up, because the tile should be gone after the
    // release.
    gShowMoveDist = true;
    shown = dragShowsMoveDist(*doc, r, p0, p1, p2);
    const std::optional<MoveDistTile>& tile = gMoveDistTile.get();
    const Float2 pos = gMoveDistPos;
    printScenarioLineWin(p + "ON中はドラッグでgMoveDistTile!=nil=" + scenarioValue(shown) +
                         " (expect true) w=" + scenarioValue(tile ? double(tile->w) : -1.0) + " h=" +
                         scenarioValue(tile ? double(tile->h) : -1.0) + " (expect >0,>0) pos=(" + f(pos.x) + ", " +
                         f(pos.y) + ") (expect カーソル近傍) 期待dx/dyCm=(1.3229166666666667,0.7937500000000001)");
    dumpLayout(run, "01_dragging_with_hud");
    sendLButtonUpWin(layout, p2.first, p2.second);
    printScenarioLineWin(p + "mouseUp後gMoveDistTile=" + scenarioValue(gMoveDistTile->has_value()) + " (expect false)");

    // Also leaves the switch in the state the scenario expects at its start.
    gShowMoveDist = false;
    shown = dragShowsMoveDist(*doc, r, p0, p1, p2);
    printScenarioLineWin(p + "OFFに戻すと再度gMoveDistTile=" + scenarioValue(shown) + " (expect false)");
    sendLButtonUpWin(layout, p2.first, p2.second);
}

// Resizes and then moves one rectangle, checking that the live tile exists only during a drag and
// that the W, H, X and Y fields show the committed box without the object being selected again.
// The printed tile states are for reading; the field texts and the box decide whether the run
// fails.
void scenarioLiveSizeFieldsDragWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT live_size_fields_drag: ";
    ensureDefaultLayoutDocWin();
    gLayoutVisible = true;
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    replaceObjectsAndSelect(*doc, blueRect(*doc));
    // The swap size is set to the size of the dumps before the chrome tile is built.
    gSwapW = 1400;
    gSwapH = 900;
    buildLayoutChromeTile();
    dumpLayout(run, "00_initial");
    // Reads the global anew at each call, so the same helper reports the state before, during and
    // after a drag.
    const auto liveTile = [] { return scenarioValue(gLiveSizeFieldsTile->has_value()); };
    printScenarioLineWin(p + "開始前 gLiveSizeFieldsTile=" + liveTile() + " (expect false)");

    // Presses on the bottom right corner, 100 + 60 and 100 + 40, so that a resize starts. The two
    // moves then carry that corner 20 to the right and 10 down in total.
    layoutPressAtDesignWin(160, 140);
    printScenarioLineWin(p + "リサイズmouseDown直後 gResizeActive=" + scenarioValue(gResizeActive.get()) +
                         " (expect true)");
    layoutMoveToDesignWin(170, 145);
    printScenarioLineWin(p + "リサイズドラッグ中 gLiveSizeFieldsTile!=nil=" + liveTile() +
                         " (expect true・軽量オーバーレイが立つ)");
    layoutMoveToDesignWin(180, 150);
    dumpLayout(run, "01_resizing");
    layoutReleaseAtDesignWin(180, 150);

    // A field that yields no text is compared as an empty string. The texts are read straight
    // after the release, with no new selection in between, since a new selection could refresh
    // them and hide a stale value.
    const std::string wText = layoutFieldTextWin(4002).value_or(""), hText = layoutFieldTextWin(4003).value_or("");
    std::optional<LayoutDoc::Rect> box = doc->selectionBounds();
    // The dereferences below rely on this call not returning.
    if (!box) failAndExitWin("UITEST FAIL live_size_fields_drag: リサイズ後にselectionGeomBoxが取れない");
    const std::string expW = cm(box->w), expH = cm(box->h);
    printScenarioLineWin(p + "リサイズ確定後 gLiveSizeFieldsTile=" + liveTile() + " (expect false) モデルw/h=(" +
                         scenarioValue(box->w) + "," + scenarioValue(box->h) + ") W欄='" + wText + "'(expect '" + expW +
                         "') H欄='" + hText + "'(expect '" + expH +
                         "') ※選択し直さず即座に確定値が出ることが根本修正の核心");
    // Compares the formatted texts, not numbers, so rounding has to agree as well. A width of 60
    // reads 1.59 cm and one of 80 reads 2.12 cm, so a field left at the old size is noticed.
    if (wText != expW || hText != expH)
        failAndExitWin("UITEST FAIL live_size_fields_drag: リサイズ確定後もW/H欄が新サイズへ更新されていない");
    // The text comparison would also pass if nothing had been resized, since the field and the
    // model would then both still say 60. A drag of 20 should bring the width to about 80; the
    // limit of 65 leaves room for pixel rounding.
    if (box->w <= 65)
        failAndExitWin("UITEST FAIL live_size_fields_drag: リサイズが実際には発生していない(w=" +
                       scenarioValue(box->w) + ", expect >65)");
    dumpLayout(run, "02_resized_committed");

    // This point lies inside the resized rectangle and away from its corners, so the second drag
    // is a move. It goes 20 to the right and 15 down in total.
    layoutPressAtDesignWin(130, 120);
    layoutMoveToDesignWin(140, 128);
    printScenarioLineWin(p + "移動ドラッグ中 gLiveSizeFieldsTile!=nil=" + liveTile() + " (expect true)");
    layoutMoveToDesignWin(150, 135);
    dumpLayout(run, "03_moving");
    layoutReleaseAtDesignWin(150, 135);

    const std::string xText = layoutFieldTextWin(4004).value_or(""), yText = layoutFieldTextWin(4005).value_or("");
    box = doc->selectionBounds();
    printScenarioLineWin(p + "移動確定後 gLiveSizeFieldsTile=" + liveTile() + " (expect false) X欄='" + xText +
                         "' Y欄='" + yText + "' モデルbox=" + boxText(box) +
                         " (expect X/Y欄がbox.x/box.yのcm換算と一致)");
    // A missing box is tested first, because the other conditions dereference it.
    if (!box || xText != cm(box->x) || yText != cm(box->y))
        failAndExitWin("UITEST FAIL live_size_fields_drag: 移動確定後もX/Y欄が新位置へ更新されていない");
    // Guards against a drag that did nothing, as for the width above: x starts at 100 and should
    // end near 120.
    if (box->x <= 105)
        failAndExitWin("UITEST FAIL live_size_fields_drag: 移動が実際には発生していない(x=" + scenarioValue(box->x) +
                       ", expect >105)");
    dumpLayout(run, "04_moved_committed");
}

// Covers four kinds of object in turn: rectangles swap places, a line changes the sign of its
// angle, and an image and a text get a flip flag. For the image the pixel flip is tested too, and
// for the text the glyph geometry.
void scenarioFlipObjectsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT flip_objects: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    const auto square = [&](double x, const std::string& colour) {
        Annotation a;
        a.id = doc->nextAnnotationId();
        a.type = "rect";
        a.x = x;
        a.y = 0;
        a.w = 20;
        a.h = 20;
        a.color = colour;
        a.size = 2;
        return a;
    };
    // Together the squares span x 0 to 120, so a mirror over the whole selection maps x to 120 - x
    // - 20. A goes from 0 to 100 and B from 100 to 0. Mirrored one by one, both would stay where
    // they are.
    const Annotation a = square(0, "#000000"), b = square(100, "#cc0000");
    replacePageAnnotationsWin({a, b});
    setPageSelSetWin({*a.id, *b.id});
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "00_before_fliph_rects");
    if (!layoutToolbarCommandWin("lt:fliph")) failAndExitWin("UITEST FAIL: lt:fliph not handled");
    // The local squares do not change with the page, so the results are looked up by id. A missing
    // object or value becomes -1, which fails the checks below.
    const std::optional<Annotation> a1 = findAnnotationByIdWin(*a.id), b1 = findAnnotationByIdWin(*b.id);
    const Annotation a2 = a1.value_or(Annotation()), b2 = b1.value_or(Annotation());
    const double ax = a1 ? a2.x.value_or(-1) : -1, bx = b1 ? b2.x.value_or(-1) : -1;
    const double aw = a1 ? a2.w.value_or(-1) : -1, bw = b1 ? b2.w.value_or(-1) : -1;
    printScenarioLineWin(p + "(1)rect2件左右反転後 A.x=" + scenarioValue(ax) + "(expect 100=Bの旧位置) B.x=" +
                         scenarioValue(bx) + "(expect 0=Aの旧位置) A.w=" + scenarioValue(aw) + "(expect 20=不変)");
    // Positions get a small tolerance, while widths must match exactly. Testing for "not below the
    // limit" makes a NaN position fail as well.
    if (!(std::abs(ax - 100) < 0.000001) || !(std::abs(bx) < 0.000001) || aw != 20.0 || bw != 20.0)
        failAndExitWin("UITEST FAIL: flip_objects (1) rect positions did not swap correctly");
    dumpLayout(run, "01_after_fliph_rects");

    // Both ends share the same y, so a top to bottom flip has no horizontal effect and the tilt of
    // 30 degrees is what must turn into -30.
    Annotation line = lineAnnotationWin(*doc, "line", 100, 100, 150, 100);
    line.rotation = 30;
    line.color = "#000000";
    line.size = 2;
    replaceObjectsAndSelect(*doc, line);
    if (!layoutToolbarCommandWin("lt:flipv")) failAndExitWin("UITEST FAIL: lt:flipv not handled");
    const Annotation line1 = findAnnotationByIdWin(*line.id).value_or(Annotation());
    printScenarioLineWin(p + "(2)line上下反転後 rotation=" + num(line1.rotation, 0) +
                         "(expect -30) x=" + num(line1.x, -1) +
                         "(expect 100=不変・水平方向は動かない) x2=" + num(line1.x2, -1) + "(expect 150=不変)");
    // Comparing an optional with a number counts a missing value as different, so an absent field
    // fails here too.
    if (line1.rotation != -30.0 || line1.x != 100.0 || line1.x2 != 150.0)
        failAndExitWin("UITEST FAIL: flip_objects (2) line rotation/x mismatch: rotation=" + num(line1.rotation, 0) +
                       " x=" + num(line1.x, -1) + " x2=" + num(line1.x2, -1));

    // Two RGBA pixels side by side, red and then blue. This is the smallest image on which a left
    // to right flip can be seen.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    Annotation image;
    image.id = doc->nextAnnotationId();
    image.type = "image";
    image.x = 200;
    image.y = 200;
    image.w = 20;
    image.h = 10;
    image.dataUrl = makeRgbaDataURL(pixels, 2, 1);
    image.imgPxW = 2;
    image.imgPxH = 1;
    replaceObjectsAndSelect(*doc, image);
    if (!layoutToolbarCommandWin("lt:fliph")) failAndExitWin("UITEST FAIL: lt:fliph(image) not handled");
    const Annotation image1 = findAnnotationByIdWin(*image.id).value_or(Annotation());
    printScenarioLineWin(p + "(3)image左右反転後 flipH=" + scenarioValue(image1.flipH.value_or(false)) +
                         "(expect true) flipV=" + scenarioValue(image1.flipV.value_or(false)) + "(expect false)");
    if (image1.flipH != true) failAndExitWin("UITEST FAIL: flip_objects (3) image flipH not toggled");
    // The flipped image still has to decode into exactly one drawable tile. What that tile
    // contains is not looked at here; the pixel order is tested separately below.
    const size_t tiles = imageTextureFromDataURLWin({image1}).tiles.size();
    if (tiles != 1) failAndExitWin("UITEST FAIL: flip_objects (3) expected 1 image tile, got " + std::to_string(tiles));

    const std::vector<uint8_t> flipped = flipRGBAImageWin(pixels, 2, 1, true, false);
    // The argument is a byte offset, not a pixel index: 0 is the first pixel and 4 the second.
    // Alpha is left out of the comparison.
    const auto rgb = [&](size_t i) {
        return std::to_string(flipped[i]) + "," + std::to_string(flipped[i + 1]) + "," + std::to_string(flipped[i + 2]);
    };
    printScenarioLineWin(p + "(3b)flipRGBAPixels左右反転後 pixel0=(" + rgb(0) + ") (expect 0,0,255=青) pixel1=(" +
                         rgb(4) + ") (expect 255,0,0=赤)");
    if (rgb(0) != "0,0,255" || rgb(4) != "255,0,0")
        failAndExitWin("UITEST FAIL: flip_objects (3b) pixel flip mismatch");

    // These are the local copies from before the flips, so the dump shows the squares, the line
    // and the image unflipped, with nothing selected.
    replacePageAnnotationsWin({a, b, line, image});
    setPageSelSetWin({});
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "02_mixed_objects");

    Annotation text;
    text.id = doc->nextAnnotationId();
    text.type = "text";
    text.text = "AB";
    text.x = 300;
    text.y = 300;
    text.size = 24;
    text.autoWidth = true;
    text.color = "#000000";
    text.textAlign = "left";
    replaceObjectsAndSelect(*doc, text);
    printScenarioLineWin("UITEST DEBUG flip_objects: txt.id=" + *text.id +
                         " selSetv=" + scenarioList(doc->currentLayout().selSetList()) +
                         " selectionGeomBox=" + boxText(doc->selectionBounds()));
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "03_text_before_flip");
    // The flip happens inside this print's argument. Removing the line would remove the flip, and
    // the checks below would fail.
    printScenarioLineWin("UITEST DEBUG flip_objects: flipSelected(horizontal:true) direct call returned " +
                         scenarioValue(doc->flipSelection(true)));
    const std::optional<Annotation> text1 = findAnnotationByIdWin(*text.id);
    // When this is true the text was found, so text1 can be dereferenced further down.
    const bool textFlipped = text1 && text1->flipH == true;
    printScenarioLineWin(p + "(4)text左右反転後 flipH=" + scenarioValue(textFlipped) +
                         "(expect true) x=" + num(text1 ? text1->x : std::nullopt, -1));
    if (!textFlipped) failAndExitWin("UITEST FAIL: flip_objects (4) text flipH not toggled");

    // Glyph geometry needs the atlas, and the atlas needs a backend. Without one this check ends
    // the run instead of passing over it.
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gBackend ? sharedAnnotGlyphAtlas(gBackend) : nullptr;
    if (!atlas) failAndExitWin("UITEST FAIL: flip_objects (4) no backend/atlas");
    // Built from the local text, which is still unflipped, while the next line uses the object
    // taken from the page.
    const AnnotationGeometry before = buildAnnotationGeometry({text}, atlas.get(), 1.0f);
    const AnnotationGeometry after = buildAnnotationGeometry({*text1}, atlas.get(), 1.0f);
    printScenarioLineWin(p + "(4b)グリフ頂点数 before=" + std::to_string(before.glyphs.size()) +
                         " after=" + std::to_string(after.glyphs.size()) + " (expect 両方>0・同数)");
    // The empty check has to come before the calls to front() below, which need at least one
    // vertex.
    if (before.glyphs.empty() || before.glyphs.size() != after.glyphs.size())
        failAndExitWin("UITEST FAIL: flip_objects (4b) text glyph generation empty or count mismatch after flip");
    // The first glyph vertex belongs to the start of the text. Mirroring sends that end from the
    // left side to the right, so its x must grow.
    const float xBefore = before.glyphs.front().position.x, xAfter = after.glyphs.front().position.x;
    printScenarioLineWin(p + "(4c)先頭グリフxBefore=" + f(xBefore) + " xAfter=" + f(xAfter) +
                         " (expect after > before=読み順反転)");
    if (!(xAfter > xBefore)) failAndExitWin("UITEST FAIL: flip_objects (4c) glyph order not mirrored");
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "04_text_after_flip");
}

// Follows one rotation through each place that must honour it: the stored value, the bounds, the
// drawn vertices and the selection handles. The line from (0, 100) to (100, 100) turns about (50,
// 100), so at 90 degrees it stands at x 50 from y 50 to 150.
void scenarioLineRotationWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT line_rotation: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    Annotation line = lineAnnotationWin(*doc, "line", 0, 100, 100, 100);
    line.color = "#000000";
    line.size = 2;
    replaceObjectsAndSelect(*doc, line);
    redrawLayoutAfterEdit(true);
    dumpLayout(run, "00_line_unrotated");

    // The edit goes to the primary selected object, so the line must have been selected first.
    if (!doc->updatePrimarySelectedAnnot([](Annotation& a) { a.rotation = 90; }))
        failAndExitWin("UITEST FAIL: updatePrimarySelectedAnnot failed");
    redrawLayoutAfterEdit(true);
    const Annotation turned = findAnnotationByIdWin(*line.id).value_or(Annotation());
    printScenarioLineWin(p + "(1)角度欄経由 rotation=" + num(turned.rotation, -1) + "(expect 90)");
    if (turned.rotation != 90.0) failAndExitWin("UITEST FAIL: line_rotation (1) rotation not set");

    const std::optional<LayoutRender::Bounds> bounds = LayoutRender::annotationBounds(turned);
    if (!bounds) failAndExitWin("UITEST FAIL: annotBBox nil");
    printScenarioLineWin(p + "(2)annotBBox l=" + f(bounds->minX) + " t=" + f(bounds->minY) + " r=" + f(bounds->maxX) +
                         " b=" + f(bounds->maxY) + " (expect l≈r≈50, t≈50, b≈150=垂直線)");
    // The tolerance of 0.01 allows for float rounding but not for half of the 2 wide stroke, so
    // the bounds are expected to follow the centre line.
    const auto near = [](float v, float target) { return std::abs(v - target) <= 0.01f; };
    if (!near(bounds->minX, 50) || !near(bounds->maxX, 50) || !near(bounds->minY, 50) || !near(bounds->maxY, 150))
        failAndExitWin("UITEST FAIL: line_rotation (2) annotBBox does not reflect rotation");

    // No glyph atlas is passed, since just the shape vertices are examined.
    const AnnotationGeometry geom = buildAnnotationGeometry({turned}, nullptr, 1.0f);
    if (geom.shapes.empty()) failAndExitWin("UITEST FAIL: line_rotation (3) geom empty");
    const VertexRange g = rangeOf(geom.shapes);
    printScenarioLineWin(p + "(3)D3D頂点 xRange=[" + f(g.minX) + "," + f(g.maxX) + "] yRange=[" + f(g.minY) + "," +
                         f(g.maxY) + "] maxXDeviationFromCenter=" + f(g.deviation) +
                         " (expect small=x≈50に集中、垂直線のストローク幅分のみ乖離)");
    // Upright, the vertices stay within about half a stroke of x 50 and span about 100 in y.
    // Unturned, the deviation would be about 50 and the height about 2, so both limits separate
    // the cases clearly.
    if (g.deviation >= 5 || g.maxY - g.minY <= 90)
        failAndExitWin(
            "UITEST FAIL: line_rotation (3) D3D geometry not rotated (Annotations buildAnnotationGeometry "
            "line/arrow case ignoring a.rotation)");

    std::vector<GeomVertexGPU> handles;
    // The handles are found through the document by id, so they come from the turned line on the
    // page and not from the local one.
    appendObjectHandles(*line.id, *doc, handles, true);
    if (handles.empty()) failAndExitWin("UITEST FAIL: line_rotation (4) handle geom empty");
    const VertexRange h = rangeOf(handles);
    printScenarioLineWin(p + "(4)選択ハンドル xRange=[" + f(h.minX) + "," + f(h.maxX) + "] yRange=[" + f(h.minY) + "," +
                         f(h.maxY) + "] (expect x≈50付近, yは50〜150に分布)");
    // Both ends of the x range are tested, because handles left at the unturned ends would lie
    // near x 0 and 100.
    if (std::abs(h.minX - 50) >= 5 || std::abs(h.maxX - 50) >= 5 || h.maxY - h.minY <= 90)
        failAndExitWin(
            "UITEST FAIL: line_rotation (4) selection handles not rotated (LayoutGeometryWin "
            "appendObjectHandles line/arrow branch ignoring a.rotation)");
    dumpLayout(run, "01_line_rotated_90");

    Annotation arrow = lineAnnotationWin(*doc, "arrow", 0, 0, 100, 0);
    // Here the angle is set on the object itself and the geometry is built from that local value,
    // so no document edit is involved.
    arrow.rotation = 90;
    arrow.color = "#000000";
    arrow.size = 2;
    arrow.arrowHead = "end";
    arrow.arrowStyle = "classic";
    arrow.arrowSize = "medium";
    replacePageAnnotationsWin({arrow});
    const AnnotationGeometry arrowGeom = buildAnnotationGeometry({arrow}, nullptr, 1.0f);
    // The check below looks at the deviation alone, and an empty list would give 0 and pass. This
    // test is what catches missing geometry.
    if (arrowGeom.shapes.empty()) failAndExitWin("UITEST FAIL: line_rotation (5) arrow geom empty");
    const VertexRange ag = rangeOf(arrowGeom.shapes);
    printScenarioLineWin(p + "(5)arrow D3D頂点 xRange=[" + f(ag.minX) + "," + f(ag.maxX) +
                         "] maxXDeviationFromCenter=" + f(ag.deviation) + " (expect small)");
    // The limit is wider than the 5 used for the plain line because the arrow head spreads further
    // from the shaft than the stroke does.
    if (ag.deviation >= 8) failAndExitWin("UITEST FAIL: line_rotation (5) arrow geometry not rotated");
}
