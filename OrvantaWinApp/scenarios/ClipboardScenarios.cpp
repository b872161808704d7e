// Clipboard scenarios: data placed the way another program places it and
// pasted onto the layout, the paste's choice among formats, and what a copy
// of the selection leaves on the clipboard.

#include "OrvantaWinApp/scenarios/ClipboardScenarios.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/export/SelectionEmf.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/import/ClipboardPaste.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ClipboardProbes.h"
#include "OrvantaWinApp/scenarios/EmfFixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/Base64.h"
#include "platform/Win32.h"

namespace {

// The layout document every layout scenario starts from, with its chrome.
void requireLayoutFor(std::string_view scenario) {
    // The document is made before the chrome, and the test on gLayoutDoc comes after both. Later
    // steps go through doc(), which has no test of its own, so a layout scenario calls this
    // function first. The scenario's name goes into the failure line, so the log shows which run
    // stopped.
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL " + std::string(scenario) + ": no doc");
}

// Dereferences without a test: a caller must already have passed requireLayoutFor or made the same
// check on gLayoutDoc.
LayoutDoc& doc() { return *gLayoutDoc.get(); }

// A snapshot to take before a paste or import and hand to objectsNotIn afterwards. Objects without
// an id are left out, and the set keeps the ids in string order, not in layout order.
std::set<std::string> objectIds() {
    std::set<std::string> ids;
    for (const Annotation& a : currentLayoutObjectsWin())
        if (a.id) ids.insert(*a.id);
    return ids;
}

// The objects whose ids were not present before, in layout order.
std::vector<Annotation> objectsNotIn(const std::set<std::string>& before) {
    // An object without an id counts as added, because the snapshot cannot contain it. The result
    // holds copies, so it stays usable when the layout changes later.
    std::vector<Annotation> added;
    for (const Annotation& a : currentLayoutObjectsWin())
        if (!a.id || !before.contains(*a.id)) added.push_back(a);
    return added;
}

// Objects given here are added to the active page with the select flag.
std::string add(Annotation a) { return doc().addAnnotation(std::move(a), true); }

// Every id in selSet, the first as the primary selection, committed; redrawn.
void selectObjects(const std::vector<std::string>& ids) {
    // page is a local value, so a change reaches the document only through commitCurrentLayout.
    // The set is committed first, then the page is read again so that the second commit builds on
    // what the first one stored and adds the primary selection to it.
    Layout page = doc().currentLayout();
    page.selSet = ids;
    doc().commitCurrentLayout(page);
    page = doc().currentLayout();
    // An empty list clears the primary selection as well; front() must not be called on it.
    page.sel = ids.empty() ? std::nullopt : std::optional<std::string>(ids.front());
    doc().commitCurrentLayout(page);
    redrawLayoutAfterEdit(true);
}

// A width × height image of one colour as PNG.
std::optional<std::vector<uint8_t>> solidPNG(int64_t width, int64_t height, std::array<uint8_t, 4> rgba,
                                             std::optional<double> dpi) {
    // Four bytes a pixel, so a 4 × 4 image takes 64. The index modulo 4 picks the channel: byte 5
    // is the second pixel's green, because 5 % 4 is 1. One flat colour means that a reader can
    // check any pixel against rgba.
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i % 4];
    return PNGEncoder::encodeRGBA(pixels, width, height, dpi);
}

std::string pngDataURL(const std::vector<uint8_t>& png) { return "data:image/png;base64," + base::base64Encode(png); }

// Meant for use right after a paste, when the new object is expected at the end of the list. "nil"
// stands both for an empty layout and for a last object without a type.
std::string lastObjectType() {
    const std::vector<Annotation> all = currentLayoutObjectsWin();
    return all.empty() ? "nil" : all.back().type.value_or("nil");
}

// A paste that must take the vector picture and not the 4 × 4 PNG next to it.
struct VectorOverRasterCase {
    // Goes into every line the run prints, the failure lines included.
    std::string scenario;
    std::string vectorWord;  // "emf" or "svg"
    std::string route;       // "EMF" or "SVG"
    // Used for both x and y of the paste.
    double at = 0;
};

