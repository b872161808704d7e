#include "VeziDova/import/pdf/PDFColorSpace.h"

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFunctions.h"
#include "VeziDova/codecs/ICCProfile.h"
#include "base/Checked.h"
#include "base/Hash.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

namespace OrvPDFColorSpace {
namespace {

using Kind = Resolved::Kind;

Resolved device(Kind kind) {
    Resolved r;
    r.kind = kind;
    return r;
}

std::shared_ptr<const Resolved> shared(Resolved r) { return std::make_shared<const Resolved>(std::move(r)); }

// Profiles are found by a hash of all their bytes and confirmed by comparing
// the bytes, so two profiles that differ anywhere never share colours.
class ICCCache {
public:
    static ICCCache& shared() {
        static ICCCache cache;
        return cache;
    }

    std::optional<std::shared_ptr<const ICCProfile>> find(uint64_t key, std::span<const uint8_t> bytes) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key != key || !std::equal(it->bytes.begin(), it->bytes.end(), bytes.begin(), bytes.end())) continue;
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().profile;
        }
        return std::nullopt;
    }

    void store(uint64_t key, std::span<const uint8_t> bytes, std::shared_ptr<const ICCProfile> profile) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == key && std::equal(it->bytes.begin(), it->bytes.end(), bytes.begin(), bytes.end())) {
                entries_.erase(it);
                break;
            }
        }
        entries_.push_front({key, {bytes.begin(), bytes.end()}, std::move(profile)});
        while (entries_.size() > kICCCacheCapacity) entries_.pop_back();
    }

    void reset() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    size_t size() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        uint64_t key;
        std::vector<uint8_t> bytes;
        std::shared_ptr<const ICCProfile> profile;  // null: the bytes are no usable profile
    };
    std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
};

std::optional<int64_t> integerOf(const PDFObj& v) {
    const auto n = v.asNumber();
    return n ? base::checkedToInt64(*n) : std::nullopt;
}

std::optional<Resolved> resolveICCStream(const PDFDocument2& doc, const PDFObj& stream, const PDFDict& resources,
                                         int depth, SpaceCache* cache);

std::optional<Resolved> resolveArray(const PDFDocument2& doc, const PDFArray& a, const PDFDict& resources, int depth,
                                     SpaceCache* cache) {
    const std::string* head = a.empty() ? nullptr : doc.resolve(a[0]).asName();
    if (!head) return std::nullopt;
    const std::string& name = *head;
    auto item = [&](size_t k) { return doc.resolve(a[k]); };
    if (name == "ICCBased") {
        if (a.size() < 2) return device(Kind::deviceRGB);
        const auto ref = a[1].asRef();
        if (!cache || !ref) return resolveICCStream(doc, item(1), resources, depth, cache);
        if (const auto it = cache->iccStreams.find(ref->num); it != cache->iccStreams.end()) return it->second;
        auto resolved = resolveICCStream(doc, item(1), resources, depth, cache);
        ++cache->resolutions;
        cache->iccStreams.emplace(ref->num, resolved);
        return resolved;
    }
    if (name == "CalGray") return device(Kind::deviceGray);
    if (name == "CalRGB") return device(Kind::deviceRGB);
    if (name == "Lab") {
        Resolved r = device(Kind::lab);
        r.range = {-100, 100, -100, 100};
        if (a.size() >= 2) {
            const PDFObj d = item(1);
            if (const PDFDict* dict = d.dictionary()) {
                const PDFObj range = doc.resolve(dict->get("Range"));
                if (const PDFArray* items = range.asArray()) {
                    r.range.clear();
                    for (const PDFObj& v : *items)
                        if (const auto x = doc.resolve(v).asNumber()) r.range.push_back(*x);
                }
            }
        }
        return r;
    }
    if (name == "Indexed" || name == "I") {
        if (a.size() < 4) return std::nullopt;
        auto base = resolvePDFColorSpace(doc, a[1], resources, depth + 1, cache);
        if (!base) return std::nullopt;
        Resolved r = device(Kind::indexed);
        const PDFObj hival = item(2);
        r.hival = hival.isNumber() ? integerOf(hival).value_or(-1) : 0;
        const PDFObj lookup = item(3);
        if (lookup.isStream()) {
            r.lookup = doc.decodeStreamData(lookup).value_or(PDFBytes{});
        } else if (const std::string* s = lookup.asString()) {
            r.lookup = PDFBytes::copyOf(*s);
        }
        if (r.lookup.empty()) return std::nullopt;
        r.base = shared(std::move(*base));
        return r;
    }
    if (name == "Separation" || name == "DeviceN") {
        if (a.size() < 4) return std::nullopt;
        auto alternate = resolvePDFColorSpace(doc, a[2], resources, depth + 1, cache);
        if (!alternate) return std::nullopt;
        Resolved r = device(Kind::separation);
        if (name == "DeviceN") {
            const PDFObj names = item(1);
            r.components = names.isArray() ? std::max<int64_t>(1, int64_t(names.asArray()->size())) : 1;
        }
        r.base = shared(std::move(*alternate));
        r.tint = a[3];
        return r;
    }
    if (name == "Pattern") return device(Kind::pattern);
    if (name == "DeviceGray") return device(Kind::deviceGray);
    if (name == "DeviceRGB") return device(Kind::deviceRGB);
    if (name == "DeviceCMYK") return device(Kind::deviceCMYK);
    return std::nullopt;
}

