// What the model does with the layout pages of its document.
#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/plot/PlotDataStore.h"

void OrvantaApp::evictPlotData(const std::set<std::string>& sampleIds) {
    if (sampleIds.empty()) return;
}
