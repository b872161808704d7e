// A workspace file's analysis part as the workspace window lists it: every
// sample's gates decoded and brought up to date, then the sample and gate
// rows built from them. Gate parents and listing orders come from the file,
// so they may loop, repeat or run arbitrarily deep.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "OrvantaWinApp/workspace/GateTree.h"
#include "VeziDova/import/flowjo/WorkspaceFileKind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WorkspaceFileDecoding decoded =
        decodeWorkspaceData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded.workspace) return 0;
    const FlowWorkspace flowWs = FlowWorkspace::fromJSON(decoded.workspace->extras);
    int64_t idx = 0;
    for (const auto& [name, file] : flowWs.files) {
        GateTreeFileSnap snap;
        snap.name = name;
        snap.idx = idx++;
        snap.gates = file.gates;
        snap.order = file.gateOrder;
        const std::vector<GateTreeRow> rows = gateTreeRowsForSnapWin(snap, false, -1, {}, flowWs, {});
        if (rows.empty()) __builtin_trap();  // the sample row is always there
    }
    return 0;
}
