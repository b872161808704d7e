// Scenarios of what the layout hands to other programs: parsed CSS colours,
// the offscreen PNG export of the sheet and of the selection, the formats of
// Ctrl+C for vector, image and mixed selections, the selection's SVG
// document, and an overlay histogram's data across the per-sample refresh.

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/ClipboardSvg.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ClipboardProbes.h"
#include "OrvantaWinApp/scenarios/ClipboardScenarios.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/text/TextLayout.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/Win32.h"

namespace fs = std::filesystem;

namespace {

// A 32-bit float in its shortest round-trip form.
std::string floatText(float v) {
    // The shortest form of a float fits well within 32 characters, so the error code is not looked
    // at. The text does not depend on the locale and has no trailing zeros: 0.5f gives "0.5" and
    // 1.0f gives "1".
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string colourText(const TextLayout::RGBA& c) {
    return "(" + floatText(c.r) + ", " + floatText(c.g) + ", " + floatText(c.b) + ", " + floatText(c.a) + ")";
}

// Components run from 0 to 1. The margins absorb rounding in the conversion, while black, the
// result of an unresolved colour, fails on the red component. Alpha is not considered.
bool isPureRed(const TextLayout::RGBA& c) { return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f; }

// Dereferences the current layout document without a test, so a scenario has to make sure there is
// one before it calls this or the helpers that build on it.
LayoutDoc& doc() { return *gLayoutDoc.get(); }

// Takes a fresh id from the document but does not add the object to the page; that is left to
// putObjects. The id is therefore known beforehand and can be used to select the object
// afterwards.
Annotation object(std::string type, double x, double y, double w, double h) {
    Annotation a;
    a.id = doc().nextAnnotationId();
    a.type = std::move(type);
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

// The active page's objects become exactly these, committed.
void putObjects(const std::vector<Annotation>& objects) {
    // The page is a copy, so the new list takes effect with the commit. It replaces the previous
    // objects, which means an object to be kept has to be passed again.
    Layout page = doc().currentLayout();
    page.setAnnotsList(SharedList<Annotation>(objects));
    doc().commitCurrentLayout(page);
}

std::string pixelTuple(const LayoutRasterWin& raster, int64_t c, int64_t r) {
    // Four bytes per pixel, row by row: column 5 of row 5 in a raster 100 pixels wide starts at
    // byte 2020. A pixel past the end of the buffer gives "()" and is not read.
    const size_t at = static_cast<size_t>(4 * (r * raster.pixelWidth + c));
    if (raster.pixels.size() < at + 4) return "()";
    return "(" + std::to_string(raster.pixels[at]) + ", " + std::to_string(raster.pixels[at + 1]) + ", " +
           std::to_string(raster.pixels[at + 2]) + ", " + std::to_string(raster.pixels[at + 3]) + ")";
}

bool hasPngSignature(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length is tested first so that memcmp does not read past a shorter buffer.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // The length is passed explicitly, because the bytes may contain zeros that would end a plain
    // C string.
    base::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// "present=… headOk=… size=…" of a clipboard check that failed.
std::string headText(const ClipboardFormatHeadWin& head) {
    return "present=" + scenarioValue(head.present) + " headOk=" + scenarioValue(head.signatureOk) +
           " size=" + std::to_string(head.size);
}

}  // namespace

// Feeds the parser a keyword, a function, a colour name and a hex value with alpha. The first
// three are parsed with a default alpha of 1, and the last with 0.5 to see how the two alphas
// combine.
void scenarioParseColorCssCompatWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT parse_color_css_compat: ";
    const std::string f = "UITEST FAIL parse_color_css_compat: ";
    const TextLayout::RGBA transparent = TextLayout::parseColor("transparent", 1);
    printScenarioLineWin(p + "transparent -> " + colourText(transparent) + " (expect alpha=0)");
    if (transparent.a != 0) failAndExitWin(f + "transparentが不透明のまま(修正前の挙動)");
    const TextLayout::RGBA hsl = TextLayout::parseColor("hsl(0, 100%, 50%)", 1);
    printScenarioLineWin(p + "hsl(0,100%,50%) -> " + colourText(hsl) + " (expect 赤寄り r>>g,b)");
    if (!isPureRed(hsl)) failAndExitWin(f + "hsl()が解決されていない(黒のまま=修正前の挙動)");
    const TextLayout::RGBA named = TextLayout::parseColor("red", 1);
    printScenarioLineWin(p + "named 'red' -> " + colourText(named) + " (expect 赤)");
    if (!isPureRed(named)) failAndExitWin(f + "名前付き色が解決されていない(黒のまま=修正前の挙動)");
    const TextLayout::RGBA hex = TextLayout::parseColor("#ff000080", 0.5);
    // 0x80 is 128, so the expected alpha is 128 / 255 * 0.5, about 0.251. Using the hex alpha
    // alone would give 0.502 and the default alone 0.5; both are far outside the 0.02 tolerance.
    const float expected = 128.0f / 255.0f * 0.5f;
    printScenarioLineWin(p + "#ff000080 defAlpha=0.5 -> alpha=" + floatText(hex.a) + " (expect " +
                         floatText(expected) + "=8桁hexのalphaとdefAlphaが乗算)");
    // Success leaves through this exit, so the failure below is reached only when the alpha is
    // off.
    if (std::fabs(hex.a - expected) < 0.02f) exitScenarioWin(0);
    failAndExitWin(f + "8桁hexのalpha合成がdefAlphaを無視している(修正前の挙動)");
}

// Exports the sheet and then the selection, encodes both as PNG, and reads the copied selection
// back from the clipboard. A missing raster, PNG, region or clipboard ends the run as failed;
// sizes, colours and formats are printed beside the value expected of them.
void scenarioPngExportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT png_export: ";
    requireLayoutDocWin();
    // The two rectangles lie far apart and have opaque fills in different pure colours, so a
    // search for red or blue pixels tells which of them an export contains.
    Annotation r1 = object("rect", 50, 50, 60, 40);
    r1.color = "#ff0000";
    r1.size = 2;
    r1.fillColor = "#ff0000";
    r1.fillOpacity = 1;
    Annotation r2 = object("rect", 300, 300, 60, 40);
    r2.color = "#0000ff";
    r2.size = 2;
    r2.fillColor = "#0000ff";
    r2.fillOpacity = 1;
    putObjects({r1, r2});
    doc().clearSelection();
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    const float sheetW = gSheetW;
    const float sheetH = gSheetH;
    // At 144 DPI, with 96 sheet units to the inch, a unit becomes 1.5 pixels: a sheet 800 units
    // wide would give 1200. The paper background is requested here, unlike in the selection export
    // below.
    const std::optional<LayoutRasterWin> sheet = layoutExportRGBA(0, 0, sheetW, sheetH, 144, true, 1, 1, 1, 1);
    if (!sheet) failAndExitWin("UITEST FAIL: layoutExportRGBA(whole sheet) returned nil");
    printScenarioLineWin(p + "whole-sheet RGBA size=" + std::to_string(sheet->pixelWidth) + "x" +
                         std::to_string(sheet->pixelHeight) + " (expect " +
                         std::to_string(std::llround(sheetW * 1.5)) + "x" + std::to_string(std::llround(sheetH * 1.5)) +
                         ")");
    // Pixel (5, 5) shows bare paper, since the nearest rectangle begins at 50 units, or pixel 75.
    printScenarioLineWin(p + "whole-sheet corner(paper bg)=" + pixelTuple(*sheet, 5, 5) + " (expect near-white opaque)");
    // The encoder gets the same 144 DPI as the raster, so that the image's stated resolution
    // agrees with its pixel count.
    const std::optional<std::vector<uint8_t>> fullPng =
        PNGEncoder::encodeRGBA(sheet->pixels, sheet->pixelWidth, sheet->pixelHeight, 144.0);
    if (!fullPng) failAndExitWin("UITEST FAIL: PNGEncoder.encode(whole sheet) returned nil");
    printScenarioLineWin(p + "whole-sheet PNG bytes=" + std::to_string(fullPng->size()) +
                         " magicOk=" + scenarioValue(hasPngSignature(*fullPng)) + " (expect true)");
    writeBytes(run.file("png_full.png"), *fullPng);

    // Selects the blue rectangle alone. The export region is derived from this selection, so it
    // has to be set before the region is asked for.
    doc().setSel(*r2.id);
    redrawLayoutAfterEdit(true);
    const std::optional<ExportRegionWin> region = selectionExportRegion(doc());
    if (!region) failAndExitWin("UITEST FAIL: selectionExportRegion nil");
    printScenarioLineWin("UITEST png_export: selection region=(" + floatText(region->x) + ", " + floatText(region->y) +
                         ", " + floatText(region->w) + ", " + floatText(region->h) +
                         ") (expect ≈r2 bounds x=300,y=300,w=60,h=40 + size/2パディング)");
    // At 300 DPI a unit becomes 300 / 96 = 3.125 pixels, so a region 64 units wide would give 200.
    // No paper is drawn, and the background is fully transparent.
    const std::optional<LayoutRasterWin> sel =
        layoutExportRGBA(region->x, region->y, region->w, region->h, 300, false, 0, 0, 0, 0);
    if (!sel) failAndExitWin("UITEST FAIL: layoutExportRGBA(selection) returned nil");
    printScenarioLineWin(p + "selection RGBA size=" + std::to_string(sel->pixelWidth) + "x" +
                         std::to_string(sel->pixelHeight) + " (expect " +
                         std::to_string(std::llround(region->w * 3.125)) + "x" +
                         std::to_string(std::llround(region->h * 3.125)) + ")");
    const size_t corner = static_cast<size_t>(4 * (5 * sel->pixelWidth + 5));
    printScenarioLineWin(p + "selection corner alpha=" +
                         (sel->pixels.size() > corner + 3 ? std::to_string(sel->pixels[corner + 3]) : "nil") +
                         " (expect 0=透明・用紙背景を含まない)");
    // Scans the whole raster for a nearly pure, nearly opaque pixel of either colour. The limits
    // leave out the blended pixels along the edges. Red would mean that the unselected rectangle
    // got into the export.
    bool red = false;
    bool blue = false;
    for (size_t i = 0; i + 3 < sel->pixels.size(); i += 4) {
        const uint8_t r = sel->pixels[i], g = sel->pixels[i + 1], b = sel->pixels[i + 2], a = sel->pixels[i + 3];
        red = red || (r >= 201 && a >= 201 && g < 60 && b < 60);
        blue = blue || (b >= 201 && a >= 201 && r < 60 && g < 60);
    }
    printScenarioLineWin(p + "selection contains red(r1・未選択)=" + scenarioValue(red) +
                         " (expect false) contains blue(r2・選択)=" + scenarioValue(blue) + " (expect true)");
    const std::optional<std::vector<uint8_t>> selPng =
        PNGEncoder::encodeRGBA(sel->pixels, sel->pixelWidth, sel->pixelHeight, 300.0);
    if (!selPng) failAndExitWin("UITEST FAIL: PNGEncoder.encode(selection) returned nil");
    writeBytes(run.file("png_selection.png"), *selPng);

    // The copy has to have closed the clipboard by the time it returns, because it is opened again
    // at once to read the result.
    copySelectionAsPNGWin(gLayoutHwnd);
    if (!OpenClipboard(nullptr)) failAndExitWin("UITEST FAIL: OpenClipboard for readback failed");
    bool pngPresent = false;
    bool pngMagic = false;
    uint64_t pngSize = 0;
    // Windows gives the same id to the same format name, so registering it again finds the format
    // the copy used. An id of 0 means failure, and the lookup is then skipped.
    const UINT pngFormat = registerClipboardFormatNameWin("PNG");
    // The handle belongs to the clipboard: it is locked and unlocked here but not freed, and it is
    // not used after CloseClipboard.
    if (HGLOBAL h = pngFormat ? GetClipboardData(pngFormat) : nullptr) {
        if (const auto* data = static_cast<const uint8_t*>(GlobalLock(h))) {
            pngPresent = true;
            // GlobalSize reports the allocated block, which may be somewhat larger than the PNG
            // itself. The expectation is therefore just a size above 0.
            pngSize = GlobalSize(h);
            pngMagic = pngSize >= 8 && std::memcmp(data, "\x89PNG", 4) == 0;
            GlobalUnlock(h);
        }
    }
    bool dibPresent = false;
    bool dib32 = false;
    int64_t dibW = 0;
    int64_t dibH = 0;
    if (HGLOBAL h = GetClipboardData(CF_DIB)) {
        if (const auto* data = static_cast<const uint8_t*>(GlobalLock(h))) {
            dibPresent = true;
            // The block must be large enough for the header before it is copied out. The height is
            // expected to be positive, which in a DIB means that the rows are stored from the
            // bottom up.
            if (GlobalSize(h) >= sizeof(BITMAPINFOHEADER)) {
                BITMAPINFOHEADER header;
                std::memcpy(&header, data, sizeof header);
                dib32 = header.biBitCount == 32;
                dibW = header.biWidth;
                dibH = header.biHeight;
            }
            GlobalUnlock(h);
        }
    }
    // The clipboard stays locked to other programs until it is closed, so this comes before the
    // results are printed.
    CloseClipboard();
    printScenarioLineWin(p + "clipboard PNG present=" + scenarioValue(pngPresent) + " size=" + std::to_string(pngSize) +
                         " magicOk=" + scenarioValue(pngMagic) + " (expect true,>0,true)");
    // The expected size is that of the 300 DPI raster made above, so the copy command has to use
    // the same region and resolution as that export.
    printScenarioLineWin(p + "clipboard CF_DIB present=" + scenarioValue(dibPresent) + " 32bpp=" + scenarioValue(dib32) +
                         " w=" + std::to_string(dibW) + " h=" + std::to_string(dibH) + " (expect true,true," +
                         std::to_string(sel->pixelWidth) + "," + std::to_string(sel->pixelHeight) + ")");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_export", 1400, 900);
    exitScenarioWin(0);
}

// Copies three selections with the same command and checks the format each one leads to: a vector
// object gives PDF, an image alone gives PNG, and both together give PDF. The format's signature
// is examined as well as its presence.
void scenarioCopySelectionClipboardWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT copy_selection_clipboard: ";
    const std::string f = "UITEST FAIL copy_selection_clipboard: ";
    writeFixtureSampleSetWin(run.fileText("fcs"));
    requireLayoutDocWin();
    Annotation vector = object("rect", 100, 100, 80, 60);
    vector.color = "#000000";
    vector.size = 2;
    putObjects({vector});
    doc().setSel(*vector.id);
    redrawLayoutAfterEdit(true);
    copySelectionWin();
    ClipboardFormatHeadWin head = inspectClipboardFormatWin("PDF");
    if (!head.present || !head.signatureOk) failAndExitWin(f + "ベクター単体コピー後クリップボードPDF " + headText(head));
    printScenarioLineWin(p + "ベクター単体選択→PDF形式でクリップボードへ(%PDFマジック確認) size=" +
                         std::to_string(head.size));

