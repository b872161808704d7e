/*
 * Runs developer command-line modes that print diagnostics to standard output and write raw images
 * or text files. runDeveloperModeWin picks the mode and passes its operands on; the result is an
 * exit code, or no value when no mode applies. The modes drive the same shell globals as the
 * window (sizes, chrome, panels, layout tiles): sizes are set first, then data is loaded, then
 * tiles are built and gathered into a list, and the backend renders that list to pixels. Image
 * writing ends in writeRgbaDumpFile, which checks the buffer against its dimensions.
 */
#include "OrvantaWinApp/startup/DumpModes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <set>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/startup/WinStrings.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/Checked.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace fs = std::filesystem;

namespace {

// Flushes after the line, so what was reported so far is already out if a later step ends the
// process abruptly.
void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

// The colour behind every dumped rendering: the desk's grey.
constexpr Float4 kDumpClearColor(233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1);

// Joins the items into one bracketed line: a and b give ["a", "b"], and an empty list gives [].
// Items are put between the quotes unchanged, with no escaping.
std::string stringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + items[i] + "\"";
    }
    return out + "]";
}

// The operands of the first occurrence of a switch, when count of them follow.
std::optional<std::vector<std::string>> operands(const std::vector<std::string>& args, std::string_view name,
                                                 size_t count) {
    // The whole argument has to equal the name, so looking for "--dump" does not stop at
    // "--dumppdf".
    const auto it = std::find(args.begin(), args.end(), name);
    // Counts what follows the switch: with "--ridu a" and a count of 2, only one argument follows
    // and the result is empty. The operands are not inspected, so a following switch would be
    // taken as one.
    if (it == args.end() || static_cast<size_t>(args.end() - it - 1) < count) return std::nullopt;
    return std::vector<std::string>(it + 1, it + 1 + static_cast<std::ptrdiff_t>(count));
}

