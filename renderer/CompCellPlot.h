#pragma once
// The mini plot inside one off-diagonal cell of the compensation grid: the
// compensated reference events of the cell's two channels on log axes, so
// that the effect of a coefficient shows while it changes. Events with a
// positive value on both channels (or on neither) are small square dots;
// events on only one axis are gathered into red discs along the left or
// bottom edge, one per pixel position, growing with the number of events
// there.

#include <span>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

// Triangles in the cell's own pixels ((0, 0) top left, (w, h) bottom
// right): the dots in event order, then the discs. Only the first
// min(xs.size(), ys.size()) pairs are read; pairs that are not finite numbers
// are left out. Values beyond an axis top land outside the cell and are kept;
// a top of 1.01 or less counts as 1.01. dotScale sizes the discs (radius
// sqrt(count) × dotScale, at least 1); the selected cell's dots are black.
std::vector<GeomVertexGPU> buildCompCellPlotGeom(std::span<const double> xs, std::span<const double> ys,
                                                 double xTop, double yTop, float w, float h, double dotScale,
                                                 bool highlighted);
