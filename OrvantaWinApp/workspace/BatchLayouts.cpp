/*
 * Lays the plots of the active layout out again for a series of samples. The command takes the
 * template plots, measures label room for those without a pad of their own, has the builder add a
 * layout of copies, then fits print scale and zoom and refreshes the window. Templates and pads
 * must be read before the new layout is added, because the builder makes it the active one and
 * both are looked up through the active layout. The builder changes only the document; the window
 * state held in the globals is brought into line by the command afterwards.
 */
#include "OrvantaWinApp/workspace/BatchLayouts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/plot/BatchTemplateLayout.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "base/Utf.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Label room a template gets when nothing better is known.
constexpr double kDefaultPadLeft = 29;
constexpr double kDefaultPadTop = 0;
constexpr double kDefaultPadRight = 0;
constexpr double kDefaultPadBottom = 45;
// Space between neighbouring grid cells, also handed to the block computation for use among the
// templates. kCellMargin below is the distance of the first cell from the page's top left corner.
constexpr double kBlockGap = 5;
constexpr double kCellMargin = 8;

// The sides are optional values, so this asks whether a side is given, not whether it is non-zero:
// a pad with only left = 0 counts as the item's own and suppresses the measured one.
bool anySide(const FramePad& p) { return p.left || p.top || p.right || p.bottom; }

// The plot frame inside the item's box, in the item's own coordinates.
CGRect frameOf(const PlotItem& item, double defaultW, double defaultH) {
    // The defaults stand in only for a missing width or height. The result is relative to the
    // item, so callers add the item's x and y to get page coordinates.
    return PlotPayloadBuilder::plotRect(item.w.value_or(defaultW), item.h.value_or(defaultH),
                                        item.freeAspect.value_or(false));
}

// The active layout's plot items that are selected, in item order; all of
// them when none is.
std::vector<PlotItem> templatesOf(const LayoutDoc& doc) {
    // Selected ids that belong to no plot item are ignored, so a selection of other objects alone
    // still yields all plots. An item without an id can never be picked.
    const Layout layout = doc.currentLayout();
    const std::vector<std::string> ids = doc.selectedIds();
    const std::set<std::string> selected(ids.begin(), ids.end());
    std::vector<PlotItem> all, picked;
    for (const PlotItem& item : layout.itemsList()) {
        all.push_back(item);
        if (item.id && selected.count(*item.id)) picked.push_back(item);
    }
    return picked.empty() ? all : picked;
}

// The batch samples in the sample list's order.
std::vector<std::string> batchSamples(int64_t groupIndex) {
    const std::set<std::string>& registered = *gRegisteredSamples;
    const std::vector<WsGroup>& groups = *gGroups;
    std::set<std::string> wanted;
    // Group numbers start at 1: with three groups, 1 to 3 choose entries 0 to 2, while 0 and 4
    // fall through to all registered samples. A valid group with no registered member gives an
    // empty list, not all samples.
    if (groupIndex - 1 >= 0 && groupIndex - 1 < static_cast<int64_t>(groups.size())) {
        for (const std::string& name : groups[static_cast<size_t>(groupIndex - 1)].fileNames)
            if (registered.count(name)) wanted.insert(name);
    } else {
        wanted = registered;
    }
    std::vector<std::string> out;
    // The set only answers membership; the order comes from walking the sorted entries, so a
    // wanted name that is not among them is dropped.
    for (const GateTreeSampleEntry& entry : sortedSampleEntriesWin())
        if (wanted.count(entry.first)) out.push_back(entry.first);
    return out;
}

// "Batch: " and the first template's population name, or "All".
std::string batchLayoutName(const PlotItem& first) {
    // The name stays "All" if any link from population to sample to gate is missing; a gate that
    // is found but has no name gives "pop".
    std::string name = "All";
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    if (first.popId && first._fname && flow) {
        const auto file = flow->files.find(*first._fname);
        if (file != flow->files.end()) {
            const auto gate = file->second.gates.find(*first.popId);
            if (gate != file->second.gates.end()) name = gate->second.name.value_or("pop");
        }
    }
    return "Batch: " + name;
}

