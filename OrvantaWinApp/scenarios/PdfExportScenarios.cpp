// PDF export of layouts: the file of a page with objects, texts and a plot;
// underline styles as laid out and as written; pictures embedded at their
// pixel size (a JPEG as it is) with rotation as a matrix; gradient fills as
// shading patterns.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ExportScenarioSupport.h"
#include "OrvantaWinApp/scenarios/ExportScenarios.h"
#include "OrvantaWinApp/scenarios/FixtureReaders.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Base64.h"

namespace {

// A baseline JPEG of 16 × 16 pixels carrying an Exif and a Photoshop
// segment, as cameras and image editors write them.
constexpr std::string_view kJpegFixtureBase64 =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/4QAWRXhpZgAATU0AKgAAAAgAAAAAAAD/7QAkUGhvdG9zaG9wIDMuM"
    "AA4QklNBAQAAAAAAAccAgAAAgAEAP/bAEMABgQFBgUEBgYFBgcHBggKEAoKCQkKFA4PDBAXFBgYFxQWFh"
    "odJR8aGyMcFhYgLCAjJicpKikZHy0wLSgwJSgpKP/bAEMBBwcHCggKEwoKEygaFhooKCgoKCgoKCgoKCg"
    "oKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKP/AABEIABAAEAMBIgACEQEDEQH/xAAf"
    "AAABBQEBAQEBAQAAAAAAAAAAAQIDBAUGBwgJCgv/xAC1EAACAQMDAgQDBQUEBAAAAX0BAgMABBEFEiExQ"
    "QYTUWEHInEUMoGRoQgjQrHBFVLR8CQzYnKCCQoWFxgZGiUmJygpKjQ1Njc4OTpDREVGR0hJSlNUVVZXWF"
    "laY2RlZmdoaWpzdHV2d3h5eoOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMn"
    "K0tPU1dbX2Nna4eLj5OXm5+jp6vHy8/T19vf4+fr/xAAfAQADAQEBAQEBAQEBAAAAAAAAAQIDBAUGBwgJ"
    "Cgv/xAC1EQACAQIEBAMEBwUEBAABAncAAQIDEQQFITEGEkFRB2FxEyIygQgUQpGhscEJIzNS8BVictEKF"
    "iQ04SXxFxgZGiYnKCkqNTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqCg4SFhoeIiY"
    "qSk5SVlpeYmZqio6Slpqeoqaqys7S1tre4ubrCw8TFxsfIycrS09TV1tfY2dri4+Tl5ufo6ery8/T19vf"
    "4+fr/2gAMAwEAAhEDEQA/AFvNI6/LWHeaR1+WvYLzSOvy1hXmkdflrmyCvselxHm++p//2Q==";

// A plain substring search, used on slide XML and on PDF bytes turned into text. It tells that the
// part occurs somewhere, not where or how often.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Unwraps the package bytes or ends the run with the caller's failure line. The dereference after
// the check relies on failAndExitWin not returning.
std::vector<uint8_t> pdfOrFail(const std::vector<int64_t>& indices, std::string_view failure) {
    // The indices pick the layouts to export: {0} is the first one, and allLayoutIndicesWin()
    // supplies the whole set.
    std::optional<std::vector<uint8_t>> bytes = buildPdfPackageWin(indices);
    if (!bytes) failAndExitWin(failure);
    return std::move(*bytes);
}

// Whether some line of the text is a transformation with a rotation or skew:
// six numbers before " cm", the second or third not zero.
bool hasRotatingMatrix(std::string_view text) {
    // Lines are cut at either CR or LF, so a CRLF pair gives an extra empty line, which the length
    // test passes over. The last line needs no terminator: end becomes the text's size, and start
    // then moves one past it and stops the loop.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.size() > 3 && line.substr(line.size() - 3) == " cm") {
            // The operands of a PDF cm operator are a b c d e f, so indexes 1 and 2 are b and c.
            // "1 0 0 1 20 20 cm" only moves and is passed over; "0.866 0.5 -0.5 0.866 0 0 cm"
            // turns by 30 degrees and matches. The size test comes first because it guards the
            // indexing, and the tolerance keeps rounding residue from counting as a rotation.
            const std::vector<double> numbers = numbersInText(line.substr(0, line.size() - 3));
            if (numbers.size() == 6 && (std::fabs(numbers[1]) > 1e-9 || std::fabs(numbers[2]) > 1e-9)) return true;
        }
        start = end + 1;
    }
    return false;
}

