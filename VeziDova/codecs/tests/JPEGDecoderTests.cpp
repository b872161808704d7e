// ctest-labels: codecs
// Differential tests of the JPEG decoder on files made by libjpeg-turbo.
//
// Three references:
// - libjpeg-turbo's default decode (integer IDCT, JDCT_ISLOW; triangle-filter
//   upsampling of half-size chroma; YCbCr in 16-bit fixed point), the one the
//   native decoder gives every picture the shell shows: our samples must
//   equal it bit for bit;
// - the textbook formula (double-precision separable IDCT, the same
//   upsampling, YCbCr conversion, each rounded half away from zero) applied
//   to the coefficients libjpeg-turbo reads, and libjpeg-turbo's decode with
//   its floating-point IDCT: the integer IDCT is accurate to the IEEE 1180
//   bounds, a sample at most one step off, and the fixed-point colour
//   conversion rounds its chroma term before the luma is added; a chroma
//   sample one step off moves blue by up to 1.772 steps. So colour output
//   stays within 3 steps of either, grey and plain CMYK within 2.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "VeziDova/codecs/JPEGDecoder.h"
#include "VeziDova/codecs/JPEGInfo.h"
#include "VeziDova/codecs/tests/JPEGFixtures.h"
#include "testsupport/StrictTests.h"

using namespace jpegtest;

namespace {

struct Fixture {
    std::string name;
    Bytes file;
    int components;
};

// Index of the EOI marker at the end of a file made by libjpeg.
size_t eoiPosition(const Bytes& f) {
    return f.size() >= 2 && f[f.size() - 2] == 0xFF && f[f.size() - 1] == 0xD9 ? f.size() - 2 : f.size();
}

// Removes the first segment with the given marker.
Bytes withoutSegment(const Bytes& f, uint8_t marker) {
    for (size_t i = 2; i + 4 <= f.size();) {
        if (f[i] != 0xFF) return f;
        const size_t len = (size_t(f[i + 2]) << 8) | f[i + 3];
        if (f[i + 1] == marker) {
            Bytes out(f.begin(), f.begin() + static_cast<ptrdiff_t>(i));
            out.insert(out.end(), f.begin() + static_cast<ptrdiff_t>(i + 2 + len), f.end());
            return out;
        }
        if (f[i + 1] == 0xDA) return f;
        i += 2 + len;
    }
    return f;
}

size_t countRestartMarkers(const Bytes& f) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < f.size(); ++i) n += f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7;
    return n;
}

// A progression with successive approximation several bits deep, bands of a
// single coefficient and refinements of every kind; libjpeg's own default
// progression only goes one or two bits deep.
const char* const kDeepProgression =
    "0,1,2: 0-0, 0, 3;\n"
    "0: 1-1, 0, 4;\n"
    "0: 2-63, 0, 2;\n"
    "1: 1-63, 0, 1;\n"
    "2: 1-63, 0, 0;\n"
    "0,1,2: 0-0, 3, 2;\n"
    "0,1,2: 0-0, 2, 1;\n"
    "0,1,2: 0-0, 1, 0;\n"
    "0: 1-1, 4, 3;\n"
    "0: 1-1, 3, 2;\n"
    "0: 1-1, 2, 1;\n"
    "0: 1-1, 1, 0;\n"
    "0: 2-63, 2, 1;\n"
    "0: 2-63, 1, 0;\n"
    "1: 1-63, 1, 0;\n";
const char* const kDeepProgressionGrey =
    "0: 0-0, 0, 3;\n"
    "0: 1-1, 0, 4;\n"
    "0: 2-63, 0, 2;\n"
    "0: 0-0, 3, 2;\n"
    "0: 0-0, 2, 1;\n"
    "0: 0-0, 1, 0;\n"
    "0: 1-1, 4, 3;\n"
    "0: 1-1, 3, 2;\n"
    "0: 1-1, 2, 1;\n"
    "0: 1-1, 1, 0;\n"
    "0: 2-63, 2, 1;\n"
    "0: 2-63, 1, 0;\n";