// putVector runs while the clipboard is open and already emptied, so it must neither open, empty
// nor close it; it returns whether the clipboard took the vector data. Control does not come back
// from here: each path ends the scenario, which is why the callers have nothing after this call.
[[noreturn]] void runVectorOverRaster(const VectorOverRasterCase& c, const std::function<bool()>& putVector) {
    const std::string fail = "UITEST FAIL " + c.scenario + ": ";
    // Encoded before the clipboard is opened, so a failure here leaves the process without holding
    // the clipboard.
    const std::optional<std::vector<uint8_t>> png = solidPNG(4, 4, {10, 20, 30, 255}, std::nullopt);
    if (!png) failAndExitWin(fail + "テストPNG生成失敗");
    // The window given here becomes the clipboard's owner when EmptyClipboard runs. Emptying also
    // removes formats left by earlier programs, which could otherwise be what the paste picks.
    if (!OpenClipboard(gLayoutHwnd)) failAndExitWin(fail + "OpenClipboard失敗");
    EmptyClipboard();
    // Both formats go in during one open session, so the paste finds them side by side. The two
    // results are kept and tested after CloseClipboard, because the failure exit does not return
    // and would leave the clipboard open.
    const bool vectorOk = putVector();
    const bool pngOk = putClipboardBytesWin(u"PNG", *png);
    CloseClipboard();
    if (!vectorOk || !pngOk)
        failAndExitWin(fail + "クリップボード設置失敗 " + c.vectorWord + "=" + scenarioValue(vectorOk) +
                       " png=" + scenarioValue(pngOk));
    // Ids and count are both taken before the paste: the count shows that something was added, the
    // ids show which objects are new and so which types the paste produced.
    const std::set<std::string> idsBefore = objectIds();
    const size_t before = currentLayoutObjectsWin().size();
    const bool ok = pasteSystemClipboardWin(c.at, c.at);
    const size_t after = currentLayoutObjectsWin().size();
    std::vector<std::string> newTypes;
    for (const Annotation& a : objectsNotIn(idsBefore)) newTypes.push_back(a.type.value_or("nil"));
    printScenarioLineWin("UITEST ASSERT " + c.scenario + ": ok=" + scenarioValue(ok) + " before=" +
                         std::to_string(before) + " after=" + std::to_string(after) +
                         " newTypes=" + scenarioList(newTypes) + " (expect true / after>before / newTypesにimageを含まない=" +
                         c.route + "経路が選ばれた)");
    // A paste that reports success is not enough. With before=1, after=2 and newTypes holding just
    // "image", ok is true and the count grew, yet the run fails because the raster was taken.
    const bool hasImage = std::find(newTypes.begin(), newTypes.end(), "image") != newTypes.end();
    if (!ok || after <= before || hasImage) failAndExitWin(fail + c.route + "が画像より優先されなかった");
    printScenarioLineWin("UITEST PASS " + c.scenario);
    exitScenarioWin(0);
}

// The raster the paste would choose among the named formats, as text.
std::string chosenNamedFormatText(const std::string& step) {
    // clipboardPNGDataWin is called between open and close, since clipboard data can be read only
    // while the clipboard is open. The formats hold plain text markers in place of image bytes, so
    // the data it returns names the format it came from. "nil" means that no text could be made of
    // the result.
    if (!OpenClipboard(nullptr))
        failAndExitWin("UITEST FAIL clipboard_named_format_priority: OpenClipboard失敗(" + step + "読取)");
    const std::optional<std::string> text = decodeUTF8TextWin(clipboardPNGDataWin());
    CloseClipboard();
    return text.value_or("nil");
}

// With empty set, the marker becomes the sole content; without it, the marker joins the formats
// already there. A sequence of calls can thus build up a clipboard with several formats, one at a
// time.
void addNamedMarker(const std::string& step, bool empty, std::string_view name, std::string_view marker) {
    if (!OpenClipboard(nullptr))
        failAndExitWin("UITEST FAIL clipboard_named_format_priority: OpenClipboard失敗(" + step + ")");
    if (empty) EmptyClipboard();
    // The result is held until the clipboard is closed, because the failure exit below does not
    // return.
    const bool ok = setClipboardBytesUnderNameWin(name, marker);
    CloseClipboard();
    if (!ok)
        failAndExitWin("UITEST FAIL clipboard_named_format_priority: " + std::string(name) + "マーカー設置失敗");
}

// The separator depends on the length: out is just "[" before the first point, so its size is 1
// and no comma is written; from the second point on it is longer. Missing points and an empty list
// both give "[]".
std::string pointsText(const std::optional<std::vector<std::vector<double>>>& points) {
    std::string out = "[";
    for (const std::vector<double>& p : points.value_or(std::vector<std::vector<double>>{}))
        out += std::string(out.size() > 1 ? ", " : "") + scenarioList(p);
    return out + "]";
}

// The colour is compared as text, so "#88BBFF" would not match "#88bbff". The pointer leads into
// objects and is valid only as long as that vector lives and is not changed; null when nothing
// matches.
const Annotation* firstWithFill(const std::vector<Annotation>& objects, std::string_view colour) {
    for (const Annotation& a : objects)
        if (a.fillColor && *a.fillColor == colour) return &a;
    return nullptr;
}

// The first corner becomes "M" and the rest "L". The outline is marked closed whether or not the
// last corner repeats the first. Colours and line width are left unset for the caller to fill in.
Annotation closedOutline(const std::vector<std::pair<double, double>>& corners) {
    Annotation a;
    a.type = "bezier";
    a.closed = true;
    std::vector<BezierCmd2> commands;
    for (size_t i = 0; i < corners.size(); ++i)
        commands.push_back(makePathCommandWin(i == 0 ? "M" : "L", corners[i].first, corners[i].second));
    a.commands = commands;
    return a;
}

}  // namespace

// ----- Pastes of foreign data ------------------------------------------------------------------

