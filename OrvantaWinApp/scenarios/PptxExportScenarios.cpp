// PowerPoint export of layouts: the package of a page with objects and a
// plot, the export menu's two switches, and the DrawingML the slide part must
// carry for arrow heads, gloss, East Asian text, groups and pictures. The
// slide is read back with the scenarios' own ZIP reader.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ExportScenarioSupport.h"
#include "OrvantaWinApp/scenarios/ExportScenarios.h"
#include "OrvantaWinApp/scenarios/FixtureReaders.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/export/PptxSlideBuilder.h"
#include "base/Base64.h"

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Counts matches that do not overlap, so "aaaa" holds "aa" twice. part must not be empty: the
// search moves on by its length and would stay in place.
int64_t occurrences(std::string_view text, std::string_view part) {
    int64_t n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The dereference below the check relies on failAndExitWin not coming back. The bytes are moved
// out of the optional, which spares a copy of the whole package.
std::vector<uint8_t> exportOrFail(const std::vector<int64_t>& indices, std::string_view failure) {
    std::optional<std::vector<uint8_t>> bytes = buildPPTXPackageWin(indices);
    if (!bytes) failAndExitWin(failure);
    return std::move(*bytes);
}

// The entry as UTF-8 text, or the failure line and the end.
std::string entryTextOrFail(const std::vector<uint8_t>& package, std::string_view entry, std::string_view failure) {
    const std::optional<std::string> text = decodeUTF8TextWin(zipEntryBytes(package, entry));
    if (!text) failAndExitWin(failure);
    return *text;
}

// The slide of layout 0 of a page holding only these objects.
std::string slideOfObjects(const std::vector<Annotation>& objects, std::string_view zipFailure) {
    // The objects go onto the current page while the export takes layout 0, so the two have to be
    // the same page. The callers ensure a default layout document first.
    replaceCurrentObjectsWin(objects);
    const std::vector<uint8_t> package = exportOrFail({0}, "UITEST FAIL: export nil");
    return entryTextOrFail(package, "ppt/slides/slide1.xml", zipFailure);
}

Annotation arrow(double y, const std::string& head, const std::string& style, const std::string& size) {
    Annotation a = exportObjectWin("arrow");
    a.x = 10;
    a.y = y;
    a.x2 = 100;
    a.y2 = y;
    a.color = "#000000";
    a.size = 2;
    a.arrowHead = head;
    a.arrowStyle = style;
    a.arrowSize = size;
    return a;
}

// The fill colour doubles as the rectangle's marker: its six hex digits are what the caller
// searches the slide XML for, so they must differ between rectangles. An empty group leaves the
// rectangle on its own.
Annotation groupRect(double x, const std::string& fill, const std::optional<std::string>& group) {
    Annotation a = exportObjectWin("rect");
    a.x = x;
    a.y = 10;
    a.w = 20;
    a.h = 20;
    a.fillColor = fill;
    a.groupId = group;
    return a;
}

// Events fall along a straight line as d grows: d = 0 gives (0, 150000), d = 0.5 gives (100000,
// 75000) and d = 1 gives (200000, 0).
std::vector<double> fallingExportEvent(double d) { return {d * 200000, (1 - d) * 150000}; }

}  // namespace

// The sizes, the signature and the layout after the export are printed beside the values to
// expect; what ends the run in failure here is an export that returns nothing.
void scenarioPptxExportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT pptx_export: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::string item = setUpExportPageWin(run.outDir, {exportTextWin(50, 160, "PPTXテスト", 14, "#0000ff")}, true,
                                                "pptx_fcs", "00_pptx_source");
    printScenarioLineWin(p + "plotItem cached=" + scenarioValue(hasItemPlotCacheEntryWin(item)) +
                         "(expect true) layoutTiles.count=" + std::to_string(gLayoutTiles->size()) + "(expect 1)");

    const std::vector<uint8_t> bytes = exportOrFail({0}, "UITEST FAIL: buildPPTXPackageWin returned nil");
    printScenarioLineWin(p + "byteCount=" + std::to_string(bytes.size()) + " (expect >1000) startsWithPK=" +
                         scenarioValue(bytesStartWithWin(bytes, "PK")) + " (expect true=ZIP signature)");
    writeExportReportedWin(run.file("test_export.pptx"), bytes, p);

    const int64_t before = gCurLayout.get();
    const std::vector<uint8_t> all = exportOrFail(allLayoutIndicesWin(), "UITEST FAIL: all-layouts export nil");
    printScenarioLineWin(p + "allLayouts byteCount=" + std::to_string(all.size()) + " (expect >1000) gCurLayout after=" +
                         std::to_string(gCurLayout.get()) + " (expect " + std::to_string(before) +
                         "=元のアクティブレイアウトへ復元)");
    exitScenarioWin(0);
}

void scenarioPptxExportOptionsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT pptx_export_options: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::optional<std::string> sample = loadExportSampleWin(run.outDir / "opt_fcs", 500, fallingExportEvent);
    if (!sample) failAndExitWin("UITEST FAIL: no sample");
    const std::string dot = addExportPlotItemWin(*sample, 0, 1, "dot", 100, 100, 240, 240, 96);
    const std::string hist = addExportPlotItemWin(*sample, 0, std::nullopt, "hist", 400, 100, 240, 240, 96);
    // Spans 20000 to 120000 on both channels, so events with d from 0.2 to 0.6 fall inside. It has
    // to exist before the plots are refreshed, otherwise they would be drawn without a gate.
    addRectGateWin(*sample, 0, 1, true, 20000, 120000, 20000, 120000, std::nullopt, std::nullopt, true, true, true);
    refreshExportPlotsWin(*sample);
    dumpLayoutRenderRGBAWin(run.outDir, "00_source", 1400, 900);
    printScenarioLineWin(p + "item cached=" + scenarioValue(hasItemPlotCacheEntryWin(dot)) + "(expect true) hist cached=" +
                         scenarioValue(hasItemPlotCacheEntryWin(hist)) + "(expect true) gates=" +
                         std::to_string(sampleGateCountWin(*sample)) + "(expect 1)");

    // Both switches are globals that the export reads, so they are set right before it and move
    // together; the comparison therefore can't say which of the two made the slide grow.
    const auto exportWith = [&](bool on, std::string_view failure, std::string_view file) {
        exportAxisTicksAsText = on;
        exportGatesAsShapes = on;
        const std::vector<uint8_t> bytes = exportOrFail({0}, failure);
        writeExportFileWin(run.file(file), bytes);  // the sizes below decide, not the copy on disk
        return bytes;
    };
    const std::vector<uint8_t> on = exportWith(true, "UITEST FAIL: export(ON) nil", "opts_on.pptx");
    const std::vector<uint8_t> off = exportWith(false, "UITEST FAIL: export(OFF) nil", "opts_off.pptx");
    // The second export left both switches off. They are turned on again, since they outlive this
    // function.
    exportAxisTicksAsText = true;
    exportGatesAsShapes = true;

    // Tick text and gate shapes are written as elements of the slide part, so that entry is
    // measured and not the whole package, which also holds the pictures.
    const std::optional<uint64_t> onSize = zipEntrySize(on, "ppt/slides/slide1.xml");
    const std::optional<uint64_t> offSize = zipEntrySize(off, "ppt/slides/slide1.xml");
    if (!onSize || !offSize)
        failAndExitWin("UITEST FAIL pptx_export_options: slide1.xmlのサイズが読めない(ZIP構造異常)");
    printScenarioLineWin(p + "ON slide1.xml=" + std::to_string(*onSize) + " OFF slide1.xml=" + std::to_string(*offSize) +
                         " (expect ON>OFF=目盛りテキスト+ゲート図形が増えるぶん大きい) totalON=" +
                         std::to_string(on.size()) + " totalOFF=" + std::to_string(off.size()) +
                         "(参考・C3のインク境界クロップで画像サイズが変わるため大小関係は保証しない)");
    // Equal sizes fail as well: they mean that the switches had no effect on the slide.
    if (*onSize <= *offSize)
        failAndExitWin(
            "UITEST FAIL pptx_export_options: オプションONでもslide1.xmlが増えていない(目盛り/ゲートが書き出されていない)");
    exitScenarioWin(0);
}

void scenarioPptxExportArrowheadsWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // Three arrows are enough to cover both ends, both styles and the three sizes, with the one
    // headed at both ends giving two tags.
    const std::string slide =
        slideOfObjects({arrow(10, "end", "classic", "medium"), arrow(50, "both", "slim", "large"),
                        arrow(90, "start", "classic", "small")},
                       "UITEST FAIL pptx_export_arrowheads: slide1.xmlが読めない(ZIP構造異常)");
    // In DrawingML tailEnd belongs to the end point of a line and headEnd to its start, so an
    // arrow with its head at "end" must carry tailEnd. Classic maps to triangle, slim to stealth,
    // and medium to med.
    const bool m1 = contains(slide, "<a:tailEnd type=\"triangle\" w=\"med\" len=\"med\"/>");
    const bool m2 = contains(slide, "<a:headEnd type=\"stealth\" w=\"lg\" len=\"lg\"/>");
    const bool m3 = contains(slide, "<a:tailEnd type=\"stealth\" w=\"lg\" len=\"lg\"/>");
    const bool m4 = contains(slide, "<a:headEnd type=\"triangle\" w=\"sm\" len=\"sm\"/>");
    printScenarioLineWin("UITEST ASSERT pptx_export_arrowheads: classic/med/end=" + scenarioValue(m1) +
                         " slim/lg/both.head=" + scenarioValue(m2) + " slim/lg/both.tail=" + scenarioValue(m3) +
                         " classic/sm/start=" + scenarioValue(m4));
    if (!(m1 && m2 && m3 && m4))
        failAndExitWin("UITEST FAIL pptx_export_arrowheads: 期待するheadEnd/tailEndが実PPTXに見つからない");
    exitScenarioWin(0);
}

void scenarioPptxExportGlossWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    Annotation rect = exportRectWin(10, 10, 40, 40, "#000000", 1);
    rect.fillColor = "#ff0000";
    rect.gloss = Gloss{"#ffffff", 3, 100};
    Annotation line = exportObjectWin("line");
    line.x = 10;
    line.y = 70;
    line.x2 = 100;
    line.y2 = 70;
    line.color = "#000000";
    line.size = 2;
    line.gloss = Gloss{"#00ff00", 2, 60};
    Annotation text = exportTextWin(10, 100, "gloss text", 16, std::nullopt);
    text.gloss = Gloss{"#ffff00", 4, 100};
    const std::string slide =
        slideOfObjects({rect, line, text}, "UITEST FAIL pptx_export_gloss: slide1.xmlが読めない(ZIP構造異常)");
    const int64_t glowCount = occurrences(slide, "<a:glow");
    // The radius is in EMU at 12700 to the point: 3 gives 38100, 2 gives 25400 and 4 gives 50800.
    // Full opacity is written as a bare colour without an alpha child.
    const bool g1 = contains(slide, "<a:glow rad=\"38100\"><a:srgbClr val=\"FFFFFF\"/></a:glow>");
    // Alpha counts in thousandths of a percent, so an opacity of 60 becomes 60000.
    const bool g2 =
        contains(slide, "<a:glow rad=\"25400\"><a:srgbClr val=\"00FF00\"><a:alpha val=\"60000\"/></a:srgbClr></a:glow>");
    const bool g3 = contains(slide, "<a:glow rad=\"50800\"><a:srgbClr val=\"FFFF00\"/></a:glow>");
    printScenarioLineWin("UITEST ASSERT pptx_export_gloss: glowCount=" + std::to_string(glowCount) +
                         "(expect 3=図形内テキストには付かない) rect=" + scenarioValue(g1) + " line=" + scenarioValue(g2) +
                         " text=" + scenarioValue(g3));
    if (!(glowCount == 3 && g1 && g2 && g3))
        failAndExitWin("UITEST FAIL pptx_export_gloss: 期待するa:glowが実PPTXに見つからない");
    exitScenarioWin(0);
}

void scenarioPptxExportCjkWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::string_view zipFailure = "UITEST FAIL pptx_export_cjk: slide1.xml/theme1.xmlが読めない(ZIP構造異常)";
    replaceCurrentObjectsWin({exportTextWin(10, 10, "日本語テキスト", 16, "#000000")});
    const std::vector<uint8_t> package = exportOrFail({0}, "UITEST FAIL: export nil");
    const std::string slide = entryTextOrFail(package, "ppt/slides/slide1.xml", zipFailure);
    const std::string theme = entryTextOrFail(package, "ppt/theme/theme1.xml", zipFailure);
    const std::string ea(PptxUnits::eastAsianTypeface);
    // The same element must appear in two parts: on the text run itself and in the theme, from
    // which text without its own East Asian font takes one.
    const std::string eaElement = "<a:ea typeface=\"" + ea + "\"/>";
    const bool runEa = contains(slide, eaElement);
    const bool themeEa = contains(theme, eaElement);
    const bool themeEmpty = contains(theme, "<a:ea typeface=\"\"/>");
    printScenarioLineWin("UITEST ASSERT pptx_export_cjk: run a:ea=" + scenarioValue(runEa) + " theme a:ea=" +
                         scenarioValue(themeEa) + " theme空a:ea残存=" + scenarioValue(themeEmpty) + "(expect false)");
    if (!(runEa && themeEa && !themeEmpty))
        failAndExitWin("UITEST FAIL pptx_export_cjk: 期待するa:ea typeface=\"Meiryo\"が実PPTXに見つからない");

    // When a face is not installed, the GDI font mapper gives a substitute instead of an error, so
    // the name it settled on is compared with the one asked for. An unresolved name becomes an
    // empty string and fails the comparison.
    const std::string resolved = resolvedFontFaceWin(ea).value_or("");
    // A made-up face shows in the log what a substitution looks like on this machine; it plays no
    // part in the verdict.
    const std::string fake = resolvedFontFaceWin("ThisFontDoesNotExistXYZ123").value_or("");
    const bool ok = resolved == ea;
    printScenarioLineWin("UITEST ASSERT pptx_export_cjk: GDI CreateFontW(\"" + ea + "\")->GetTextFaceW=\"" + resolved +
                         "\" (存在しない書体名の場合=\"" + fake + "\"、expect不一致=置換されていない) -> " +
                         (ok ? "OK" : "FAIL"));
    if (!ok)
        failAndExitWin("UITEST FAIL pptx_export_cjk: PptxUnits.eaTypeface=\"" + ea +
                       "\"がこのWindows実機で解決できない(汎用フォールバックへ置換された)");
    exitScenarioWin(0);
}

void scenarioPptxExportGroupWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // The order of this list is the z-order. Group A's two rectangles are neighbours and can be
    // wrapped, while group B's have the ungrouped 555555 between them: wrapping those would move
    // one across it.
    const std::string slide = slideOfObjects(
        {groupRect(10, "#111111", "TESTGROUP_A"), groupRect(40, "#222222", "TESTGROUP_A"),
         groupRect(70, "#333333", std::nullopt), groupRect(100, "#444444", "TESTGROUP_B"),
         groupRect(130, "#555555", std::nullopt), groupRect(160, "#666666", "TESTGROUP_B")},
        "UITEST FAIL pptx_export_group: slide1.xmlが読めない(ZIP構造異常)");
    const int64_t grpSpCount = occurrences(slide, "<p:grpSp>");
    const size_t open = slide.find("<p:grpSp>");
    // With no opening tag, open is npos and close takes that value too, so the one test below
    // covers both a missing tag and an unclosed one.
    const size_t close = open == std::string::npos ? open : slide.find("</p:grpSp>", open);
    if (close == std::string::npos)
        failAndExitWin("UITEST FAIL pptx_export_group: p:grpSpが見つからない(z連続グループGAが包まれていない)");
    const std::string_view group = std::string_view(slide).substr(open, close - open);
    const bool gaIn = contains(group, "111111") && contains(group, "222222");
    const bool othersOut = !contains(group, "333333") && !contains(group, "444444");
    // Shapes are drawn in the order they stand in the slide, so the first positions of the three
    // fills give their stacking. 444444, 555555, 666666 has to come out in that order, though B is
    // not wrapped.
    const size_t b1 = slide.find("444444"), mid = slide.find("555555"), b2 = slide.find("666666");
    if (b1 == std::string::npos || mid == std::string::npos || b2 == std::string::npos)
        failAndExitWin("UITEST FAIL pptx_export_group: GB/mid の図形が見つからない");
    const bool gbOrder = b1 < mid && mid < b2;
    printScenarioLineWin("UITEST ASSERT pptx_export_group: grpSpCount=" + std::to_string(grpSpCount) +
                         "(expect 1) GAが中=" + scenarioValue(gaIn) + " 他は外=" + scenarioValue(othersOut) +
                         " GB非連続z順維持=" + scenarioValue(gbOrder));
    if (!(grpSpCount == 1 && gaIn && othersOut && gbOrder))
        failAndExitWin(
            "UITEST FAIL pptx_export_group: z連続グループのp:grpSp化、または非連続グループの平坦フォールバックが期待どおりでない");
    exitScenarioWin(0);
}

void scenarioPptxExportImageWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 12 * 8; ++i) pixels.insert(pixels.end(), {30, 200, 90, 255});
    const std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeRGBA(pixels, 12, 8, 96.0);
    if (!png) failAndExitWin("UITEST FAIL pptx_export_image: PNGEncoder失敗");
    // A pattern that no encoder output and no XML text would hold by chance.
    std::vector<uint8_t> raw(64);
    // The 64 bytes fill the 4 by 4 RGBA picture declared below. The values wrap at 256, as i = 7
    // gives 270 and so 14, and since 37 is odd none of the 64 repeats.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 37 + 11);

    Annotation picture = exportObjectWin("image");
    picture.x = 10;
    picture.y = 10;
    picture.w = 60;
    picture.h = 40;
    picture.rotation = 45;
    picture.opacity = 0.4;
    picture.flipH = true;
    picture.dataUrl = SharedText("data:image/png;base64," + base::base64Encode(*png));
    Annotation rawPicture = exportObjectWin("image");
    rawPicture.x = 100;
    rawPicture.y = 100;
    rawPicture.w = 30;
    rawPicture.h = 20;
    // A data URL of raw pixels, which is not a picture format that a presentation could open; its
    // bytes must not reach the package as they are.
    rawPicture.dataUrl = SharedText("data:image/x-qv-rgba;w=4;h=4;base64," + base::base64Encode(raw));
    replaceCurrentObjectsWin({picture, rawPicture});
    const std::vector<uint8_t> package = exportOrFail({0}, "UITEST FAIL: export nil");
    const std::string slide = entryTextOrFail(package, "ppt/slides/slide1.xml",
                                              "UITEST FAIL pptx_export_image: slide1.xmlが読めない(ZIP構造異常)");
    // The package is searched for the encoder's output as one unbroken run, so an image that was
    // decoded, rotated and encoded again would not match.
    const bool rawPng = dataContainsBytesWin(package, *png);
    // Angles are in 60000ths of a degree, so 45 gives 2700000.
    const bool rot = contains(slide, "rot=\"2700000\"");
    const bool flip = contains(slide, "flipH=\"1\"");
    // An opacity of 0.4 is 40 percent, written in thousandths of a percent.
    const bool alpha = contains(slide, "<a:alphaModFix amt=\"40000\"/>");
    // 60 by 40 at 9525 EMU a pixel. The extent has to be that of the unturned picture: a box
    // around the picture turned by 45 degrees would be about 70.7 both ways.
    const bool ext = contains(slide, "cx=\"571500\" cy=\"381000\"");
    printScenarioLineWin("UITEST ASSERT pptx_export_image: 原バイト列そのまま埋込=" + scenarioValue(rawPng) +
                         " rot反映=" + scenarioValue(rot) + " flipH反映=" + scenarioValue(flip) + " alpha反映=" +
                         scenarioValue(alpha) + " 二重回転なし(ext原寸維持)=" + scenarioValue(ext));
    if (!(rawPng && rot && flip && alpha && ext))
        failAndExitWin(
            "UITEST FAIL pptx_export_image: 原バイト列埋込またはネイティブ回転/ミラー/不透明度のいずれかが期待どおりでない");
    const bool noLeak = !dataContainsBytesWin(package, raw);
    printScenarioLineWin("UITEST ASSERT pptx_export_image: 非実在フォーマットは原バイト列のまま漏れていない=" +
                         scenarioValue(noLeak));
    if (!noLeak)
        failAndExitWin(
            "UITEST FAIL pptx_export_image: 実在しない画像形式(x-qv-rgba)の生バイト列がそのままpptxへ埋め込まれた(壊れたファイルになる)");
    exitScenarioWin(0);
}
