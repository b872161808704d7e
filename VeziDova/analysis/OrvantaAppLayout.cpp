// What the model does with the layout pages of its document: plot items of
// its samples, the cached plot data they own, and whether anything is there.
#include <cmath>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/plot/PlotDataStore.h"

bool OrvantaApp::isPristine() const {
    if (!order_.empty() || wsDirty_) return false;
    for (const Layout& page : layoutDoc_->layouts())
        if (!page.itemsList().empty() || !page.annotsList().empty()) return false;
    return true;
}

std::optional<std::string> OrvantaApp::addPlotItem(const std::string& fileId, int64_t xChan, int64_t yChan,
                                                   const std::optional<std::string>& popId, double x, double y,
                                                   double w, double h, const std::string& graphType,
                                                   double layoutDpi) {
    // A number that is not finite would make every later save fail.
    for (double v : {x, y, w, h, layoutDpi})
        if (!std::isfinite(v)) return std::nullopt;
    PlotItem item;
    item.id = "np" + std::to_string(nextLayoutItemId_++);
    item.fileId = fileId;
    item.popId = popId;
    item.xChan = xChan;
    item.yChan = yChan;
    item.graphType = graphType;
    item.resolution = 256;
    item.layoutDpi = layoutDpi;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.z = 1;
    item.opaqueBg = true;
    layoutDoc_->pushUndo();
    std::string id = layoutDoc_->addPlotItem(std::move(item));
    call(onLayoutChanged);
    return id;
}

void OrvantaApp::evictPlotData(const std::set<std::string>& sampleIds) {
    if (sampleIds.empty()) return;
    PlotDataStore& cache = *services_.plotData;
    for (const Layout& page : layoutDoc_->layouts()) {
        for (const PlotItem& item : page.itemsList()) {
            if (item.id && item.fileId && sampleIds.contains(*item.fileId)) cache.remove(*item.id);
        }
    }
}