const char* const kDeepProgressionCMYK =
    "0,1,2,3: 0-0, 0, 2;\n"
    "0: 1-63, 0, 1;\n"
    "1: 1-63, 0, 0;\n"
    "2: 1-9, 0, 0;\n"
    "2: 10-63, 0, 0;\n"
    "3: 1-63, 0, 2;\n"
    "0,1,2,3: 0-0, 2, 1;\n"
    "0,1,2,3: 0-0, 1, 0;\n"
    "0: 1-63, 1, 0;\n"
    "3: 1-63, 2, 1;\n"
    "3: 1-63, 1, 0;\n";

class Fixtures {
public:
    static Fixtures& get() {
        static Fixtures f;
        return f;
    }
    bool ok() const { return ok_; }
    const std::vector<Fixture>& decodable() const { return decodable_; }
    const std::vector<Fixture>& small() const { return small_; }
    const Bytes& named(const std::string& name) const { return byName_.at(name); }

private:
    Fixtures() {
        ok_ = missingJpegTool().empty() && !dir_.path().empty();
        if (!ok_) return;
        const fs::path separate = dir_.path() / "separate-scans.txt";
        const fs::path pairThenOne = dir_.path() / "pair-then-one.txt";
        const fs::path deep = dir_.path() / "deep.txt";
        const fs::path deepGrey = dir_.path() / "deep-grey.txt";
        const fs::path deepCMYK = dir_.path() / "deep-cmyk.txt";
        writeText(separate, "0;\n1;\n2;\n");
        writeText(pairThenOne, "0 1;\n2;\n");
        writeText(deep, kDeepProgression);
        writeText(deepGrey, kDeepProgressionGrey);
        writeText(deepCMYK, kDeepProgressionCMYK);
        auto scans = [](const fs::path& script) { return "-scans '" + script.string() + "'"; };
        // Odd sizes leave partial MCUs at the right and bottom edges.
        for (const auto& [prefix, w, h] : {std::tuple<std::string, int, int>{"", 203, 157}, {"small-", 37, 29}}) {
            const Picture colour = makePicture(w, h, 3, 7);
            const Picture grey = makePicture(w, h, 1, 8);
            const Picture cmyk = makePicture(w, h, 4, 9);
            auto add = [&](const std::string& name, Bytes file, int comps) {
                EXPECT_FALSE(file.empty()) << "could not make " << prefix + name;
                Fixture fx{prefix + name, std::move(file), comps};
                byName_[fx.name] = fx.file;
                (prefix.empty() ? decodable_ : small_).push_back(std::move(fx));
            };
            add("420", cjpeg(dir_, colour, "-quality 90 -sample 2x2", prefix + "420"), 3);
            add("422", cjpeg(dir_, colour, "-quality 90 -sample 2x1", prefix + "422"), 3);
            add("444", cjpeg(dir_, colour, "-quality 90 -sample 1x1", prefix + "444"), 3);
            add("grey", cjpeg(dir_, grey, "-quality 90", prefix + "grey"), 1);
            add("restart-every-mcu", cjpeg(dir_, colour, "-quality 85 -sample 2x2 -restart 1B", prefix + "rst1"), 3);
            add("restart-every-row", cjpeg(dir_, colour, "-quality 85 -sample 2x1 -restart 1", prefix + "rstrow"), 3);
            // Optimised tables give long codes; quality 100 large coefficients.
            add("optimized-q100", cjpeg(dir_, colour, "-quality 100 -optimize -sample 1x1", prefix + "q100"), 3);
            // Quantisation values above 255 make libjpeg write 16-bit tables and SOF1.
            add("extended-16bit-quant", cjpeg(dir_, colour, "-quality 2", prefix + "sof1"), 3);
            add("adobe-cmyk", encodeWithLibjpeg(cmyk, {JCS_CMYK, JCS_CMYK, true}), 4);
            add("plain-cmyk", encodeWithLibjpeg(cmyk, {JCS_CMYK, JCS_CMYK, false}), 4);
            add("ycck", encodeWithLibjpeg(cmyk, {JCS_CMYK, JCS_YCCK, true, 90, 3}), 4);
            add("rgb-adobe-transform-0", encodeWithLibjpeg(colour, {JCS_RGB, JCS_RGB, true}), 3);
            add("rgb", cjpeg(dir_, colour, "-quality 90 -rgb", prefix + "rgb"), 3);
            add("grey-2x2", cjpeg(dir_, colour, "-quality 90 -sample 2x2 -grayscale", prefix + "grey22"), 1);
            add("separate-scans", cjpeg(dir_, colour, "-quality 90 -sample 2x2 " + scans(separate), prefix + "sep"), 3);
            add("pair-then-one", cjpeg(dir_, colour, "-quality 90 -sample 2x1 " + scans(pairThenOne), prefix + "pair"), 3);

            add("progressive-420", cjpeg(dir_, colour, "-quality 90 -progressive", prefix + "p420"), 3);
            add("progressive-grey", cjpeg(dir_, grey, "-quality 90 -progressive", prefix + "pgrey"), 1);
            add("progressive-grey-2x2", cjpeg(dir_, colour, "-quality 90 -progressive -sample 2x2 -grayscale", prefix + "pgrey22"), 1);
            add("progressive-restart-every-mcu",
                cjpeg(dir_, colour, "-quality 85 -progressive -sample 2x2 -restart 1B", prefix + "prst1"), 3);
            add("progressive-restart-every-row",
                cjpeg(dir_, colour, "-quality 85 -progressive -sample 2x1 -restart 1", prefix + "prstrow"), 3);
            add("progressive-deep", cjpeg(dir_, colour, "-quality 95 -sample 2x1 " + scans(deep), prefix + "pdeep"), 3);
            add("progressive-deep-grey", cjpeg(dir_, grey, "-quality 95 " + scans(deepGrey), prefix + "pdeepgrey"), 1);
            add("progressive-deep-cmyk", jpegtran(dir_, byName_[prefix + "adobe-cmyk"], scans(deepCMYK), prefix + "pdeepcmyk"), 4);
            add("progressive-deep-restart",
                jpegtran(dir_, byName_[prefix + "422"], "-restart 1B " + scans(deep), prefix + "pdeeprst"), 3);
            // Every sequential fixture made progressive with libjpeg's own progression.
            for (const char* name : {"420", "422", "444", "grey", "optimized-q100", "extended-16bit-quant", "adobe-cmyk",
                                     "plain-cmyk", "ycck", "rgb-adobe-transform-0", "rgb", "restart-every-mcu"}) {
                const Bytes& source = byName_[prefix + name];
                const int comps = byName_.count(prefix + name) ? componentsOf(prefix + name) : 0;
                add(std::string("jpegtran-progressive-") + name,
                    jpegtran(dir_, source, "-progressive", prefix + "jt-" + name), comps);
            }
        }
    }

