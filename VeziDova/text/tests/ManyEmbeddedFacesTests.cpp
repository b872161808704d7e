// ctest-labels: text
// A long document brings thousands of faces of its own (the import makes a
// face per page at the advances the page sets its letters at), and every one
// of them is still registered and measured in its own glyphs: what a page
// measures must not depend on how many faces other pages brought before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "native/FontFaces.h"
#include "native/QVNative.h"
#include "testsupport/StrictTests.h"

namespace {

const std::filesystem::path kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
// Liberation Serif's own "H".
constexpr uint16_t kGlyphH = 43;

// Faces of Liberation Serif's "H" and "I" alone, the k-th with an "H"
// `firstAdvance` + k thousandths of an em wide, so that no two are alike.
std::vector<EmbeddedFontImport::Extracted> facesOfHI(const EmbeddedFontImport::Extracted& program, size_t count,
                                                     double firstAdvance) {
    std::vector<EmbeddedFontImport::GlyphCut> cuts;
    for (size_t k = 0; k < count; ++k) cuts.push_back({{U'H', U'I'}, {{kGlyphH, firstAdvance + double(k)}}});
    std::vector<EmbeddedFontImport::Extracted> faces;
    for (std::optional<EmbeddedFontImport::Extracted>& face : EmbeddedFontImport::withOnlyGlyphsOfEach(program, cuts))
        if (face) faces.push_back(std::move(*face));
    return faces;
}

std::optional<EmbeddedFontImport::Extracted> serifProgram() {
    const std::optional<std::string> bytes = base::readFile(kSerif);
    if (!bytes) return std::nullopt;
    return EmbeddedFontImport::extractFont(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), std::nullopt,
        std::nullopt);
}

