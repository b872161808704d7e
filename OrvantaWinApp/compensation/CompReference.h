#pragma once
// The compensation editor's reference sample and population: which sample's
// matrix is edited, reading its events off the UI thread, which of its gates
// gives the events of the cell plots, and the two popup menus that switch
// them. UI thread and current document, except the workers, which touch only
// the pending load of the document they were started for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/HandOff.h"

// At most this many events of the population enter the plots and values.
inline constexpr int64_t kCompMaxPopulation = 2500;
// Command ids of the two menus: the first entry of each.
inline constexpr UINT kCompFileMenuFirstId = 6600;
inline constexpr UINT kCompPopMenuFirstId = 6750;

// gSelectedSample while it is a registered sample, else the active group's
// first registered sample, else none.
std::optional<std::string> defaultCompReferenceFileWin();

// Chooses the reference sample (the default one without an id) with the
// population popId: takes its matrix (the workspace's, else the store's) and
// channels, fits and shows the window and starts reading its events. A
// sample without a matrix shows an empty grid and reads nothing; no sample,
// or one the store does not know, changes nothing.
void loadCompReferenceFcsWin(const std::optional<std::string>& fileId, const std::optional<std::string>& popId);

// Workers: read and parse the whole file. The first stores the result in the
// target document under gCompLoadResultLock and posts kMsgCompLoadResult to
// its window; the second applies it on the UI thread and leaves the group.
void loadCompReferenceWorkerWin(const std::filesystem::path& path, const std::set<std::string>& forceKeep,
                                const std::string& fileId, const HandOffTarget& target);
void loadCompReferenceWaitedWorkerWin(const std::filesystem::path& path, const std::set<std::string>& forceKeep,
                                      const std::string& fileId, std::shared_ptr<base::DispatchGroup> group);

// The UI-thread half of a read; a load of another sample than gCompFileId is
// dropped. Invalidates the window.
void applyPendingCompLoadWin(PendingCompLoad load);

// gCompPop: the events of gCompPopId in gCompFileId (all events without a
// gate, for an unknown one or when a column is missing), thinned evenly to
// kCompMaxPopulation.
void computeCompPopulationWin();
// Another population: recomputed and redrawn once the events are loaded.
void setCompPopulationWin(const std::optional<std::string>& popId);

// gCompVals from the current matrix and population.
void computeCompValuesWin();
// Keeps the selection on two visible channels: a selection whose row and
// column are both visible stays, else the first two visible channels, else
// none.
void validateCompSelectionWin();

// The menus' lists: the document's samples in the workspace's sort order,
// and the reference sample's gate ids in listing order that name a gate.
void rebuildCompFileOrderWin();
void rebuildCompGateOrderWin();
// "ungated（全細胞）" (localised), then each gate of gCompGateOrderSnapshot
// indented by one ideographic space per ancestor, named or by id.
std::vector<std::string> compPopulationMenuLabelsWin();
// The population as the header shows it: "ungated（全細胞）" (localised)
// without gCompPopId, else the gate's name, else the id itself.
std::string compPopulationNameWin();
std::string compReferenceDisplayNameWin();

// The popup menus under their selector hits ("comp:fileSel", "comp:popSel"),
// and what their commands do.
void showCompFileMenuWin();
void handleCompFileMenuCommandWin(UINT commandId);
void showCompPopulationMenuWin();
void handleCompPopulationMenuCommandWin(UINT commandId);

// The menus' items as (text, checked), in menu order; item i has command id
// first id + i.
struct CompMenuItem {
    std::string text;
    bool checked = false;
    bool operator==(const CompMenuItem&) const = default;
};
std::vector<CompMenuItem> compFileMenuItemsWin();
std::vector<CompMenuItem> compPopulationMenuItemsWin();
