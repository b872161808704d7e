#pragma once
// The small label that follows the pointer during a drag: how far the drag
// has gone, in centimetres of the printed page, or the angle of a rotation.
// The mouse handlers rebuild it after every step and clear it when the
// gesture ends; the paint places it at gMoveDistPos. Current document, UI
// thread.
//
// This header is included by DocumentState.h for the tile record, so it must
// not include it back.

#include <array>
#include <optional>
#include <string>

#include "VeziDova/plot/PlotGPUData.h"
#include "renderer/TextGlyphEmission.h"

// The readout tile: no triangles, only glyphs in `labels`; w and h are its
// size in client pixels.
struct MoveDistTile {
    PlotGPUData data;
    std::optional<WinTileLabels> labels;
    float w = 0;
    float h = 0;
};

// The rows "l: … cm", "x: … cm", "y: … cm" of a move by (dx, dy) design
// pixels printed at `printScale` percent.
std::array<std::string, 3> moveDistanceReadoutRowsWin(double dx, double dy, double printScale);

// The angle in whole degrees, as "45°".
std::string rotationReadoutTextWin(double angleDeg);

// Rebuild gMoveDistTile and gMoveDistPos for a move by (dx, dy) design
// pixels with the pointer at (pointerX, pointerY) client pixels. The move
// readout obeys gShowMoveDist; the rotation readout always shows.
void buildMoveDistanceReadoutWin(double dx, double dy, float pointerX, float pointerY);
void buildRotationReadoutWin(double angleDeg, float pointerX, float pointerY);