    int componentsOf(const std::string& name) const {
        for (const auto* list : {&decodable_, &small_}) {
            for (const Fixture& f : *list) {
                if (f.name == name) return f.components;
            }
        }
        return 0;
    }

    TempDir dir_;
    bool ok_ = false;
    std::vector<Fixture> decodable_, small_;
    std::map<std::string, Bytes> byName_;
};

#define REQUIRE_FIXTURES()                                            \
    REQUIRE_JPEG_TOOLS();                                                 \
    if (!Fixtures::get().ok()) FAIL() << "could not make a scratch folder for the fixtures"

// Files whose scans do not come as one interleaved scan of every component
// need their EOI marker: only then is it known that no scan is missing.
bool needsEOI(const Bytes& f) {
    const auto scans = scansOf(f);
    return scans.size() != 1;
}

uint8_t adobeTransformOf(const Bytes& f) {
    for (size_t i = 0; i + 16 < f.size(); ++i) {
        if (f[i] == 0xFF && f[i + 1] == 0xEE && std::memcmp(&f[i + 4], "Adobe", 5) == 0) return f[i + 4 + 11];
    }
    return 0xFF;
}

}  // namespace

TEST(JPEGDecoderTest, FixturesAreWhatTheirNamesSay) {
    REQUIRE_FIXTURES();
    const auto& fx = Fixtures::get();
    EXPECT_EQ(JPEGInfo::read(fx.named("extended-16bit-quant"))->sofMarker, 0xC1);
    EXPECT_EQ(JPEGInfo::read(fx.named("420"))->sofMarker, 0xC0);
    EXPECT_EQ(adobeTransformOf(fx.named("adobe-cmyk")), 0);
    EXPECT_EQ(adobeTransformOf(fx.named("ycck")), 2);
    EXPECT_EQ(adobeTransformOf(fx.named("rgb-adobe-transform-0")), 0);
    EXPECT_EQ(adobeTransformOf(fx.named("plain-cmyk")), 0xFF);
    EXPECT_GT(countRestartMarkers(fx.named("restart-every-mcu")), 100u);

    // cjpeg -rgb: component identifiers R, G, B and the Adobe transform 0.
    EXPECT_EQ(adobeTransformOf(fx.named("rgb")), 0);
    ASSERT_EQ(scansOf(fx.named("rgb")).size(), 1u);
    EXPECT_EQ(scansOf(fx.named("rgb"))[0].components, (std::vector<int>{'R', 'G', 'B'}));
    // A lone component with sampling factors 2 × 2, in both frame kinds.
    EXPECT_EQ(samplingOf(fx.named("grey-2x2")), std::vector<int>{0x22});
    EXPECT_EQ(samplingOf(fx.named("progressive-grey-2x2")), std::vector<int>{0x22});
    EXPECT_EQ(samplingOf(fx.named("small-grey-2x2")), std::vector<int>{0x22});
    // Sequential frames with components in several scans.
    EXPECT_EQ(JPEGInfo::read(fx.named("separate-scans"))->sofMarker, 0xC0);
    EXPECT_EQ(scansOf(fx.named("separate-scans")).size(), 3u);
    EXPECT_EQ(scansOf(fx.named("pair-then-one")).size(), 2u);
    // Progressive files: DC and AC scans, first and refining ones, restarts.
    for (const Fixture& f : fx.decodable()) {
        if (f.name.find("progressive") == std::string::npos) continue;
        SCOPED_TRACE(f.name);
        EXPECT_EQ(JPEGInfo::read(f.file)->sofMarker, 0xC2);
        bool dcFirst = false, dcRefine = false, acFirst = false, acRefine = false;
        for (const ScanInfo& scan : scansOf(f.file)) {
            dcFirst |= scan.ss == 0 && scan.ah == 0;
            dcRefine |= scan.ss == 0 && scan.ah != 0;
            acFirst |= scan.ss > 0 && scan.ah == 0;
            acRefine |= scan.ss > 0 && scan.ah != 0;
        }
        EXPECT_TRUE(dcFirst && dcRefine && acFirst && acRefine);
    }
    int deepest = 0;
    for (const ScanInfo& scan : scansOf(fx.named("progressive-deep"))) deepest = std::max(deepest, scan.al);
    EXPECT_EQ(deepest, 4);
    EXPECT_GT(countRestartMarkers(fx.named("progressive-restart-every-mcu")), 100u);
    EXPECT_GT(countRestartMarkers(fx.named("progressive-restart-every-row")), 10u);
    EXPECT_GT(countRestartMarkers(fx.named("progressive-deep-restart")), 100u);
}

