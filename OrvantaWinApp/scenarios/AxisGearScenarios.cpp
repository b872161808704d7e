// The axis settings popup's sliders: the ranges and scales of their rows.

#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioLines.h"
#include "renderer/AxisGearPopup.h"

namespace {

AxisGearSliderRow sliderRow(std::string_view kind, double range, std::string_view key) {
    for (const AxisGearSliderRow& row : axisGearSliderRows(kind, range))
        if (row.key == key) return row;
    failAndExitWin("UITEST FAIL: axis_gear_scale_parity no slider row " + std::string(key));
}

}  // namespace

void scenarioAxisGearScaleParityWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT axis_gear_scale_parity: ";
    const AxisGearSliderRow pos = sliderRow("biex", 262144, "fjPos");
    printScenarioLineWin(p + "Positive Decades lo=" + scenarioValue(pos.min) + " hi=" + scenarioValue(pos.max) +
                         " (expect 2.0/7.0)");
    if (pos.min != 2 || pos.max != 7) failAndExitWin("UITEST FAIL: fjPos 範囲が mac と違う");
    const AxisGearSliderRow neg = sliderRow("biex", 262144, "fjNeg");
    printScenarioLineWin(p + "Extra Neg. Decades lo=" + scenarioValue(neg.min) + " hi=" + scenarioValue(neg.max) +
                         " (expect 0.0/2.0)");
    if (neg.min != 0 || neg.max != 2) failAndExitWin("UITEST FAIL: fjNeg 範囲が mac と違う");

    const AxisGearSliderRow width = sliderRow("biex", 262144, "fjWidth");
    const double low = axisGearValueFromFraction(0.0f, width.min, width.max, width.scale);
    const double mid = axisGearValueFromFraction(0.5f, width.min, width.max, width.scale);
    const double high = axisGearValueFromFraction(1.0f, width.min, width.max, width.scale);
    printScenarioLineWin(p + "Width Basis v01=0/0.5/1 → " + scenarioValue(low) + "/" + scenarioValue(mid) + "/" +
                         scenarioValue(high) + " (expect " + scenarioValue(-1.0) + "/" +
                         scenarioValue(-31.622776601683793) + "/" + scenarioValue(-1000.0) + ")");
    if (!(std::fabs(low + 1) < 1e-9) || !(std::fabs(mid + 31.622776601683793) < 1e-6) ||
        !(std::fabs(high + 1000) < 1e-6))
        failAndExitWin("UITEST FAIL: Width Basis の目盛りが mac(-10^t) と違う");
    const float f = axisGearFractionFromValue(mid, width.min, width.max, width.scale);
    printScenarioLineWin(p + "Width Basis 往復 v01=" + scenarioValue(double{f}) + " (expect 0.5)");
    if (!(std::fabs(f - 0.5) < 1e-6)) failAndExitWin("UITEST FAIL: Width Basis の往復が壊れている");

    const double hiSmall = sliderRow("log", 1024, "logMax").max;
    const double hiBig = sliderRow("log", 1048576, "logMax").max;
    const double hiDefault = sliderRow("log", 262144, "logMax").max;
    printScenarioLineWin(p + "Log上限 range=1024 → hi=" + scenarioValue(hiSmall) + " (expect " +
                         scenarioValue(10000.0) + ") / range=1048576 → hi=" + scenarioValue(hiBig) + " (expect " +
                         scenarioValue(1.0e7) + ")");
    if (!(std::fabs(hiSmall - 1e4) < 1) || !(std::fabs(hiBig - 1e7) < 1))
        failAndExitWin("UITEST FAIL: Log 上限が mac の maxExp 式に一致しない");
    printScenarioLineWin(p + "Log上限がレンジで変わる small=" + scenarioValue(hiSmall) + " big=" + scenarioValue(hiBig) +
                         " 既定=" + scenarioValue(hiDefault) + " (expect small<big・固定値でない)");
    if (!(hiSmall < hiBig)) failAndExitWin("UITEST FAIL: Log 上限がレンジに追従していない(従来は 262144 固定)");
    printScenarioLineWin("UITEST PASS: axis_gear_scale_parity");
}