// A coefficient that is absent, null, false, zero or empty becomes 1000.
JSONValue coefficientOr1000(const std::optional<JSONValue>& v) {
    // Other values pass unchanged, among them true and the string "0".
    if (!v || v->isNull()) return JSONValue(1000);
    if (const bool* b = v->ifBool(); b && !*b) return JSONValue(1000);
    if (const double* d = v->ifNumber(); d && *d == 0) return JSONValue(1000);
    if (const std::string* s = v->ifString(); s && s->empty()) return JSONValue(1000);
    return *v;
}

struct TemplateBox {
    PlotItem tmpl;
    std::optional<FramePad> chosenPad;  // own or computed, sides as they were
    // Edges of the padded frame in page coordinates; R and B are positions, not sizes.
    double L = 0, T = 0, R = 0, B = 0;
};

// Returns minus infinity for a layout without plots, so callers must test the result before
// dividing by it. Only the plot frame and the right pad count, with a missing pad taken as 0.
double measuredRightEdge(const Layout& layout) {
    double right = -std::numeric_limits<double>::infinity();
    for (const PlotItem& item : layout.itemsList()) {
        const CGRect frame = frameOf(item, 0, 0);
        const double padRight = item.framePad ? item.framePad->right.value_or(0) : 0;
        right = std::max(right, item.x.value_or(0) + frame.origin.x + frame.size.width + padRight);
    }
    return right;
}

// Reads the width from text such as "794x1123", giving 794. "auto" or text without an x gives
// 1100, and an unreadable width gives 794. Leading x characters are skipped, so "x500" gives 500.
double paperWidthOf(const std::optional<std::string>& paper) {
    const std::string text = paper.value_or("794x1123");
    if (text == "auto" || text.find('x') == std::string::npos) return 1100;
    size_t start = 0;
    while (start < text.size() && text[start] == 'x') ++start;
    const size_t end = text.find('x', start);
    const std::string first = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (first.empty()) return 794;
    char* stop = nullptr;
    const double w = std::strtod(first.c_str(), &stop);
    if (stop == first.c_str() || !std::isfinite(w)) return 794;
    return w;
}

}  // namespace

