#pragma once
// Colour spaces of PDF content reduced to RGB: device spaces, Indexed tables,
// Separation and DeviceN through their tint transforms or a grey
// approximation, CIE Lab through a fixed D50 white, and ICC-based spaces
// through the embedded profile with a device fallback.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "VeziDova/import/pdf/PDFObj.h"

class ICCProfile;
class PDFDocument2;
class PDFFunctionCache;

struct RGBAColor {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

namespace OrvPDFColorSpace {

// Names resolving to names through the resources, Indexed bases and
// alternates: a chain this deep gives no space.
inline constexpr int kMaxDepth = 8;
// Parsed profiles kept process-wide; the least recently used goes first.
inline constexpr size_t kICCCacheCapacity = 32;

struct Resolved {
    enum class Kind { indexed, separation, lab, icc, deviceGray, deviceRGB, deviceCMYK, pattern };
    Kind kind = Kind::deviceGray;
    // indexed: the base space; separation: the alternate; icc: the fallback.
    std::shared_ptr<const Resolved> base;
    PDFBytes lookup;  // indexed
    int64_t hival = 0;
    int64_t components = 1;       // separation and DeviceN
    std::optional<PDFObj> tint;   // separation: the function as the array holds it
    std::vector<double> range;    // lab
    std::shared_ptr<const ICCProfile> profile;

    int64_t componentCount() const;
};

// What one page has resolved, by object number: colour spaces given as
// indirect arrays and ICC profile streams. A page that names the same space
// for every fill and image reads its profile once.
struct SpaceCache {
    std::unordered_map<int64_t, std::optional<Resolved>> spaces;
    std::unordered_map<int64_t, std::optional<Resolved>> iccStreams;
    // Spaces and profile streams worked out rather than found here.
    uint64_t resolutions = 0;
};

std::optional<Resolved> resolvePDFColorSpace(const PDFDocument2& doc, const std::optional<PDFObj>& space,
                                             const PDFDict& colorSpaceResources, int depth = 0,
                                             SpaceCache* cache = nullptr);
std::optional<RGBAColor> pdfColorToRGB(const PDFDocument2& doc, const Resolved& space,
                                       std::span<const double> components, PDFFunctionCache* functions = nullptr);
RGBAColor labToSRGB(double L, double a, double b);
std::shared_ptr<const ICCProfile> cachedICCProfile(std::span<const uint8_t> bytes);
bool usesICCProfile(const Resolved& space);

// Empties the process-wide profile cache (tests).
void resetICCProfileCache();
size_t iccProfileCacheSize();

}  // namespace OrvPDFColorSpace