void scenarioPasteFromSystemWin(const ScenarioRun&) {
    // Three pastes in a row onto one layout: a PNG, a Unicode text and a PDF made from what the
    // layout then holds. Results are printed beside their expected values and not tested here; the
    // run is failed only when the material for a step cannot be made or decoded.
    const std::string p = "UITEST ASSERT paste_from_system: ";
    requireLayoutFor("paste_from_system");
    // The sides differ, so a swap of width and height would show, and the three colour values
    // differ, so a swap of channels would show too.
    const std::optional<std::vector<uint8_t>> png = solidPNG(40, 30, {220, 80, 40, 255}, 96.0);
    if (!png) failAndExitWin("UITEST FAIL paste_from_system: png encode");
    printScenarioLineWin(p + "PNGをクリップボードへ=" + scenarioValue(putBytesOnClipboardWin(gLayoutHwnd, "PNG", *png)));

    size_t before = currentLayoutObjectsWin().size();
    const bool pngOk = pasteSystemClipboardWin(100, 100);
    std::vector<Annotation> all = currentLayoutObjectsWin();
    // The pasted image is expected last in the list. It should carry the PNG's own width of 40
    // pixels; -1 is printed when the layout is empty or the object has no pixel width.
    const std::optional<double> pxW = all.empty() ? std::nullopt : all.back().imgPxW;
    printScenarioLineWin(p + "PNG取込=" + scenarioValue(pngOk) + " annots " + std::to_string(before) + "→" +
                         std::to_string(all.size()) + " type=" + lastObjectType() +
                         " imgPxW=" + scenarioValue(pxW.value_or(-1.0)) + " (expect true / +1 / image / 40)");

    // The same bytes decoded straight from memory, without the clipboard, which tells a decoding
    // problem from a clipboard problem. The size test guarantees one full pixel before its
    // channels are read. If red and blue were swapped, the line would show 40/80/220 in place of
    // 220/80/40.
    const std::optional<DecodedImageWin> decoded = decodeImageBytesWin(*png);
    if (!decoded || decoded->pixels.size() < 4) failAndExitWin("UITEST FAIL paste_from_system: メモリデコード失敗");
    printScenarioLineWin(p + "メモリデコード w=" + std::to_string(decoded->width) + " h=" +
                         std::to_string(decoded->height) + " 先頭画素R=" + std::to_string(decoded->pixels[0]) +
                         " G=" + std::to_string(decoded->pixels[1]) + " B=" + std::to_string(decoded->pixels[2]) +
                         " (expect 40/30/220/80/40)");

    if (OpenClipboard(gLayoutHwnd)) {
        EmptyClipboard();
        const std::u16string text = u"貼り付けテスト";
        // CF_UNICODETEXT is UTF-16 text that ends with a NUL, so the terminator is counted: 7
        // characters plus 1, times 2 bytes, gives 16.
        const size_t bytes = (text.size() + 1) * sizeof(char16_t);
        // SetClipboardData requires a movable global block, hence GMEM_MOVEABLE and the lock
        // around the copy.
        if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* data = GlobalLock(block)) {
                std::memcpy(data, text.c_str(), bytes);
                GlobalUnlock(block);
                // The block is unlocked before it is handed over. Once the clipboard accepts it,
                // the system owns it and it must not be freed here; after a refusal it is still
                // ours and has to be.
                if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
            } else {
                GlobalFree(block);
            }
        }
        CloseClipboard();
    } else {
        // The scenario goes on after this; the text paste below then works on whatever the
        // clipboard still holds, and its printed values show the difference.
        printScenarioLineWin("UITEST DEBUG paste_from_system: テキスト用OpenClipboard失敗 err=" +
                             std::to_string(GetLastError()));
    }
    before = currentLayoutObjectsWin().size();
    // Calls the text paste directly, not the general paste that the PNG and PDF steps use.
    const bool textOk = pasteTextFromClipboardWin(200, 200);
    all = currentLayoutObjectsWin();
    const std::string pastedText = all.empty() ? "" : all.back().text.value_or("");
    printScenarioLineWin(p + "テキスト取込=" + scenarioValue(textOk) + " annots " + std::to_string(before) + "→" +
                         std::to_string(all.size()) + " type=" + lastObjectType() + " text='" + pastedText +
                         "' (expect true / +1 / text / '貼り付けテスト')");

    // The PDF is built from the selection, so all objects with an id are selected first, among
    // them what the two pastes above added. Only selSet is set, in the string order of the ids,
    // and nothing is redrawn.
    const std::set<std::string> ids = objectIds();
    Layout page = doc().currentLayout();
    page.selSet = std::vector<std::string>(ids.begin(), ids.end());
    doc().commitCurrentLayout(page);
    const std::optional<std::vector<uint8_t>> pdf = buildSelectionPDFWin();
    if (!pdf) failAndExitWin("UITEST FAIL paste_from_system: PDF生成失敗");
    // putBytesOnClipboardWin empties the clipboard first, so the text from the previous step is
    // gone and the paste below finds the PDF alone.
    printScenarioLineWin(p + "PDFをクリップボードへ=" +
                         scenarioValue(putBytesOnClipboardWin(gLayoutHwnd, "Portable Document Format", *pdf)) +
                         " bytes=" + std::to_string(pdf->size()));
    const bool pdfOk = pasteSystemClipboardWin(0, 0);
    // Counted from the bytes in memory, not from the clipboard, so the number describes the
    // generated PDF even when the paste did not succeed.
    const size_t pages = OrvPDFImport::pageCount(PDFBytes::copyOf(*pdf));
    printScenarioLineWin(p + "PDF取込=" + scenarioValue(pdfOk) + " ページ数=" + std::to_string(pages) +
                         " 総注釈数=" + std::to_string(currentLayoutObjectsWin().size()) +
                         " (expect true / >=1 / >0 =ベクター注釈として展開)");
    exitScenarioWin(0);
}

void scenarioMacPngImageDecodeWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT mac_png_image_decode: ";
    // Only the document is needed here, not the chrome: the image goes through the decoder and the
    // tile split without being drawn in a window.
    ensureDefaultLayoutDocWin();
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL mac_png_image_decode: no doc");
    const std::optional<std::vector<uint8_t>> png = solidPNG(20, 20, {255, 128, 0, 255}, 96.0);
    if (!png) failAndExitWin("UITEST FAIL mac_png_image_decode: PNGEncoder失敗");
    // The one string used throughout: decoded directly, stored in both image objects and decoded
    // once more from the second of them.
    const std::string url = pngDataURL(*png);
    const std::optional<RgbaImageData> decoded = decodeAnyImageDataURL(url);
    if (!decoded)
        failAndExitWin("UITEST FAIL mac_png_image_decode: decodeAnyImageDataURLがnilを返した(mac生成PNG画像をWindowsが読めない=回帰)");
    // An index past the end gives -1, which no byte can equal. A pixel buffer that is too short
    // therefore fails the comparison below and is not read out of bounds.
    const auto px = [&](size_t i) { return decoded->pixels.size() > i ? int(decoded->pixels[i]) : -1; };
    printScenarioLineWin(p + "decoded.w=" + std::to_string(decoded->width) + "(expect 20) h=" +
                         std::to_string(decoded->height) + "(expect 20) firstPixel=(" + std::to_string(px(0)) + "," +
                         std::to_string(px(1)) + "," + std::to_string(px(2)) + ")(expect 255,128,0)");
    if (decoded->width != 20 || decoded->height != 20 || px(0) != 255 || px(1) != 128 || px(2) != 0)
        failAndExitWin("UITEST FAIL mac_png_image_decode: デコード結果の寸法/画素が不一致");

    // These objects are put into the page's list directly and not through addAnnotation, so the id
    // is drawn from the document here. The image covers 50 × 50 on the layout although it has 20 ×
    // 20 pixels.
    const auto imageAt = [&](double x) {
        Annotation a;
        a.id = doc().nextAnnotationId();
        a.type = "image";
        a.x = x;
        a.y = 100;
        a.w = 50;
        a.h = 50;
        a.dataUrl = url;
        a.imgPxW = 20;
        a.imgPxH = 20;
        return a;
    };
    Layout page = doc().currentLayout();
    // Replaces the whole list, so the page holds this one image and nothing else. The counts
    // expected from the split, 1 tile and 0 other objects, depend on that.
    page.setAnnotsList(SharedList<Annotation>(std::vector<Annotation>{imageAt(100)}));
    doc().commitCurrentLayout(page);
    const ImageTileSplitWin split = imageTextureFromDataURLWin(currentLayoutObjectsWin());
    printScenarioLineWin(p + "splitImageAnnotTiles imageTiles.count=" + std::to_string(split.tiles.size()) +
                         "(expect 1) vectorAnnots.count=" + std::to_string(split.others.size()) +
                         "(expect 0・画像はvectorAnnots側に残らない)");
    // The decoder has already succeeded at this point, so an empty tile list points to the step
    // from decoded image to tile.
    if (split.tiles.size() != 1)
        failAndExitWin("UITEST FAIL mac_png_image_decode: GPUテクスチャ化に失敗(imageTiles空、実描画経路で画像が消える)");

    const Annotation second = imageAt(200);
    page = doc().currentLayout();
    // Here the list is extended, not replaced: the first image stays on the page and the second
    // follows it.
    SharedList<Annotation> annots = page.annotsList();
    annots.push_back(second);
    page.setAnnotsList(annots);
    doc().commitCurrentLayout(page);
    // Decodes the string as the object carries it, which also covers its way into dataUrl and back
    // out through str().
    const bool again = decodeAnyImageDataURL(second.dataUrl->str()).has_value();
    printScenarioLineWin(p + "OCR経路の同一デコーダでも成功=" + scenarioValue(again) + "(expect true)");
    if (!again) failAndExitWin("UITEST FAIL mac_png_image_decode: OCR経路のデコードが失敗");
    exitScenarioWin(0);
}

void scenarioClipboardNamedFormatPriorityWin(const ScenarioRun&) {
    // The clipboard is built up over three steps, each relying on what the one before left. TIFF
    // goes in first and must win over the later JFIF, so the newest format does not simply win;
    // PNG goes in last and must win over both, so the oldest does not either. No layout is needed.
    const std::string p = "UITEST ASSERT clipboard_named_format_priority: ";
    const std::string f = "UITEST FAIL clipboard_named_format_priority: ";
    // The one step that empties the clipboard. Formats left by another program could otherwise be
    // chosen in place of the markers.
    addNamedMarker("1", true, "TIFF", "MARKER_TIFF");
    std::string chosen = chosenNamedFormatText("1");
    printScenarioLineWin(p + "TIFFのみ設置時の選択='" + chosen + "' (expect MARKER_TIFF)");
    if (chosen != "MARKER_TIFF") failAndExitWin(f + "TIFF単独設置でTIFFが選ばれなかった");
    addNamedMarker("2", false, "JFIF", "MARKER_JFIF");
    chosen = chosenNamedFormatText("2");
    printScenarioLineWin(p + "TIFF+JFIF設置時の選択='" + chosen + "' (expect MARKER_TIFF・TIFFがJPEGより優先)");
    if (chosen != "MARKER_TIFF") failAndExitWin(f + "TIFFがJFIFより優先されなかった");
    addNamedMarker("3", false, "PNG", "MARKER_PNG");
    chosen = chosenNamedFormatText("3");
    printScenarioLineWin(p + "PNG+TIFF+JFIF設置時の選択='" + chosen + "' (expect MARKER_PNG・PNGが最優先)");
    if (chosen != "MARKER_PNG") failAndExitWin(f + "PNGが最優先されなかった");
    printScenarioLineWin("UITEST PASS clipboard_named_format_priority");
    exitScenarioWin(0);
}

