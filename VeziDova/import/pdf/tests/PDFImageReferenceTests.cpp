// ctest-labels: pdfcontent
// Decoded images and ICC colours held against independent decoders: images
// of built files against what pdfimages extracts from the same file (grey,
// RGB and Indexed exactly, a 4:4:4 JPEG within 2 levels), and fills through
// real and table ICC profiles against lcms2 within 3/255.

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageXObject.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/codecs/tests/ICCFixtures.h"
#include "VeziDova/model/ColorMath.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// Checks colour decoding by sending the same bytes through the import and through an outside
// decoder. The generators below make the pixel data in code, a fixture wraps it in a small PDF,
// and both results are brought to 8-bit RGB. Each comparison then keeps the largest difference in
// one channel and holds it to a limit. The picture tests need pdfimages and cjpeg to be installed,
// while the profile tests call lcms2 in process. These two sizes feed the generators, the PPM
// header and the image dictionaries, so data and declared size stay in step.
constexpr int kW = 37, kH = 23;

// Rows are packed with no padding, so pixel p starts at byte 3 * p.
struct RGBImage {
    std::vector<uint8_t> rgb;  // three bytes a pixel
    int width = 0, height = 0;
};

// Uses libpng's simplified read in its two steps, header first and pixels second. A failure in
// either gives nullopt, so a caller never sees a half-filled picture.
std::optional<RGBImage> readPNG(const fs::path& file) {
    png_image image{};
    // libpng checks this field and refuses the read if it is not set first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    // Reading the header stores the file's own format here, so the wish for RGB must come after
    // it. It must also come before PNG_IMAGE_SIZE, which works from the format. Grey and palette
    // files are thereby expanded to three bytes, 37 * 23 * 3 = 2553 for the pictures here.
    image.format = PNG_FORMAT_RGB;
    RGBImage out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
    return out;
}

// A pattern that reaches every byte value and changes between neighbours.
uint8_t sample(int x, int y, int channel) { return uint8_t((x * 7 + y * 13 + channel * 85 + x * y) & 255); }

// One picture to compare. The name also becomes the file name of the PDF and the prefix of the
// extracted PNG, so it must be unique within a scratch directory.
struct Case {
    std::string name;
    std::string entries;  // the image dictionary's entries
    // The stream's bytes as they stand in the PDF, already encoded the way the filter in the
    // entries says.
    std::string data;
    // Largest difference allowed in one channel of one pixel, in levels of 255.
    int tolerance;
};

// One byte a pixel, top row first. At 8 bits a component a PDF row ends on a byte boundary by
// itself, so the odd width needs no padding.
std::string greyData() {
    std::string d;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) d.push_back(char(sample(x, y, 0)));
    return d;
}

std::string rgbData() {
    std::string d;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) d.push_back(char(sample(x, y, c)));
    return d;
}

// One palette index a byte. The remainder keeps indices within 0 to 15, the highest index the
// colour space declares: the last pixel gives (36 + 3 * 22) % 16 = 6.
std::string indexedData() {
    std::string d;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) d.push_back(char((x + 3 * y) % 16));
    return d;
}

// The lookup table for those indices as a PDF hex string: 16 colours of three bytes, 96 digits.
std::string paletteHex() {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 3; ++c) {
            // For k = 3 and c = 2 this is 111 + 182 = 293, cut to 37 and written as 25.
            const int v = (k * 37 + c * 91) & 255;
            hex += digits[v >> 4];
            hex += digits[v & 15];
        }
    return hex;
}

// A photograph-like picture: smooth shading with a gentle ripple. (The
// wrapping test pattern is all edges, where the integer transforms of other
// decoders drift further from the exact one.)
std::string smoothData() {
    std::string d;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The ripple stays within 20 either way, which keeps the three channels inside a byte.
            // Red, for example, peaks below 30 + 175.2 + 20, so no value wraps and makes a false
            // edge.
            const double ripple = 20 * std::sin(x * 0.4) * std::cos(y * 0.3);
            d.push_back(char(std::lround(30 + x * 180.0 / kW + ripple)));
            d.push_back(char(std::lround(40 + y * 170.0 / kH - ripple)));
            d.push_back(char(std::lround(128 + ripple * 2)));
        }
    return d;
}

