#pragma once
// The built-in scenario runner's entry: "--uitest SCENARIO OUT" runs a named
// scenario and ends the process.

#include <optional>
#include <string>
#include <vector>

// Nothing unless the arguments hold "--uitest" with a scenario and an output
// folder; then the exit code of the run. This build knows no scenario: it
// says so and fails.
std::optional<int> runUITestScenariosWin(const std::vector<std::string>& arguments);
