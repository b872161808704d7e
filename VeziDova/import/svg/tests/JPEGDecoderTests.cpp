// ctest-labels: codecs
// Differential tests of the JPEG decoder on files made by libjpeg-turbo.
//
// Two references:
// - the textbook formula (double-precision separable IDCT, replication
//   upsampling, YCbCr conversion, each rounded half away from zero) applied to
//   the coefficients libjpeg-turbo reads: our samples must equal it bit for bit;
// - libjpeg-turbo's complete decode with its floating-point IDCT and
//   replication upsampling. It differs from the formula only in rounding: the
//   IDCT in single precision (a sample may land one step off where the exact
//   value is close to a half), and the colour conversion in 16-bit fixed point
//   with the chroma term rounded before the luma is added. A chroma sample one
//   step off moves blue by up to 1.772 steps, so colour output may differ by 2
//   and grey or plain CMYK output by 1. libjpeg-turbo's default integer IDCT
//   (JDCT_ISLOW) is accurate to the IEEE 1180 bounds and adds at most one
//   more step: 3 for colour, 2 for grey and CMYK.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "VeziDova/import/svg/JPEGDecoder.h"
#include "VeziDova/import/svg/JPEGInfo.h"
#include "VeziDova/import/svg/tests/JPEGFixtures.h"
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
        ok_ = haveCjpeg() && !dir_.path().empty();
        if (!ok_) return;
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
        }
    }

    TempDir dir_;
    bool ok_ = false;
    std::vector<Fixture> decodable_, small_;
    std::map<std::string, Bytes> byName_;
};

#define REQUIRE_FIXTURES() ORV_REQUIRE(Fixtures::get().ok(), "cjpeg (libjpeg-turbo-progs) is not installed")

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
}

TEST(JPEGDecoderTest, SamplesEqualTheTextbookFormulaBitForBit) {
    REQUIRE_FIXTURES();
    for (const auto* list : {&Fixtures::get().decodable(), &Fixtures::get().small()}) {
        for (const Fixture& fx : *list) {
            SCOPED_TRACE(fx.name);
            const auto ours = JPEGDecoder::decode(fx.file);
            const auto reference = referenceDecode(fx.file);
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

TEST(JPEGDecoderTest, AgreesWithLibjpegTurboWithinRoundingBounds) {
    REQUIRE_FIXTURES();
    for (const Fixture& fx : Fixtures::get().decodable()) {
        SCOPED_TRACE(fx.name);
        const auto ours = JPEGDecoder::decode(fx.file);
        ASSERT_TRUE(ours.has_value());
        const bool colour = fx.components == 3 || fx.name == "ycck";
        const auto floatIDCT = decodeWithLibjpeg(fx.file, JDCT_FLOAT);
        const auto intIDCT = decodeWithLibjpeg(fx.file, JDCT_ISLOW);
        ASSERT_TRUE(floatIDCT && intIDCT);
        EXPECT_EQ(floatIDCT->width, ours->width);
        EXPECT_EQ(floatIDCT->height, ours->height);
        EXPECT_EQ(floatIDCT->components, ours->components);
        EXPECT_LE(maxDifference(ours->pixels, floatIDCT->pixels), colour ? 2 : 1);
        EXPECT_LE(maxDifference(ours->pixels, intIDCT->pixels), colour ? 3 : 2);
        // Off-by-one samples must stay rare: a systematic error would show here.
        size_t differing = 0;
        for (size_t i = 0; i < ours->pixels.size(); ++i) differing += ours->pixels[i] != floatIDCT->pixels[i];
        EXPECT_LT(differing * 100, ours->pixels.size()) << differing << " samples differ";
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

TEST(JPEGDecoderTest, ThreeComponentsAreYCbCrWhateverTheAdobeSegmentSays) {
    REQUIRE_FIXTURES();
    const Bytes& f = Fixtures::get().named("rgb-adobe-transform-0");
    const auto with = JPEGDecoder::decode(f);
    const auto without = JPEGDecoder::decode(withoutSegment(f, 0xEE));
    ASSERT_TRUE(with && without);
    EXPECT_EQ(with->pixels, without->pixels);
}

TEST(JPEGDecoderTest, RestartMarkers) {
    REQUIRE_FIXTURES();
    const Bytes& f = Fixtures::get().named("restart-every-mcu");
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

TEST(JPEGDecoderTest, ProgressiveFilesAreProbedButNotDecoded) {
    REQUIRE_FIXTURES();
    TempDir dir;
    struct Case {
        int components;
        const char* options;
    };
    for (const Case& c : {Case{3, "-progressive -quality 80"}, Case{1, "-progressive -quality 80"}}) {
        const Bytes f = cjpeg(dir, makePicture(45, 33, c.components, 3), c.options, "prog" + std::to_string(c.components));
        ASSERT_FALSE(f.empty());
        EXPECT_FALSE(JPEGDecoder::decode(f).has_value());
        const auto info = JPEGInfo::read(f);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(*info, (JPEGInfo::Info{45, 33, c.components, 0xC2}));
        EXPECT_TRUE(info->isEmbeddable());
        // libjpeg-turbo itself can decode it: the file is sound.
        EXPECT_TRUE(decodeWithLibjpeg(f, JDCT_ISLOW).has_value());
    }
}

TEST(JPEGDecoderTest, ComponentsInSeparateScansGiveNothing) {
    REQUIRE_FIXTURES();
    TempDir dir;
    const auto script = dir.path() / "scans.txt";
    {
        std::ofstream s(script);
        s << "0;\n1;\n2;\n";
    }
    const Bytes f = cjpeg(dir, makePicture(40, 24, 3, 5), "-quality 80 -scans '" + script.string() + "'", "separate");
    ASSERT_FALSE(f.empty());
    ASSERT_TRUE(decodeWithLibjpeg(f, JDCT_ISLOW).has_value());
    EXPECT_FALSE(JPEGDecoder::decode(f).has_value());
    EXPECT_EQ(JPEGInfo::read(f)->sofMarker, 0xC0);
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
// there, then the whole image (the EOI marker itself is never needed). The
// probe answers as soon as the frame header is complete.
TEST(JPEGDecoderTest, EveryTruncation) {
    REQUIRE_FIXTURES();
    for (const Fixture& fx : Fixtures::get().small()) {
        SCOPED_TRACE(fx.name);
        const auto full = JPEGDecoder::decode(fx.file);
        ASSERT_TRUE(full.has_value());
        const auto fullInfo = JPEGInfo::read(fx.file);
        ASSERT_TRUE(fullInfo.has_value());
        const size_t eoi = eoiPosition(fx.file);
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
