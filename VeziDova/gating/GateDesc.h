#pragma once
// The flat, self-contained form of one gate that classification tests events
// against. It carries the gate's kind, channels and geometry in the units the
// gate was drawn in, and whatever brings an event's values into those units:
// the plot's axis transforms (display space) and, for gates imported from
// FlowJo, the channel mappings and a precomputed ellipse raster (channel
// space). Built by GatesSnapshotSync::makeGateDesc from a gate dictionary, so
// classification never looks at the workspace again and can run on workers.
//
// A finished descriptor is immutable and read by several workers at once; its
// transform and channel functions only read their captured values.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/FjChanDef.h"
#include "VeziDova/model/GateKind.h"
#include "VeziDova/model/PlotTransform.h"
#include "geometry2d/CoreGraphics.h"

struct GateDesc {
    // "rect", "quad", "range", "bisector", "ellipse", "poly", "freehand"; any
    // other text lets every event through.
    std::string type;
    int64_t xChan = 0;
    int64_t yChan = -1;  // negative: a gate on one channel
    double x0 = 0;       // bounds of "rect", "quad" and "range", data space
    double x1 = 0;
    double y0 = 0;
    double y1 = 0;
    double cx = 0;  // ellipse, in the space `space` names
    double cy = 0;
    double rx = 1;
    double ry = 1;
    double angle = 0;   // radians
    std::string space;  // "disp": the ellipse is in display space
    std::optional<PlotTransform> xTrans;
    std::optional<PlotTransform> yTrans;
    std::vector<CGPoint> poly;      // data space
    std::vector<CGPoint> polyDisp;  // display space (derived)
    double gateRes = 0;             // channels of the channel-space form; 0: none
    std::function<double(double)> fjChanX;  // empty when absent
    std::function<double(double)> fjChanY;
    std::vector<CGPoint> polyChan;  // channel space, whole numbers (derived)
    std::shared_ptr<const FjEllipseRaster> ellRaster;  // shared between copies
    double c = 0;         // bisector split on x, data space
    bool sideHi = true;   // bisector: the upper side (x ≥ c)
    std::string id;
    std::optional<std::string> parentId;
    // The dictionary named a channel that no index can reach (not a finite
    // number, or beyond 64 bits). Such a gate of a known kind holds no event:
    // reading it as any other channel would gate by the wrong values, and
    // dropping its y channel would widen it.
    bool badChannel = false;

    GateKind kind() const { return gateKindFromString(type); }

    // One of the seven kinds that classify; other kinds let everything pass.
    bool classifies() const;

    // The data-space ellipse rule: inside when a²/rx² + b²/ry² ≤ 1 for the
    // point rotated into the ellipse's axes (the boundary is inside).
    bool ellipseContains(double x, double y) const;

    // The entries of indices whose events lie inside the gate, in input order.
    // x is the column of xChan; y that of yChan, absent for a one-channel gate
    // or when the caller has no column for it (tests that need a y then use
    // 0, rectangles test x alone). With parallel set, long lists are split
    // over workers; the result is the same either way.
    EventIndexList selectEvents(std::span<const int32_t> indices, std::span<const float> x,
                                std::optional<std::span<const float>> y, bool parallel) const;
    // selectEvents on every event 0 … n-1 (n held to 0 … kMaxEventCount),
    // without a list of them all to start from.
    EventIndexList selectAll(int64_t n, std::span<const float> x, std::optional<std::span<const float>> y,
                             bool parallel) const;
    // The same result on the calling thread.
    EventIndexList selectEventsSerial(std::span<const int32_t> indices, std::span<const float> x,
                                      std::optional<std::span<const float>> y) const;
    // selectEvents for chains over reused storage (see
    // MetalGating::filterInto): the passing entries among the first n of
    // indices, or among every event 0 … n-1 when indices is null, are written
    // to out in input order and counted. out may be the storage of indices.
    // A split run stages its chunks in staging; without it the gate runs on
    // the calling thread.
    size_t selectInto(const int32_t* indices, size_t n, std::span<const float> x,
                      std::optional<std::span<const float>> y, bool parallel, int32_t* out,
                      int32_t* staging) const;
};
