#pragma once
// How many ruler units one inch holds in each unit the View menu offers. The
// ruler builder takes only this number, so the renderer never needs the
// shell's setting itself.

#include "OrvantaWinApp/startup/ShellState.h"

constexpr double unitsPerInch(RulerUnitWin unit) {
    switch (unit) {
        case RulerUnitWin::inch:
            return 1.0;
        case RulerUnitWin::cm:
            return 2.54;
    }
    return 2.54;
}
