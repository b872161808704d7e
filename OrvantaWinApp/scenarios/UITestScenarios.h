#pragma once
// The built-in scenario runner's entry: "--uitest SCENARIO OUT [ARG…]" makes
// the runner's window set, runs the named scenario and gives back the exit
// code for the program entry to return.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

// Nothing unless the arguments hold "--uitest" with a scenario and an output
// folder; then the run's exit code: 0 when the scenario reached its end (or
// skipped), 1 when it failed, when its window set could not be made, when
// the name is unknown or its scenario is not built into this program. It
// returns once the shell's workers are idle.
std::optional<int> runUITestScenariosWin(const std::vector<std::string>& arguments);

using ScenarioFunctionWin = void (*)(const ScenarioRun&);
struct ScenarioEntryWin {
    const char* name;
    ScenarioFunctionWin run;  // null while the scenario is not built
};
// The dispatch table, in dispatch order.
const std::vector<ScenarioEntryWin>& scenarioDispatchTableWin();
// The run of the table's entry of that name: its exit code, 1 with the
// "not built" line for an entry without a scenario, nothing when the table
// has no such name.
std::optional<int> runDispatchEntryWin(const std::vector<ScenarioEntryWin>& table, const ScenarioRun& run);