    // 40 by 40 pixels of four bytes, 6400 in all, starting at zero. The loop sets just green and
    // alpha, which leaves an opaque green square.
    std::vector<uint8_t> green(40 * 40 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 200;
        green[i + 3] = 255;
    }
    const std::string url = makeRgbaDataURL(green, 40, 40);
    Annotation image = object("image", 300, 300, 40, 40);
    // The current and the original picture are the same, and so are their pixel sizes, which
    // describes an image that has not been cropped or scaled down.
    image.dataUrl = url;
    image.originalDataUrl = url;
    image.imgPxW = image.imgPxH = image.originalPxW = image.originalPxH = 40;
    // The vector object is passed again because the list replaces the page's objects. It keeps its
    // id, so the mixed selection below can still name it.
    putObjects({vector, image});
    doc().setSel(*image.id);
    redrawLayoutAfterEdit(true);
    copySelectionWin();
    head = inspectClipboardFormatWin("PNG");
    if (!head.present || !head.signatureOk) failAndExitWin(f + "画像単体コピー後クリップボードPNG " + headText(head));
    printScenarioLineWin(p + "画像単体選択→PNG形式でクリップボードへ(PNGマジック確認) size=" + std::to_string(head.size));

    doc().setSelection({*vector.id, *image.id}, false);
    redrawLayoutAfterEdit(true);
    copySelectionWin();
    head = inspectClipboardFormatWin("PDF");
    if (!head.present || !head.signatureOk) failAndExitWin(f + "混在選択コピー後クリップボードPDF " + headText(head));
    printScenarioLineWin(p + "画像+ベクター混在選択→PDF形式(画像はラスタ埋め込み)でクリップボードへ size=" +
                         std::to_string(head.size));
    exitScenarioWin(0);
}