TEST(JPEGDecoderTest, SamplesEqualLibjpegTurbosDefaultDecodeBitForBit) {
    REQUIRE_FIXTURES();
    for (const auto* list : {&Fixtures::get().decodable(), &Fixtures::get().small()}) {
        for (const Fixture& fx : *list) {
            SCOPED_TRACE(fx.name);
            const auto ours = JPEGDecoder::decode(fx.file);
            const auto reference = decodeWithLibjpeg(fx.file, JDCT_ISLOW);
            ASSERT_TRUE(ours.has_value());
            ASSERT_TRUE(reference.has_value());
            EXPECT_EQ(ours->components, fx.components);
            EXPECT_EQ(ours->width, reference->width);
            EXPECT_EQ(ours->height, reference->height);
            EXPECT_EQ(ours->pixels.size(), static_cast<size_t>(ours->width * ours->height * ours->components));
            EXPECT_TRUE(ours->pixels == reference->pixels) << "max difference " << maxDifference(ours->pixels, reference->pixels);
        }
    }
}

TEST(JPEGDecoderTest, StaysWithinTheRoundingBoundsOfTheExactTransform) {
    REQUIRE_FIXTURES();
    for (const Fixture& fx : Fixtures::get().decodable()) {
        SCOPED_TRACE(fx.name);
        const auto ours = JPEGDecoder::decode(fx.file);
        ASSERT_TRUE(ours.has_value());
        const bool colour = fx.components == 3 || fx.name.find("ycck") != std::string::npos;
        const auto textbook = referenceDecode(fx.file);
        const auto floatIDCT = decodeWithLibjpeg(fx.file, JDCT_FLOAT);
        ASSERT_TRUE(textbook && floatIDCT);
        EXPECT_EQ(textbook->width, ours->width);
        EXPECT_EQ(textbook->height, ours->height);
        EXPECT_LE(maxDifference(ours->pixels, textbook->pixels), colour ? 3 : 2);
        EXPECT_LE(maxDifference(ours->pixels, floatIDCT->pixels), colour ? 3 : 2);
        // Samples a step off must stay a minority: a systematic error (a
        // wrong constant, a shift too many) would move most of them.
        size_t differing = 0;
        for (size_t i = 0; i < ours->pixels.size(); ++i) differing += ours->pixels[i] != textbook->pixels[i];
        EXPECT_LT(differing * 10, ours->pixels.size()) << differing << " samples differ";
    }
}

