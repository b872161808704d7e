// Image objects made from known pixel patterns: the resolution lock across a
// plain and a group resize, the resolution typed into the toolbar field, and
// crop mode with its handles, its cancel paths and its commit, down to the
// committed pixels.

#include "OrvantaWinApp/scenarios/ImageObjectScenarios.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"

namespace {

// width × height pixels of one colour, or of two colours split at column `split`.
std::vector<uint8_t> patternPixelsWin(int64_t width, int64_t height, std::array<uint8_t, 4> left,
                                      std::array<uint8_t, 4> right, int64_t split) {
    // Row by row from the top, four bytes a pixel. With split equal to the width every column
    // takes the left colour, which is how the plain images are made; 100 of 200 colours columns 0
    // to 99 left and the rest right.
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(width * height * 4));
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            const std::array<uint8_t, 4>& c = x < split ? left : right;
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    return pixels;
}

// An image object of the URL's pixels in the box; original fields only on request.
Annotation imageObjectWin(const std::string& url, double x, double y, double w, double h, double pxW, double pxH,
                          bool withOriginal) {
    Annotation a = makeBoxAnnotationWin("image", x, y, w, h);
    // The pixel size is stored apart from the box size. Their ratio is the resolution: 300 pixels
    // over 100 units is 300 * 96 / 100 = 288 dpi.
    a.dataUrl = url;
    a.imgPxW = pxW;
    a.imgPxH = pxH;
    // With the original fields set, a later resample can be told apart from the source, since both
    // start out equal.
    if (withOriginal) {
        a.originalDataUrl = url;
        a.originalPxW = pxW;
        a.originalPxH = pxH;
    }
    return a;
}

Annotation blackRectWin(double x, double y, double w, double h) {
    Annotation a = makeBoxAnnotationWin("rect", x, y, w, h);
    a.color = "#000000";
    a.size = 2;
    return a;
}

// The objects become the page's, the first selected; redrawn with its chrome.
std::vector<std::string> placeAndSelectFirstWin(std::vector<Annotation> annots) {
    // The list must not be empty, because the first id is selected unchecked.
    const std::vector<std::string> ids = placeAnnotationsWin(std::move(annots));
    gLayoutDoc.get()->setSel(ids.front());
    // The page is redrawn and the chrome rebuilt after the selection is set, so the toolbar's hit
    // areas and values match the selected object before a scenario reads them.
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    return ids;
}


// A missing object comes back as an empty one, so its fields print as -1 or unset. Steps that must
// tell a lost object from an unset field ask annotationBackWin again.
Annotation imageBackWin(const std::string& id) { return annotationBackWin(id).value_or(Annotation()); }

// Unset prints as -1, which no valid size or pixel count can be.
std::string minusOne(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }

std::string draftTextWin(const std::optional<ImageCropDraft>& d) {
    if (!d) return "nil";
    return "Optional((l: " + scenarioValue(d->l) + ", t: " + scenarioValue(d->t) + ", r: " + scenarioValue(d->r) +
           ", b: " + scenarioValue(d->b) + "))";
}

std::string optionalIdWin(const std::optional<std::string>& id) {
    if (!id) return "nil";
    return "Optional(\"" + *id + "\")";
}

std::string urlOf(const Annotation& a) { return a.dataUrl ? a.dataUrl->str() : std::string(); }
std::string originalUrlOf(const Annotation& a) { return a.originalDataUrl ? a.originalDataUrl->str() : std::string(); }

// Turns a design distance into whole client pixels, cutting toward zero. At a fit of 0.5, 50
// becomes 25; at 0.33 it becomes 16. A drag can thus fall short of the requested distance by
// almost one client pixel, which is why expected sizes are read back or compared loosely.
int32_t truncatedFitWin(double d) { return static_cast<int32_t>(static_cast<float>(gLayoutFit.get()) * static_cast<float>(d)); }

// Press at the design point, one pixel further on both axes, then the
// fitted offset; released there.
void dragByFromWin(double x, double y, double dx, double dy) {
    // Design coordinates are converted at the moment of the press, so the page's fit and scroll
    // must not change between finding the point and calling this.
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(x), static_cast<float>(y));
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    sendMouseDragMoveWin(gLayoutHwnd, cx + 1, cy + 1);
    // The end point is measured from the press and not from the one-pixel step, so the step adds
    // nothing to the distance.
    const int32_t ex = cx + truncatedFitWin(dx), ey = cy + truncatedFitWin(dy);
    sendMouseDragMoveWin(gLayoutHwnd, ex, ey);
    sendLButtonUpWin(gLayoutHwnd, ex, ey);
}

