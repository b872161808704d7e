// ctest-labels: codecs
// ICC conversions against lcms2 (relative colorimetric to its built-in sRGB,
// in double precision). Matrix/TRC and grey profiles shipped by Debian (grey
// on an XYZ and on a Lab connection space among them) must agree within 1/255; lookup-table profiles within 3/255, since lcms2
// interpolates tetrahedrally where we interpolate multilinearly, and its tables
// are evaluated at 16-bit precision.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "VeziDova/codecs/ICCProfile.h"
#include "VeziDova/codecs/tests/ICCFixtures.h"
#include "testsupport/StrictTests.h"

using namespace icctest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemProfiles = "/usr/share/color/icc";

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// lcms2 takes CMYK doubles in percent, everything else in 0…1.
struct LcmsConverter {
    cmsHPROFILE in = nullptr, out = nullptr;
    cmsHTRANSFORM xform = nullptr;
    int channels = 0;

    LcmsConverter(const Bytes& data, int count) : channels(count) {
        in = cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
        out = cmsCreate_sRGBProfile();
        const cmsUInt32Number format = count == 1 ? TYPE_GRAY_DBL : (count == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL);
        if (in) {
            xform = cmsCreateTransform(in, format, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        }
    }
    ~LcmsConverter() {
        if (xform) cmsDeleteTransform(xform);
        if (in) cmsCloseProfile(in);
        if (out) cmsCloseProfile(out);
    }
    ICCProfile::RGB convert(const std::vector<double>& v) const {
        double src[4];
        for (int k = 0; k < channels; ++k) src[k] = channels == 4 ? v[static_cast<size_t>(k)] * 100 : v[static_cast<size_t>(k)];
        double rgb[3];
        cmsDoTransform(xform, src, rgb, 1);
        auto c = [](double x) { return std::clamp(x, 0.0, 1.0); };
        return {c(rgb[0]), c(rgb[1]), c(rgb[2])};
    }
};

// Every point of a grid over the device space, steps of 1/n.
std::vector<std::vector<double>> gridPoints(int channels, int n) {
    std::vector<std::vector<double>> points;
    std::vector<int> idx(static_cast<size_t>(channels), 0);
    while (true) {
        std::vector<double> p;
        for (int i : idx) p.push_back(i / double(n));
        points.push_back(p);
        int k = channels - 1;
        while (k >= 0 && ++idx[static_cast<size_t>(k)] > n) idx[static_cast<size_t>(k--)] = 0;
        if (k < 0) break;
    }
    return points;
}

// Largest channel difference over the grid, in 0…1 units.
double worstDifference(const ICCProfile& ours, const LcmsConverter& lcms, int n, std::string* where) {
    double worst = 0;
    for (const auto& p : gridPoints(static_cast<int>(ours.componentCount()), n)) {
        const auto a = ours.transformPixel(p);
        if (!a) {
            *where = "no result";
            return 1;
        }
        const auto b = lcms.convert(p);
        const double d = std::max({std::abs(a->r - b.r), std::abs(a->g - b.g), std::abs(a->b - b.b)});
        if (d > worst) {
            worst = d;
            *where = "";
            for (double x : p) *where += std::to_string(x) + " ";
        }
    }
    return worst;
}

}  // namespace

TEST(ICCProfileLcmsTest, ShippedMatrixAndGreyProfiles) {
    ORV_REQUIRE(fs::is_directory(kSystemProfiles),
                std::string(kSystemProfiles) + " is missing (icc-profiles-free, colord-data)");
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSystemProfiles)) {
        if (!entry.is_regular_file()) continue;
        const Bytes data = readFile(entry.path());
        const auto ours = ICCProfile::create(data);
        if (!ours) continue;  // Lab, XYZ and named-colour profiles are not ours to convert
        const bool grey = std::holds_alternative<ICCProfile::GrayTRC>(ours->transform());
        const bool matrix = std::holds_alternative<ICCProfile::MatrixTRC>(ours->transform());
        if (!grey && !matrix) continue;
        SCOPED_TRACE(entry.path().string());
        const LcmsConverter lcms(data, static_cast<int>(ours->componentCount()));
        ASSERT_NE(lcms.xform, nullptr);
        std::string where;
        const double worst = worstDifference(*ours, lcms, grey ? 255 : 16, &where);
        EXPECT_LE(worst, 1.0 / 255) << "at " << where;
        ++compared;
    }
    EXPECT_GE(compared, 10) << "too few shipped profiles were compared";
}

// Between lattice points lcms2 interpolates tetrahedrally and we
// multilinearly. With 16-bit tables the two stay within 3/255 everywhere. The
// lattice of an 8-bit table is coarse (a* and b* in whole units), and the sRGB
// curve magnifies one unit near black and at the gamut edge to several
// 255ths, so there only the lattice points themselves, where both methods
// give the stored value, are compared; that still checks the reading of the
// tag and of the 8-bit Lab encoding.
TEST(ICCProfileLcmsTest, TableProfilesWrittenByLcms) {
    struct Case {
        const char* name;
        cmsColorSpaceSignature space;
        bool lab;
        TableKind kind;
        int grid;
    };
    const Case cases[] = {
        {"RGB to Lab, lut16 (version 2 Lab encoding)", cmsSigRgbData, true, TableKind::lut16, 33},
        {"RGB to XYZ, lut16", cmsSigRgbData, false, TableKind::lut16, 33},
        {"CMYK to Lab, lut16", cmsSigCmykData, true, TableKind::lut16, 17},
        {"CMYK to XYZ, lut16", cmsSigCmykData, false, TableKind::lut16, 17},
        {"grey to Lab, lut16", cmsSigGrayData, true, TableKind::lut16, 33},
        {"RGB to Lab, lut8", cmsSigRgbData, true, TableKind::lut8, 17},
        {"CMYK to Lab, lut8", cmsSigCmykData, true, TableKind::lut8, 9},
        {"grey to Lab, lut8", cmsSigGrayData, true, TableKind::lut8, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool sixteen = c.kind == TableKind::lut16;
        const Bytes data = lcmsTableProfile(c.space, c.lab, c.kind, c.grid, sixteen);
        ASSERT_FALSE(data.empty());
        const auto ours = ICCProfile::create(data);
        ASSERT_NE(ours, nullptr);
        const auto* lut = std::get_if<ICCProfile::LUT>(&ours->transform());
        ASSERT_NE(lut, nullptr);
        EXPECT_EQ(lut->gridPoints, c.grid);
        EXPECT_EQ(lut->pcsIsLab, c.lab);
        EXPECT_EQ(lut->legacyLab16, c.lab && sixteen);
        EXPECT_EQ(lut->inputTables[0].size(), sixteen ? 4096u : 256u);
        EXPECT_EQ(lut->outputTables[0].size(), 256u);
        const LcmsConverter lcms(data, static_cast<int>(ours->componentCount()));
        ASSERT_NE(lcms.xform, nullptr);
        const int steps = sixteen ? (ours->componentCount() == 4 ? 6 : 12) : c.grid - 1;
        std::string where;
        const double worst = worstDifference(*ours, lcms, steps, &where);
        EXPECT_LE(worst, 3.0 / 255) << "at " << where;
    }
}
