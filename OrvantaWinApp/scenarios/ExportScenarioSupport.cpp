/*
 * Builds the page, sample and plot that the export scenarios work on, and holds the checks they
 * make on the written bytes. Nearly all the page helpers act on the shared gLayoutDoc and do
 * nothing, or return an empty result, when there is no document. setUpExportPageWin shows the
 * order the steps need: the objects are committed first, then the sample is written and imported,
 * then a plot item naming that sample is added, rendered and dumped. The byte and font checks
 * touch no document state and can be called at any point.
 */
#include "OrvantaWinApp/scenarios/ExportScenarioSupport.h"

#include <algorithm>
#include <system_error>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/Win32.h"

namespace fs = std::filesystem;

namespace {

// The closed green triangle of the one-layout exports.
Annotation exportTriangle() {
    Annotation a = exportObjectWin("polygon");
    a.points = std::vector<std::vector<double>>{{250, 50}, {320, 50}, {285, 110}};
    a.closed = true;
    a.color = "#006600";
    a.size = 2;
    a.fillColor = "#00cc66";
    a.fillOpacity = 0.6;
    return a;
}

// With 300 events the last fraction is 299/300, which gives about (199333, 149500), so the rising
// line stays below the 262144 range of both channels.
std::vector<double> risingExportEvent(double d) { return {d * 200000, d * 150000}; }

}  // namespace

Annotation exportObjectWin(const std::string& type) {
    Annotation a;
    // Without a document the object keeps its default id, so a caller that needs an id must have a
    // layout document first.
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) a.id = doc->nextAnnotationId();
    a.type = type;
    return a;
}

Annotation exportRectWin(double x, double y, double w, double h, const std::string& color, double size) {
    Annotation a = exportObjectWin("rect");
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.color = color;
    a.size = size;
    return a;
}

Annotation exportTextWin(double x, double y, const std::string& text, double size,
                         const std::optional<std::string>& color) {
    Annotation a = exportObjectWin("text");
    a.x = x;
    a.y = y;
    a.text = text;
    a.size = size;
    a.color = color;
    return a;
}


std::vector<int64_t> allLayoutIndicesWin() {
    std::vector<int64_t> out;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The document is tested in the loop condition, so a missing one gives an empty list.
    for (int64_t i = 0; doc && i < static_cast<int64_t>(doc->layouts().size()); ++i) out.push_back(i);
    return out;
}

void replaceCurrentObjectsWin(const std::vector<Annotation>& objects) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The objects are swapped in a local Layout, which has to be committed before the redraw, as
    // the redraw works from the document.
    Layout layout = doc->currentLayout();
    layout.setAnnotsList(objects);
    doc->commitCurrentLayout(layout);
    redrawLayoutAfterEdit(true);  // the dumps show what was committed
}

std::optional<std::string> loadExportSampleWin(const fs::path& folder, int64_t count, ExportEventRuleWin rule) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a folder that cannot be made shows as no sample
    FixtureEvents events;
    // A negative count would turn into a huge size in the cast, so it is raised to 0 first. The
    // loop below then runs no times, and the division by count is never reached with 0.
    events.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    for (int64_t i = 0; i < count; ++i) events.push_back(rule(static_cast<double>(i) / static_cast<double>(count)));
    const FixtureChannels channels = {{"FSC-A", 262144}, {"SSC-A", 262144}};
    const fs::path path = folder / "S1.fcs";
    base::writeFileAtomically(path, writeSyntheticFCSFileWin(channels, events, std::nullopt));
    importFCSFilesWin(gWsFrameHwnd, {path.string()});
    const std::vector<std::string>& names = gSampleNames;
    // The name comes from the shared sample list and not from the path, so samples loaded earlier
    // can come before S1.fcs here.
    if (names.empty()) return std::nullopt;
    return names.front();
}

std::string addExportPlotItemWin(const std::string& sample, int64_t xChan, std::optional<int64_t> yChan,
                                 const std::string& graphType, double x, double y, double w, double h,
                                 std::optional<double> layoutDpi) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {};
    PlotItem item;
    item.fileId = sample;
    item._fname = sample;  // renders find the sample's file by this name
    item.xChan = xChan;
    item.yChan = yChan;
    item.graphType = graphType;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.layoutDpi = layoutDpi;
    // The undo step is pushed before the item is added, so undoing returns to the layout without
    // it.
    doc->pushUndo();
    return doc->addPlotItem(item);
}

