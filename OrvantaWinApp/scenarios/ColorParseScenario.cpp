// The text layout's CSS colour parser on the inputs other programs' pages
// use: the keyword transparent, hsl(), a named colour and an eight-digit hex
// colour whose own alpha multiplies the default opacity.

#include <cmath>
#include <string>

#include "OrvantaWinApp/scenarios/ColorPickerScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "VeziDova/text/TextLayout.h"

namespace {

// Runs four colour strings through TextLayout::parseColor, prints each result beside its expected
// value and ends the run at the first mismatch. Each line is printed before its check, so the
// values behind a failure are in the output. The first three calls pass a default opacity of 1, so
// only the last one tests how the two alphas combine.
std::string colourText(const TextLayout::RGBA& c) {
    return "(" + scenarioFloatWin(c.r) + ", " + scenarioFloatWin(c.g) + ", " + scenarioFloatWin(c.b) + ", " +
           scenarioFloatWin(c.a) + ")";
}

// Alpha is left out of the test. Black, the result named in the failure texts, fails on r.
bool isRed(const TextLayout::RGBA& c) { return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f; }

}  // namespace

void scenarioParseColorCssCompatWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT parse_color_css_compat: ";
    const std::string f = "UITEST FAIL parse_color_css_compat: ";
    const TextLayout::RGBA transparent = TextLayout::parseColor("transparent", 1);
    printScenarioLineWin(p + "transparent -> " + colourText(transparent) + " (expect alpha=0)");
    if (transparent.a != 0) failAndExitWin(f + "transparentが不透明のまま(修正前の挙動)");
    const TextLayout::RGBA hsl = TextLayout::parseColor("hsl(0, 100%, 50%)", 1);
    printScenarioLineWin(p + "hsl(0,100%,50%) -> " + colourText(hsl) + " (expect 赤寄り r>>g,b)");
    if (!isRed(hsl)) failAndExitWin(f + "hsl()が解決されていない(黒のまま=修正前の挙動)");
    const TextLayout::RGBA named = TextLayout::parseColor("red", 1);
    printScenarioLineWin(p + "named 'red' -> " + colourText(named) + " (expect 赤)");
    if (!isRed(named)) failAndExitWin(f + "名前付き色が解決されていない(黒のまま=修正前の挙動)");
    const TextLayout::RGBA hex = TextLayout::parseColor("#ff000080", 0.5);
    // Hex 80 is 128, so the product is about 0.251. Dropping either factor gives about 0.5, far
    // outside the tolerance.
    const float expected = 128.0f / 255.0f * 0.5f;
    printScenarioLineWin(p + "#ff000080 defAlpha=0.5 -> alpha=" + scenarioFloatWin(hex.a) + " (expect " +
                         scenarioFloatWin(expected) + "=8桁hexのalphaとdefAlphaが乗算)");
    // Written as a negated comparison so that a NaN alpha fails too.
    if (!(std::abs(hex.a - expected) < 0.02f)) failAndExitWin(f + "8桁hexのalpha合成がdefAlphaを無視している(修正前の挙動)");
}