void scenarioClipboardEmfOverRasterPriorityWin(const ScenarioRun&) {
    // The metafile is made from the selection, so the rectangle has to be added and selected
    // first. It is finished before runVectorOverRaster opens the clipboard, and from then on the
    // callback decides who frees it.
    requireLayoutFor("clipboard_emf_over_raster_priority");
    Annotation rect = shapeAnnotationWin("rect", 100, 100, 150, 90, "#112233", 3);
    rect.fillColor = "#88bbff";
    const std::string id = add(rect);
    selectObjects({id});
    const HENHMETAFILE emf = buildSelectionEMFWin();
    if (!emf) failAndExitWin("UITEST FAIL clipboard_emf_over_raster_priority: buildSelectionEnhMetaFileWin失敗");
    runVectorOverRaster({"clipboard_emf_over_raster_priority", "emf", "EMF", 300}, [&] {
        // The clipboard owns the metafile once it took it.
        if (SetClipboardData(CF_ENHMETAFILE, reinterpret_cast<HGLOBAL>(emf))) return true;
        // After a refusal the handle still belongs to this scenario. It is released here because
        // runVectorOverRaster ends the process and never returns to this function.
        DeleteEnhMetaFile(emf);
        return false;
    });
}

void scenarioClipboardSvgOverImagePriorityWin(const ScenarioRun&) {
    requireLayoutFor("clipboard_svg_over_image_priority");
    // Static, so that the lambda below can use it without capturing it.
    static constexpr std::string_view kSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
        "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"red\"/></svg>";
    runVectorOverRaster({"clipboard_svg_over_image_priority", "svg", "SVG", 200},
                        [] { return setClipboardBytesUnderNameWin("image/svg+xml", kSvg); });
}

// ----- Copies and metafile round trips ---------------------------------------------------------

void scenarioClipboardCopyFormatsWin(const ScenarioRun&) {
    // Two copies are examined: first a rectangle with a text, then an image alone. Each check ends
    // in a flag and the run continues after a mismatch, so the log shows all formats before the
    // verdict at the end combines the flags.
    const std::string p = "UITEST ASSERT clipboard_copy_formats: ";
    requireLayoutFor("clipboard_copy_formats");
    Annotation rect = shapeAnnotationWin("rect", 100, 100, 200, 120, "#000000", 2);
    rect.fillColor = "#88bbff";
    const std::string rectId = add(rect);
    Annotation text = shapeAnnotationWin("text", 120, 140, 2, std::nullopt, "#cc0000", 18);
    text.text = "Vector";
    text.textAlign = "left";
    text.autoWidth = true;
    const std::string textId = add(text);
    // Both objects are selected together, so the copy covers a shape and a text in one go.
    selectObjects({rectId, textId});
    copySelectionWin();

    // These queries do not need the clipboard to be open. For the standard formats, Windows also
    // answers yes when it can convert from another format present, such as a DIB from a bitmap.
    const bool vEmf = IsClipboardFormatAvailable(CF_ENHMETAFILE);
    const bool vPdf = clipboardHasNamedFormatWin("Portable Document Format");
    const bool vPng = clipboardHasNamedFormatWin("PNG");
    const bool vDib = IsClipboardFormatAvailable(CF_DIB);
    printScenarioLineWin(p + "ベクター選択 CF_ENHMETAFILE=" + scenarioValue(vEmf) + " (expect true・他アプリへベクターのまま貼る本命)");
    printScenarioLineWin(p + "ベクター選択 'Portable Document Format'=" + scenarioValue(vPdf) + " (expect true)");
    printScenarioLineWin(p + "ベクター選択 'PNG'=" + scenarioValue(vPng) + " CF_DIB=" + scenarioValue(vDib) +
                         " (expect true・フォールバック)");
    // Stays false when the clipboard cannot be opened or the metafile cannot be fetched, so either
    // case fails the verdict.
    bool headerOk = false;
    if (OpenClipboard(gLayoutHwnd)) {
        // The handle remains the clipboard's: it is not deleted here, and it is used only before
        // CloseClipboard.
        const auto emf = reinterpret_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
        if (!emf) {
            printScenarioLineWin("UITEST FAIL clipboard_copy_formats: CF_ENHMETAFILEを読み戻せない");
        } else {
            ENHMETAHEADER header{};
            const bool read = GetEnhMetaFileHeader(emf, sizeof(header), &header) != 0;
            headerOk = read && header.nRecords > 1;
            const RECT& b = header.rclBounds;
            printScenarioLineWin(p + "EMFヘッダ取得=" + scenarioValue(read) + " records=" +
                                 std::to_string(header.nRecords) + " bounds=(" + std::to_string(b.left) + "," +
                                 std::to_string(b.top) + "," + std::to_string(b.right) + "," +
                                 std::to_string(b.bottom) + ") (expect records>1=実際に描画レコードがある)");
        }
        CloseClipboard();
    }

    const std::optional<std::vector<uint8_t>> png = solidPNG(80, 60, {255, 255, 255, 255}, 96.0);
    Annotation image;
    image.type = "image";
    image.x = 400;
    image.y = 100;
    image.w = 80;
    image.h = 60;
    if (png) image.dataUrl = pngDataURL(*png);
    image.imgPxW = 80;
    image.imgPxH = 60;
    // The selection now holds the image alone; the rectangle and text stay on the page but are no
    // longer part of the copy.
    selectObjects({add(image)});
    copySelectionWin();
    const bool iPng = clipboardHasNamedFormatWin("PNG");
    const bool iDib = IsClipboardFormatAvailable(CF_DIB);
    // Expected false, which also requires that the second copy cleared away the metafile left by
    // the first one.
    const bool iEmf = IsClipboardFormatAvailable(CF_ENHMETAFILE);
    printScenarioLineWin(p + "画像のみ選択 'PNG'=" + scenarioValue(iPng) + " CF_DIB=" + scenarioValue(iDib) +
                         " (expect true)");
    printScenarioLineWin(p + "画像のみ選択 CF_ENHMETAFILE=" + scenarioValue(iEmf) + " (expect false・mac同様PNGのみ)");
    // Every format as the lines expect it, else a failed run.
    exitWithVerdictWin(vEmf && vPdf && vPng && vDib && headerOk && iPng && iDib && !iEmf);
}