// Builds a page with a rectangle, two texts, a polygon and a dot plot, turns the whole selection
// into an SVG document, and then copies it and reads the clipboard back. The contents are judged
// by searching the document for pieces that each object should leave in it.
void scenarioSvgCopyWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT svg_copy: ";
    requireLayoutDocWin();
    // This has to come before anything is selected: an empty selection must give no document at
    // all.
    printScenarioLineWin(p + "選択なし時=" + scenarioValue(!buildSelectionSVGWin().has_value()) + " (expect true=nil)");

    Annotation rect = object("rect", 50, 50, 120, 80);
    rect.color = "#112233";
    rect.size = 2;
    rect.fillColor = "#ff8800";
    rect.fillOpacity = 1;
    // Builds a text object without a width or height, which is why it does not go through
    // object(). One text is ASCII and the other Japanese, so both can be looked for in the output.
    const auto text = [](std::string body, double y, std::string colour) {
        Annotation a;
        a.id = doc().nextAnnotationId();
        a.type = "text";
        a.x = 50;
        a.y = y;
        a.text = std::move(body);
        a.size = 14;
        a.color = std::move(colour);
        return a;
    };
    Annotation polygon;
    polygon.id = doc().nextAnnotationId();
    polygon.type = "polygon";
    // The polygon's shape is given by its points, so x, y, w and h are left unset.
    polygon.points = std::vector<std::vector<double>>{{250, 50}, {320, 50}, {285, 110}};
    polygon.closed = true;
    polygon.color = "#006600";
    polygon.size = 2;
    polygon.fillColor = "#00cc66";
    polygon.fillOpacity = 0.6;
    putObjects({rect, text("SVG Test 12345", 160, "#0000ff"), text("日本語テスト", 200, "#cc0000"), polygon});

    const fs::path folder = run.file("svg_fcs");
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    FixtureEvents events;
    // The events lie on a diagonal from 0 to just under 200000, inside the channel range of
    // 262144; event 150, for example, is at 100000 on both axes.
    for (int i = 0; i < 300; ++i) {
        const double v = i / 300.0 * 200000;
        events.push_back({v, v});
    }
    const fs::path fcs = folder / "S1.fcs";
    base::writeFileAtomically(fcs, writeSyntheticFCSFileWin({{"FSC-A", 262144}, {"SSC-A", 262144}}, events, std::nullopt));
    importFCSFilesWin(gLayoutHwnd, {fcs.string()});
    if (gSampleNames->empty()) failAndExitWin("UITEST FAIL: no sample loaded");
    // The plot uses the name the import put in the sample list, so it does not depend on how that
    // name is formed from the file name.
    const std::string sample = gSampleNames->front();

    PlotItem item;
    item.fileId = sample;
    // Channel indexes count from zero in the order written to the file: 0 is FSC-A and 1 is SSC-A.
    item.xChan = 0;
    item.yChan = 1;
    item.graphType = "dot";
    item.x = 400;
    item.y = 50;
    item.w = 220;
    item.h = 230;
    item._fname = sample;
    // The undo state is taken before the plot is added, so that it describes the page without it.
    doc().pushUndo();
    const std::string itemId = doc().addPlotItem(item);
    // Builds the plot data for the new item, and the index is then rebuilt from the page's current
    // items so that it includes the plot. Both come before the dump and before the SVG, which
    // needs the plot's data.
    refreshLayoutItemsForFile(sample);
    gPlotViewportIndex->rebuild(doc().currentLayout().itemsList().toVector());
    dumpLayoutRenderRGBAWin(run.outDir, "00_svg_source", 1400, 900);
    printScenarioLineWin(p + "plotItem cached=" + scenarioValue(hasItemPlotCacheEntryWin(itemId)) + "(expect true)");

    doc().selectAll();
    const std::optional<std::string> svg = buildSelectionSVGWin();
    if (!svg) failAndExitWin("UITEST FAIL: buildSelectionSVGWin returned nil with selection");
    // Dereferences the document, so it may be used only after the check above has ruled out an
    // empty result.
    const auto has = [&](std::string_view needle) { return svg->find(needle) != std::string::npos; };
    // Each text is searched for as one unbroken piece, so it has to be written as text and not
    // split up or turned into outlines. The image element is expected to come from the dot plot,
    // and the orange fill from the rectangle.
    printScenarioLineWin(p + "byteCount=" + std::to_string(svg->size()) + " (expect >500) hasHeader=" +
                         scenarioValue(svg->starts_with("<?xml")) + " hasSvgTag=" + scenarioValue(has("<svg")) +
                         " hasJapanese=" + scenarioValue(has("日本語テスト")) +
                         " hasAscii=" + scenarioValue(has("SVG Test 12345")) + " hasImage=" +
                         scenarioValue(has("<image ")) + " hasRectFill=" + scenarioValue(has("fill=\"#ff8800\"")) +
                         " (expect all true)");
    const fs::path written = run.file("test_selection.svg");
    base::writeFileAtomically(written, *svg);
    printScenarioLineWin(p + "wrote " + written.string());

    const bool ok = copySelectionAsSVGWin(gLayoutHwnd);
    std::string readBack;
    // Opened only when the copy succeeded. In the other cases readBack stays empty and the prefix
    // is printed as false.
    if (ok && OpenClipboard(gLayoutHwnd)) {
        const UINT format = registerClipboardFormatNameWin("image/svg+xml");
        if (HGLOBAL h = format ? GetClipboardData(format) : nullptr) {
            if (const auto* data = static_cast<const char*>(GlobalLock(h))) {
                // The length comes from GlobalSize and not from a terminator, so bytes after the
                // end of the text may be included. That does not disturb the check, which looks at
                // the start of the text.
                readBack = base::utf16ToUtf8(base::utf8ToUtf16(std::string_view(data, GlobalSize(h))));
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
    }
    printScenarioLineWin(p + "clipOk=" + scenarioValue(ok) + " (expect true) readBackHasPrefix=" +
                         scenarioValue(readBack.starts_with("<?xml")) + " (expect true)");
    exitScenarioWin(0);
}

// Compares the vertex count of a histogram with two series to that of a single one, first as built
// directly and then after the refresh that runs per sample. A refresh that forgot the second
// series would still draw a histogram, so the count is what reveals it.
void scenarioHistOverlayRefreshSeriesWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT hist_overlay_refresh_series: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin(run.fileText("fcs"));
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<NativeFcsStore> store = NativeFcsStore::shared();
    // Guards names[0] against an empty list. The combined check below then ends the run, and it
    // also asks for two samples, since an overlay needs a second one.
    const std::optional<std::vector<FCSChannel>> channels =
        names.empty() ? std::nullopt : store->channels(names[0]);
    const std::optional<int64_t> total = names.empty() ? std::nullopt : store->totalEvents(names[0]);
    if (!gLayoutDoc.get() || !gBackend || !channels || channels->empty() || !total || names.size() < 2)
        failAndExitWin("UITEST FAIL: hist_overlay_refresh_series no doc/backend/chans/tot");
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace{};
    // The workspace is copied, given an entry for the first sample if it has none, and stored
    // back, so the document and the inputs built below start from the same gates.
    FlowWorkspace ws = **gFlowWs;
    if (!ws.files.count(names[0])) ws.files[names[0]] = FileWs{};
    gFlowWs = ws;

    PlotPayloadInputsWin inputs;
    inputs.workspace = ws;
    inputs.gateData = ws.files[names[0]];
    inputs.channels = *channels;
    inputs.total = *total;
    // This item serves as the yardstick and is not put on the page. Its count must be above zero
    // because both ratios below are divided by it.
    const PlotItem single = makeHistogramPlotItemWin(false, doc(), names);
    const int64_t vSingle = buildPlotItemGPUDataWin(single, inputs, names, gBackend.get()).polyGeomVertexCount;
    printScenarioLineWin(p + "(1)単一系列 polyGeomVertexCount=" + std::to_string(vSingle) + " (expect >0)");
    if (vSingle <= 0) failAndExitWin("UITEST FAIL: hist_overlay_refresh_series (1) single series produced no geometry");

    const PlotItem overlay = makeHistogramPlotItemWin(true, doc(), names);
    // The page and its item list are copies, so the overlay has to be stored in the list, the list
    // in the page, and the page committed before the refresh can find it.
    Layout page = doc().currentLayout();
    SharedList<PlotItem> items = page.itemsList();
    items.push_back(overlay);
    page.setItemsList(items);
    doc().commitCurrentLayout(page);
    const PlotGPUData built = buildPlotItemGPUDataWin(overlay, inputs, names, gBackend.get());
    (*gItemPlotCache)[*overlay.id] = ItemPlot{built, std::nullopt, names[0]};
    const int64_t vOverlay0 = built.polyGeomVertexCount;
    // Two series should give about twice the vertices, for example 600 against 300. The limit of
    // 1.5 lies midway between one series and two, which leaves room for samples whose curves
    // differ in vertex count.
    const double ratio0 = static_cast<double>(vOverlay0) / static_cast<double>(vSingle);
    printScenarioLineWin(p + "(2)初回構築(2系列) polyGeomVertexCount=" + std::to_string(vOverlay0) +
                         " ratio(vs単一)=" + scenarioValue(ratio0) + " (expect ≈2.0=2系列分)");
    if (ratio0 < 1.5)
        failAndExitWin("UITEST FAIL: hist_overlay_refresh_series (2) initial build did not reflect 2 series (vSingle=" +
                       std::to_string(vSingle) + " vOverlay0=" + std::to_string(vOverlay0) + ")");

    // The overlay's cache entry names this sample as its file, so refreshing the sample has to
    // rebuild the overlay too.
    refreshLayoutItemsForFile(names[0]);
    // The rebuilt data may come from a worker. Reading the cache earlier could find the entry
    // stored by hand above, which has two series and would pass whatever the refresh does.
    waitForShellWorkersWin();
    const std::optional<ItemPlot> cached = itemPlotCacheEntryWin(*overlay.id);
    if (!cached)
        failAndExitWin("UITEST FAIL: hist_overlay_refresh_series (3) cache missing after refreshLayoutItemsForFile");
    const int64_t vOverlay1 = cached->data.polyGeomVertexCount;
    // Divided by the same single-series count as before, so a lost series shows up as a ratio near
    // 1.0 and falls below the limit.
    const double ratio1 = static_cast<double>(vOverlay1) / static_cast<double>(vSingle);
    printScenarioLineWin(p + "(3)refreshLayoutItemsForFile後 polyGeomVertexCount=" + std::to_string(vOverlay1) +
                         " ratio(vs単一)=" + scenarioValue(ratio1) + " (expect ≈2.0のまま=series情報が保持されている)");
    if (ratio1 < 1.5)
        failAndExitWin("UITEST FAIL: hist_overlay_refresh_series (3) refreshLayoutItemsForFile dropped series (vSingle=" +
                       std::to_string(vSingle) + " vOverlay1=" + std::to_string(vOverlay1) + " ratio1=" +
                       scenarioValue(ratio1) + ") — GateOpsWin refreshLayoutItemsForFileにseriesPayloadWin呼び出しが必要");
    printScenarioLineWin("UITEST PASS: hist_overlay_refresh_series");
    exitScenarioWin(0);
}

void scenarioToolbarIconCheckWin(const ScenarioRun& run) {
    // Writes a picture of the toolbar at a width of 1400 and ends; the result is judged from the
    // image, not by a check here.
    dumpWorkspaceToolbarRGBAWin(run.outDir, "00_toolbar", 1400);
    exitScenarioWin(0);
}

void scenarioExeIconCheckWin(const ScenarioRun& run) {
    // Like the toolbar scenario this just writes a picture, so the line printed after it says DONE
    // and not PASS.
    dumpExecutableIconRGBAWin(run.outDir, "00_exeicon");
    printScenarioLineWin("UITEST DONE exe_icon_check");
    exitScenarioWin(0);
}
