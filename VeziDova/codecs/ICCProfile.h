#pragma once
// An embedded ICC profile (from a PDF ICCBased colour space) that converts grey,
// RGB or CMYK device colours to sRGB: through the profile's A2B lookup table
// (lut8 or lut16) or its matrix and tone curves to the D50 connection space,
// then through a fixed Bradford-adapted matrix and the sRGB curve.
//
// Conversions are cached per 12-bit cell of the input, since images repeat the
// same colours many times; a profile may be shared by several threads.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

class ICCProfile {
public:
    enum class DataSpace { gray, rgb, cmyk, other };

    // Samples at equal steps over 0…1 (entry k stands for k / (n − 1)); fewer
    // than two entries is the identity.
    using Curve = std::vector<double>;

    struct MatrixTRC {
        std::array<double, 3> rXYZ{}, gXYZ{}, bXYZ{};  // PCS colours of the full primaries
        Curve rTRC, gTRC, bTRC;
    };

    struct LUT {
        int64_t inputChannels = 0;   // 1…8
        int64_t outputChannels = 0;  // 1…4; fewer than 3 cannot be converted
        int64_t gridPoints = 0;      // per input channel, at least 2
        std::vector<Curve> inputTables;
        // gridPoints^inputChannels × outputChannels values in 0…1, first input
        // channel varying slowest, output channels innermost.
        std::vector<double> clut;
        std::vector<Curve> outputTables;
        bool pcsIsLab = false;
        bool legacyLab16 = false;  // lut16 with Lab before version 4: 0xFF00 is 100 %
    };

    struct GrayTRC {
        Curve curve;
        // With a Lab connection space the curve gives L* / 100, not luminance.
        bool pcsIsLab = false;
    };

    using Transform = std::variant<LUT, MatrixTRC, GrayTRC>;

    struct RGB {
        double r = 0, g = 0, b = 0;  // sRGB-encoded, 0…1
        bool operator==(const RGB&) const = default;
    };

    // The most colours a profile remembers.
    static constexpr size_t kCacheCapacity = 200'000;

    // Reads a profile; nothing when the data is not a usable grey, RGB or CMYK
    // profile with a Lab or XYZ connection space.
    static std::shared_ptr<ICCProfile> create(std::span<const uint8_t> data);

    DataSpace dataSpace() const { return dataSpace_; }
    int64_t componentCount() const { return componentCount_; }
    const Transform& transform() const { return transform_; }

    // Device values (normally 0…1; at least componentCount of them, extra ones
    // are ignored) to sRGB. Nothing for too few values or a table with fewer
    // than three outputs. Colours in the same 12-bit cell share the first result.
    std::optional<RGB> toRGB(std::span<const double> components) const;

    // The same conversion at full precision, without the cache.
    std::optional<RGB> transformPixel(std::span<const double> components) const;

    // Linear interpolation in a curve; x is taken as clamped to 0…1.
    static double evaluate(const Curve& curve, double x);

    size_t cacheSize() const;

private:
    ICCProfile(DataSpace space, int64_t count, Transform transform)
        : dataSpace_(space), componentCount_(count), transform_(std::move(transform)) {}

    DataSpace dataSpace_;
    int64_t componentCount_;
    Transform transform_;
    mutable std::mutex cacheLock_;
    mutable std::unordered_map<uint64_t, RGB> cache_;
};