void scenarioEmfRoundtripWin(const ScenarioRun& run) {
    // Three shapes are copied as a metafile and brought back twice: once by calling the importer
    // directly, once through the general paste. The shapes have different colours, because the
    // pieces that come back have new ids and are told apart by colour.
    const std::string p = "UITEST ASSERT emf_roundtrip: ";
    requireLayoutFor("emf_roundtrip");
    Annotation rect = shapeAnnotationWin("rect", 100, 100, 200, 120, "#112233", 3);
    rect.fillColor = "#88bbff";
    const std::string rectId = add(rect);
    const std::string ellipseId = add(shapeAnnotationWin("ellipse", 350, 100, 100, 80, "#ff0000", 2));
    Annotation line;
    line.type = "line";
    line.x = 100;
    // The line is horizontal, so once its width of 4 is turned into an outline, the box to expect
    // is about 200 wide, from x 100 to 300, and 4 high.
    line.y = 260;
    line.x2 = 300;
    line.y2 = 260;
    line.color = "#00aa00";
    line.size = 4;
    const std::string lineId = add(line);
    selectObjects({rectId, ellipseId, lineId});
    copySelectionWin();

    // The clipboard's handle may be used only while the clipboard is open, so a copy in memory is
    // taken. That copy belongs to this function and is deleted after the import; the clipboard
    // keeps its own for the paste further down.
    HENHMETAFILE copy = nullptr;
    if (OpenClipboard(gLayoutHwnd)) {
        if (const auto emf = reinterpret_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE)))
            copy = CopyEnhMetaFileW(emf, nullptr);
        CloseClipboard();
    }
    if (!copy) failAndExitWin("UITEST FAIL emf_roundtrip: CF_ENHMETAFILE取得失敗");

    // Both are taken after the shapes were added, so the originals do not count as new.
    std::set<std::string> idsBefore = objectIds();
    size_t before = currentLayoutObjectsWin().size();
    const bool imported = importEnhMetaFileWin(copy, 500, 500);
    DeleteEnhMetaFile(copy);
    // The pointers returned by firstWithFill below lead into this vector, so it must stay
    // unchanged until the last of them has been used.
    const std::vector<Annotation> added = objectsNotIn(idsBefore);
    printScenarioLineWin(p + "取込成功=" + scenarioValue(imported) + " annots " + std::to_string(before) + "→" +
                         std::to_string(currentLayoutObjectsWin().size()) + " 新規=" + std::to_string(added.size()) +
                         " (expect true / 新規5=白背景+rect塗り+rectストローク+ellipseストローク+lineストローク)");
    std::string names;
    // The record types are state shared by imports, so they are read here, before the paste below
    // can run another import.
    for (const uint32_t t : EmfImportContext::shared().seenRecordTypes)
        names += (names.empty() ? "" : ",") + emfRoundtripRecordTypeNameWin(t);
    printScenarioLineWin(p + "EMRレコード内訳=" + names);
    std::vector<std::string> types;
    for (const Annotation& a : added)
        if (a.type) types.push_back(*a.type);
    // Sorted, so the printed list does not depend on the order in which the importer created the
    // objects. Objects without a type are missing from it, while the count beside it includes
    // them.
    std::sort(types.begin(), types.end());
    printScenarioLineWin(p + "新規注釈数=" + std::to_string(added.size()) + " 全種別=" + scenarioList(types) +
                         " (expect 5 / bezier×2+polygon×3・内訳は上記コメント参照)");

    if (const Annotation* white = firstWithFill(added, "#ffffff")) {
        printScenarioLineWin(p + "選択範囲の白背景あり(mac版と同じ仕様・想定通り)");
        printScenarioLineWin("UITEST DEBUG emf_roundtrip: 白背景points=" + pointsText(white->points));
    } else {
        printScenarioLineWin("UITEST FAIL emf_roundtrip: 白背景ポリゴンが見つからない(想定外)");
    }
    // The fill comes back as a polygon, or as a path when the metafile kept
    // the rectangle's fill and stroke on one path.
    const Annotation* fill = firstWithFill(added, "#88bbff");
    // Three cases: no match gives no size, an object with points is measured by them, and any
    // other by its path commands. The original rectangle is 200 × 120, so about that size is
    // expected even though the object was placed elsewhere.
    const auto fillSize = !fill              ? std::nullopt
                          : fill->points     ? pointsBBoxSizeWin(*fill->points)
                                             : commandsBBoxSizeWin(*fill);
    if (fillSize)
        printScenarioLineWin(p + "rect塗り(#88bbff) bbox w=" + scenarioValue(fillSize->first) +
                             " h=" + scenarioValue(fillSize->second) + " (expect ~200/~120)");
    else
        printScenarioLineWin("UITEST FAIL emf_roundtrip: rect塗り(#88bbff)が見つからない");
    checkEmfRoundtripRingWin(added, "#112233", "rectストローク", "~204/~124=200/120+線幅4", 3);
    checkEmfRoundtripRingWin(added, "#ff0000", "ellipseストローク", "~104/~84=100/80+線幅4・多角形近似で若干の誤差は正常",
                             2);
    const Annotation* lineRing = firstWithFill(added, "#00aa00");
    // A line may come back as a filled ring, measured here by its points, or as a stroke drawn
    // with a pen. The second form is looked for only when the first gives no size, and the FAIL
    // line appears only when neither is found.
    const auto lineSize = lineRing && lineRing->points ? pointsBBoxSizeWin(*lineRing->points) : std::nullopt;
    if (lineSize)
        printScenarioLineWin(p + "lineストローク(#00aa00・widenPath化により塗りとして記録) bbox w=" +
                             scenarioValue(lineSize->first) + " h=" + scenarioValue(lineSize->second) +
                             " (expect dx~200/dy~4=線幅相当・開いた線は単一リングのため1個)");
    else if (!printEmfRoundtripPenStrokeWin(added, "#00aa00", "lineストローク", 4))
        printScenarioLineWin("UITEST FAIL emf_roundtrip: lineストローク(#00aa00)が見つからない");

    // Taken again, so the objects from the direct import belong to the starting state and just
    // those of the paste are counted as new.
    idsBefore = objectIds();
    before = currentLayoutObjectsWin().size();
    const bool pasted = pasteSystemClipboardWin(900, 900);
    printScenarioLineWin(p + "pasteFromSystemClipboardWin経由=" + scenarioValue(pasted) + " annots " +
                         std::to_string(before) + "→" + std::to_string(currentLayoutObjectsWin().size()) +
                         " 新規=" + std::to_string(objectsNotIn(idsBefore).size()) + " (expect true / 新規3を期待)");
    // The layout is redrawn before the dump so that the picture includes the objects just pasted.
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "emf_roundtrip_result", 1400, 900);
    exitScenarioWin(0);
}