std::optional<Resolved> resolveICCStream(const PDFDocument2& doc, const PDFObj& stream, const PDFDict& resources,
                                         int depth, SpaceCache* cache) {
    const PDFDict* dict = stream.dictionary();
    if (!dict) return device(Kind::deviceRGB);
    int64_t n = 3;
    if (const PDFObj nv = doc.resolve(dict->get("N")); nv.isNumber()) n = integerOf(nv).value_or(0);
    std::optional<Resolved> fallback;
    if (const PDFObj* alt = dict->find("Alternate"))
        fallback = resolvePDFColorSpace(doc, *alt, resources, depth + 1, cache);
    if (!fallback) fallback = device(n == 1 ? Kind::deviceGray : n == 4 ? Kind::deviceCMYK : Kind::deviceRGB);
    const auto data = stream.isStream() ? doc.decodeStreamData(stream) : std::nullopt;
    if (!data) return fallback;
    auto profile = cachedICCProfile(data->span());
    if (!profile || profile->componentCount() != n) return fallback;
    Resolved r = device(Kind::icc);
    r.profile = std::move(profile);
    r.base = shared(std::move(*fallback));
    return r;
}

double component(std::span<const double> c, size_t k) { return k < c.size() ? c[k] : 0.0; }

}  // namespace

int64_t Resolved::componentCount() const {
    switch (kind) {
    case Kind::separation: return components;
    case Kind::lab: return 3;
    case Kind::icc: return profile ? profile->componentCount() : 3;
    case Kind::deviceRGB: return 3;
    case Kind::deviceCMYK: return 4;
    case Kind::indexed:
    case Kind::deviceGray:
    case Kind::pattern: return 1;
    }
    return 1;
}

std::optional<Resolved> resolvePDFColorSpace(const PDFDocument2& doc, const std::optional<PDFObj>& spaceIn,
                                             const PDFDict& resources, int depth, SpaceCache* cache) {
    if (!spaceIn || depth >= kMaxDepth) return std::nullopt;
    const PDFObj space = doc.resolve(*spaceIn);
    if (const std::string* name = space.asName()) {
        if (*name == "DeviceGray" || *name == "G" || *name == "CalGray") return device(Kind::deviceGray);
        if (*name == "DeviceRGB" || *name == "RGB" || *name == "CalRGB") return device(Kind::deviceRGB);
        if (*name == "DeviceCMYK" || *name == "CMYK") return device(Kind::deviceCMYK);
        if (*name == "Pattern") return device(Kind::pattern);
        if (const PDFObj* entry = resources.find(*name))
            return resolvePDFColorSpace(doc, *entry, resources, depth + 1, cache);
        return std::nullopt;
    }
    const PDFArray* a = space.asArray();
    if (!a) return std::nullopt;
    // Only arrays are kept: a name object stands for whatever the resources
    // in force make of it.
    const auto ref = spaceIn->asRef();
    if (!cache || !ref) return resolveArray(doc, *a, resources, depth, cache);
    if (const auto it = cache->spaces.find(ref->num); it != cache->spaces.end()) return it->second;
    auto resolved = resolveArray(doc, *a, resources, depth, cache);
    ++cache->resolutions;
    cache->spaces.emplace(ref->num, resolved);
    return resolved;
}