void refreshExportPlotsWin(const std::string& sample) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // One list of items serves both the index rebuild and the wait, so the wait covers the same
    // items that were indexed.
    const std::vector<PlotItem> items = doc->currentLayout().itemsList().toVector();
    gPlotViewportIndex->rebuild(items);
    refreshLayoutItemsForFile(sample);
    // The refresh renews renders that exist; items never rendered get their
    // first render as the layout window would request it when shown.
    renderVisibleStalePlotsWin(false);
    // Tiles are rebuilt only after the wait, so that they pick up the finished renders. The limit
    // of 30.0 keeps a render that never arrives from blocking the run for good.
    waitForItemPlotsWin(items, 30.0);
    rebuildLayoutTilesFromDoc(true);
}

std::string setUpExportPageWin(const fs::path& outDir, const std::vector<Annotation>& texts, bool opaqueFill,
                               const std::string& folder, const std::string& dumpName) {
    Annotation rect = exportRectWin(50, 50, 120, 80, "#112233", 2);
    rect.fillColor = "#ff8800";
    // Without opaqueFill the opacity is left unset, so an export can be tried with both a missing
    // and an explicit value.
    if (opaqueFill) rect.fillOpacity = 1;
    std::vector<Annotation> objects{rect};
    objects.insert(objects.end(), texts.begin(), texts.end());
    objects.push_back(exportTriangle());
    replaceCurrentObjectsWin(objects);
    const std::optional<std::string> sample = loadExportSampleWin(outDir / folder, 300, risingExportEvent);
    // The dereferences below rely on failAndExitWin not returning.
    if (!sample) failAndExitWin("UITEST FAIL: no sample loaded");
    const std::string item = addExportPlotItemWin(*sample, 0, 1, "dot", 400, 50, 220, 230, std::nullopt);
    refreshExportPlotsWin(*sample);
    dumpLayoutRenderRGBAWin(outDir, dumpName, 1400, 900);
    return item;
}

void writeExportReportedWin(const fs::path& path, std::span<const uint8_t> bytes, const std::string& prefix) {
    // A value here is the failure reason; an empty optional means the file was written.
    if (const std::optional<std::string> error = writeExportFileWin(path, bytes))
        printScenarioLineWin("UITEST FAIL: write failed " + *error);
    else
        printScenarioLineWin(prefix + "wrote " + path.string());
}

bool dataContainsBytesWin(std::span<const uint8_t> haystack, std::span<const uint8_t> needle) {
    // std::search reports an empty needle as found at the start, so that case is turned into false
    // beforehand.
    if (needle.empty() || needle.size() > haystack.size()) return false;
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Compares each buffer with those after it. An empty list or a single buffer counts as distinct,
// while two empty buffers count as equal.
bool allPairwiseDistinctWin(const std::vector<std::vector<uint8_t>>& buffers) {
    for (size_t i = 0; i < buffers.size(); ++i)
        for (size_t j = i + 1; j < buffers.size(); ++j)
            if (buffers[i] == buffers[j]) return false;
    return true;
}

std::optional<std::string> resolvedFontFaceWin(const std::string& faceName) {
    const HDC dc = GetDC(nullptr);
    if (!dc) return std::nullopt;
    const std::u16string face = base::utf8ToUtf16(faceName);
    // The negative height asks for a character height of 16 pixels instead of a cell height. GDI
    // substitutes another font when the face is not installed, which is why the selected face is
    // read back.
    const HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
    if (!font) {
        ReleaseDC(nullptr, dc);
        return std::nullopt;
    }
    const HGDIOBJ previous = SelectObject(dc, font);
    WCHAR buffer[128] = {};
    const int n = GetTextFaceW(dc, 128, buffer);
    std::optional<std::string> out;
    // The count includes the terminating null: "Arial" gives 6, and 5 characters are kept. A count
    // of 0 means failure and leaves the result empty.
    if (n >= 1 && n <= 128) out = base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(n - 1)));
    // The old font goes back into the device context before the deletion, because a font must not
    // be deleted while it is selected.
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return out;
}

// A missing file and an empty one give the same result, so callers cannot tell them apart.
std::vector<uint8_t> fileBytesOrEmptyWin(const fs::path& path) {
    const std::optional<std::string> text = base::readFile(path);
    if (!text) return {};
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::string repairedUtf8TextWin(std::span<const uint8_t> bytes) {
    return base::repairUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool bytesStartWithWin(std::span<const uint8_t> bytes, std::string_view head) {
    // The size test keeps std::equal from reading past the end. The cast matters for bytes from
    // 0x80 up: where char is signed, 0xEF would be -17 and never equal 239.
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin(), [](char c, uint8_t b) {
               return static_cast<uint8_t>(c) == b;
           });
}

std::optional<std::string> writeExportFileWin(const fs::path& path, std::span<const uint8_t> bytes) {
    std::string error;
    if (base::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                  &error))
        return std::nullopt;
    // A failure without a description still gets a text, so the reported reason is never blank.
    return error.empty() ? std::string("write failed") : error;
}
