#pragma once
// The polygon clipper, the last resort of passes that meet a configuration
// they cannot decide, called on integer points (ClipperFrame moves points
// there and back). With shared layers the clipper is a library of its own
// (clipper/ClipperEngine.h), loaded beside the library or program holding
// this code on the first call.

#include <cstdint>
#include <optional>
#include <vector>

namespace ClipperLink {

struct IntPoint {
    int64_t x = 0, y = 0;
};
using IntRing = std::vector<IntPoint>;

enum class Operation { intersection, unite };
enum class FillRule { evenOdd, nonZero };

// The rings of the subject rings combined with the clip rings (for a union,
// usually none), both filled by `rule`. Nothing when the clipper refuses a
// coordinate or its library cannot be loaded; std::bad_alloc when memory
// runs out.
std::optional<std::vector<IntRing>> combine(Operation operation, FillRule rule, const std::vector<IntRing>& subject,
                                            const std::vector<IntRing>& clip);

}  // namespace ClipperLink
