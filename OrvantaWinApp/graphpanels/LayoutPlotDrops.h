#pragma once
// Carrying plots from the workspace window onto the current layout page: a
// graph panel's plot placed in the next cell of a three-column grid, a
// panel's configuration or a population dropped at a point (on a plot item of
// the same kind it joins that item, else it becomes a new item), several
// populations laid out as a grid from the drop point, and the plot item under
// a point of the page. What the Delete key of the workspace window acts on is
// described here too. Current document, UI thread.

#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/plot/AxisResolver.h"

// The gate selected in the front graph panel, the selected gate tree rows, or nothing.
struct DeleteKeyTargetWin {
    struct GateInPlot {
        std::string fileId;
        std::string gateId;
        bool operator==(const GateInPlot&) const = default;
    };
    struct TreeSelection {
        bool operator==(const TreeSelection&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<GateInPlot, TreeSelection, None> target = None{};
    bool operator==(const DeleteKeyTargetWin&) const = default;
};

// The panel's plot in the next free cell of the active page; the new item's
// id, none without a layout document.
std::optional<std::string> addPlotToLayoutWin(const GraphPanelState& panel);
// A panel dragged by its grip, dropped at a design point of the page.
bool addDraggedPanelPlotToLayoutWin(const GraphWinDragConfigWin& config, double x, double y);
// One population (none: all events) dropped at a design point.
bool addTreeRowPlotToLayoutWin(const std::string& fileId, const std::optional<std::string>& popId, double x,
                               double y);
// Several gate tree rows laid out in a three-column grid from the point; a
// row whose sample has no channel list leaves its cell empty.
bool addTreeRowPlotsToLayoutWin(const std::vector<CrossWinTreeRowWin>& rows, double x, double y);
// Places the configuration at the point: on the plot item there when their
// plot kinds agree, else as a new item; then refreshes the page's plots.
bool dropPlotIntoLayoutWin(const DropPlotConfig& config, const std::string& fileId, double x, double y);
// The topmost plot item of the active page under a design point.
std::optional<std::string> plotItemAtLayoutPointWin(double x, double y);