// Builds an opaque picture of 12 × 8 pixels: 96 pixels of four bytes, 384 bytes in all. The size
// differs from the 16 × 16 JPEG so that the two can be told apart by their width and height
// entries in one PDF. An encoder failure comes back as an empty vector, which the caller has to
// test.
std::vector<uint8_t> greenPng() {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 12 * 8; ++i) pixels.insert(pixels.end(), {30, 200, 90, 255});
    return PNGEncoder::encodeRGBA(pixels, 12, 8, 96.0).value_or(std::vector<uint8_t>{});
}

// Lays the text out and adds up the underline rectangles of its runs. The sum goes over the runs,
// so a text that broke into two runs would count a single underline twice; the sample texts are
// short for that reason to matter less.
int64_t underlineBarCount(const Annotation& text) {
    const std::shared_ptr<AnnotFontResolver> fonts = AnnotFontResolver::shared();
    int64_t n = 0;
    for (const TextLayout::Run& run : TextLayout::layout(TextLayout::makeTextLayoutModel(text)).runsLocal)
        n += static_cast<int64_t>(UnderlineStyle::rects(run, *fonts).size());
    return n;
}

// A rectangle whose fill runs from one colour at offset 0 to the other at offset 1. Only x varies
// between calls: at x 20 and 160 with a width of 120, the first ends at 140 and leaves a gap of 20
// before the second.
Annotation gradientRect(double x, const std::string& type, const std::string& from, const std::string& to) {
    Annotation a = exportRectWin(x, 20, 120, 70, "#333333", 2);
    Gradient g;
    g.type = type;
    g.stops = std::vector<GradientStop>{GradientStop{0.0, from, std::nullopt, std::nullopt},
                                        GradientStop{1.0, to, std::nullopt, std::nullopt}};
    a.fillGradient = g;
    return a;
}

}  // namespace

// Exports the prepared page by itself and then all layouts together. Missing bytes end the run at
// once through pdfOrFail; the other results are printed beside the value expected of them.
void scenarioPdfExportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT pdf_export: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // The three texts are Latin, Japanese and a row of symbols, so the export has to cope with
    // characters that one Latin font would not cover. The returned id is that of the plot item,
    // whose cached plot is looked up next.
    const std::string item = setUpExportPageWin(
        run.outDir,
        {exportTextWin(50, 160, "PDF Test 12345", 14, "#0000ff"), exportTextWin(50, 200, "日本語テスト", 14, "#cc0000"),
         exportTextWin(50, 240, "✱✱✱✱", 14, "#000000")},
        false, "pdf_fcs", "00_pdf_source");
    printScenarioLineWin(p + "plotItem cached=" + scenarioValue(hasItemPlotCacheEntryWin(item)) + "(expect true)");

    const std::vector<uint8_t> bytes = pdfOrFail({0}, "UITEST FAIL: buildPdfPackageWin returned nil");
    printScenarioLineWin(p + "byteCount=" + std::to_string(bytes.size()) + " (expect >500) startsWithPDF=" +
                         scenarioValue(bytesStartWithWin(bytes, "%PDF-")) + " (expect true)");
    writeExportReportedWin(run.file("test_export.pdf"), bytes, p);

    // Read before the export of all layouts, so that the line printed afterwards can show whether
    // the export left the active layout as it was.
    const int64_t before = gCurLayout.get();
    const std::vector<uint8_t> allBytes = pdfOrFail(allLayoutIndicesWin(), "UITEST FAIL: all-layouts export nil");
    printScenarioLineWin(p + "allLayouts byteCount=" + std::to_string(allBytes.size()) +
                         " (expect >500) gCurLayout after=" + std::to_string(gCurLayout.get()) + " (expect " +
                         std::to_string(before) + "=元のアクティブレイアウトへ復元)");
    exitScenarioWin(0);
}