FramePad batchTemplatePaddingWin(const PlotItem& tmpl, double margin) {
    // With a margin of 2 the fallback is 31 left, 2 top, 2 right and 47 bottom.
    const FramePad fallback{kDefaultPadLeft + margin, kDefaultPadTop + margin, kDefaultPadRight + margin,
                            kDefaultPadBottom + margin};
    if (!tmpl.fileId || !gRegisteredSamples->count(*tmpl.fileId)) return fallback;
    const std::string& sample = *tmpl.fileId;
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(sample);
    if (!channels) return fallback;
    const CGRect frame = frameOf(tmpl, 0, 0);
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    const FlowWorkspace workspace = flow ? *flow : FlowWorkspace();
    FileWs fileWs;
    if (const auto known = workspace.files.find(sample); known != workspace.files.end()) fileWs = known->second;
    // A sample without a recorded version or event count is labelled as version 1 with a total of
    // 0.
    const auto version = gFileDataVer->find(sample);
    const auto total = gSampleCounts->find(sample);
    const std::vector<PlotLabels::Label> labels = PlotLabels::labelsForPlot(
        tmpl, workspace, fileWs, *channels, sample, version == gFileDataVer->end() ? 1 : version->second,
        total == gSampleCounts->end() ? 0 : total->second, store);

    AnnotFontResolver& fonts = *AnnotFontResolver::shared();
    // The extents start at the frame's own edges, so a label lying inside the frame adds no room.
    double left = frame.origin.x, top = frame.origin.y;
    double right = frame.origin.x + frame.size.width, bottom = frame.origin.y + frame.size.height;
    for (const PlotLabels::Label& label : labels) {
        // Points become pixels at 96 dpi: a 12 pt label is 16 px with a line height of 20 px.
        const double px = label.fontPt * 4.0 / 3.0;
        const double lineHeight = px * 1.25;
        double width = 0;
        size_t lines = 0, start = 0;
        // Measures the widest line and counts the lines. Empty text counts as one line, and a
        // trailing newline adds an empty one, so the height is never zero for a real font size.
        while (true) {
            const size_t end = label.text.find('\n', start);
            const std::string_view line =
                std::string_view(label.text).substr(start, end == std::string::npos ? std::string::npos : end - start);
            width = std::max(width, fonts.textWidth(line, 0, label.bold, false, px));
            ++lines;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        const double height = static_cast<double>(lines) * lineHeight;
        double x0 = label.x, x1 = label.x + width, y0 = label.y, y1 = label.y + height;
        // Any non-zero rotation is treated as a quarter turn with the text running upwards from
        // its anchor, so width and height swap. A label 50 wide and 20 high at (10, 100) covers x
        // 10 to 30 and y 50 to 100.
        if (label.rotate != 0) {
            x1 = label.x + height;
            y0 = label.y - width;
            y1 = label.y;
        }
        // A boxed label takes 3 more units on the left and right only.
        if (label.box) {
            x0 -= 3;
            x1 += 3;
        }
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
    // Each side is the margin plus how far the labels overhang the frame there. With the frame's
    // left edge at 40, the leftmost label at 15 and a margin of 2, the left side is 27.
    return FramePad{margin + std::max(0.0, frame.origin.x - left), margin + std::max(0.0, frame.origin.y - top),
                    margin + std::max(0.0, right - (frame.origin.x + frame.size.width)),
                    margin + std::max(0.0, bottom - (frame.origin.y + frame.size.height))};
}

int64_t buildBatchLayoutsWin(int64_t groupIndex, const std::string& order, int64_t count,
                             const std::map<std::string, FramePad>& computedPads) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return 0;
    const std::vector<std::string> samples = batchSamples(groupIndex);
    if (samples.empty()) return 0;
    // These are copies taken from the layout that is active now; addLayout below switches to the
    // new one.
    std::vector<PlotItem> templates = templatesOf(*doc);
    if (templates.empty()) {
        // Nothing arranged: a stand-in template of the selected (or first)
        // sample. It names no sample of its own, so no copy is placed, and
        // the layout stays empty.
        const std::string sample = gRegisteredSamples->count(*gSelectedSample) ? *gSelectedSample : samples.front();
        // Leaves before addLayout, so the document is unchanged when the sample's channels cannot
        // be had.
        if (!NativeFcsStore::shared()->channels(sample)) return 0;
        PlotItem stand;
        stand.fileId = sample;
        stand.graphType = "pseudo";
        stand.x = 0;
        stand.y = 0;
        stand.w = 170;
        stand.h = 182;
        templates.push_back(std::move(stand));
    }
    // Also keeps the divisions that find column and row away from zero.
    const int64_t perLine = std::max<int64_t>(count, 1);
    const bool across = order == "across";

    std::vector<TemplateBox> boxes;
    std::vector<CGRect> content, frames;
    for (const PlotItem& t : templates) {
        TemplateBox tb;
        tb.tmpl = t;
        // The template's own pad wins over a computed one. With neither, chosenPad stays empty and
        // the default room applies.
        if (t.framePad && anySide(*t.framePad)) {
            tb.chosenPad = *t.framePad;
        } else if (t.id) {
            if (const auto found = computedPads.find(*t.id); found != computedPads.end()) tb.chosenPad = found->second;
        }
        // Missing sides get defaults for sizing the block only; chosenPad itself is not filled in
        // and goes to the copies as it is.
        const FramePad pad = tb.chosenPad.value_or(FramePad{});
        const double padL = pad.left.value_or(kDefaultPadLeft), padT = pad.top.value_or(kDefaultPadTop);
        const double padR = pad.right.value_or(kDefaultPadRight), padB = pad.bottom.value_or(kDefaultPadBottom);
        const CGRect f = frameOf(t, BatchTemplateLayout::kDefaultFrameWidth, BatchTemplateLayout::kDefaultFrameHeight);
        const double x = t.x.value_or(0), y = t.y.value_or(0);
        tb.L = x + f.origin.x - padL;
        tb.T = y + f.origin.y - padT;
        tb.R = x + f.origin.x + f.size.width + padR;
        tb.B = y + f.origin.y + f.size.height + padB;
        // content, frames and boxes are filled in step, so one index names the same template in
        // all three and in the block's offsets.
        content.emplace_back(tb.L, tb.T, tb.R - tb.L, tb.B - tb.T);
        frames.emplace_back(x, y, t.w.value_or(BatchTemplateLayout::kDefaultFrameWidth),
                            t.h.value_or(BatchTemplateLayout::kDefaultFrameHeight));
        boxes.push_back(std::move(tb));
    }
    const BatchTemplateLayout::Block block = BatchTemplateLayout::templateBlock(content, frames, kBlockGap);

    doc->addLayout(batchLayoutName(templates.front()));
    int64_t created = 0;
    for (size_t m = 0; m < samples.size(); ++m) {
        const int64_t M = static_cast<int64_t>(m);
        // With 3 per line, the sixth sample (m = 5) lands in column 2, row 1 when filling across,
        // and in column 1, row 2 otherwise.
        const int64_t column = across ? M % perLine : M / perLine;
        const int64_t row = across ? M / perLine : M % perLine;
        // With a block 200 wide, column 2 starts at 8 + 2 × 205 = 418.
        const double cellX = kCellMargin + static_cast<double>(column) * (block.size.width + kBlockGap);
        const double cellY = kCellMargin + static_cast<double>(row) * (block.size.height + kBlockGap);
        const std::string& sample = samples[m];
        for (size_t i = 0; i < boxes.size(); ++i) {
            const PlotItem& t = boxes[i].tmpl;
            // A template without a sample name makes no copy, yet its box has already counted
            // towards the block's size.
            if (!t._fname) continue;
            const CGVector offset = i < block.offsets.size() ? block.offsets[i] : CGVector();
            // Fields are carried over one by one and the id is left out on purpose of a distinct
            // item. A field newly added to PlotItem keeps its default in batch copies until it is
            // listed here.
            PlotItem copy;
            copy.fileId = sample;
            copy._fname = sample;
            // Gates are stored per sample, so the template's population id has to be translated to
            // the target sample's.
            copy.popId = t.popId ? populationNamePathWin(t.popId, *t._fname, sample) : std::nullopt;
            copy.x = cellX + t.x.value_or(0) + offset.dx - block.origin.x;
            copy.y = cellY + t.y.value_or(0) + offset.dy - block.origin.y;
            copy.framePad = boxes[i].chosenPad.value_or(
                FramePad{kDefaultPadLeft, kDefaultPadTop, kDefaultPadRight, kDefaultPadBottom});
            copy.xCof = coefficientOr1000(t.xCof);
            copy.yCof = coefficientOr1000(t.yCof);
            copy.layoutDpi = (t.layoutDpi && *t.layoutDpi != 0) ? *t.layoutDpi : 96.0;
            copy.xChan = t.xChan;
            copy.yChan = t.yChan;
            copy.graphType = t.graphType;
            copy.resolution = t.resolution;
            copy.w = t.w;
            copy.h = t.h;
            copy.series = t.series;
            copy.gateStyle = t.gateStyle;
            copy.margins = t.margins;
            copy.lp = t.lp;
            copy.histHeightScale = t.histHeightScale;
            copy.histNorm = t.histNorm;
            copy.histSmooth = t.histSmooth;
            copy.histSmoothAmount = t.histSmoothAmount;
            copy.normalizeByCount = t.normalizeByCount;
            copy.colorGamma = t.colorGamma;
            copy.colorMode = t.colorMode;
            copy.mfiAxis = t.mfiAxis;
            copy.showMFI = t.showMFI;
            copy.showGeoMean = t.showGeoMean;
            copy.showMedianStat = t.showMedianStat;
            copy.showMode = t.showMode;
            copy.showPct = t.showPct;
            copy.showGateNames = t.showGateNames;
            copy.statNumOnly = t.statNumOnly;
            copy.shortenFname = t.shortenFname;
            copy.axisFont = t.axisFont;
            copy.statFont = t.statFont;
            copy.fnameFont = t.fnameFont;
            copy.axisLabel_x = t.axisLabel_x;
            copy.axisLabel_y = t.axisLabel_y;
            copy.freeAspect = t.freeAspect;
            doc->addPlotItem(std::move(copy));
            ++created;
        }
    }
    return created;
}

void fitToBatchContentWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    Layout layout = doc->currentLayout();
    const double right = measuredRightEdge(layout);
    // Catches the minus infinity of a layout without plots, as well as plots that end at or left
    // of the page's origin.
    if (!(right > 0)) {
        gLayoutZoomSet = false;
        return;
    }
    const double paperW = paperWidthOf(layout.paper);
    // Leaves 5 % slack and never enlarges: on paper 794 wide, a right edge of 1512 gives 50 %,
    // while 400 would give 189 and is held at 100. The layout is a local copy, so the scale takes
    // effect only with the commit, which comes before the tiles are rebuilt.
    layout.printScale = std::clamp(std::round(paperW * 100.0 / (right * 1.05)), 10.0, 100.0);
    doc->commitCurrentLayout(std::move(layout));
    rebuildLayoutTilesFromDoc(true);
    // Without a drawable width there is nothing to fit to, so the zoom is left unset. Otherwise a
    // window 1000 wide and a right edge of 1512 give a zoom of about 0.60.
    if (gSwapW.get() >= 1) {
        const double fit = static_cast<double>(gSwapW.get()) / (right * 1.1);
        gLayoutFit = static_cast<float>(std::max(std::min(fit, 29.2), 0.05));
        gLayoutScrollX = -37.795277f;
        gLayoutScrollY = -37.795277f;
        gLayoutZoomSet = true;
    } else {
        gLayoutZoomSet = false;
    }
}

void runBatchLayoutFromTemplateWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    std::map<std::string, FramePad> pads;
    // The builder calls templatesOf again on the same, still active layout, so the ids used as
    // keys here match its templates.
    for (const PlotItem& t : templatesOf(*doc))
        if (t.id && !(t.framePad && anySide(*t.framePad))) pads[*t.id] = batchTemplatePaddingWin(t, 2);
    const int64_t created = buildBatchLayoutsWin(gBatchGroupIndex.get(), gBatchOrder.get(), gBatchCount.get(), pads);
    // Returns before any window state is touched, even if the builder has added an empty layout.
    // The message asks the user to place template plots first.
    if (created == 0) {
        const std::u16string text =
            base::utf8ToUtf16(AppLocalization::lookup("テンプレートのプロットを配置してから実行してください。"));
        const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("バッチ生成"));
        MessageBoxW(gLayoutHwnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The document already has the new layout active; the shell's index must follow before the tab
    // titles and tiles are rebuilt.
    gCurLayout = doc->activeLayout();
    refreshLayoutTabTitles();
    if (gBackend.get()) gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    rebuildLayoutTilesFromDoc(true);
    const Layout batch = doc->currentLayout();
    for (const PlotItem& item : batch.itemsList()) renderLayoutTileWinAsync(item);
    fitToBatchContentWin();
    // The paper and chrome come after the fit, which changes the print scale, zoom and scroll
    // position.
    buildPaperTile();
    buildLayoutChromeTile();
    // The check matters because InvalidateRect with a null handle invalidates every window in
    // Win32.
    if (gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, TRUE);
    updateWindowTitlesWin();
}