// The smooth picture as a baseline JPEG without chroma subsampling, made by cjpeg.
std::optional<std::string> jpeg444(const testsupport::ScratchDir& scratch) {
    // A binary PPM: the text header ends with a single newline and the raw RGB samples follow at
    // once.
    const fs::path ppm = scratch.write("in.ppm", "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n" +
                                                     smoothData());
    const auto cjpeg = testsupport::findProgram("cjpeg");
    if (!cjpeg) return std::nullopt;
    const fs::path jpg = scratch / "out.jpg";
    // Sampling of 1x1 for the three components keeps chroma at full resolution, so no upsampling
    // method enters the comparison. The loss from the quality setting does not matter, as both
    // decoders start from the same JPEG.
    const auto r = testsupport::run(*cjpeg, {"-quality", "92", "-sample", "1x1,1x1,1x1", "-outfile", jpg.string(),
                                             ppm.string()});
    if (r.exitCode != 0) return std::nullopt;
    return base::readFile(jpg);
}

// Writes the picture into a one-page PDF, extracts it with pdfimages and decodes the same bytes
// with the import. A failed ASSERT leaves only this function, so the caller's loop goes on to the
// next case.
void compareWithPdfimages(const Case& c, const testsupport::ScratchDir& scratch) {
    SCOPED_TRACE(c.name);
    testsupport::PDFFixtureBuilder b;
    // The page names its content as object 4 and the image as object 5 before either is written.
    // The page tree must therefore take numbers 1 to 3, and the content stream must come before
    // the image.
    for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 10 10] /Contents 4 0 R "
                                                               "/Resources << /XObject << /Im 5 0 R >> >>"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", "10 0 0 10 0 0 cm /Im Do");
    const int64_t imageNumber = b.next();
    b.stream(imageNumber, "/Type /XObject /Subtype /Image " + c.entries, c.data);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path pdf = scratch.write(c.name + ".pdf", b.bytes());

    const auto pdfimages = testsupport::findProgram("pdfimages");
    ASSERT_TRUE(pdfimages);
    const fs::path prefix = scratch / c.name;
    const auto r = testsupport::run(*pdfimages, {"-png", pdf.string(), prefix.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // pdfimages numbers its output from 000, and the file holds a single image.
    const auto reference = readPNG(prefix.string() + "-000.png");
    ASSERT_TRUE(reference);

    const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    const PDFObj stream = doc->object(imageNumber);
    ASSERT_TRUE(stream.isStream());
    const auto ours = decodePDFImageXObject(*doc, stream, *stream.dictionary(), PDFImageContext{});
    ASSERT_TRUE(ours);
    // The loop below indexes both buffers with one pixel count, so the sizes must agree first.
    ASSERT_EQ(ours->width, reference->width);
    ASSERT_EQ(ours->height, reference->height);
    int worst = 0;
    // The import gives four bytes a pixel and the reference three: pixel 40 starts at byte 160 in
    // one and 120 in the other. The image has no mask, so alpha must be 255 throughout.
    for (size_t p = 0; p < size_t(ours->width * ours->height); ++p) {
        for (size_t k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(ours->rgba[p * 4 + k]) - int(reference->rgb[p * 3 + k])));
        EXPECT_EQ(ours->rgba[p * 4 + 3], 255);
    }
    EXPECT_LE(worst, c.tolerance);
}