// Checks each underline style at three places: the rectangles the layout code makes, the u
// attribute in the PPTX slide, and a PDF being produced. All results are printed before the
// verdict, so a failed run still shows which part went wrong.
void scenarioUnderlineStylesWin(const ScenarioRun& run) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    std::vector<Annotation> texts;
    for (const std::string_view style : UnderlineStyle::all) {
        // The list's size before the push sets the row: the first text is at y 20, the second at
        // 60, the fifth at 180.
        Annotation a = exportTextWin(20, 20 + 40 * static_cast<double>(texts.size()), "Underline Sample", 18, "#000000");
        a.underline = std::string(style);
        texts.push_back(a);
    }
    // Goes in after the styles and serves as the zero case: with five styles it lies at y 220 and
    // has index 5 in texts and in bars.
    Annotation plain =
        exportTextWin(20, 20 + 40 * static_cast<double>(texts.size()), "No Underline", 18, "#000000");
    plain.underline = "none";
    texts.push_back(plain);
    replaceCurrentObjectsWin(texts);
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "00_underline_source", 1400, 900);

    // In the order of the style list, then the text without an underline.
    std::vector<int64_t> bars;
    for (const Annotation& text : texts) bars.push_back(underlineBarCount(text));
    // The indexes are fixed, so the style list has to hold five entries in the order single,
    // double, thick, dotted, dashed. Adding or reordering a style means changing this line as
    // well.
    const int64_t single = bars[0], dbl = bars[1], thick = bars[2], dotted = bars[3], dashed = bars[4], none = bars[5];
    printScenarioLineWin("UITEST ASSERT underline_styles: 矩形数 単線=" + std::to_string(single) + "(expect 1) 二重=" +
                         std::to_string(dbl) + "(expect 2) 太線=" + std::to_string(thick) + "(expect 1) 点線=" +
                         std::to_string(dotted) + "(expect >5) 破線=" + std::to_string(dashed) +
                         "(expect 2<n<点線) なし=" + std::to_string(none) + "(expect 0)");

    // Stays false when the package cannot be built or the slide cannot be read as text. Once the
    // slide is there it turns true, and a single missing style sets it back for good.
    bool pptxOk = false;
    if (const std::optional<std::vector<uint8_t>> package = buildPPTXPackageWin({0})) {
        if (const std::optional<std::string> slide =
                decodeUTF8TextWin(zipEntryBytes(*package, "ppt/slides/slide1.xml"))) {
            pptxOk = true;
            for (const std::string_view style : UnderlineStyle::all)
                pptxOk = pptxOk && contains(*slide, "u=\"" + UnderlineStyle::toDrawingML(style) + "\"");
        }
    }
    // Called directly and not through pdfOrFail, so that a missing PDF becomes a false in the
    // printed line instead of ending the run before it.
    const std::optional<std::vector<uint8_t>> pdf = buildPdfPackageWin({0});
    const bool pdfOk = pdf && pdf->size() > 500;
    printScenarioLineWin("UITEST ASSERT underline_styles: PPTXへネイティブu属性=" + scenarioValue(pptxOk) +
                         "(expect true) PDF書き出し=" + scenarioValue(pdfOk) + "(expect true)");
    // Dotted and dashed counts depend on the text's width, so they are held to a range: 20 dots
    // and 8 dashes would pass, while 2 dashes would be no different from a double line.
    const bool counts = single == 1 && dbl == 2 && thick == 1 && dotted > 5 && dashed > 2 && dashed < dotted &&
                        none == 0;
    if (!(counts && pptxOk && pdfOk)) failAndExitWin("UITEST FAIL underline_styles: 上記のいずれかがfalse");
    exitScenarioWin(0);
}