std::optional<RGBAColor> pdfColorToRGB(const PDFDocument2& doc, const Resolved& space,
                                       std::span<const double> c, PDFFunctionCache* functions) {
    switch (space.kind) {
    case Kind::deviceGray: {
        const double v = component(c, 0);
        return RGBAColor{v, v, v, 1};
    }
    case Kind::deviceRGB:
        return RGBAColor{component(c, 0), component(c, 1), component(c, 2), 1};
    case Kind::deviceCMYK: {
        const double k = component(c, 3);
        return RGBAColor{(1 - component(c, 0)) * (1 - k), (1 - component(c, 1)) * (1 - k),
                         (1 - component(c, 2)) * (1 - k), 1};
    }
    case Kind::pattern:
        return std::nullopt;
    case Kind::indexed: {
        const int64_t n = space.base->componentCount();
        if (n < 1) return std::nullopt;
        const double rounded = std::round(component(c, 0));
        const auto index = base::checkedToInt64(rounded);
        if (!index || *index < 0 || *index > std::max<int64_t>(space.hival, 0)) return std::nullopt;
        const uint64_t start = uint64_t(*index) * uint64_t(n);
        if (start + uint64_t(n) > space.lookup.size()) return std::nullopt;
        std::vector<double> base(static_cast<size_t>(n));
        for (size_t k = 0; k < base.size(); ++k) base[k] = space.lookup.data()[start + k] / 255.0;
        return pdfColorToRGB(doc, *space.base, base, functions);
    }
    case Kind::separation: {
        static const double kFullTint[] = {1.0};
        const std::span<const double> comps = c.empty() ? std::span<const double>(kFullTint) : c;
        if (space.components == 1 && space.tint) {
            const double t = std::clamp(comps[0], 0.0, 1.0);
            if (const auto out = evaluatePDFFunctions(doc, *space.tint, std::isnan(comps[0]) ? 0.0 : t, functions);
                out && !out->empty())
                return pdfColorToRGB(doc, *space.base, *out, functions);
        }
        double t = 0;
        for (double v : comps) t = std::max(t, std::clamp(v, 0.0, 1.0));
        return RGBAColor{1 - t, 1 - t, 1 - t, 1};
    }
    case Kind::lab: {
        const auto& r = space.range;
        auto rangeAt = [&](size_t k, double fallback) { return k < r.size() ? r[k] : fallback; };
        const double a = std::min(rangeAt(1, 100), std::max(component(c, 1), rangeAt(0, -100)));
        const double b = std::min(rangeAt(3, 100), std::max(component(c, 2), rangeAt(2, -100)));
        return labToSRGB(component(c, 0), a, b);
    }
    case Kind::icc: {
        if (space.profile && int64_t(c.size()) >= space.profile->componentCount()) {
            std::vector<double> clamped(c.begin(), c.end());
            for (double& v : clamped) v = std::clamp(v, 0.0, 1.0);
            if (const auto rgb = space.profile->toRGB(clamped)) return RGBAColor{rgb->r, rgb->g, rgb->b, 1};
        }
        return pdfColorToRGB(doc, *space.base, c, functions);
    }
    }
    return std::nullopt;
}

RGBAColor labToSRGB(double L, double a, double b) {
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto finv = [](double t) {
        return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
    };
    const double X = 0.9642 * finv(fx), Y = finv(fy), Z = 0.8249 * finv(fz);
    double rgb[3] = {3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z, -0.9787684 * X + 1.9161415 * Y + 0.033454 * Z,
                     0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z};
    for (double& v : rgb) {
        v = std::min(v, 1.0);
        if (!(v >= 0)) v = 0;
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
    }
    return {rgb[0], rgb[1], rgb[2], 1};
}

std::shared_ptr<const ICCProfile> cachedICCProfile(std::span<const uint8_t> bytes) {
    const uint64_t key = base::fnv1a64(bytes);
    auto& cache = ICCCache::shared();
    if (auto hit = cache.find(key, bytes)) return *hit;
    // Parsed without the lock: another thread may parse the same profile
    // meanwhile, and the later store wins with an equal result.
    std::shared_ptr<const ICCProfile> profile = ICCProfile::create(bytes);
    cache.store(key, bytes, profile);
    return profile;
}

bool usesICCProfile(const Resolved& space) {
    if (space.kind == Kind::icc) return true;
    if (space.kind == Kind::indexed && space.base) return usesICCProfile(*space.base);
    return false;
}

void resetICCProfileCache() { ICCCache::shared().reset(); }
size_t iccProfileCacheSize() { return ICCCache::shared().size(); }

}  // namespace OrvPDFColorSpace