TEST(PDFImageReference, DecodedImagesMatchPdfimages) {
    ORV_REQUIRE_PROGRAM("pdfimages");
    ORV_REQUIRE_PROGRAM("cjpeg");
    testsupport::ScratchDir scratch("pdfimages");
    ASSERT_TRUE(scratch.ok());
    const std::string size = "/Width " + std::to_string(kW) + " /Height " + std::to_string(kH);
    const auto jpeg = jpeg444(scratch);
    ASSERT_TRUE(jpeg) << "cjpeg failed";
    const std::vector<Case> cases = {
        {"grey", size + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
         testsupport::zlibCompress(greyData()), 0},
        {"rgb", size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
         testsupport::zlibCompress(rgbData()), 0},
        {"indexed", size + " /ColorSpace [/Indexed /DeviceRGB 15 <" + paletteHex() + ">] /BitsPerComponent 8",
         indexedData(), 0},
        {"jpeg444", size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", *jpeg, 2},
    };
    for (const Case& c : cases) compareWithPdfimages(c, scratch);
}

// lcms2 from the profile to its sRGB, relative colorimetric, in doubles and
// without its own optimisations: the reference conversion.
class LcmsReference {
public:
    // An unreadable profile leaves in_ null and no transform is made, which ok() reports. Check
    // ok() before calling convert(). A component count other than 1 or 3 is taken as CMYK.
    LcmsReference(const icctest::Bytes& profile, size_t components) : components_(components) {
        in_ = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
        out_ = cmsCreate_sRGBProfile();
        const cmsUInt32Number format = components == 1 ? TYPE_GRAY_DBL : components == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
        if (in_)
            xform_ = cmsCreateTransform(in_, format, out_, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    }
    // The sRGB profile is created whatever the input, so it is closed without a test, unlike the
    // other two handles.
    ~LcmsReference() {
        if (xform_) cmsDeleteTransform(xform_);
        if (in_) cmsCloseProfile(in_);
        cmsCloseProfile(out_);
    }
    // The object owns raw lcms2 handles, and a copy would free them a second time.
    LcmsReference(const LcmsReference&) = delete;
    LcmsReference& operator=(const LcmsReference&) = delete;

    bool ok() const { return xform_ != nullptr; }

    // Components 0…1 to sRGB bytes.
    std::array<int, 3> convert(const std::vector<double>& components) const {
        double src[4] = {0, 0, 0, 0}, rgb[3] = {0, 0, 0};
        for (size_t k = 0; k < components_ && k < 4; ++k)
            src[k] = components_ == 4 ? components[k] * 100 : components[k];  // lcms2 takes CMYK in percent
        cmsDoTransform(xform_, src, rgb, 1);
        std::array<int, 3> out{};
        // Transforms in doubles are not cut to the range, so a colour outside sRGB can fall below
        // 0 or above 1. Clamping first puts it on the nearest byte, and 0.5 becomes 128.
        for (size_t k = 0; k < 3; ++k) out[k] = int(std::lround(std::clamp(rgb[k], 0.0, 1.0) * 255));
        return out;
    }

private:
    size_t components_;
    cmsHPROFILE in_ = nullptr, out_ = nullptr;
    cmsHTRANSFORM xform_ = nullptr;
};

// A file that cannot be opened gives an empty result, not an error.
icctest::Bytes readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return icctest::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const fs::path kAdobeRGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

struct Profile {
    std::string name;
    icctest::Bytes bytes;
    // Goes into the PDF as /N and also picks lcms2's input format, so it must match the profile's
    // colour space.
    int components;
};

// A matrix-and-curves RGB profile as Debian ships it and a CMYK table profile
// written by lcms2.
std::vector<Profile> rgbAndCMYKProfiles() {
    // The file is read on each call, so the tests check that it exists before calling.
    return {{"AdobeRGB1998", readBytes(kAdobeRGB), 3},
            {"CMYK table", icctest::lcmsTableProfile(cmsSigCmykData, true, icctest::TableKind::lut16, 17), 4}};
}

// Fills through an ICCBased space, one small square per grid colour, against
// lcms2's conversion of the same components.
TEST(PDFImageReference, ICCFillsMatchLcms) {
    const fs::path grey = "/usr/share/color/icc/Gray.icc";
    ORV_REQUIRE(fs::exists(kAdobeRGB), kAdobeRGB.string() + " is missing (tools/setup.sh installs colord-data)");
    ORV_REQUIRE(fs::exists(grey), grey.string() + " is missing (tools/setup.sh installs icc-profiles-free)");
    std::vector<Profile> profiles = rgbAndCMYKProfiles();
    profiles.push_back({"Gray", readBytes(grey), 1});
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        ASSERT_FALSE(profile.bytes.empty());
        std::vector<std::vector<double>> colours;
        // Three steps give four levels, 0, 1/3, 2/3 and 1, in each component: 4 colours for grey,
        // 64 for RGB and 256 for CMYK.
        const int steps = 3;
        std::vector<int> index(size_t(profile.components), 0);
        while (true) {
            std::vector<double> c;
            for (int i : index) c.push_back(i / double(steps));
            colours.push_back(c);
            // Counts like an odometer with the last component fastest. From {0, 0, 3} the last
            // digit passes 3, returns to 0 and carries, giving {0, 1, 0}. When the first digit
            // overflows too, k reaches -1 and the grid is complete.
            int k = profile.components - 1;
            while (k >= 0 && ++index[size_t(k)] > steps) index[size_t(k--)] = 0;
            if (k < 0) break;
        }
        std::string content = "/CS cs ";
        for (size_t k = 0; k < colours.size(); ++k) {
            for (double v : colours[k]) content += std::to_string(v) + " ";
            // Places the squares side by side, 100 to a row, so none covers another. The last CMYK
            // colour, number 255, lands at (55, 2), well inside the page.
            content += "sc " + std::to_string(k % 100) + " " + std::to_string(k / 100) + " 1 1 re f ";
        }
        auto doc = pdfContentFixture(
            "/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ColorSpace << /CS [/ICCBased 5 0 R] >> >>",
            {{"", content},
             {"/N " + std::to_string(profile.components), std::string(profile.bytes.begin(), profile.bytes.end())}});
        ASSERT_TRUE(doc);
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        // Results are paired with colours by position, so there must be exactly one object for
        // each fill, in painting order.
        ASSERT_EQ(r.annots.size(), colours.size());
        const LcmsReference lcms(profile.bytes, size_t(profile.components));
        ASSERT_TRUE(lcms.ok());
        int worst = 0;
        for (size_t k = 0; k < colours.size(); ++k) {
            const JSONValue* fill = r.annots[k].find("fillColor");
            ASSERT_TRUE(fill && fill->ifString());
            const auto ours = ColorMath::hexValue(*fill->ifString());
            const auto want = lcms.convert(colours[k]);
            const int got[3] = {int(ours.red), int(ours.green), int(ours.blue)};
            for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - want[c]));
        }
        EXPECT_LE(worst, 3);
    }
}