TEST(JPEGDecoderTest, AdobeConventionsForFourComponents) {
    REQUIRE_FIXTURES();
    const auto& fx = Fixtures::get();
    // The same data without its APP14 segment comes out as stored; with it,
    // inverted.
    const Bytes adobe = fx.named("adobe-cmyk");
    const Bytes bare = withoutSegment(adobe, 0xEE);
    ASSERT_LT(bare.size(), adobe.size());
    const auto inverted = JPEGDecoder::decode(adobe);
    const auto plain = JPEGDecoder::decode(bare);
    ASSERT_TRUE(inverted && plain);
    ASSERT_EQ(inverted->pixels.size(), plain->pixels.size());
    for (size_t i = 0; i < plain->pixels.size(); ++i) ASSERT_EQ(inverted->pixels[i], 255 - plain->pixels[i]) << i;

    // YCCK: (R, G, B, 255 − K), with K as stored.
    const auto ycck = JPEGDecoder::decode(fx.named("ycck"));
    const auto ycckBare = JPEGDecoder::decode(withoutSegment(fx.named("ycck"), 0xEE));
    ASSERT_TRUE(ycck && ycckBare);
    for (size_t i = 3; i < ycck->pixels.size(); i += 4) ASSERT_EQ(ycck->pixels[i], 255 - ycckBare->pixels[i]);
}

