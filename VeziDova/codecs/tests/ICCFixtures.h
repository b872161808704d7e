#pragma once
// ICC profiles for tests: a small writer for hand-made profiles (to reach each
// rule of the reader on its own), and lookup-table profiles written by lcms2.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <lcms2.h>

namespace icctest {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
inline void putSig(Bytes& b, const std::string& s) {
    for (int i = 0; i < 4; ++i) b.push_back(i < static_cast<int>(s.size()) ? static_cast<uint8_t>(s[static_cast<size_t>(i)]) : ' ');
}
inline uint32_t s15(double v) {
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536)));
}

struct Tag {
    std::string signature;
    Bytes data;
};

// Header, tag table and tag data, each tag on a 4-byte boundary.
inline Bytes profile(const std::string& space, const std::string& pcs, uint32_t version, const std::vector<Tag>& tags) {
    Bytes b;
    put32(b, 0);  // size, filled in below
    putSig(b, "test");
    put32(b, version);
    putSig(b, "mntr");
    putSig(b, space);
    putSig(b, pcs);
    b.resize(36, 0);
    putSig(b, "acsp");
    b.resize(128, 0);
    put32(b, static_cast<uint32_t>(tags.size()));
    const size_t tableEnd = 132 + 12 * tags.size();
    size_t offset = tableEnd;
    std::vector<size_t> offsets;
    for (const Tag& t : tags) {
        offsets.push_back(offset);
        offset += (t.data.size() + 3) & ~size_t(3);
    }
    for (size_t k = 0; k < tags.size(); ++k) {
        putSig(b, tags[k].signature);
        put32(b, static_cast<uint32_t>(offsets[k]));
        put32(b, static_cast<uint32_t>(tags[k].data.size()));
    }
    for (const Tag& t : tags) {
        b.insert(b.end(), t.data.begin(), t.data.end());
        while (b.size() % 4) b.push_back(0);
    }
    const uint32_t size = static_cast<uint32_t>(b.size());
    b[0] = static_cast<uint8_t>(size >> 24);
    b[1] = static_cast<uint8_t>(size >> 16);
    b[2] = static_cast<uint8_t>(size >> 8);
    b[3] = static_cast<uint8_t>(size);
    return b;
}

inline Bytes xyzTag(double x, double y, double z) {
    Bytes b;
    putSig(b, "XYZ ");
    put32(b, 0);
    put32(b, s15(x));
    put32(b, s15(y));
    put32(b, s15(z));
    return b;
}

inline Bytes curvTag(const std::vector<uint16_t>& entries) {
    Bytes b;
    putSig(b, "curv");
    put32(b, 0);
    put32(b, static_cast<uint32_t>(entries.size()));
    for (uint16_t e : entries) put16(b, e);
    return b;
}

inline Bytes paraTag(uint16_t type, const std::vector<double>& params) {
    Bytes b;
    putSig(b, "para");
    put32(b, 0);
    put16(b, type);
    put16(b, 0);
    for (double p : params) put32(b, s15(p));
    return b;
}

// An mft1 or mft2 tag. Tables hold values in 0…1, scaled to the entry width.
struct LutLayout {
    bool sixteenBit = true;
    int inputs = 3, outputs = 3, grid = 2;
    std::vector<std::vector<double>> inputTables;   // default: identity
    std::vector<double> clut;                       // grid^inputs × outputs
    std::vector<std::vector<double>> outputTables;  // default: identity
};

inline Bytes lutTag(const LutLayout& s) {
    Bytes b;
    putSig(b, s.sixteenBit ? "mft2" : "mft1");
    put32(b, 0);
    b.push_back(static_cast<uint8_t>(s.inputs));
    b.push_back(static_cast<uint8_t>(s.outputs));
    b.push_back(static_cast<uint8_t>(s.grid));
    b.push_back(0);
    for (int i = 0; i < 9; ++i) put32(b, i % 4 == 0 ? 0x10000 : 0);  // identity matrix
    const double scale = s.sixteenBit ? 65535.0 : 255.0;
    auto put = [&](double v) {
        const uint32_t q = static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * scale));
        if (s.sixteenBit) {
            put16(b, q);
        } else {
            b.push_back(static_cast<uint8_t>(q));
        }
    };
    auto identity = [&](int n) {
        std::vector<double> t(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) t[static_cast<size_t>(k)] = k / double(n - 1);
        return t;
    };
    const size_t inEntries = s.inputTables.empty() ? (s.sixteenBit ? 2 : 256) : s.inputTables[0].size();
    const size_t outEntries = s.outputTables.empty() ? (s.sixteenBit ? 2 : 256) : s.outputTables[0].size();
    if (s.sixteenBit) {
        put16(b, static_cast<uint32_t>(inEntries));
        put16(b, static_cast<uint32_t>(outEntries));
    }
    for (int c = 0; c < s.inputs; ++c) {
        for (double v : s.inputTables.empty() ? identity(static_cast<int>(inEntries)) : s.inputTables[static_cast<size_t>(c)]) put(v);
    }
    for (double v : s.clut) put(v);
    for (int c = 0; c < s.outputs; ++c) {
        for (double v : s.outputTables.empty() ? identity(static_cast<int>(outEntries)) : s.outputTables[static_cast<size_t>(c)]) put(v);
    }
    return b;
}

