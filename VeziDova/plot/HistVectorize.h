#pragma once
// A histogram plot, with any overlay series, as closed outlines in page
// coordinates: one filled and stroked polygon per series. Used when a
// histogram plot on a layout is turned into editable shapes.
//
// Reads the plot payload, gates each series' events through its chain with
// columns from the caller, and lays the shared histogram normalisation out in
// the plot rectangle. No state; every call reads its inputs only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/GPUVertex.h"
#include "geometry2d/CoreGraphics.h"

namespace HistVectorize {

struct SeriesOutline {
    std::vector<CGPoint> points;  // closed outline, page coordinates, y downward
    Float4 fill;
    Float4 stroke;
    float strokeWidthPx = 0;

    bool operator==(const SeriesOutline&) const = default;
};

// Called once per series before any of its columns is read, with the file
// key, the data version and every channel the series will ask for.
using PrepareCallback =
    std::function<void(const std::string& fileKey, int64_t version, const std::set<int64_t>& channels)>;
// One channel's values for every event of a sample; null when it cannot be had.
using ColumnCallback = std::function<EventColumn(const std::string& fileKey, int64_t version, int64_t channel)>;

// One outline per series in series order: the overlay entries of "series"
// that could be gated, or without usable entries the plot's own population.
// Nothing when the payload lacks "fileId" or "xTrans", its event count is
// below 1, the plot's x column or gating is missing, a chain is unusable, or
// every overlay entry drops out.
std::optional<std::vector<SeriesOutline>> buildSeries(const JSONObject& payload, const PrepareCallback& prepare,
                                                      const ColumnCallback& column, float x, float y, float width,
                                                      float height);

// With indices, the column's values at those indices in list order (indices
// outside the column are left out); without, the column's first `count`
// values (all of it when it is that long or shorter).
std::vector<float> gatedValues(std::span<const float> column, const std::optional<EventIndexList>& indices,
                               int64_t count);

}  // namespace HistVectorize