// Puts a rotated JPEG and an upright PNG on the page and looks for traces of both in the PDF
// bytes. The JPEG has to appear byte for byte, and both pictures have to state their pixel sizes.
void scenarioPdfExportImageWin(const ScenarioRun& run) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // Kept for the comparison with the PDF further down. The data URL below carries the same
    // base64 string, so both sides start from the same bytes.
    const std::optional<std::vector<uint8_t>> jpeg = base::base64Decode(kJpegFixtureBase64);
    if (!jpeg) failAndExitWin("UITEST FAIL pdf_export_image: JPEG base64復号に失敗");
    Annotation photo = exportObjectWin("image");
    photo.x = 20;
    photo.y = 20;
    // The 80 × 80 frame is five times the picture's 16 pixels, so a size taken from the frame
    // could not pass for the pixel size.
    photo.w = 80;
    photo.h = 80;
    // An angle whose sine is not zero, so the matrix gets the b and c entries that
    // hasRotatingMatrix looks for. The PNG below is given no rotation.
    photo.rotation = 30;
    photo.dataUrl = SharedText("data:image/jpeg;base64," + std::string(kJpegFixtureBase64));
    const std::vector<uint8_t> png = greenPng();
    if (png.empty()) failAndExitWin("UITEST FAIL pdf_export_image: PNGEncoder失敗");
    Annotation picture = exportObjectWin("image");
    picture.x = 150;
    picture.y = 20;
    picture.w = 60;
    picture.h = 40;
    picture.dataUrl = SharedText("data:image/png;base64," + base::base64Encode(png));
    replaceCurrentObjectsWin({photo, picture});
    dumpLayoutRenderRGBAWin(run.outDir, "00_pdf_image_source", 1400, 900);
    const std::vector<uint8_t> bytes = pdfOrFail({0}, "UITEST FAIL pdf_export_image: buildPdfPackageWin returned nil");
    // The text form serves only the keyword searches. Compressed picture data is not valid UTF-8
    // in general, so the JPEG is looked for in the raw bytes instead.
    const std::string text = repairedUtf8TextWin(bytes);
    const bool jpegRaw = dataContainsBytesWin(bytes, *jpeg);
    const bool dct = contains(text, "/DCTDecode");
    const bool jpegSize = contains(text, "/Width 16") && contains(text, "/Height 16");
    const bool pngSize = contains(text, "/Width 12") && contains(text, "/Height 8");
    const bool cmRot = hasRotatingMatrix(text);
    printScenarioLineWin("UITEST ASSERT pdf_export_image: JPEG原バイト列そのまま埋込=" + scenarioValue(jpegRaw) +
                         "(expect true) DCTDecode=" + scenarioValue(dct) + "(expect true) JPEG実寸16x16=" +
                         scenarioValue(jpegSize) + "(expect true) PNG原寸12x8=" + scenarioValue(pngSize) +
                         "(expect true) 回転がcm行列=" + scenarioValue(cmRot) + "(expect true)");
    writeExportFileWin(run.file("test_export_image.pdf"), bytes);  // the checks above decide
    if (!(jpegRaw && dct && jpegSize && pngSize && cmRot))
        failAndExitWin("UITEST FAIL pdf_export_image: 上記のいずれかがfalse");
    exitScenarioWin(0);
}

// Exports a linear and a radial fill and looks for the dictionary keys that PDF uses for patterns
// and shadings. A fill flattened to a picture would bring in neither key.
void scenarioGradientPdfExportWin(const ScenarioRun& run) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    replaceCurrentObjectsWin(
        {gradientRect(20, "linear", "#ff0000", "#0000ff"), gradientRect(160, "radial", "#ffffff", "#000000")});
    dumpLayoutRenderRGBAWin(run.outDir, "00_gradient_pdf_source", 1400, 900);
    const std::vector<uint8_t> bytes = pdfOrFail({0}, "UITEST FAIL: buildPdfPackageWin returned nil");
    const std::string text = repairedUtf8TextWin(bytes);
    const bool startsWithPDF = bytesStartWithWin(bytes, "%PDF-");
    const bool hasPattern = contains(text, "/PatternType");
    const bool hasShading = contains(text, "/ShadingType");
    printScenarioLineWin("UITEST ASSERT gradient_pdf_export: byteCount=" + std::to_string(bytes.size()) +
                         " startsWithPDF=" + scenarioValue(startsWithPDF) + " hasPattern=" + scenarioValue(hasPattern) +
                         " hasShading=" + scenarioValue(hasShading) +
                         " (expect true,true,true;画像埋め込みでなくベクターパターンであること)");
    // The verdict comes before the file is written, so gradient_export.pdf is put out only by a
    // run that passed these checks.
    if (!(startsWithPDF && hasPattern && hasShading)) failAndExitWin("UITEST FAIL: gradient not vectorized");
    writeExportReportedWin(run.file("gradient_export.pdf"), bytes, "UITEST ASSERT gradient_pdf_export: ");
    exitScenarioWin(0);
}
