#pragma once
// The dual metafile the gradient regression scenarios import: written the
// way a presentation program saves a shape with a gradient, EMF+ records in
// comments with a classic raster twin behind them. UI thread (it records
// through a metafile DC).

#include <cstdint>
#include <vector>

// A 200 × 100 rectangle filled with a three-stop linear gradient (#e0e5f7,
// #bfcbf0 at the middle, #95abea) as EMF+ records; in the classic records a
// light background rectangle and the gradient shape's picture as a bitmap.
// Empty when recording fails.
std::vector<uint8_t> dualGradientEmfPlusFixtureWin();
