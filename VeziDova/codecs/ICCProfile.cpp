/*
 * Reads an ICC profile and converts its grey, RGB or CMYK components to sRGB. ICCProfile::create
 * checks the header and tag directory, then builds one transform: a lookup table if a usable one
 * exists, otherwise a matrix with curves for RGB or a single curve for grey. toRGB looks a colour
 * up in the cache and calls transformPixel on a miss. The cache is shared between callers and
 * guarded by cacheLock_, while conversion reads the transform without a lock.
 */
#include "VeziDova/codecs/ICCProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "base/Bytes.h"
#include "base/Checked.h"

namespace {

// A profile's bytes with big-endian reads. Callers check lengths against
// size() first; a read that would still fall outside gives 0 (an empty
// signature), never a byte beyond the profile.
struct Bytes {
    // Does not own the bytes. The parsed curves and tables are copied out as doubles, so the
    // profile does not need the input once create returns.
    std::span<const uint8_t> d;

    uint64_t size() const { return d.size(); }
    // Subtracts instead of adding offset and length, so a huge offset cannot wrap around and pass.
    bool holds(uint64_t offset, uint64_t length) const { return offset <= size() && length <= size() - offset; }
    uint32_t u8(uint64_t o) const { return base::read<uint8_t>(d, o).value_or(0); }
    uint32_t u16(uint64_t o) const { return base::read<uint16_t>(d, o).value_or(0); }
    uint32_t u32(uint64_t o) const { return base::read<uint32_t>(d, o).value_or(0); }
    // Signed fixed point with 16 fraction bits: 0x00018000 gives 1.5.
    double s15Fixed16(uint64_t o) const { return base::read<int32_t>(d, o).value_or(0) / 65536.0; }
    std::string sig(uint64_t o) const {
        return holds(o, 4) ? std::string(reinterpret_cast<const char*>(d.data() + o), 4) : std::string();
    }
};

// Offsets count from the start of the profile. create stores an entry after checking that its
// whole range lies inside the data.
struct TagEntry {
    uint64_t offset = 0;
    uint64_t size = 0;
};

using TagMap = std::map<std::string, TagEntry>;

// NaN-safe: NaN becomes 0.
inline double clamp01(double v) {
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// Parametric curves can produce infinities and NaN (a negative base with a
// fractional exponent, a zero slope in −b/a). Samples are kept finite so that
// nothing downstream sees them; real curves stay far inside this range.
constexpr double kCurveSampleLimit = 1e6;

inline double finiteSample(double v) {
    // Needs its own test, since both comparisons below are false for NaN and would let it through.
    if (std::isnan(v)) return 0.0;
    return v < -kCurveSampleLimit ? -kCurveSampleLimit : (v > kCurveSampleLimit ? kCurveSampleLimit : v);
}

// Turns a formula into 256 evenly spaced samples over 0 to 1, so that evaluate handles formulas
// and stored tables alike.
ICCProfile::Curve sampled256(auto&& f) {
    ICCProfile::Curve c(256);
    for (int k = 0; k < 256; ++k) c[static_cast<size_t>(k)] = finiteSample(f(k / 255.0));
    return c;
}

// Gives nothing for a missing, short or unknown curve. The caller decides what that means: create
// uses the identity for RGB but rejects a grey profile.
std::optional<ICCProfile::Curve> readCurve(const Bytes& b, const TagMap& tags, const char* signature) {
    const auto it = tags.find(signature);
    if (it == tags.end() || it->second.size < 12) return std::nullopt;
    const uint64_t o = it->second.offset;
    const std::string type = b.sig(o);
    if (type == "curv") {
        const uint64_t count = b.u32(o + 8);
        if (count == 0) return sampled256([](double x) { return x; });
        if (count == 1) {
            if (!b.holds(o, 14)) return std::nullopt;
            // A single entry is a gamma with 8 fraction bits, not a sample: 0x0233 is 563 / 256,
            // about 2.2.
            const double gamma = b.u16(o + 12) / 256.0;
            return sampled256([gamma](double x) { return std::pow(x, gamma); });
        }
        // The limit is tested before the size is used, so a false count cannot cause a large
        // allocation.
        if (count > 65536 || !b.holds(o, 12 + 2 * count)) return std::nullopt;
        ICCProfile::Curve c(count);
        for (uint64_t k = 0; k < count; ++k) c[k] = b.u16(o + 12 + 2 * k) / 65535.0;
        return c;
    }
    if (type == "para") {
        const uint32_t fn = b.u16(o + 8);
        double p[7];  // g, a, b, c, d, e, f
        // Functions 0 to 3 take fewer than seven parameters. Later slots may then hold whatever
        // bytes follow, which is harmless because their cases do not use them.
        for (uint64_t k = 0; k < 7; ++k) p[k] = b.holds(o + 12 + 4 * k, 4) ? b.s15Fixed16(o + 12 + 4 * k) : 0.0;
        const double g = p[0], a = p[1], bb = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
        switch (fn) {
        case 0: return sampled256([=](double x) { return std::pow(x, g); });
        case 1: return sampled256([=](double x) { return x >= -bb / a ? std::pow(a * x + bb, g) : 0.0; });
        case 2: return sampled256([=](double x) { return x >= -bb / a ? std::pow(a * x + bb, g) + c : c; });
        // The sRGB curve has this form: with c = 1 / 12.92 and d = 0.04045, an input of 0.02 is on
        // the linear part and gives about 0.00155.
        case 3: return sampled256([=](double x) { return x >= d ? std::pow(a * x + bb, g) : c * x; });
        case 4: return sampled256([=](double x) { return x >= d ? std::pow(a * x + bb, g) + e : c * x + f; });
        default: return sampled256([](double x) { return x; });
        }
    }
    return std::nullopt;
}

// Reads an mft1 (8-bit) or mft2 (16-bit) table. Both store the input tables, the colour grid and
// the output tables in that order, and all values are scaled to 0 to 1.
std::optional<ICCProfile::LUT> readLUT(const Bytes& b, const TagEntry& tag, bool pcsIsLab, bool version4) {
    const uint64_t o = tag.offset;
    if (tag.size < 48 || !b.holds(o, 52)) return std::nullopt;
    const std::string type = b.sig(o);
    const uint64_t in = b.u8(o + 8), out = b.u8(o + 9), grid = b.u8(o + 10);
    // convertLUT relies on these limits: its arrays hold 8 inputs and 4 outputs, and a cell needs
    // two grid points per axis.
    if (in < 1 || in > 8 || out < 1 || out > 4 || grid < 2) return std::nullopt;

    uint64_t inEntries, outEntries, width, start;
    if (type == "mft1") {
        inEntries = outEntries = 256;
        width = 1;
        start = o + 48;
    } else if (type == "mft2") {
        inEntries = b.u16(o + 48);
        outEntries = b.u16(o + 50);
        // Two entries are the least that evaluate can interpolate; with fewer it returns its input
        // unchanged.
        if (inEntries < 2 || inEntries > 4096 || outEntries < 2 || outEntries > 4096) return std::nullopt;
        width = 2;
        start = o + 52;
    } else {
        return std::nullopt;
    }

    // gridPoints^inputChannels overflows 64 bits long before the limit below
    // (255^8): multiply step by step and stop as soon as it is too large.
    constexpr uint64_t kMaxClutEntries = 7'999'999;
    // Starts from the outputs per grid point. Four inputs, 17 points and three outputs give 3 *
    // 17^4 = 250563 values.
    uint64_t clutCount = out;
    for (uint64_t k = 0; k < in; ++k) {
        const auto next = base::checkedMul(clutCount, grid);
        if (!next || *next > kMaxClutEntries) return std::nullopt;
        clutCount = *next;
    }
    // Cannot overflow: the tables add at most 12 * 4096 values to the grid's limit.
    const uint64_t entries = in * inEntries + clutCount + out * outEntries;
    // Covers all the reads made by next(), so none of them falls back to 0.
    if (!b.holds(start, entries * width)) return std::nullopt;

    const double scale = width == 1 ? 255.0 : 65535.0;
    uint64_t pos = start;
    // Reads at a moving position, so the three fills below must stay in file order.
    auto next = [&]() {
        const double v = (width == 1 ? b.u8(pos) : b.u16(pos)) / scale;
        pos += width;
        return v;
    };
    ICCProfile::LUT lut;
    lut.inputChannels = static_cast<int64_t>(in);
    lut.outputChannels = static_cast<int64_t>(out);
    lut.gridPoints = static_cast<int64_t>(grid);
    lut.inputTables.assign(in, ICCProfile::Curve(inEntries));
    for (auto& t : lut.inputTables) {
        for (double& v : t) v = next();
    }
    lut.clut.resize(clutCount);
    for (double& v : lut.clut) v = next();
    lut.outputTables.assign(out, ICCProfile::Curve(outEntries));
    for (auto& t : lut.outputTables) {
        for (double& v : t) v = next();
    }
    lut.pcsIsLab = pcsIsLab;
    // Version 2 profiles encode 16-bit Lab with 0xFF00 as full scale instead of 0xFFFF; convertLUT
    // corrects for it.
    lut.legacyLab16 = pcsIsLab && type == "mft2" && !version4;
    return lut;
}

std::optional<std::array<double, 3>> readXYZ(const Bytes& b, const TagMap& tags, const char* signature) {
    const auto it = tags.find(signature);
    if (it == tags.end() || it->second.size < 20 || !b.holds(it->second.offset, 20)) return std::nullopt;
    const uint64_t o = it->second.offset;
    // The three numbers follow the 4-byte type signature and 4 reserved bytes.
    return std::array<double, 3>{b.s15Fixed16(o + 8), b.s15Fixed16(o + 12), b.s15Fixed16(o + 16)};
}

inline double srgbEncode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Expects XYZ relative to the D50 white of the profile connection space; the matrix includes the
// adaptation to the D65 white of sRGB. Colours outside sRGB are clipped per channel before
// encoding, which also keeps the input of pow from being negative.
ICCProfile::RGB xyzToSRGB(double x, double y, double z) {
    const double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
    const double g = -0.9787684 * x + 1.9161415 * y + 0.033454 * z;
    const double b = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
    return {srgbEncode(clamp01(r)), srgbEncode(clamp01(g)), srgbEncode(clamp01(b))};
}

// The inverse of the CIE f function of Lab.
inline double labInverse(double f) {
    const double f3 = f * f * f;
    // Below the threshold the function is linear: L* = 0 gives f = 16 / 116 and so exactly 0.
    return f3 > 0.008856 ? f3 : (f - 16.0 / 116.0) / 7.787;
}

ICCProfile::RGB labToSRGB(double l, double a, double b) {
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    // The factors are the D50 white point. With L* = 100 and a = b = 0, all three f values are 1
    // and the result is white.
    return xyzToSRGB(0.9642 * labInverse(fx), labInverse(fy), 0.8249 * labInverse(fz));
}

// Interpolates linearly along each input axis by summing the 2^n corners of the grid cell around
// the colour, 16 of them for CMYK. Gives nothing if the table has fewer than three outputs.
std::optional<ICCProfile::RGB> convertLUT(const ICCProfile::LUT& lut, std::span<const double> in) {
    if (lut.outputChannels < 3) return std::nullopt;
    const int64_t n = lut.inputChannels;
    const int64_t grid = lut.gridPoints;
    const size_t outs = static_cast<size_t>(lut.outputChannels);

    int64_t cell[8];
    double frac[8];
    for (int64_t j = 0; j < n; ++j) {
        const double v = clamp01(ICCProfile::evaluate(lut.inputTables[static_cast<size_t>(j)], in[static_cast<size_t>(j)]));
        const double p = static_cast<double>(grid - 1) * v;
        // Keeps the upper neighbour on the grid. With 17 points, v = 1 gives p = 16, cell 15 and
        // fraction 1, so the full weight falls on point 16.
        const int64_t i = std::min<int64_t>(static_cast<int64_t>(p), grid - 2);
        cell[j] = i;
        frac[j] = p - static_cast<double>(i);
    }

    double acc[4] = {0, 0, 0, 0};
    for (uint32_t corner = 0; corner < (1u << n); ++corner) {
        double weight = 1.0;
        int64_t index = 0;
        for (int64_t j = 0; j < n; ++j) {
            // Bit j of the corner number selects the upper or lower neighbour on axis j.
            const bool up = (corner >> j) & 1u;
            weight *= up ? frac[j] : 1.0 - frac[j];
            // The first input varies slowest in the table: with 17 points, cells 1, 2 and 3 give
            // (1 * 17 + 2) * 17 + 3 = 326.
            index = index * grid + cell[j] + (up ? 1 : 0);
        }
        if (weight == 0.0) continue;
        const uint64_t base = static_cast<uint64_t>(index) * outs;
        if (base + outs > lut.clut.size()) continue;
        for (size_t k = 0; k < outs; ++k) acc[k] += weight * lut.clut[base + k];
    }

    double o[3];
    for (size_t k = 0; k < 3; ++k) o[k] = ICCProfile::evaluate(lut.outputTables[k], clamp01(acc[k]));
    if (lut.pcsIsLab) {
        // Brings 0xFF00 to 1.0. A legacy a* or b* of 0x8000 then becomes 32768 / 65280 * 255 - 128
        // = 0, which is neutral.
        const double s = lut.legacyLab16 ? 65535.0 / 65280.0 : 1.0;
        return labToSRGB(o[0] * s * 100, o[1] * s * 255 - 128, o[2] * s * 255 - 128);
    }
    // XYZ is stored with 15 fraction bits, so 0x8000 means 1.0 and the largest value is just under
    // 2.
    constexpr double kXYZScale = 65535.0 / 32768.0;
    return xyzToSRGB(o[0] * kXYZScale, o[1] * kXYZScale, o[2] * kXYZScale);
}

}  // namespace

// Interpolates linearly between evenly spaced samples: {0, 0.2, 1} at 0.75 gives position 1.5 and
// so 0.6. A curve with fewer than two samples returns x as it is, without clamping.
double ICCProfile::evaluate(const Curve& curve, double x) {
    const size_t n = curve.size();
    if (n < 2) return x;
    x = clamp01(x);
    const double p = x * static_cast<double>(n - 1);
    // At x = 1 this picks the last pair with t = 1, so i + 1 stays inside the curve.
    const size_t i = std::min(static_cast<size_t>(p), n - 2);
    const double t = p - static_cast<double>(i);
    return curve[i] * (1 - t) + curve[i + 1] * t;
}

// Returns null for data it cannot use and throws nothing for a failed allocation while building
// the transform.
std::shared_ptr<ICCProfile> ICCProfile::create(std::span<const uint8_t> data) {
    const Bytes b{data};
    // The fixed header takes 128 bytes and the tag count 4 more.
    if (b.size() < 132) return nullptr;
    const uint64_t declared = b.u32(0);
    if (declared < 128 || declared > b.size()) return nullptr;
    // The major version is the top byte of this field. It matters here for the 16-bit Lab encoding
    // alone.
    const bool version4 = b.u32(8) >= 0x04000000;

    const std::string space = b.sig(16);
    const std::string pcs = b.sig(20);
    DataSpace dataSpace;
    int64_t count;
    if (space == "GRAY") {
        dataSpace = DataSpace::gray;
        count = 1;
    } else if (space == "RGB ") {
        dataSpace = DataSpace::rgb;
        count = 3;
    } else if (space == "CMYK") {
        dataSpace = DataSpace::cmyk;
        count = 4;
    } else {
        return nullptr;
    }
    if (pcs != "Lab " && pcs != "XYZ ") return nullptr;
    const bool pcsIsLab = pcs == "Lab ";

    const uint64_t tagCount = b.u32(128);
    if (tagCount < 1 || tagCount > 4095 || !b.holds(132, 12 * tagCount)) return nullptr;
    TagMap tags;
    for (uint64_t k = 0; k < tagCount; ++k) {
        const uint64_t e = 132 + 12 * k;
        const TagEntry entry{b.u32(e + 4), b.u32(e + 8)};
        // A tag that reaches outside the data is treated as absent, and the rest stay usable. If a
        // signature occurs twice, the last valid entry wins.
        if (!b.holds(entry.offset, entry.size)) continue;
        tags[b.sig(e)] = entry;
    }

    try {
        // A table that cannot be read or has the wrong number of inputs is passed over, first for
        // A2B1 and then for the matrix or grey curve. CMYK has no such fallback and ends in null.
        for (const char* sig : {"A2B0", "A2B1"}) {
            const auto it = tags.find(sig);
            if (it == tags.end()) continue;
            auto lut = readLUT(b, it->second, pcsIsLab, version4);
            if (lut && lut->inputChannels == count) {
                return std::shared_ptr<ICCProfile>(new ICCProfile(dataSpace, count, std::move(*lut)));
            }
        }

        if (dataSpace == DataSpace::rgb) {
            const auto r = readXYZ(b, tags, "rXYZ");
            const auto g = readXYZ(b, tags, "gXYZ");
            const auto bl = readXYZ(b, tags, "bXYZ");
            if (!r || !g || !bl) return nullptr;
            // Two samples suffice, as evaluate returns x between 0 and 1. A missing curve thus
            // means linear, whereas a missing colorant rejects the profile.
            const Curve identity = {0.0, 1.0};
            MatrixTRC m;
            m.rXYZ = *r;
            m.gXYZ = *g;
            m.bXYZ = *bl;
            m.rTRC = readCurve(b, tags, "rTRC").value_or(identity);
            m.gTRC = readCurve(b, tags, "gTRC").value_or(identity);
            m.bTRC = readCurve(b, tags, "bTRC").value_or(identity);
            return std::shared_ptr<ICCProfile>(new ICCProfile(dataSpace, count, std::move(m)));
        }
        if (dataSpace == DataSpace::gray) {
            auto curve = readCurve(b, tags, "kTRC");
            if (!curve) return nullptr;
            return std::shared_ptr<ICCProfile>(new ICCProfile(dataSpace, count, GrayTRC{std::move(*curve), pcsIsLab}));
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return nullptr;
}

// Converts without the cache. Too few components give nothing, extra ones are ignored, and values
// are clamped to 0 to 1.
std::optional<ICCProfile::RGB> ICCProfile::transformPixel(std::span<const double> components) const {
    if (components.size() < static_cast<size_t>(componentCount_)) return std::nullopt;
    double in[4];
    for (size_t k = 0; k < static_cast<size_t>(componentCount_); ++k) in[k] = clamp01(components[k]);

    if (const auto* gray = std::get_if<GrayTRC>(&transform_)) {
        double y = clamp01(evaluate(gray->curve, in[0]));
        // A grey profile on a Lab connection space maps to L*; neutral grey of
        // that lightness has luminance f⁻¹((L* + 16) / 116).
        if (gray->pcsIsLab) y = clamp01(labInverse((y * 100 + 16) / 116));
        const double v = srgbEncode(y);
        return RGB{v, v, v};
    }
    if (const auto* m = std::get_if<MatrixTRC>(&transform_)) {
        const double r = evaluate(m->rTRC, in[0]);
        const double g = evaluate(m->gTRC, in[1]);
        const double b = evaluate(m->bTRC, in[2]);
        // Each colorant is weighted by its linearised component; their sum is the XYZ colour.
        return xyzToSRGB(m->rXYZ[0] * r + m->gXYZ[0] * g + m->bXYZ[0] * b,
                         m->rXYZ[1] * r + m->gXYZ[1] * g + m->bXYZ[1] * b,
                         m->rXYZ[2] * r + m->gXYZ[2] * g + m->bXYZ[2] * b);
    }
    return convertLUT(std::get<LUT>(transform_), std::span<const double>(in, static_cast<size_t>(componentCount_)));
}

// Each component is rounded to 12 bits for the cache key. Colours that round to the same key share
// the result of whichever was stored first, so results can differ slightly from transformPixel.
std::optional<ICCProfile::RGB> ICCProfile::toRGB(std::span<const double> components) const {
    if (components.size() < static_cast<size_t>(componentCount_)) return std::nullopt;
    uint64_t key = 0;
    for (size_t k = 0; k < static_cast<size_t>(componentCount_); ++k) {
        // clamp01 maps NaN to 0, so the conversion to an integer is always defined.
        const uint64_t q = std::min<uint64_t>(static_cast<uint64_t>(clamp01(components[k]) * 4095 + 0.5), 4095);
        // Packs the components as base-4096 digits. Four of them take 48 bits, so different
        // quantised colours never collide.
        key = key * 4096 + q;
    }
    {
        std::lock_guard<std::mutex> lock(cacheLock_);
        const auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    // Runs without the lock so that slow conversions do not block other threads. Two threads may
    // convert the same key, and the later one then overwrites the entry.
    const auto rgb = transformPixel(components);
    if (!rgb) return std::nullopt;
    {
        std::lock_guard<std::mutex> lock(cacheLock_);
        // A full cache is not emptied: the colours seen first are usually the
        // ones an image repeats.
        if (cache_.size() < kCacheCapacity) cache_[key] = *rgb;
    }
    return rgb;
}

size_t ICCProfile::cacheSize() const {
    // Other threads may be inserting through toRGB, so even reading the size takes the lock.
    std::lock_guard<std::mutex> lock(cacheLock_);
    return cache_.size();
}