// Pixels needed to show a side at the given resolution, with 96 units to the inch and never less
// than one pixel. At 192 dpi a side of 72 gives 192 * 72 / 96 = 144.
double expectedPixelsWin(double dpi, double side) { return std::max(1.0, std::round(dpi * side / 96.0)); }

}  // namespace

void scenarioImageDpiLockWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT image_dpi_lock: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    // The split equals the width, so the image is plain red.
    const std::vector<uint8_t> pixels = patternPixelsWin(300, 300, {255, 0, 0, 255}, {255, 0, 0, 255}, 300);
    const std::string url = makeRgbaDataURL(pixels, 300, 300);
    const std::string id = placeAndSelectFirstWin({imageObjectWin(url, 100, 100, 100, 100, 300, 300, true)}).front();

    // Results in this scenario are printed beside the expected value. Only a missing box or a
    // failed grouping stops it early.
    printScenarioLineWin(p + "(A)レンダリング前提修正 gImageTiles.count=" +
                         scenarioValue(static_cast<int64_t>(gImageTiles->size())) + " (expect 1)");
    dumpLayoutPageWin(run, "00_initial_image");
    const LayoutSelUIState state = layoutToolbarStateFromSelectionWin();
    printScenarioLineWin(p + "選択時primaryIsImage=" + scenarioValue(state.primaryIsImage) +
                         " imageDpiText=" + state.imageDpiText + " imageDpiLocked=" +
                         scenarioValue(state.imageDpiLocked) + " (expect true, 288, false)");

    // The press goes to the bottom right corner of the object's bounds, where the resize handle
    // is, so the box grows from a fixed top left.
    const std::optional<LayoutRender::Bounds> box = LayoutRender::annotationBounds(imageBackWin(id));
    if (!box) failAndExitWin("UITEST FAIL: nil bbox");
    dragByFromWin(box->maxX, box->maxY, 50, 50);
    // Unlocked, a resize changes only the box. 300 pixels now cover about 150 units, so the
    // resolution drops from 288 to about 300 * 96 / 150 = 192.
    Annotation image = imageBackWin(id);
    printScenarioLineWin(p + "(B)非ロックリサイズ後 w=" + minusOne(image.w) + " imgPxW=" + minusOne(image.imgPxW) +
                         " (expect w>100, imgPxW=300のまま=リサンプルされない)");

    // Locking takes the resolution the image has at this moment, after the resize, and not the one
    // it started with.
    layoutToolbarCommandWin("lt:imgdpilock");
    image = imageBackWin(id);
    // This value is the basis for the expected pixel counts in the two resizes that follow.
    const double dpi = image.lockedDpiX.value_or(96);
    printScenarioLineWin(p + "(C)ロックON後 dpiLocked=" + scenarioValue(image.dpiLocked.value_or(false)) +
                         " lockedDpiX=" + scenarioValue(dpi) + "(expect (B)の実測値≈192.1、300*96/w) canUndo=" +
                         scenarioValue(doc->canUndo()) + " (expect true)");

    const std::optional<LayoutRender::Bounds> box2 = LayoutRender::annotationBounds(imageBackWin(id));
    if (!box2) failAndExitWin("UITEST FAIL: nil bbox2");
    {
        // The same gesture as dragByFromWin, written out because the object has to be read while
        // the button is still down.
        const auto [cx, cy] = designToLayoutClientWin(box2->maxX, box2->maxY);
        sendLButtonDownWin(gLayoutHwnd, cx, cy);
        sendMouseDragMoveWin(gLayoutHwnd, cx + 1, cy + 1);
        const int32_t ex = cx + truncatedFitWin(80), ey = cy + truncatedFitWin(80);
        sendMouseDragMoveWin(gLayoutHwnd, ex, ey);
        // The box size is taken in mid-drag and the pixel count after release. The expected pixels
        // therefore come from the dragged size and not from the committed object being checked.
        const Annotation during = imageBackWin(id);
        const double wantW = expectedPixelsWin(dpi, during.w.value_or(0));
        const double wantH = expectedPixelsWin(dpi, during.h.value_or(0));
        sendLButtonUpWin(gLayoutHwnd, ex, ey);
        // On release the displayed pixels are resampled to the locked resolution, while the
        // original URL and pixel width must stay as they were, so later resizes can still start
        // from the full source.
        image = imageBackWin(id);
        printScenarioLineWin(p + "(D)ロック中リサイズ確定後 imgPxW=" + minusOne(image.imgPxW) + "(expect " +
                             scenarioValue(wantW) + ") imgPxH=" + minusOne(image.imgPxH) + "(expect " +
                             scenarioValue(wantH) + ") originalPxW=" + minusOne(image.originalPxW) +
                             "(expect 300=不変) originalDataUrl==初期値=" + scenarioValue(originalUrlOf(image) == url) +
                             "(expect true) dataUrl!=originalDataUrl=" +
                             scenarioValue(urlOf(image) != originalUrlOf(image)) + "(expect true)");
    }
    dumpLayoutPageWin(run, "01_after_locked_resize");

    // Read again because the rectangle is placed from the resized image: 30 units to its right, at
    // the same top.
    image = imageBackWin(id);
    const std::string rect =
        appendAnnotationWin(blackRectWin(image.x.value_or(0) + image.w.value_or(0) + 30, image.y.value_or(0), 30, 30));
    setPageSelSetWin({id, rect});
    layoutToolbarCommandWin("lt:group");
    // The group id is read back from the image, so a grouping command that did nothing leaves no
    // frame and ends the run.
    const std::optional<std::string> groupId = imageBackWin(id).groupId;
    const std::optional<CGRect> frame = groupId ? groupBoxRectWin(*doc, *groupId) : std::nullopt;
    if (!frame) failAndExitWin("UITEST FAIL: not grouped");
    // The drag starts at the group frame's bottom right corner, so the image is resized as a
    // member and not through its own handle.
    dragByFromWin(frame->origin.x + frame->size.width, frame->origin.y + frame->size.height, 40, 40);
    image = imageBackWin(id);
    // The expected count uses the image's new width with the resolution from the first lock, since
    // a group resize must keep the lock and its value.
    const double wantGroupW = expectedPixelsWin(dpi, image.w.value_or(0));
    printScenarioLineWin(p + "(E)グループリサイズ後 w変化=true imgPxW=" + minusOne(image.imgPxW) + "(expect " +
                         scenarioValue(wantGroupW) + ") dpiLocked維持=" +
                         scenarioValue(annotationBackWin(id) && image.dpiLocked == true) +
                         "(expect true) lockedDpiX維持=" + minusOne(image.lockedDpiX) + "(expect " +
                         scenarioValue(dpi) + "=不変)");
    dumpLayoutPageWin(run, "02_after_group_resize");

    // The image is selected alone again, because the command works on the selection and the group
    // gesture leaves more than the image involved. Run a second time, it releases the lock and
    // should clear the stored resolution.
    setPageSelSetWin({id});
    layoutToolbarCommandWin("lt:imgdpilock");
    image = imageBackWin(id);
    printScenarioLineWin(p + "(F)ロックOFF後 dpiLocked=" +
                         scenarioValue(annotationBackWin(id) && image.dpiLocked == true) + " lockedDpiX=" +
                         optionalNumberWin(image.lockedDpiX) + " (expect false, nil)");
    exitScenarioWin(0);
}

void scenarioImageDpiFieldWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT image_dpi_field: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::vector<uint8_t> pixels = patternPixelsWin(40, 30, {200, 80, 40, 255}, {200, 80, 40, 255}, 40);
    // 40 by 30 pixels in a box of 96 by 72 is 40 dpi on both axes: 40 * 96 / 96 and 30 * 96 / 72.
    // No original fields are set, so resampling has to work from the displayed pixels.
    const std::string id =
        placeAndSelectFirstWin({imageObjectWin(makeRgbaDataURL(pixels, 40, 30), 100, 100, 96, 72, 40, 30, false)})
            .front();

    // Looks for the field among the chrome's hit areas, which exist because the chrome was rebuilt
    // when the image was selected.
    const bool hasField = findHitById(gLayoutChrome->hits, "lt:imgdpi").has_value();
    const std::map<int64_t, std::string> fields = layoutFieldValuesFromSelectionWin();
    const auto text = fields.find(ID_FLD_IMGDPI);
    printScenarioLineWin(p + "dpi欄あり=" + scenarioValue(hasField) + "(expect true) 表示値=" +
                         (text == fields.end() ? std::string() : text->second) + "(expect 40付近)");
    if (!hasField) failAndExitWin("UITEST FAIL image_dpi_field: dpi欄のヒットが無い(表示専用のまま)");

    dumpLayoutPageWin(run, "00_before");
    // Taken before the edit, since both the old pixel width and the undo state are compared with
    // what follows.
    const std::optional<double> widthBefore = imageBackWin(id).imgPxW;
    const bool couldUndo = doc->canUndo();
    beginLayoutFieldEditWin(ID_FLD_IMGDPI);
    // At 192 dpi the unchanged 96 by 72 box needs 192 by 144 pixels.
    resampleImageAnnotationWin(192);
    const Annotation image = imageBackWin(id);
    // True only when undo goes from unavailable to available, so an undo step already present
    // before the edit would make this false.
    const bool undoAdded = doc->canUndo() && !couldUndo;
    printScenarioLineWin(p + "imgPxW " + minusOne(widthBefore) + "→" + minusOne(image.imgPxW) +
                         "(expect 192) imgPxH=" + minusOne(image.imgPxH) + "(expect 144) w/h不変=" +
                         minusOne(image.w) + "x" + minusOne(image.h) + "(expect 96x72) undo積まれた=" +
                         scenarioValue(undoAdded) + "(expect true)");
    // An unset value is never near anything, so a lost field fails the check. Pixel counts may be
    // off by less than 1.5 for rounding, while the box must hold to 0.01 because resampling must
    // not resize it.
    const auto near = [](const std::optional<double>& v, double want, double tolerance) {
        return v && std::fabs(*v - want) < tolerance;
    };
    if (!near(image.imgPxW, 192, 1.5) || !near(image.imgPxH, 144, 1.5) || !near(image.w, 96, 0.01) ||
        !near(image.h, 72, 0.01))
        failAndExitWin("UITEST FAIL image_dpi_field: DPI入力で再サンプルされない");
    if (!undoAdded) failAndExitWin("UITEST FAIL image_dpi_field: undoが積まれていない");

    dumpLayoutPageWin(run, "01_after_192dpi");
    // A single undo has to bring back the 40 pixel width, so the resample must be recorded as one
    // step.
    doc->undo();
    const std::optional<double> widthAfterUndo = imageBackWin(id).imgPxW;
    printScenarioLineWin(p + "undo後 imgPxW=" + minusOne(widthAfterUndo) + "(expect 40)");
    if (!near(widthAfterUndo, 40, 1.5)) failAndExitWin("UITEST FAIL image_dpi_field: undoで元の解像度へ戻らない");
    exitScenarioWin(0);
}

void scenarioCropWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT crop: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    // Left half red, right half green, at two pixels per unit. The colour edge at column 100 later
    // shows whether the crop kept the right columns.
    const std::vector<uint8_t> pixels = patternPixelsWin(200, 200, {255, 0, 0, 255}, {0, 255, 0, 255}, 100);
    const std::string url = makeRgbaDataURL(pixels, 200, 200);
    const std::vector<std::string> ids = placeAnnotationsWin(
        {imageObjectWin(url, 100, 100, 100, 100, 200, 200, true), blackRectWin(300, 100, 40, 30)});
    const std::string& id = ids[0];
    setPageSelSetWin({id});
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();

    // The crop steps below read undo availability as proof that nothing was committed, so it has
    // to be false from the start.
    printScenarioLineWin(p + "(setup)canUndo初期=" + scenarioValue(doc->canUndo()) + " (expect false)");
    dumpLayoutPageWin(run, "00_initial_image");

    layoutToolbarCommandWin("lt:imgcrop");
    printScenarioLineWin(p + "(A)トグルON後 gCropAnnotId==imgId=" + scenarioValue(gCropAnnotId.get() == id) +
                         " cropModeActive=" + scenarioValue(layoutToolbarStateFromSelectionWin().cropModeActive) +
                         " draft=" + draftTextWin(gCropDraft) + " (expect true, true, (0,0,0,0))");
    dumpLayoutPageWin(run, "01_crop_mode_on");

    // Reads one side through a member pointer. Without a draft it gives -999, far outside the
    // tolerances below, so a vanished draft cannot pass as a value near 0, 10 or 50.
    const auto draftSide = [](double ImageCropDraft::*side) {
        const std::optional<ImageCropDraft>& d = gCropDraft.get();
        return d ? (*d).*side : -999.0;
    };
    const std::optional<CGRect> box = cropTargetRectWin();
    if (!box) failAndExitWin("UITEST FAIL: nil cropBoxRect");
    {
        // The press lands on the middle of the right edge, where the e handle is.
        const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(box->origin.x + box->size.width),
                                                      static_cast<float>(box->origin.y + box->size.height * 0.5));
        sendLButtonDownWin(gLayoutHwnd, cx, cy);
        printScenarioLineWin(p + "(B)eハンドル押下 gCropDragActive=" + scenarioValue(gCropDragActive.get()) +
                             " handle=" + gCropDragHandle.get() + " (expect true, e)");
        // Only x changes. Moving left by 50 units should raise the right inset to about 50 and
        // leave the left one at exactly 0.
        const int32_t ex = cx - truncatedFitWin(50);
        sendMouseDragMoveWin(gLayoutHwnd, ex, cy);
        sendLButtonUpWin(gLayoutHwnd, ex, cy);
        const double r = draftSide(&ImageCropDraft::r), l = draftSide(&ImageCropDraft::l);
        printScenarioLineWin(p + "(B)eドラッグ後 draft=" + draftTextWin(gCropDraft) + " rNear50かつl==0=" +
                             scenarioValue(std::fabs(r - 50) < 5 && l == 0) +
                             " (expect true; 画面px→design px丸めのため厳密一致は求めない) gCropDragActive post-up=" +
                             scenarioValue(gCropDragActive.get()) + " (expect false)");
    }
    // The crop rectangle is asked for again after the first drag, so the second press uses current
    // geometry.
    const std::optional<CGRect> box2 = cropTargetRectWin();
    if (!box2) failAndExitWin("UITEST FAIL: nil cropBoxRect2");
    {
        const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(box2->origin.x),
                                                      static_cast<float>(box2->origin.y + box2->size.height * 0.5));
        sendLButtonDownWin(gLayoutHwnd, cx, cy);
        printScenarioLineWin(p + "(C)wハンドル押下 gCropDragActive=" + scenarioValue(gCropDragActive.get()) +
                             " handle=" + gCropDragHandle.get() + " (expect true, w)");
        const int32_t ex = cx + truncatedFitWin(10);
        sendMouseDragMoveWin(gLayoutHwnd, ex, cy);
        sendLButtonUpWin(gLayoutHwnd, ex, cy);
        // The second drag must add the left inset without resetting the right one, so both are
        // checked together.
        const double r = draftSide(&ImageCropDraft::r), l = draftSide(&ImageCropDraft::l);
        printScenarioLineWin(p + "(C)wドラッグ後 draft=" + draftTextWin(gCropDraft) + " lNear10かつrStillNear50=" +
                             scenarioValue(std::fabs(l - 10) < 5 && std::fabs(r - 50) < 5) +
                             " (expect true=累積が正しく機能、tとbは0のまま)");
    }
    dumpLayoutPageWin(run, "02_after_handle_drags");

    // SendMessageW returns only after the window has handled the key, so the state can be read on
    // the next line.
    SendMessageW(gLayoutHwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Annotation image = imageBackWin(id);
    printScenarioLineWin(p + "(D)Escape後 gCropAnnotId=" + optionalIdWin(gCropAnnotId) + " (expect nil) x=" +
                         minusOne(image.x) + " y=" + minusOne(image.y) + " w=" + minusOne(image.w) + " h=" +
                         minusOne(image.h) + " (expect 100,100,100,100=無変更) canUndo=" +
                         scenarioValue(doc->canUndo()) + " (expect false=undoは積まれない)");
    dumpLayoutPageWin(run, "03_after_escape_cancel");

    // A new session must start from zero insets, not from the draft that was just cancelled.
    layoutToolbarCommandWin("lt:imgcrop");
    printScenarioLineWin(p + "(E)再トグルON gCropAnnotId==imgId=" + scenarioValue(gCropAnnotId.get() == id) +
                         " draft=" + draftTextWin(gCropDraft) + " (expect true, (0,0,0,0)=新規セッション)");
    setPageSelSetWin({ids[1]});
    // Taken before the line is put together, so the crop id is printed as it stands after the
    // toolbar state has been worked out.
    const bool cropActiveAfterSelect = layoutToolbarStateFromSelectionWin().cropModeActive;
    printScenarioLineWin(p + "(E)選択変更後 gCropAnnotId=" + optionalIdWin(gCropAnnotId) + " cropModeActive=" +
                         scenarioValue(cropActiveAfterSelect) +
                         " (expect nil, false=暗黙キャンセル)");

    setPageSelSetWin({id});
    // The first press enters crop mode and the second leaves it. With an untouched draft that must
    // change neither the object nor the undo state.
    layoutToolbarCommandWin("lt:imgcrop");
    layoutToolbarCommandWin("lt:imgcrop");
    image = imageBackWin(id);
    printScenarioLineWin(p + "(F)同ボタン再クリックでOFF gCropAnnotId=" + optionalIdWin(gCropAnnotId) +
                         " (expect nil) x=" + minusOne(image.x) + " w=" + minusOne(image.w) +
                         " (expect 100,100=無変更) canUndo=" + scenarioValue(doc->canUndo()) +
                         " (expect false=ここまで一度も確定していない)");

    layoutToolbarCommandWin("lt:imgcrop");
    // The draft is set directly instead of dragged, so the results are exact: x is 100 + 10 = 110,
    // the width is 100 - 10 - 50 = 40, and the pixels are 40 * 2 = 80 by 200. Crop mode has to be
    // on already, since Return commits the session in progress.
    gCropDraft = ImageCropDraft{10, 0, 50, 0};
    SendMessageW(gLayoutHwnd, WM_KEYDOWN, VK_RETURN, 0);
    image = imageBackWin(id);
    printScenarioLineWin(p + "(G)確定後 gCropAnnotId=" + optionalIdWin(gCropAnnotId) + " (expect nil) x=" +
                         minusOne(image.x) + "(expect 110) y=" + minusOne(image.y) + "(expect 100) w=" +
                         minusOne(image.w) + "(expect 40) h=" + minusOne(image.h) + "(expect 100) imgPxW=" +
                         minusOne(image.imgPxW) + "(expect 80) imgPxH=" + minusOne(image.imgPxH) +
                         "(expect 200) canUndo=" + scenarioValue(doc->canUndo()) + " (expect true)");
    // Unlike the resolution lock, a committed crop replaces the original as well, so the original
    // fields must equal the cropped image and differ from the starting URL.
    printScenarioLineWin(p + "(G)rebase originalDataUrl==dataUrl=" +
                         scenarioValue(originalUrlOf(image) == urlOf(image)) +
                         " (expect true=#57のDPIロックと異なりrebaseされる) originalPxW=" + minusOne(image.originalPxW) +
                         "(expect 80) originalPxH=" + minusOne(image.originalPxH) +
                         "(expect 200) originalDataUrl!=初期srcUrl=" + scenarioValue(originalUrlOf(image) != url) +
                         "(expect true)");
    dumpLayoutPageWin(run, "04_final_committed_crop");

    const std::optional<RgbaImageData> decoded = decodeAnyImageDataURL(urlOf(image));
    if (!decoded) {
        printScenarioLineWin("UITEST FAIL: final dataUrl decode failed");
        exitScenarioWin(0);
    }
    int64_t bad = 0;
    // The insets keep source columns 20 to 99, which are all red and end right at the colour edge.
    // A crop shifted even one column to the right would bring in green, so every pixel must be
    // opaque red. The i + 3 bound keeps the reads within the buffer.
    for (size_t i = 0; i + 3 < decoded->pixels.size(); i += 4)
        if (decoded->pixels[i] != 255 || decoded->pixels[i + 1] != 0 || decoded->pixels[i + 2] != 0 ||
            decoded->pixels[i + 3] != 255)
            ++bad;
    printScenarioLineWin(p + "(G)画素検証 w=" + scenarioValue(decoded->width) + "(expect 80) h=" +
                         scenarioValue(decoded->height) + "(expect 200) badPixels=" + scenarioValue(bad) +
                         "(expect 0=正しい領域のみクロップされた証拠)");
    exitScenarioWin(0);
}