// Three components are RGB samples only when an Adobe segment says transform 0;
// without the segment, or with any other transform, they are YCbCr.
TEST(JPEGDecoderTest, AdobeTransformZeroMeansRGBSamples) {
    REQUIRE_FIXTURES();
    for (const char* name : {"rgb", "rgb-adobe-transform-0", "jpegtran-progressive-rgb"}) {
        SCOPED_TRACE(name);
        const Bytes& f = Fixtures::get().named(name);
        const auto samples = JPEGDecoder::decode(f);
        ASSERT_TRUE(samples.has_value());
        // The same samples taken as YCbCr, as libjpeg-turbo converts them.
        const auto asYCbCr = decodeWithLibjpeg(withoutSegment(f, 0xEE), JDCT_ISLOW);
        ASSERT_TRUE(asYCbCr.has_value());
        const Bytes& converted = asYCbCr->pixels;
        ASSERT_NE(converted, samples->pixels);
        // Within the conversion's rounding of the formula.
        for (size_t i = 0; i < samples->pixels.size(); i += 3) {
            const int y = samples->pixels[i], cb = samples->pixels[i + 1], cr = samples->pixels[i + 2];
            ASSERT_LE(std::abs(converted[i] - referenceRound(y + 1.402 * (cr - 128))), 1);
            ASSERT_LE(std::abs(converted[i + 1] - referenceRound(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128))), 1);
            ASSERT_LE(std::abs(converted[i + 2] - referenceRound(y + 1.772 * (cb - 128))), 1);
        }

        const auto bare = JPEGDecoder::decode(withoutSegment(f, 0xEE));
        ASSERT_TRUE(bare.has_value());
        EXPECT_EQ(bare->pixels, converted);
        for (uint8_t transform : {1, 2, 7}) {
            Bytes other = f;
            for (size_t i = 0; i + 16 < other.size(); ++i) {
                if (other[i] == 0xFF && other[i + 1] == 0xEE && std::memcmp(&other[i + 4], "Adobe", 5) == 0) other[i + 4 + 11] = transform;
            }
            ASSERT_EQ(adobeTransformOf(other), transform);
            const auto image = JPEGDecoder::decode(other);
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(image->pixels, converted) << "transform " << int(transform);
        }
    }
}

TEST(JPEGDecoderTest, RestartMarkers) {
    REQUIRE_FIXTURES();
    for (const char* name : {"restart-every-mcu", "progressive-restart-every-mcu", "progressive-deep-restart"}) {
    SCOPED_TRACE(name);
    const Bytes& f = Fixtures::get().named(name);
    const auto full = JPEGDecoder::decode(f);
    ASSERT_TRUE(full.has_value());

    // Markers without a DRI segment are markers inside entropy-coded data.
    EXPECT_FALSE(JPEGDecoder::decode(withoutSegment(f, 0xDD)).has_value());

    // A missing marker is tolerated: reading resumes on the next byte, which is
    // where the data after the marker would have started.
    size_t rst = 0;
    size_t seen = 0;
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        if (f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7 && ++seen == 5) {
            rst = i;
            break;
        }
    }
    ASSERT_NE(rst, 0u);
    Bytes missing = f;
    missing.erase(missing.begin() + static_cast<ptrdiff_t>(rst), missing.begin() + static_cast<ptrdiff_t>(rst + 2));
    const auto tolerated = JPEGDecoder::decode(missing);
    ASSERT_TRUE(tolerated.has_value());
    EXPECT_EQ(tolerated->pixels, full->pixels);

    // The marker number is not checked.
    Bytes renumbered = f;
    renumbered[rst + 1] = renumbered[rst + 1] == 0xD0 ? 0xD7 : 0xD0;
    const auto renumberedImage = JPEGDecoder::decode(renumbered);
    ASSERT_TRUE(renumberedImage.has_value());
    EXPECT_EQ(renumberedImage->pixels, full->pixels);
    }
}

TEST(JPEGDecoderTest, ProgressiveFilesAreProbedAndDecoded) {
    REQUIRE_FIXTURES();
    TempDir dir;
    struct Case {
        int components;
        const char* options;
    };
    for (const Case& c : {Case{3, "-progressive -quality 80"}, Case{1, "-progressive -quality 80"}}) {
        const Bytes f = cjpeg(dir, makePicture(45, 33, c.components, 3), c.options, "prog" + std::to_string(c.components));
        ASSERT_FALSE(f.empty());
        const auto info = JPEGInfo::read(f);
        ASSERT_TRUE(info.has_value());
        // cjpeg subsamples colour 4:2:0 by default.
        EXPECT_EQ(*info, (JPEGInfo::Info{45, 33, c.components, 0xC2, c.components == 3}));
        EXPECT_TRUE(info->isEmbeddable());
        const auto image = JPEGDecoder::decode(f);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixels, decodeWithLibjpeg(f, JDCT_ISLOW)->pixels);
    }
}