// Images large enough to take their colours from a grid of the profile
// still agree with lcms2's conversion of every pixel.
TEST(PDFImageReference, LargeICCImagesMatchLcms) {
    ORV_REQUIRE(fs::exists(kAdobeRGB), kAdobeRGB.string() + " is missing (tools/setup.sh installs colord-data)");
    const std::vector<Profile> profiles = rgbAndCMYKProfiles();
    constexpr int side = 600;
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        const size_t count = size_t(side) * side, n = size_t(profile.components);
        std::string samples(count * n, '\0');
        // The fixed seed gives the same samples in each run, so a reported pixel can be found
        // again.
        uint32_t seed = 1;
        for (char& v : samples) {
            // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the
            // low bits of such a generator repeat after short periods. The first step gives
            // 1015568748, whose top byte is 60.
            seed = seed * 1664525u + 1013904223u;
            v = char(seed >> 24);
        }
        const std::string size = "/Width " + std::to_string(side) + " /Height " + std::to_string(side);
        auto doc = pdfContentFixture("/MediaBox [0 0 10 10] /Contents 4 0 R",
                                     {{"", ""},
                                      {"/Subtype /Image " + size + " /ColorSpace [/ICCBased 6 0 R] /BitsPerComponent 8",
                                       samples},
                                      {"/N " + std::to_string(n), std::string(profile.bytes.begin(), profile.bytes.end())}});
        ASSERT_TRUE(doc);
        // The fixture's streams are numbered from 4: the empty page content, then the image as 5
        // and its profile as 6.
        const PDFObj stream = doc->object(5);
        const auto ours = decodePDFImageXObject(*doc, stream, *stream.dictionary(), PDFImageContext{});
        ASSERT_TRUE(ours);
        const LcmsReference lcms(profile.bytes, n);
        ASSERT_TRUE(lcms.ok());
        int worst = 0;
        size_t worstPixel = 0;
        for (size_t p = 0; p < count; ++p) {
            std::vector<double> components(n);
            // Plain char may be signed, and without the cast a sample of 200 could read as -56.
            for (size_t c = 0; c < n; ++c) components[c] = uint8_t(samples[p * n + c]) / 255.0;
            const auto want = lcms.convert(components);
            for (size_t c = 0; c < 3; ++c) {
                const int d = std::abs(int(ours->rgba[p * 4 + c]) - want[c]);
                // Must run before worst is raised, or the test would never hold. Being strict, it
                // keeps the first pixel that shows the largest difference.
                if (d > worst) worstPixel = p;
                worst = std::max(worst, d);
            }
        }
        EXPECT_LE(worst, 3) << "pixel " << worstPixel;
    }
}

}  // namespace
