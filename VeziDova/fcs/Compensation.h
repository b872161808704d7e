#pragma once
// Spillover compensation of a sample's event columns.
//
// A spillover matrix S says how much of each dye's signal shows in every
// detector: a measured event row is the true row times S. Compensation
// multiplies each measured row by the inverse of the sub-matrix of the
// detectors that the file actually has, so the columns of every other
// channel pass through untouched. Names are matched by their Unicode upper
// case over the whole text. Nothing here reports an error: an unusable matrix
// simply leaves the data as it is.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"

namespace Compensation {

using Matrix = std::vector<std::vector<double>>;

struct Result {
    // Same shape as the input columns.
    std::vector<base::FloatColumn> compensated;
    // Indices of the columns that were replaced by compensated values.
    std::set<int64_t> compSet;

    bool operator==(const Result&) const = default;
};

// Compensates columns (one per channel, names[k] being the short name of the
// channel of columns[k]) with the spillover. With a restriction only the
// matched columns it names are written, but the inverse still spans every
// matched channel. The columns are taken by value so that the registry can
// move freshly parsed data in; columns that are not compensated are handed
// back as they came.
//
// The columns come back unchanged with an empty set when there is no
// spillover, the matrix is not square to its names, fewer than two channels
// match, the restriction selects none of them, or the matched columns do not
// all have the length of the first column.
//
// Each event is independent, so the work is split over the worker pool by
// events; every value is computed in the same order whatever the thread
// count, and the result is bit-identical on any number of threads.
Result apply(std::vector<base::FloatColumn> columns, const std::vector<std::string>& names,
             const std::optional<Spillover>& spill,
             const std::optional<std::set<int64_t>>& restriction = std::nullopt);

// Gauss–Jordan inverse with partial pivoting. A column whose best pivot is
// below 1e-12 in magnitude is skipped rather than reported, so a singular
// matrix still yields an n × n answer. Values missing from short rows read
// as 0.
Matrix invert(const Matrix& m);

}  // namespace Compensation
