// Batch layouts: the plots of the active page repeated for every sample of a
// group on a page of their own.
#include <algorithm>
#include <cmath>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/plot/AxisResolver.h"
#include "VeziDova/plot/BatchTemplateLayout.h"

namespace {

// Design pixels.
constexpr double kDefaultW = BatchTemplateLayout::kDefaultFrameWidth;
constexpr double kDefaultH = BatchTemplateLayout::kDefaultFrameHeight;
// The X and Y margins are totals for both sides: an item 170 wide has its plot area start at 60
// and span 170 - 70 = 100, which leaves 10 on the right. Vertically, 8 above and 60 in total leave
// 52 below.
constexpr double kMarginLeft = 60, kMarginTop = 8, kMarginsX = 70, kMarginsY = 60;
constexpr double kSmallestSide = 10;
constexpr double kGap = 5;
constexpr double kPageMargin = 8;
// Every side must hold a value here, because resolvedPad dereferences them as the last fallback.
const FramePad kDefaultPad{29, 0, 0, 45};

// One template plot and its box (the plot area grown by its pad).
struct TB {
    PlotItem tmpl;
    FramePad pad;
    double bL = 0, bT = 0;  // the box from the item's position
    double L = 0, T = 0, R = 0, B = 0;
};

// Tests whether the sides are set, not their size: a pad with an explicit 0 on one side is not
// empty and still beats an override.
bool padIsEmpty(const FramePad& p) { return !p.left && !p.top && !p.right && !p.bottom; }

// The item's own pad wins, then the override under its id, then the default. The sources are not
// merged side by side; only sides left unset in the winner are filled from the default, so a pad
// with just left = 10 becomes 10, 0, 0, 45.
FramePad resolvedPad(const PlotItem& item, const std::map<std::string, FramePad>& overrides) {
    FramePad pad = kDefaultPad;
    if (item.framePad && !padIsEmpty(*item.framePad)) {
        pad = *item.framePad;
    } else if (item.id) {
        if (auto o = overrides.find(*item.id); o != overrides.end()) pad = o->second;
    }
    // All four sides are set on return, which templateBox relies on when it dereferences them.
    return {pad.left.value_or(*kDefaultPad.left), pad.top.value_or(*kDefaultPad.top),
            pad.right.value_or(*kDefaultPad.right), pad.bottom.value_or(*kDefaultPad.bottom)};
}

// Works out where the plot area lies inside the item and grows it by the pad. A 170 x 182 item
// with the default pad at position 0, 0 has 100 x 122 available, so the square side is 100, pl is
// 60 and pt is 11 + 8 = 19; the box runs from 31, 19 to 160, 164.
TB templateBox(const PlotItem& item, const std::map<std::string, FramePad>& overrides) {
    TB tb{item, resolvedPad(item, overrides)};
    double aw = item.w ? *item.w - kMarginsX : kDefaultW - kMarginsX;
    double ah = item.h ? *item.h - kMarginsY : kDefaultH - kMarginsY;
    double pl = kMarginLeft, pt = kMarginTop;
    if (item.freeAspect.value_or(false)) {
        aw = std::max(aw, kSmallestSide);
        ah = std::max(ah, kSmallestSide);
    } else {
        // Without free aspect the plot is a square centred in the available area. The floor of 10
        // keeps tiny items from giving a zero or negative side.
        const double side = std::max(std::min(aw, ah), kSmallestSide);
        pl = (aw - side) * 0.5 + kMarginLeft;
        pt = (ah - side) * 0.5 + kMarginTop;
        aw = ah = side;
    }
    const double x0 = item.x.value_or(0), y0 = item.y.value_or(0);
    tb.bL = pl - *tb.pad.left;
    tb.bT = pt - *tb.pad.top;
    tb.L = x0 + tb.bL;
    tb.T = y0 + tb.bT;
    tb.R = x0 + pl + aw + *tb.pad.right;
    tb.B = y0 + pt + ah + *tb.pad.bottom;
    return tb;
}

// A coefficient worth copying: true, a number other than 0, a text that is
// not empty, a list or an object.
bool meaningful(const std::optional<JSONValue>& v) {
    if (!v) return false;
    if (const bool* b = v->ifBool()) return *b;
    if (const double* n = v->ifNumber()) return *n != 0;
    if (const std::string* s = v->ifString()) return !s->empty();
    // JSON null ends up here and counts as false, while an empty list or object counts as true.
    return v->isArray() || v->isObject();
}

}  // namespace

