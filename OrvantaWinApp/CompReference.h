#pragma once
// The compensation editor's reference sample and population. UI thread,
// current document.

#include <string>

#include "OrvantaWinApp/DocumentState.h"

// The population as the header shows it: "ungated（全細胞）" (localised)
// without gCompPopId, else the gate's name, else the id itself.
std::string compPopulationNameWin();