void scenarioEmfFillstrokeMergeWin(const ScenarioRun&) {
    // Works on plain lists and needs neither a document nor the clipboard. Three cases are tried:
    // a stroke meeting its fill, a fill meeting its stroke, and a stroke with a different outline,
    // which must stay separate.
    const std::string p = "UITEST ASSERT emf_fillstroke_merge: ";
    const std::string f = "UITEST FAIL emf_fillstroke_merge: ";
    // A square of 40 × 40 whose last corner repeats the first. Its stroke colour is transparent
    // and its size 0, so it carries nothing but the fill.
    Annotation fill = closedOutline({{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}});
    fill.fillColor = "#146082";
    fill.color = "transparent";
    fill.size = 0;
    // The same square with corners shifted by at most 0.0002. An exact comparison would see two
    // shapes, so the merge passes only if it allows a small tolerance.
    Annotation stroke = closedOutline(
        {{10.0002, 9.9998}, {50.0001, 10.0001}, {49.9999, 50.0002}, {10.0001, 49.9998}, {10.0002, 9.9998}});
    stroke.fillColor = "transparent";
    stroke.color = "#042433";
    stroke.size = 1.905;
    stroke.strokeOpacity = 0.5;

    std::vector<Annotation> list{fill};
    bool merged = mergeFillStrokeTwinWin(stroke, list);
    // An empty list gives a default object, so the line below can still be printed, with "?" and
    // -1 for the missing values.
    const Annotation last = list.empty() ? Annotation{} : list.back();
    printScenarioLineWin(p + "塗り→線の順で統合=" + scenarioValue(merged) + " 結果件数=" + std::to_string(list.size()) +
                         " fillColor=" + last.fillColor.value_or("?") + " color=" + last.color.value_or("?") +
                         " size=" + scenarioValue(last.size.value_or(-1)) +
                         " strokeOpacity=" + scenarioValue(last.strokeOpacity.value_or(-1)) +
                         " (expect true / 1 / #146082 / #042433 / 1.905 / 0.5)");
    // One object must remain that has the fill colour of the first and the stroke colour and
    // opacity of the second. The comparison is made on optionals, so a missing value counts as a
    // mismatch.
    if (!merged || list.size() != 1 || last.fillColor != std::optional<std::string>("#146082") ||
        last.color != std::optional<std::string>("#042433") || last.strokeOpacity != std::optional<double>(0.5))
        failAndExitWin(f + "塗り→線の統合結果が期待と不一致");

    // The reverse order: the stroke is already in the list and the fill arrives second. The two
    // must still end up as one object.
    list = {stroke};
    merged = mergeFillStrokeTwinWin(fill, list);
    printScenarioLineWin(p + "線→塗りの順で統合=" + scenarioValue(merged) + " 結果件数=" + std::to_string(list.size()) +
                         " (expect true / 1)");
    if (!merged || list.size() != 1) failAndExitWin(f + "線→塗りの統合結果が期待と不一致");

    // Keeps the stroke's style and changes just the path, so the outline is the sole reason for
    // refusing the merge.
    Annotation elsewhere = stroke;
    elsewhere.commands = closedOutline({{500, 500}, {600, 500}, {600, 600}}).commands;
    list = {fill};
    merged = mergeFillStrokeTwinWin(elsewhere, list);
    // A refused object is not in the list yet, so it is added here. The expected count of 2
    // therefore stands for two separate shapes; a wrong merge would leave 1.
    if (!merged) list.push_back(elsewhere);
    printScenarioLineWin(p + "幾何不一致は統合しない=" + scenarioValue(!merged) + " 結果件数=" +
                         std::to_string(list.size()) + " (expect true / 2)");
    if (merged || list.size() != 2) failAndExitWin(f + "幾何が異なるのに誤って統合された");
    printScenarioLineWin("UITEST PASS emf_fillstroke_merge");
    exitScenarioWin(0);
}

