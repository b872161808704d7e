/*
 * Turns the compensation editor's population id into display text by finding its gate in the file
 * gCompFileId names.
 */
#include "OrvantaWinApp/CompReference.h"

#include "VeziDova/analysis/AppLocalization.h"

std::string compPopulationNameWin() {
    const std::optional<std::string>& popId = gCompPopId;
    if (!popId) return AppLocalization::lookup("ungated（全細胞）");
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (flow) {
        const auto file = flow->files.find(gCompFileId.get());
        if (file != flow->files.end()) {
            const auto it = file->second.gates.find(*popId);
            if (it != file->second.gates.end() && it->second.name) return *it->second.name;
        }
    }
    // Reached without a workspace, with an unknown file or gate, or with an unnamed gate.
    return *popId;
}