// A sequential frame whose components come in separate scans: each lone
// component's scan covers the blocks of its own size (at 39 × 23 with 2 × 2
// luma, 5 × 3 blocks of luma where whole MCUs would hold 6 × 4), interleaved
// scans whole MCUs.
TEST(JPEGDecoderTest, ComponentsInSeparateScansDecode) {
    REQUIRE_FIXTURES();
    TempDir dir;
    const Picture picture = makePicture(39, 23, 3, 5);
    for (const char* script : {"0;\n1;\n2;\n", "2;\n0;\n1;\n", "0 1;\n2;\n", "1 2;\n0;\n"}) {
        SCOPED_TRACE(script);
        writeText(dir.path() / "scans.txt", script);
        const Bytes f = cjpeg(dir, picture, "-quality 80 -sample 2x2 -scans '" + (dir.path() / "scans.txt").string() + "'", "separate");
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(JPEGInfo::read(f)->sofMarker, 0xC0);
        const auto image = JPEGDecoder::decode(f);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixels, decodeWithLibjpeg(f, JDCT_ISLOW)->pixels);
        EXPECT_LE(maxDifference(image->pixels, referenceDecode(f)->pixels), 3);
    }
}

// Decoding is pure: the same files on several threads at once give the same
// images (the thread sanitizer build checks the shared tables too).
TEST(JPEGDecoderTest, ConcurrentDecodesAgree) {
    REQUIRE_FIXTURES();
    const auto& fixtures = Fixtures::get().decodable();
    std::vector<DecodedImage> expected;
    for (const Fixture& fx : fixtures) expected.push_back(*JPEGDecoder::decode(fx.file));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < fixtures.size() * 2; ++i) {
                const size_t k = (i + static_cast<size_t>(t)) % fixtures.size();
                const auto image = JPEGDecoder::decode(fixtures[k].file);
                if (!image || *image != expected[k]) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Every prefix of every file: nothing until the last entropy-coded byte is
// there, then the whole image. A file of one interleaved scan never needs its
// EOI marker; one of several scans does, or a scan could be missing. The probe
// answers as soon as the frame header is complete.
TEST(JPEGDecoderTest, EveryTruncation) {
    REQUIRE_FIXTURES();
    for (const Fixture& fx : Fixtures::get().small()) {
        SCOPED_TRACE(fx.name);
        const auto full = JPEGDecoder::decode(fx.file);
        ASSERT_TRUE(full.has_value());
        const auto fullInfo = JPEGInfo::read(fx.file);
        ASSERT_TRUE(fullInfo.has_value());
        const size_t eoi = needsEOI(fx.file) ? fx.file.size() : eoiPosition(fx.file);
        bool infoSeen = false;
        for (size_t len = 0; len <= fx.file.size(); ++len) {
            const std::span<const uint8_t> prefix(fx.file.data(), len);
            const auto image = JPEGDecoder::decode(prefix);
            if (len < eoi) {
                ASSERT_FALSE(image.has_value()) << "prefix of " << len << " bytes";
            } else {
                ASSERT_TRUE(image.has_value()) << "prefix of " << len << " bytes";
                ASSERT_EQ(image->pixels, full->pixels);
            }
            const auto info = JPEGInfo::read(prefix);
            if (info) {
                ASSERT_EQ(*info, *fullInfo);
                infoSeen = true;
            } else {
                ASSERT_FALSE(infoSeen) << "the probe lost the header at " << len << " bytes";
            }
        }
        EXPECT_TRUE(infoSeen);
    }
}

// Random damage: nothing may crash or read outside the data (the sanitizer
// builds run this too), and whatever comes out has the promised shape.
TEST(JPEGDecoderTest, SeededMutationsEndCleanly) {
    REQUIRE_FIXTURES();
    std::mt19937 rng(20240607);
    const auto& fixtures = Fixtures::get().small();
    size_t decoded = 0, failed = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes f = fixtures[static_cast<size_t>(round) % fixtures.size()].file;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % f.size();
            switch (rng() % 6) {
            case 0: f[at] = static_cast<uint8_t>(rng()); break;
            case 1: f[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 2: f[at] = 0xFF; break;
            case 3: f.erase(f.begin() + static_cast<ptrdiff_t>(at)); break;
            case 4: f.insert(f.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
            default: f.resize(at + 1); break;
            }
            if (f.empty()) f.push_back(0xFF);
        }
        const auto image = JPEGDecoder::decode(f);
        if (image) {
            ++decoded;
            ASSERT_GE(image->width, 1);
            ASSERT_GE(image->height, 1);
            ASSERT_TRUE(image->components == 1 || image->components == 3 || image->components == 4);
            ASSERT_EQ(image->pixels.size(), static_cast<size_t>(image->width * image->height * image->components));
        } else {
            ++failed;
        }
        if (const auto info = JPEGInfo::read(f)) {
            ASSERT_GE(info->width, 1);
            ASSERT_GE(info->height, 1);
        }
    }
    // Both outcomes occur, or the mutations did not reach the decoder.
    EXPECT_GT(decoded, 0u);
    EXPECT_GT(failed, 0u);
}

// The check without pixels answers as the decode does on every prefix of
// every file and on damaged ones: a file it passes is one the decode reads,
// with the same size and components, and one it refuses is one the decode
// refuses. The import relies on it to keep a file it never decodes.
TEST(JPEGDecoderTest, TheCheckAnswersAsTheDecodeDoes) {
    REQUIRE_FIXTURES();
    auto agree = [](std::span<const uint8_t> bytes) {
        const auto image = JPEGDecoder::decode(bytes);
        const auto checked = JPEGDecoder::check(bytes);
        if (image.has_value() != checked.has_value()) return false;
        if (!image) return true;
        return checked->pixels.empty() && checked->width == image->width && checked->height == image->height &&
               checked->components == image->components;
    };
    for (const Fixture& fx : Fixtures::get().decodable()) {
        SCOPED_TRACE(fx.name);
        ASSERT_TRUE(JPEGDecoder::check(fx.file).has_value());
        ASSERT_TRUE(agree(fx.file));
    }
    size_t refused = 0;
    for (const Fixture& fx : Fixtures::get().small()) {
        SCOPED_TRACE(fx.name);
        for (size_t len = 0; len <= fx.file.size(); ++len) {
            ASSERT_TRUE(agree(std::span<const uint8_t>(fx.file.data(), len))) << "prefix of " << len << " bytes";
            refused += !JPEGDecoder::check(std::span<const uint8_t>(fx.file.data(), len)).has_value();
        }
    }
    EXPECT_GT(refused, 0u);
    std::mt19937 rng(20261230);
    const auto& fixtures = Fixtures::get().small();
    size_t decoded = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes f = fixtures[static_cast<size_t>(round) % fixtures.size()].file;
        // Damage inside the entropy-coded data, where only reading it through finds it.
        for (int e = 0; e < 1 + static_cast<int>(rng() % 3); ++e) {
            const size_t at = f.size() / 2 + rng() % (f.size() / 2);
            if (rng() % 2) f[at] = static_cast<uint8_t>(rng());
            else f[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        ASSERT_TRUE(agree(f)) << "round " << round;
        (JPEGDecoder::decode(f) ? decoded : failed) += 1;
    }
    EXPECT_GT(decoded, 0u);
    EXPECT_GT(failed, 0u);
}
