#pragma once
// One row of the sample list and gate tree of the workspace window: a
// sample, or one of its gates at some depth. The gate tree rebuild produces
// the rows, the document keeps them, and the workspace chrome draws them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

struct GateTreeRow {
    struct Sample {
        std::string fileName;  // the sample's key (its file name as registered)
        bool operator==(const Sample&) const = default;
    };
    struct Gate {
        std::string fileName;
        std::string gateId;
        bool operator==(const Gate&) const = default;
    };
    using Kind = std::variant<Sample, Gate>;

    Kind kind;
    int64_t depth = 0;  // 0 for a sample, 1 for its top-level gates, one more per level below
    std::string name;   // sample name without ".fcs"/".lmd", or the gate's name
    std::string date;   // month/day of a sample ("3/7"); empty for gates
    std::vector<Float4> colors;  // a sample's group colours; a gate's own colour
    int64_t count = 0;
    std::optional<double> pctParent;  // absent for samples and for gates not yet counted
    bool hasChildren = false;
    bool collapsed = false;
    bool unique = false;
    std::string axisLabel;  // "x/y" or "x" of a gate's channels; empty for samples

    bool isSample() const { return std::holds_alternative<Sample>(kind); }
    const std::string& fileName() const {
        return isSample() ? std::get<Sample>(kind).fileName : std::get<Gate>(kind).fileName;
    }
    bool operator==(const GateTreeRow&) const = default;
};