// Appends the value as four bytes, lowest first, whatever the machine's byte order: 1400 is 0x578
// and becomes 78 05 00 00.
void putInt32(std::string& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// A number as the dump lines print it: truncated towards zero, whatever its
// size.
std::string truncatedInteger(double v) {
    // NaN and the infinities are answered first because casting them to an integer below would be
    // undefined.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    v = std::trunc(v);
    // The bound lies just under 2^63 (about 9.22e18), so the cast is defined. It also turns a
    // negative zero into plain 0: -0.5 truncates to -0.0 and prints as 0.
    if (std::fabs(v) < 9.0e18) return std::to_string(static_cast<int64_t>(v));
    // The largest finite double has 309 digits before the point, so digits, sign and terminator
    // fit.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

std::string threeDecimals(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Uses the steady clock, so a change of the system time during a measurement cannot distort it.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A page operand: a decimal integer, else 0.
int64_t pageIndexOperand(const std::string& text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "12" gives 12, while "12x", "+3", an empty text and an
    // overflowing number give 0. A negative such as "-1" does come through, so the caller has to
    // check the range.
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

// Writes width and height as 32-bit integers, then the pixels at four bytes each. A 32 × 32 image
// is 8 + 4096 = 4104 bytes. Returns false without touching the file when the buffer does not match
// the dimensions.
bool writeRgbaDumpFile(const std::string& path, const std::vector<uint8_t>& pixels, int64_t width, int64_t height) {
    // Also keeps the int32_t casts in the header exact.
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return false;
    // Both below 2^31, so the product of the three fits 64 bits.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 != pixels.size()) return false;
    std::string bytes;
    bytes.reserve(8 + pixels.size());
    putInt32(bytes, static_cast<int32_t>(width));
    putInt32(bytes, static_cast<int32_t>(height));
    bytes.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return base::writeFileAtomically(path, bytes);
}

// Compares the sample names a workspace refers to with the file names in a folder. Only a
// workspace that fails to decode gives exit code 1; missing files are reported in the output and
// still give 0.
int runCheckFawsWin(const std::string& workspacePath, const std::string& folder) {
    const DecodedWorkspaceFile decoded = decodeWorkspaceFile(workspacePath);
    if (!decoded.workspace) {
        say("CHECKFAWS: decodeWorkspaceFile failed for " + workspacePath);
        return 1;
    }
    const auto samples = layoutAndSampleNamesWin(decoded.workspace->layouts, decoded.workspace->extras).second;
    say("CHECKFAWS: samples(" + std::to_string(samples.size()) + ")=" + stringArray(samples));

    std::set<std::string> disk;  // ascending, as listed below
    std::error_code ec;
    // The error_code overloads report an unreadable folder through ec instead of throwing, and the
    // loop ends as soon as ec is set.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        disk.insert(it->path().filename().string());
    // A listing that broke off halfway is dropped entirely, so the comparison never runs against
    // part of a folder. The count then reads 0 and the samples are all listed as missing.
    if (ec) disk.clear();
    say("CHECKFAWS: diskFiles(" + std::to_string(disk.size()) + " in " + folder + ")");

    std::vector<std::string> missing;
    size_t matched = 0;
    for (const auto& s : samples) {
        // Names are compared exactly, including upper and lower case. Each sample is counted once
        // on one side, so matched plus missing equals the sample count printed above.
        if (disk.count(s)) ++matched;
        else missing.push_back(s);
    }
    say("CHECKFAWS: matched=" + std::to_string(matched) + " missing=" + std::to_string(missing.size()));
    if (!missing.empty()) {
        // Shortened only after the full count was printed. The min matters because resize would
        // otherwise pad a shorter list with empty names.
        missing.resize(std::min<size_t>(missing.size(), 10));
        say("CHECKFAWS: missing names(先頭10件)=" + stringArray(missing));
    }
    if (!disk.empty()) {
        std::vector<std::string> first(disk.begin(), disk.end());
        first.resize(std::min<size_t>(first.size(), 5));
        say("CHECKFAWS: disk names(先頭5件)=" + stringArray(first));
    }
    return 0;
}

// Loads a workspace into the shell at a given window size and writes the clickable areas and tree
// rows as text. A size operand that yields no number falls back to 1400 or 900.
int runDumpHitsWin(const std::string& workspacePath, const std::string& fcsFolder, const std::string& widthOperand,
                   const std::string& heightOperand, const std::string& outFile) {
    gWsW = signedDecimalWin(widthOperand).value_or(1400);
    gWsH = signedDecimalWin(heightOperand).value_or(900);
    if (!loadWorkspaceIntoShell(workspacePath, fcsFolder, -1)) {
        say("DUMPHITS: the workspace did not load: " + workspacePath);
        return 1;
    }

    std::vector<std::string> lines = dumpHitsLinesWin();
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Line breaks go between lines only, so the file does not end with one.
        if (i) text += '\n';
        text += lines[i];
    }
    if (!base::writeFileAtomically(outFile, text)) {
        say("DUMPHITS: FAILED to write " + outFile);
        return 1;
    }
    say("DUMPHITS: wrote " + std::to_string(lines.size()) + " lines to " + outFile);
    return 0;
}

// Describes the current shell state and changes nothing, so the workspace has to be loaded
// beforehand. Summary counts come first, then the chosen hit areas in their stored order, then the
// tree rows.
std::vector<std::string> dumpHitsLinesWin() {
    std::vector<std::string> lines;
    lines.push_back("gGroupNames=" + stringArray(gGroupNames));
    lines.push_back("gSampleNames.count=" + std::to_string(gSampleNames->size()));
    lines.push_back("gRegisteredSamples.count=" + std::to_string(gRegisteredSamples->size()));
    for (const UIHit& hit : gChrome->hits) {
        // Keeps only the hits for groups and gate rows. Each is printed as its id followed by x,
        // y, width and height, separated by tabs.
        if (!hit.id.starts_with("group:") && !hit.id.starts_with("gaterow:")) continue;
        std::string line = hit.id;
        for (const float v : {hit.x, hit.y, hit.w, hit.h}) line += "\t" + base::formatShortestFloatWithFraction(v);
        lines.push_back(std::move(line));
    }
    for (size_t i = 0; i < gGateTreeRows->size(); ++i) {
        // The index is the position in the full tree. A row that is neither a sample nor a gate
        // prints nothing, which shows as a gap in the numbering.
        const GateTreeRow& row = (*gGateTreeRows)[i];
        const std::string head = "row[" + std::to_string(i) + "]=";
        if (const auto* sample = std::get_if<GateTreeRow::Sample>(&row.kind))
            lines.push_back(head + "sample:" + sample->fileName + " registered=" +
                            (gRegisteredSamples->count(sample->fileName) ? "true" : "false"));
        else if (const auto* gate = std::get_if<GateTreeRow::Gate>(&row.kind))
            lines.push_back(head + "gate:" + gate->fileName + "/" + gate->gateId);
    }
    return lines;
}

// Writes the open hand, then the closed one. The images have to be 32 × 32 with four bytes per
// pixel, or writeRgbaDumpFile refuses them; the first failure ends the run with 1.
int runDumpCursorWin(const std::string& outDir) {
    for (const bool open : {true, false}) {
        const std::string name = open ? "cursor_open.rgba" : "cursor_closed.rgba";
        const std::string path = (fs::path(outDir) / name).string();
        if (!writeRgbaDumpFile(path, handCursorImageWin(open), 32, 32)) {
            say("DUMPCURSOR: FAILED to write " + path);
            return 1;
        }
        say("DUMPCURSOR: wrote " + name);
    }
    return 0;
}

std::vector<PdfPageAnnots> placedPdfPagesWin(const std::vector<OrvPDFPageResult>& pages) {
    return placedImportPagesWin(pages);
}

// Sums up a page in one line: sheet size, the box around its annotations, and how often each kind
// occurs. Reads only the page passed in.
std::string pdfPageDiagnosticLineWin(const PdfPageAnnots& page) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    std::map<std::string, size_t> kinds;
    for (const Annotation& a : page.annots) {
        // An annotation without a type is counted under "?".
        ++kinds[a.type.value_or("?")];
        const double x = a.x.value_or(0), y = a.y.value_or(0);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        // The right edge adds the width and the horizontal distance to the second point. With x =
        // 10, no width and x2 = 30 it is 10 + 0 + 20 = 30; without x2 the last term is 0. The
        // bottom edge works the same way.
        maxX = std::max(maxX, x + a.w.value_or(0) + std::fabs(a.x2.value_or(x) - x));
        maxY = std::max(maxY, y + a.h.value_or(0) + std::fabs(a.y2.value_or(y) - y));
    }
    std::vector<std::pair<std::string, size_t>> counted(kinds.begin(), kinds.end());
    // Most frequent first; equal counts keep the kinds' alphabetical order.
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string types = "[";
    for (size_t i = 0; i < counted.size(); ++i) {
        if (i) types += ", ";
        types += "(\"" + counted[i].first + "\", " + std::to_string(counted[i].second) + ")";
    }
    types += "]";
    // With no annotations the limits are still infinite, so "(none)" is printed instead of a box.
    const std::string box = page.annots.empty()
                                ? std::string("(none)")
                                : "(" + truncatedInteger(minX) + "," + truncatedInteger(minY) + ")-(" +
                                      truncatedInteger(maxX) + "," + truncatedInteger(maxY) + ")";
    return "  診断: sheet " + truncatedInteger(page.sheetW) + "x" + truncatedInteger(page.sheetH) + ", 注釈bbox " +
           box + ", types " + types;
}

// Imports a PDF, reports timings and object counts for one page, and renders that page to
// dump_pdf.rgba. The 1240 × 1754 size set here is repeated in the fitting, the rendering and the
// file header below, so these have to change together.
int runDumpPdfWin(const std::string& outDir, const std::string& pdfPath, const std::string& pageOperand) {
    gWsW = 1240;
    gWsH = 1754;
    gSwapW = 1240;
    gSwapH = 1754;
    std::optional<std::string> bytes = base::readFile(pdfPath);
    if (!bytes) {
        say("cannot read pdf");
        return 1;
    }
    // Started after the file was read, so the import time leaves out disk access.
    const auto started = std::chrono::steady_clock::now();
    const std::vector<OrvPDFPageResult> pages =
        OrvPDFImport::importAllPages(PDFBytes::copyOf(*bytes));
    const double importSeconds = secondsSince(started);
    // Frees the file's contents, which nothing below uses, before the page data is built up.
    bytes.reset();

    gPdfPageAnnots = placedPdfPagesWin(pages);
    std::vector<std::string> names;
    // Keeps at least one layout name: a document without pages still gets "1p", and three pages
    // give 1p, 2p, 3p.
    for (size_t i = 0; i < std::max<size_t>(pages.size(), 1); ++i) names.push_back(std::to_string(i + 1) + "p");
    gLayoutNames = std::move(names);

    size_t total = 0;
    for (const PdfPageAnnots& page : gPdfPageAnnots.get()) total += page.annots.size();
    say("IMPORT: " + std::to_string(pages.size()) + " pages, " + std::to_string(total) + " annots, " +
        threeDecimals(importSeconds) + "s");

    // The operand counts from 0 while the output counts from 1, so operand 2 is reported as PAGE
    // 3. A missing operand arrives as an empty string and selects page 0.
    const int64_t page = pageIndexOperand(pageOperand);
    if (page >= 0 && static_cast<uint64_t>(page) < gPdfPageAnnots->size())
        say(pdfPageDiagnosticLineWin((*gPdfPageAnnots)[static_cast<size_t>(page)]));

    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number.
    const bool validPage = page >= 0 && static_cast<uint64_t>(page) < gPdfPageAnnots->size();
    const auto shown = std::chrono::steady_clock::now();
    showPdfPageWin(page);
    const double showSeconds = secondsSince(shown);
    int64_t vertices = 0, glyphs = 0;
    for (const AnnotBand& band : gAnnotBands.get()) {
        vertices += band.data.frameGeomVertexCount;
        // Labels are optional on a band; one without them adds no glyphs.
        if (band.labels) glyphs += band.labels->glyphCount;
    }
    const size_t pageObjects = validPage ? (*gPdfPageAnnots)[static_cast<size_t>(page)].annots.size() : 0;
    say("PAGE " + std::to_string(page + 1) + ": " + std::to_string(pageObjects) + " 注釈 → geometry " +
        std::to_string(vertices) + " verts + " + std::to_string(glyphs) + " glyphs = " + threeDecimals(showSeconds) +
        "s");
    std::string tiles;
    size_t tileCount = 0;
    // Shared by the two loops below, so plain image tiles and image bands end up in one list and
    // one count.
    const auto listTile = [&](const SheetRect& sheet) {
        if (!tiles.empty()) tiles += " ";
        tiles += "(" + truncatedInteger(sheet.x) + "," + truncatedInteger(sheet.y) + " " + truncatedInteger(sheet.w) +
                 "x" + truncatedInteger(sheet.h) + ")";
        ++tileCount;
    };
    // The images drawn over other objects are among the bands.
    for (const SheetTile& tile : gImageTiles.get()) listTile(tile.sheet);
    for (const AnnotBand& band : gAnnotBands.get())
        if (isImageBandWin(band)) listTile(band.sheet);
    say("  画像タイル " + std::to_string(tileCount) + "個: " + tiles);
    // A page outside the document has been reported with 0 objects by now; the run ends here
    // successfully and writes no image.
    if (!validPage) return 0;
    size_t images = 0, withData = 0;
    for (const Annotation& a : (*gPdfPageAnnots)[static_cast<size_t>(page)].annots) {
        // A missing type also compares unequal to "image", so untyped annotations are skipped
        // here.
        if (a.type != "image") continue;
        ++images;
        if (a.dataUrl && !a.dataUrl->empty()) ++withData;
    }
    say("  画像注釈(全体) " + std::to_string(images) + "個 / dataUrl付 " + std::to_string(withData) + "個");

    // Has to come before the reads of gLayoutChrome and gLayoutChromeTile below.
    buildLayoutChromeTile();
    std::vector<PlacedTile> placed;
    const float sheetW = gSheetW, sheetH = gSheetH;
    if (sheetW > 0 && sheetH > 0) {
        const float top = gLayoutChrome->contentTop;
        // The lower bound of 1 keeps the scale positive even if the chrome takes up the full
        // height.
        const float availH = std::max(1754.0f - top, 1.0f);
        // The smaller ratio wins, so the whole page fits. With top = 54 and a 620 × 1000 sheet,
        // the ratios are 1700 / 1000 = 1.7 and 1240 / 620 = 2. At 1.7 the page is 1054 wide, so ox
        // is 93 and oy is 54.
        const float fit = std::min(availH / sheetH, 1240.0f / sheetW);
        const float ox = (1240.0f - sheetW * fit) * 0.5f;
        const float oy = top + (availH - sheetH * fit) * 0.5f;
        const auto place = [&](const PlotGPUData& data, const SheetRect& r, const std::optional<WinTileLabels>& labels) {
            placed.push_back(placePageTileWin(data, r, labels, ox, fit, oy));
        };
        // The list starts with the paper, followed by image tiles, then layout tiles and bands,
        // with the chrome added last. Keep this order when adding a kind of tile.
        if (gPaperTile->has_value()) place((*gPaperTile)->data, (*gPaperTile)->sheet, std::nullopt);
        for (const SheetTile& tile : gImageTiles.get()) place(tile.data, tile.sheet, tile.labels);
        // Needed only as an argument: this mode clips nothing, and the list is not passed to the
        // renderer.
        std::vector<std::optional<TileScissor>> noClips;
        appendLayoutTilesAndBandsWin(placed, noClips, std::nullopt, ox, fit, oy);
    }
    if (gLayoutChromeTile->has_value())
        placed.push_back(PlacedTile{(*gLayoutChromeTile)->data, 0, 0, 1240, 1754, (*gLayoutChromeTile)->labels});
    const auto rendering = std::chrono::steady_clock::now();
    std::optional<std::vector<uint8_t>> pixels;
    // Without a backend or tiles, pixels stays empty; the timing line is still printed and the run
    // returns 0 without a file.
    if (gBackend && !placed.empty())
        pixels = gBackend->renderTilesToRGBA(placed, gUIGlyphAtlas.get(), 1240, 1754, kDumpClearColor);
    const double renderSeconds = secondsSince(rendering);
    say("PAGE " + std::to_string(page + 1) + ": render " + threeDecimals(renderSeconds) +
        "s → 表示合計(geometry+render) ≈ " + threeDecimals(showSeconds + renderSeconds) + "s");
    if (!pixels) return 0;
    const std::string path = (fs::path(outDir) / "dump_pdf.rgba").string();
    if (!writeRgbaDumpFile(path, *pixels, 1240, 1754)) {
        say("DUMPPDF: FAILED to write " + path);
        return 1;
    }
    return 0;
}

namespace {

// Renders the tiles at 1400 × 900 and writes the image; true when there was
// nothing to write.
bool writeDumpRendering(const std::string& outDir, const std::string& name, const std::vector<PlacedTile>& tiles,
                        const std::vector<std::optional<TileScissor>>& clips) {
    // Only a failed file write returns false. No backend, no tiles or no pixels from the renderer
    // all count as nothing to write, so a dump can succeed without producing an image.
    if (!gBackend || tiles.empty()) return true;
    const std::optional<std::vector<uint8_t>> pixels =
        gBackend->renderTilesToRGBA(tiles, gUIGlyphAtlas.get(), 1400, 900, kDumpClearColor, clips);
    if (!pixels) return true;
    const std::string path = (fs::path(outDir) / name).string();
    if (writeRgbaDumpFile(path, *pixels, 1400, 900)) return true;
    say("DUMP: FAILED to write " + path);
    return false;
}

// Opens a graph panel for the first sample and prints what its plot cache holds, then optionally
// opens the axis popups and prints their positions. Returns silently when there is no sample or no
// panel.
void dumpOpenedPanel(bool openGear) {
    const std::vector<std::string>& samples = gSampleNames;
    if (samples.empty()) return;
    // Copied, so the name stays valid even if opening the panel changes the sample list.
    const std::string sample = samples.front();
    openGraphPanelWin(sample, std::nullopt);
    const std::vector<GraphPanelState>& panels = gGraphPanels;
    if (panels.empty()) return;
    const GraphPanelState panel = panels.front();
    const PanelPlotCache& plots = gPanelPlotCache;
    const auto cached = plots.find(panel.id);
    // Points into the plot cache and is used only before buildChrome runs below. When it is null,
    // the fields print as "nil", -1 or false.
    const PlotGPUData* plot = cached == plots.end() ? nullptr : &cached->second.data;
    // Indexed by the numeric value of the plot's kind, so the names have to stay in the
    // enumerators' order. A new kind needs a name here, or the index would run past the array.
    static constexpr const char* kKinds[] = {"none", "density", "dot", "hist", "gate"};
    const auto f = [](float v) { return base::formatShortestFloatWithFraction(v); };
    std::string line = "DUMP-FCS: opened panel for " + sample + " xChan=" + std::to_string(panel.xChan) +
                       " yChan=" + (panel.yChan ? "Optional(" + std::to_string(*panel.yChan) + ")" : "nil") +
                       " graphType=" + panel.graphType + " plotCachePresent=" + (plot ? "true" : "false");
    line += " kind=" + (plot ? "Optional(" + std::string(kKinds[static_cast<int>(plot->kind)]) + ")" : "nil");
    line += " pointCount=" + std::to_string(plot ? plot->pointCount : -1);
    line += " hasDensityTex=" + std::string(plot && plot->densityTexture ? "true" : "false");
    line += " frameGeomVertexCount=" + std::to_string(plot ? plot->frameGeomVertexCount : -1);
    line += " plotArea=" + (plot ? "Optional((" + f(plot->plotArea.x) + ", " + f(plot->plotArea.y) + ", " +
                                       f(plot->plotArea.w) + ", " + f(plot->plotArea.h) + "))"
                                 : std::string("nil"));
    line += " tileSize=" +
            (plot ? "Optional((" + f(plot->tileSize.w) + ", " + f(plot->tileSize.h) + "))" : std::string("nil"));
    say(line);
    if (const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(sample)) {
        std::vector<std::string> names;
        for (const FCSChannel& c : *channels) names.push_back(c.name);
        say("DUMP-FCS: channels=" + stringArray(names));
    }
    if (!openGear) return;
    buildChrome(false);
    openAxisGearPopupWin(panel, false);
    openAxisGearPopupWin(panel, true);
    std::string popups = "[";
    const std::vector<AxisGearPanelState>& gears = gAxisGearPanels;
    for (size_t i = 0; i < gears.size(); ++i) {
        if (i) popups += ", ";
        popups += "(\"" + std::string(gears[i].isX ? "X" : "Y") + "\", " + f(gears[i].x) + ", " + f(gears[i].y) + ")";
    }
    say("DUMP-FCS: gAxisGearPanels=" + popups + "]");
}

// Imports the FCS files after "--fcs" as the command line's files are
// imported. Without any, nothing is imported: a dump never opens the dialog.
void importDumpFCSFiles(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    // The caller has already found "--fcs" with an operand behind it, so the iterator is not the
    // end and it + 1 is valid.
    const auto it = std::find(arguments.begin(), arguments.end(), "--fcs");
    // Scans to the end of the command line, past other switches: "--fcs a.fcs --openpanel b.LMD"
    // yields both files. Other arguments are passed over.
    for (auto a = it + 1; a < arguments.end(); ++a)
        if (endsWithIgnoringCaseWin(*a, ".fcs") || endsWithIgnoringCaseWin(*a, ".lmd")) paths.push_back(*a);
    if (!paths.empty()) importFCSFilesWin(nullptr, paths);
    buildChrome(false);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // -1 means there is no layout document, as distinct from 0 for an empty layout.
    const int64_t items = doc ? static_cast<int64_t>(doc->currentLayout().itemsList().size()) : -1;
    say("DUMP-FCS(via doAddFCS): gSampleNames=" + stringArray(*gSampleNames) +
        " gGateTreeRows.count=" + std::to_string(gGateTreeRows->size()) + " gLayoutDoc.itemsv.count=" +
        std::to_string(items));
}

}  // namespace

// Renders the workspace and the layout window at 1400 × 900 into dump_ws.rgba and
// dump_layout.rgba. The content comes from "--ridu" if it has two operands, otherwise from
// "--fcs", otherwise the shell is drawn empty. Returns 1 if the workspace does not load or an
// image cannot be written.
int runDumpWin(const std::string& outDir, const std::vector<std::string>& arguments) {
    std::error_code ec;
    // The error is not examined here; a folder that could not be created shows up when an image is
    // written.
    fs::create_directories(outDir, ec);
    gWsW = 1400;
    gWsH = 900;
    gSwapW = 1400;
    gSwapH = 900;
    if (const auto workspace = operands(arguments, "--ridu", 2)) {
        if (!loadWorkspaceIntoShell((*workspace)[0], (*workspace)[1], -1)) {
            say("DUMP: the workspace did not load: " + (*workspace)[0]);
            return 1;
        }
        // As a double-click on the first sample row of the tree opens it.
        if (std::find(arguments.begin(), arguments.end(), "--openpanel") != arguments.end())
            for (const GateTreeRow& row : *gGateTreeRows)
                if (const auto* sample = std::get_if<GateTreeRow::Sample>(&row.kind)) {
                    openGraphPanelWin(sample->fileName, std::nullopt);
                    // Leaving at once opens one panel only, and the loop never continues over rows
                    // that the call might have changed.
                    break;
                }
    } else if (operands(arguments, "--fcs", 1)) {
        importDumpFCSFiles(arguments);
        if (std::find(arguments.begin(), arguments.end(), "--openpanel") != arguments.end())
            dumpOpenedPanel(std::find(arguments.begin(), arguments.end(), "--opengear") != arguments.end());
    } else {
        buildChrome(false);
    }

    buildLayoutChromeTile();
    ensureDefaultLayoutDocWin();
    bool written = true;
    if (std::optional<WorkspacePaintTiles> ws = buildGraphPanelTilesWin())
        written = writeDumpRendering(outDir, "dump_ws.rgba", ws->tiles, ws->clips) && written;

    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
    const float left = gLayoutChrome->contentLeft, top = gLayoutChrome->contentTop;
    const float sheetW = gSheetW, sheetH = gSheetH;
    if (sheetW > 0 && sheetH > 0) {
        // The page fitted to the layout area's width with 1 cm on each side.
        const float fit = (1400 - left - 75.59055f) / sheetW;
        // The globals are set before the plots are rendered, and the ruler below reads them too.
        // Only the width decides the scale, so a tall page can run past the bottom, where the clip
        // cuts it. When the sheet has no size, they keep their earlier values.
        gLayoutFit = fit;
        gLayoutOffX = left + 37.795277f * fit;
        gLayoutOffY = top + 37.795277f * fit;
        // Comes before the tiles are gathered, so that what it renders can be part of the list.
        renderVisibleStalePlotsWin(false);
        const auto whole = [](float v) { return base::clampToInt64(static_cast<double>(v)); };
        // The area to the right of and below the chrome: left = 60 and top = 40 give 1340 × 860.
        // The lower bound of 1 keeps the size positive when the chrome fills the window.
        const TileScissor clip{whole(left), whole(top), std::max<int64_t>(1, 1400 - whole(left)),
                               std::max<int64_t>(1, 900 - whole(top))};
        const float offX = gLayoutOffX, offY = gLayoutOffY;
        if (const std::optional<SheetTile>& paper = gPaperTile) {
            tiles.push_back(placePageTileWin(paper->data, paper->sheet, std::nullopt, offX, fit, offY));
            // tiles and clips run in parallel, one clip entry per tile, so an addition to one
            // needs its counterpart in the other.
            clips.push_back(clip);
        }
        appendLayoutTilesAndBandsWin(tiles, clips, clip, offX, fit, offY);
        if (const std::optional<SheetTile>& caret = gTextCaretTile) {
            tiles.push_back(placePageTileWin(caret->data, caret->sheet, std::nullopt, offX, fit, offY));
            clips.push_back(clip);
        }
    }
    if (const std::optional<ChromeTile>& chrome = gLayoutChromeTile) {
        tiles.push_back(PlacedTile{chrome->data, 0, 0, 1400, 900, chrome->labels});
        // An empty entry: the chrome spans the whole window and must not be cut to the page area.
        // The rulers get the same below.
        clips.emplace_back();
    }
    if (std::optional<PlacedTile> rulers = buildLayoutRulerTileWin(gLayoutFit, gLayoutOffX, gLayoutOffY, left, top,
                                                                   1400, 900)) {
        tiles.push_back(std::move(*rulers));
        clips.emplace_back();
    }
    // The call stands before "&& written", so the layout image is attempted even if the workspace
    // image failed, and an earlier failure is still remembered.
    written = writeDumpRendering(outDir, "dump_layout.rgba", tiles, clips) && written;

    say("DUMP: ws + layout(" + std::to_string(gLayoutTiles->size()) + " tiles, sheet " + truncatedInteger(sheetW) +
        "x" + truncatedInteger(sheetH) + ") chromeGeom=" + std::to_string(gChrome->geom.size()) +
        " chromeGlyph=" + std::to_string(gChrome->glyph.size()) + " \u2192 " + outDir);
    return written ? 0 : 1;
}

// Makes the file-local operand lookup available to other code, with the same rules: first
// occurrence, exact name, empty result when too few arguments follow.
std::optional<std::vector<std::string>> developerSwitchOperandsWin(const std::vector<std::string>& arguments,
                                                                   std::string_view name, size_t count) {
    return operands(arguments, name, count);
}

// The order of the tests decides, not the order on the command line: with both "--dump" and
// "--checkfaws" given, the latter runs. A switch with too few operands is passed over. An empty
// result means no mode ran, which differs from exit code 0.
std::optional<int> runDeveloperModeWin(const std::vector<std::string>& arguments) {
    if (const auto o = operands(arguments, "--checkfaws", 2)) return runCheckFawsWin((*o)[0], (*o)[1]);
    if (const auto o = operands(arguments, "--dumphits", 5))
        return runDumpHitsWin((*o)[0], (*o)[1], (*o)[2], (*o)[3], (*o)[4]);
    if (const auto o = operands(arguments, "--dumpcursor", 1)) return runDumpCursorWin((*o)[0]);
    // Gets the whole argument list because it looks up its own further switches, such as "--ridu"
    // and "--openpanel".
    if (const auto o = operands(arguments, "--dump", 1)) return runDumpWin((*o)[0], arguments);
    if (const auto o = operands(arguments, "--dumppdf", 2)) {
        // The page is optional, so the switch is looked up again with three operands; if that
        // fails, an empty string stands for the first page.
        const auto page = operands(arguments, "--dumppdf", 3);
        return runDumpPdfWin((*o)[0], (*o)[1], page ? (*page)[2] : std::string());
    }
    return std::nullopt;
}
