#pragma once
// "--visualverify": a fixed set of objects added to the active layout for
// looking at the renderer's hardest cases by eye (a thick unfilled stroke, a
// rotated ellipse with a linear gradient, text with a gloss halo, a radial
// gradient), then the layout window shown. Nothing printed or written.

#include <string>
#include <vector>

// Does nothing unless "--visualverify" is among the arguments. UI thread,
// after the first window set exists and before the message loop.
void runVisualVerifyFixtureWin(const std::vector<std::string>& arguments);
