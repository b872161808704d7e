// ctest-labels: text
// A long document brings thousands of faces of its own (the import makes a
// face per page at the advances the page sets its letters at), and every one
// of them is still registered and measured in its own glyphs: what a page
// measures must not depend on how many faces other pages brought before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"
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

TEST(ManyEmbeddedFaces, AFaceRegisteredAfterThousandsOfOthersMeasuresInItsOwnGlyphs) {
    ORV_REQUIRE(std::filesystem::exists(kSerif),
                kSerif.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const std::optional<std::string> bytes = base::readFile(kSerif);
    ASSERT_TRUE(bytes);
    const auto program = EmbeddedFontImport::extractFont(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), std::nullopt,
        std::nullopt);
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

}  // namespace
