#include "OrvantaWinApp/scenarios/UITestScenarios.h"

#include <iostream>

#include "OrvantaWinApp/startup/DumpModes.h"

std::optional<int> runUITestScenariosWin(const std::vector<std::string>& arguments) {
    const std::optional<std::vector<std::string>> operands = developerSwitchOperandsWin(arguments, "--uitest", 2);
    if (!operands) return std::nullopt;
    std::cout << "UITEST FAIL: unknown scenario " << (*operands)[0] << '\n' << std::flush;
    return 1;
}