int64_t OrvantaApp::makeBatchLayout(int64_t groupIndex, const std::string& arrangement, int64_t count,
                                    const std::map<std::string, FramePad>& padOverrides) {
    std::vector<std::string> samples;
    // An index out of range picks the nearest group. The inner max keeps the upper bound at 0 when
    // there are no groups, since clamp needs low <= high; the emptiness test below then prevents
    // the indexing.
    const int64_t g = std::clamp<int64_t>(groupIndex, 0, std::max<int64_t>(0, static_cast<int64_t>(groups_.size()) - 1));
    if (groups_.empty() || groups_[static_cast<size_t>(g)].all) {
        samples = order_;
    } else {
        for (const std::string& id : groups_[static_cast<size_t>(g)].fileIds)
            if (files_.contains(id)) samples.push_back(id);
    }
    samples = sortedFileIds(samples);
    if (samples.empty()) return 0;

    const Layout& page = layoutDoc_->activePage();
    // Holds copies, so nothing after addLayout has to read the source page again. Selected items
    // take precedence; with no match, the whole page is the template.
    std::vector<PlotItem> templates;
    const std::vector<std::string>& selected = page.selSetList();
    for (const PlotItem& item : page.itemsList())
        if (item.id && std::find(selected.begin(), selected.end(), *item.id) != selected.end()) templates.push_back(item);
    if (templates.empty())
        for (const PlotItem& item : page.itemsList()) templates.push_back(item);
    if (templates.empty()) {
        // The file selected in the tree may lie outside the group: it only supplies the template,
        // and the copies still go to the group's samples.
        const std::string sampleId = selTreeFileId && files_.contains(*selTreeFileId) ? *selTreeFileId : samples.front();
        const LoadedFile* file = loadedFile(sampleId);
        if (!file) return 0;
        // A population id is taken only together with its own file, so it is dropped when the
        // first sample stands in.
        const std::optional<std::string> pop =
            selTreeFileId && *selTreeFileId == sampleId ? selTreePopId : std::nullopt;
        const AxisResolution axes =
            AxisResolver::axesForBatch(sampleId, pop, file->gateMap(), file->channelList(), *this);
        PlotItem item;
        item.fileId = sampleId;
        item.popId = pop;
        item.xChan = axes.x;
        item.yChan = axes.y;
        item.graphType = axes.type.empty() ? "pseudo" : axes.type;
        item.x = 0;
        item.y = 0;
        item.w = 170;
        item.h = 182;
        templates.push_back(std::move(item));
    }

    std::vector<TB> boxes;
    std::vector<CGRect> footprints, frames;
    for (const PlotItem& item : templates) {
        boxes.push_back(templateBox(item, padOverrides));
        const TB& tb = boxes.back();
        footprints.emplace_back(tb.L, tb.T, tb.R - tb.L, tb.B - tb.T);
        frames.emplace_back(item.x.value_or(0), item.y.value_or(0), item.w.value_or(kDefaultW),
                            item.h.value_or(kDefaultH));
    }
    // Boxes, footprints and frames share one index order, and the offsets are read back by that
    // same index below.
    const BatchTemplateLayout::Block block = BatchTemplateLayout::templateBlock(footprints, frames, kGap);

    const int64_t n = static_cast<int64_t>(samples.size());
    // At least 1, because the row and column are computed by dividing by it.
    const int64_t c = std::max<int64_t>(1, count);
    // Any other text fills downwards. With a count of 2, sample k = 2 lands in row 1, column 0
    // when across, and in row 0, column 1 otherwise.
    const bool across = arrangement == "across";

    std::string popName = "All";
    const PlotItem& first = templates.front();
    if (first.fileId && first.popId)
        if (const GateObj* gate = findGate(*first.fileId, *first.popId)) popName = gate->name.value_or("pop");
    // Added only after the early returns, so those leave the document without a new page.
    layoutDoc_->addLayout("Batch: " + popName);

    int64_t made = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t row = across ? k / c : k % c;
        const int64_t column = across ? k % c : k / c;
        const std::string& sampleId = samples[static_cast<size_t>(k)];
        for (size_t j = 0; j < boxes.size(); ++j) {
            const TB& tb = boxes[j];
            const PlotItem& t = tb.tmpl;
            // A template without a file is not copied, yet its box has already counted towards the
            // block size.
            if (!t.fileId) continue;
            PlotItem item;
            item.fileId = sampleId;
            if (t.popId) {
                const LoadedFile* from = loadedFile(*t.fileId);
                const LoadedFile* to = loadedFile(sampleId);
                // The template's population id refers to its own file's gates, so it is mapped to
                // the sample's. If either file is not loaded the id stays unset.
                if (from && to) item.popId = GateModelOps::resolveNamePath(from->gateMap(), t.popId, to->gateMap(), to->gateIds());
            }
            // Settings are copied one by one: a PlotItem field not listed here keeps its default
            // in the copies, so a new display setting has to be added by hand.
            item.xChan = t.xChan;
            item.yChan = t.yChan;
            item.graphType = t.graphType;
            item.resolution = t.resolution;
            item.w = t.w;
            item.h = t.h;
            item.series = t.series;
            item.axisFont = t.axisFont;
            item.statFont = t.statFont;
            item.fnameFont = t.fnameFont;
            item.gateStyle = t.gateStyle;
            item.margins = t.margins;
            item.lp = t.lp;
            item.histHeightScale = t.histHeightScale;
            item.histNorm = t.histNorm;
            item.histSmooth = t.histSmooth;
            item.histSmoothAmount = t.histSmoothAmount;
            item.normalizeByCount = t.normalizeByCount;
            item.colorGamma = t.colorGamma;
            item.colorMode = t.colorMode;
            item.mfiAxis = t.mfiAxis;
            item.showMFI = t.showMFI;
            item.showGeoMean = t.showGeoMean;
            item.showMedianStat = t.showMedianStat;
            item.showMode = t.showMode;
            item.showPct = t.showPct;
            item.showGateNames = t.showGateNames;
            item.statNumOnly = t.statNumOnly;
            item.shortenFname = t.shortenFname;
            item.axisLabel_x = t.axisLabel_x;
            item.axisLabel_y = t.axisLabel_y;
            item.freeAspect = t.freeAspect;
            item.xCof = meaningful(t.xCof) ? *t.xCof : JSONValue(1000.0);
            item.yCof = meaningful(t.yCof) ? *t.yCof : JSONValue(1000.0);
            item.layoutDpi = t.layoutDpi && *t.layoutDpi != 0 ? *t.layoutDpi : 96.0;
            // Stores the resolved pad, so the copy carries the same four sides its spacing was
            // computed from.
            item.framePad = tb.pad;
            const CGVector offset = j < block.offsets.size() ? block.offsets[j] : CGVector{0, 0};
            // Each column moves the whole block by its width plus the gap: with a block 129 wide,
            // column 2 adds 2 * 134 = 268, then the page margin of 8.
            const double x = offset.dx + t.x.value_or(0) - block.origin.x +
                             static_cast<double>(column) * (block.size.width + kGap) + kPageMargin;
            const double y = offset.dy + t.y.value_or(0) - block.origin.y +
                             static_cast<double>(row) * (block.size.height + kGap) + kPageMargin;
            // Far-flung templates can sum past the range of a double; such a
            // copy would make every later save fail, so it is left out.
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            item.x = x;
            item.y = y;
            item.id = layoutDoc_->nextPlotItemId();
            layoutDoc_->appendPlotItem(std::move(item));
            // Counts plots, not samples: 3 samples with 2 usable templates give 6.
            ++made;
        }
    }
    call(onLayoutChanged);
    return made;
}