// A CLUT whose every node holds the same output.
inline std::vector<double> constantClut(int inputs, int grid, const std::vector<double>& out) {
    size_t nodes = 1;
    for (int i = 0; i < inputs; ++i) nodes *= static_cast<size_t>(grid);
    std::vector<double> clut;
    for (size_t n = 0; n < nodes; ++n) clut.insert(clut.end(), out.begin(), out.end());
    return clut;
}

// ---- Profiles written by lcms2 ----

enum class TableKind { lut8, lut16 };

// Device values of a made-up printer or camera to a colour of sRGB, smooth
// and a little twisted, so the table has something to interpolate.
inline void deviceToSRGB(const double* in, int inputs, double rgb[3]) {
    if (inputs == 1) {
        rgb[0] = rgb[1] = rgb[2] = std::pow(in[0], 1.3);
    } else if (inputs == 3) {
        rgb[0] = std::pow(in[0], 1.1) * 0.9 + 0.1 * in[1];
        rgb[1] = std::pow(in[1], 0.9);
        rgb[2] = 0.8 * in[2] + 0.2 * in[0] * in[1];
    } else {
        const double k = 1 - in[3];
        rgb[0] = (1 - in[0]) * k * (1 - 0.1 * in[1]);
        rgb[1] = (1 - in[1]) * k;
        rgb[2] = (1 - in[2]) * k * (1 - 0.05 * in[0]);
    }
}

struct SamplerCargo {
    cmsHTRANSFORM srgbToPCS;
    int inputs;
    bool lab;
    TableKind kind;
};

inline int samplePCS(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* c = static_cast<const SamplerCargo*>(cargo);
    double device[4];
    for (int i = 0; i < c->inputs; ++i) device[i] = in[i] / 65535.0;
    double rgb[3], pcs[3];
    deviceToSRGB(device, c->inputs, rgb);
    cmsDoTransform(c->srgbToPCS, rgb, pcs, 1);
    auto q = [](double v) { return static_cast<cmsUInt16Number>(std::lround(std::clamp(v, 0.0, 65535.0))); };
    if (c->lab && c->kind == TableKind::lut16) {
        // The version 2 encoding of lut16: 0xFF00 is L* 100 and a*, b* 0 is 0x8000.
        out[0] = q(pcs[0] / 100 * 65280);
        out[1] = q((pcs[1] + 128) * 256);
        out[2] = q((pcs[2] + 128) * 256);
    } else if (c->lab) {
        // lcms keeps the top byte of each value for lut8, whose L* 100 is 255.
        out[0] = q(pcs[0] / 100 * 255 * 257);
        out[1] = q((pcs[1] + 128) * 257);
        out[2] = q((pcs[2] + 128) * 257);
    } else {
        for (int k = 0; k < 3; ++k) out[k] = q(pcs[k] * 32768);  // u1Fixed15
    }
    return 1;
}

// A version 2.1 profile from the device space to Lab or XYZ through an A2B0
// table of the given kind, with gamma 1.5 or identity input curves. Empty on
// failure.
inline Bytes lcmsTableProfile(cmsColorSpaceSignature space, bool lab, TableKind kind, int grid, bool gammaInputs = true) {
    const int inputs = space == cmsSigGrayData ? 1 : (space == cmsSigRgbData ? 3 : 4);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE pcsProfile = lab ? cmsCreateLab4Profile(nullptr) : cmsCreateXYZProfile();
    SamplerCargo cargo{cmsCreateTransform(srgb, TYPE_RGB_DBL, pcsProfile, lab ? TYPE_Lab_DBL : TYPE_XYZ_DBL,
                                          INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE),
                       inputs, lab, kind};

    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, space);
    cmsSetPCS(p, lab ? cmsSigLabData : cmsSigXYZData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(inputs), 3);
    std::vector<cmsUInt16Number> gamma(256);
    for (int i = 0; i < 256; ++i) {
        gamma[static_cast<size_t>(i)] = static_cast<cmsUInt16Number>(std::lround(65535 * std::pow(i / 255.0, gammaInputs ? 1.5 : 1.0)));
    }
    cmsToneCurve* curve = kind == TableKind::lut8 ? cmsBuildTabulatedToneCurve16(nullptr, 256, gamma.data())
                                                  : cmsBuildGamma(nullptr, gammaInputs ? 1.5 : 1.0);
    cmsToneCurve* curves[4] = {curve, curve, curve, curve};
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(inputs), curves));
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid), static_cast<cmsUInt32Number>(inputs), 3, nullptr);
    cmsStageSampleCLut16bit(clut, samplePCS, &cargo, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    // lcms writes no output tables at all for a lut8 without a curve stage
    // after the table, so give it identity curves of 256 entries.
    std::vector<cmsUInt16Number> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = static_cast<cmsUInt16Number>(i * 257);
    cmsToneCurve* identity = cmsBuildTabulatedToneCurve16(nullptr, 256, ramp.data());
    cmsToneCurve* identities[3] = {identity, identity, identity};
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, identities));
    if (kind == TableKind::lut8) cmsPipelineSetSaveAs8bitsFlag(lut, TRUE);
    cmsWriteTag(p, cmsSigAToB0Tag, lut);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    Bytes out;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
        out.resize(size);
        if (!cmsSaveProfileToMem(p, out.data(), &size)) out.clear();
    }
    cmsPipelineFree(lut);
    cmsFreeToneCurve(curve);
    cmsFreeToneCurve(identity);
    cmsCloseProfile(p);
    cmsDeleteTransform(cargo.srgbToPCS);
    cmsCloseProfile(pcsProfile);
    cmsCloseProfile(srgb);
    return out;
}

}  // namespace icctest
