/*
 * Maps DPI to a drawing scale, 144 giving 1.5, and picks the gate tools by plot type.
 */
#include "renderer/GraphPanelModel.h"

#include "VeziDova/plot/PlotCatalog.h"

float graphPanelScale(int64_t dpi) {
    return static_cast<float>(dpi <= 0 ? 96 : dpi) / 96.0f;
}

const std::vector<std::string_view>& GraphPanelState::gateToolIds() const {
    return PlotCatalog::gateTools(graphType == "hist");
}