TEST(ManyEmbeddedFaces, AFaceRegisteredAfterThousandsOfOthersMeasuresInItsOwnGlyphs) {
    ORV_REQUIRE(std::filesystem::exists(kSerif),
                kSerif.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const auto program = serifProgram();
    ASSERT_TRUE(program);
    AnnotFontResolver::resetForTesting();
    const std::shared_ptr<AnnotFontResolver> resolver = AnnotFontResolver::shared();

    // As many faces as the pages before it in a document of a few thousand
    // pages bring.
    constexpr size_t kEarlier = 3000;
    const std::vector<EmbeddedFontImport::Extracted> earlier = facesOfHI(*program, kEarlier, 1000);
    ASSERT_EQ(earlier.size(), kEarlier);
    size_t registered = 0;
    for (const EmbeddedFontImport::Extracted& face : earlier) {
        resolver->registerEmbeddedFont(face.contentId, face.data);
        if (resolver->hasEmbeddedFont(face.contentId)) ++registered;
    }
    EXPECT_EQ(registered, kEarlier) << "faces past the first ones were refused";

    // The page's own face: an "H" 0.7 em wide, the font's "I" (0.333 em).
    const std::vector<EmbeddedFontImport::Extracted> own = facesOfHI(*program, 1, 700);
    ASSERT_EQ(own.size(), 1u);
    resolver->registerEmbeddedFont(own[0].contentId, own[0].data);
    ASSERT_TRUE(resolver->hasEmbeddedFont(own[0].contentId)) << "the last face was refused";
    EXPECT_NEAR(resolver->embeddedTextWidth("H", own[0].contentId, 0, false, false, 100), 70, 0.1);
    EXPECT_NEAR(resolver->embeddedTextWidth("I", own[0].contentId, 0, false, false, 100), 33.3, 0.1);
    // And the earlier faces still measure as their own.
    EXPECT_NEAR(resolver->embeddedTextWidth("H", earlier.back().contentId, 0, false, false, 100),
                (1000 + double(kEarlier - 1)) / 10, 0.1);
}

// What a face gives for its "H": measured, outlined and drawn.
struct FaceAnswers {
    double width = 0;             // the resolver's width of "HI" at 100 px
    double rounded = 0;           // the advance at the rounded size
    std::vector<double> outline;  // the outline as the vector outputs draw it
    int32_t drawn = -2, w = 0, h = 0;
    float advance = 0, originX = 0, originY = 0;
    std::vector<uint8_t> levels;  // the glyph drawn at 40 px
    bool operator==(const FaceAnswers&) const = default;
};

FaceAnswers answersOf(const std::string& contentId, QVGlyphBaker* baker) {
    const std::shared_ptr<AnnotFontResolver> resolver = AnnotFontResolver::shared();
    FaceAnswers a;
    a.width = resolver->embeddedTextWidth("HI", contentId, 0, false, false, 100);
    const std::u16string name = base::utf8ToUtf16(resolver->embeddedFaceName(contentId).value_or(""));
    a.rounded = qvFaceCharAdvance(name.c_str(), U'H', 100);
    a.outline.resize(4096);
    const int32_t n = qvFaceGlyphOutline(name.c_str(), U'H', a.outline.data(), 4096, nullptr);
    a.outline.resize(size_t(std::clamp(n, 0, 4096)));
    a.levels.resize(64 * 64);
    a.drawn = qvGlyphBakerRasterizeFace(baker, U'H', 40, name.c_str(), a.levels.data(), int32_t(a.levels.size()), &a.w,
                                        &a.h, &a.originX, &a.originY, &a.advance);
    return a;
}

// FreeType keeps only so many faces open; the others are closed and opened
// again from their bytes when next used. Past that cap every face is still
// taken, and each measures and draws as it did with every face open, while
// several threads use them at once in different orders.
TEST(ManyEmbeddedFaces, FacesClosedForOthersMeasureAndDrawInTheirOwnGlyphsFromSeveralThreads) {
    ORV_REQUIRE(std::filesystem::exists(kSerif),
                kSerif.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const auto program = serifProgram();
    ASSERT_TRUE(program);
    constexpr size_t kFaces = 40, kOpen = 4, kThreads = 4;
    const std::vector<EmbeddedFontImport::Extracted> faces = facesOfHI(*program, kFaces, 1000);
    ASSERT_EQ(faces.size(), kFaces);
    const auto registerAll = [&] {
        AnnotFontResolver::resetForTesting();
        size_t registered = 0;
        for (const EmbeddedFontImport::Extracted& face : faces) {
            AnnotFontResolver::shared()->registerEmbeddedFont(face.contentId, face.data);
            if (AnnotFontResolver::shared()->hasEmbeddedFont(face.contentId)) ++registered;
        }
        return registered;
    };
    QVGlyphBaker* baker = qvGlyphBakerCreate();
    ASSERT_TRUE(baker);

    // Every face open.
    FontFaceStore::setSharedForTesting(std::make_shared<FontFaceStore>());
    ASSERT_EQ(registerAll(), kFaces);
    std::vector<FaceAnswers> expected;
    for (const EmbeddedFontImport::Extracted& face : faces) expected.push_back(answersOf(face.contentId, baker));
    EXPECT_NE(expected.front().width, expected.back().width) << "the faces are told apart by their widths";
    EXPECT_EQ(expected.front().drawn, 0);
    EXPECT_FALSE(expected.front().outline.empty());

    FontFaceStore::Limits limits;
    limits.maxOpenMemoryFaces = kOpen;
    const auto store = std::make_shared<FontFaceStore>(limits);
    FontFaceStore::setSharedForTesting(store);
    EXPECT_EQ(registerAll(), kFaces) << "faces past the cap of open ones were refused";
    EXPECT_EQ(store->memoryFaceCount(), kFaces);
    EXPECT_LE(store->openMemoryFaceCount(), kOpen);

    std::atomic<size_t> wrong{0}, firstWrong{kFaces};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            QVGlyphBaker* own = qvGlyphBakerCreate();
            std::vector<size_t> order(kFaces);
            for (size_t k = 0; k < kFaces; ++k) order[k] = k;
            std::mt19937 random{unsigned(t)};
            // The first face first (closed by now), then in an order of the thread's own.
            for (int round = 0; round < 3; ++round) {
                for (size_t k : order) {
                    if (!(answersOf(faces[k].contentId, own) == expected[k])) {
                        ++wrong;
                        size_t seen = firstWrong.load();
                        while (k < seen && !firstWrong.compare_exchange_weak(seen, k)) {
                        }
                    }
                }
                std::shuffle(order.begin(), order.end(), random);
            }
            qvGlyphBakerDestroy(own);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0u) << "measured or drawn otherwise than with every face open, first face "
                                << firstWrong.load();
    EXPECT_LE(store->openMemoryFaceCount(), kOpen + kThreads);
    qvGlyphBakerDestroy(baker);
    FontFaceStore::setSharedForTesting(nullptr);
    AnnotFontResolver::resetForTesting();
}

}  // namespace