void scenarioDumpCurrentClipboardEmfWin(const ScenarioRun& run) {
    // Takes whatever metafile the clipboard holds when the run starts, so another program or
    // scenario has to copy one beforehand. The clipboard is only read here, never emptied.
    const std::string p = "UITEST ASSERT dump_current_clipboard_emf: ";
    const std::string f = "UITEST FAIL dump_current_clipboard_emf: ";
    requireLayoutFor("dump_current_clipboard_emf");
    if (!OpenClipboard(nullptr)) failAndExitWin(f + "OpenClipboard失敗 err=" + std::to_string(GetLastError()));
    const auto emf = IsClipboardFormatAvailable(CF_ENHMETAFILE)
                         ? reinterpret_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE))
                         : nullptr;
    if (!emf) {
        // Closed before the failure exit, which does not return.
        CloseClipboard();
        failAndExitWin(f + "クリップボードにCF_ENHMETAFILEが無い(先にコピー元を実行したか確認)");
    }
    // The copy is made while the clipboard is open and tested after it is closed, so a failed copy
    // does not leave the clipboard open either.
    const HENHMETAFILE copy = CopyEnhMetaFileW(emf, nullptr);
    CloseClipboard();
    if (!copy) failAndExitWin(f + "CopyEnhMetaFileW失敗");
    const size_t before = currentLayoutObjectsWin().size();
    const bool ok = importEnhMetaFileWin(copy, 100, 100);
    const std::vector<Annotation> all = currentLayoutObjectsWin();
    DeleteEnhMetaFile(copy);

    // A reference to the importer's shared list, not a copy, so it is used before anything else is
    // imported.
    const std::vector<uint32_t>& seen = EmfImportContext::shared().seenRecordTypes;
    std::string records;
    // The counts come from a map and are therefore in ascending order of id: the types 118, 84,
    // 118 would print as "84: 1, 118: 2".
    for (const auto& [type, count] : formatIdCountsWin(seen))
        records += (records.empty() ? "" : ", ") + std::to_string(type) + ": " + std::to_string(count);
    printScenarioLineWin(p + "レコード総数=" + std::to_string(seen.size()) + " 内訳(iType:件数)=[" + records +
                         "] (118=EMR_GRADIENTFILLの有無に注目)");
    printScenarioLineWin(p + "importEnhMetaFileWin ok=" + scenarioValue(ok) + " annots " + std::to_string(before) +
                         "→" + std::to_string(all.size()));
    std::map<std::string, int> perType;
    // Covers the whole layout, not just the imported objects, so anything that was there before is
    // included. Objects without a type are counted under "nil".
    for (const Annotation& a : all) ++perType[a.type.value_or("nil")];
    std::string types;
    // The opening quote is part of the separator, which gives text such as "bezier": 2, "polygon":
    // 3 without a comma at the start.
    for (const auto& [type, count] : perType)
        types += (types.empty() ? "\"" : ", \"") + type + "\": " + std::to_string(count);
    printScenarioLineWin(p + "生成された注釈の型内訳=[" + types + "]");
    for (const Annotation& a : all) {
        // Objects without a gradient are skipped, so no gradient line at all means that no object
        // carries one. A gradient without stops prints an empty list, and one without an angle
        // prints -1.
        if (!a.fillGradient) continue;
        std::string stops;
        for (const std::string& s : gradientStopTextsWin(a.fillGradient->stops.value_or(std::vector<GradientStop>{})))
            stops += (stops.empty() ? "" : " ") + s;
        printScenarioLineWin(p + "gradient注釈 type=" + a.type.value_or("nil") + " gradType=" +
                             a.fillGradient->type.value_or("nil") +
                             " angle=" + scenarioValue(a.fillGradient->angle.value_or(-1)) + " stops=[" + stops + "]");
    }
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "dump_current_clipboard_emf_result", 1400, 900);
    printScenarioLineWin("UITEST PASS dump_current_clipboard_emf");
    exitScenarioWin(0);
}
