// No text of the interface is drawn as a missing-glyph box: every text of the
// string table, Japanese keys and English values, and the chrome of the
// workspace window, the layout toolbar, the graph panels and the
// compensation editor in both
// languages are drawn into a glyph atlas, and every glyph the atlas was asked
// for comes from a face that has it (the rasteriser and the glyph lookup are
// the same fallback, so a found glyph is the glyph drawn).
// ctest-labels: text

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/layout/tests/LanguageFixture.h"
#include "VeziDova/text/TextLayout.h"
#include "native/QVNative.h"
#include "renderer/CompEditorLayout.h"
#include "renderer/GraphPanelChrome.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/WorkspaceChrome.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBundle = fs::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";

// Characters that are laid out but never drawn as a glyph of their own.
bool drawnAsGlyph(char32_t cp) { return cp > 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0); }

// Where each missing character was seen first.
using Missing = std::map<char32_t, std::string>;

// Whether the face the rasteriser draws a request from has its glyph.
bool hasGlyph(const WinAnnotGlyphAtlas::GlyphKey& key) {
    const int32_t family = (key.flags & 4) != 0 ? 2 : 0;
    return qvFontGlyphIndex(family, (key.flags & 1) != 0, (key.flags & 2) != 0, static_cast<uint32_t>(key.cp),
                            nullptr, nullptr) == 1;
}

// Every glyph the atlas was asked for whose character no face has.
void collectMissing(WinAnnotGlyphAtlas& atlas, const std::string& where, Missing& missing) {
    auto lock = atlas.lock();
    for (const auto& [key, met] : atlas.mets()) {
        if (!drawnAsGlyph(key.cp) || key.embeddedFontId) continue;
        if (!hasGlyph(key)) missing.try_emplace(key.cp, where);
    }
}

std::string describe(const Missing& missing) {
    std::ostringstream out;
    for (const auto& [cp, where] : missing)
        out << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(cp) << std::dec << " in " << where << "\n";
    return out.str();
}

class InterfaceGlyphs : public layouttest::LanguageTest {
protected:
    std::shared_ptr<WinAnnotGlyphAtlas> freshAtlas() {
        auto atlas = WinAnnotGlyphAtlas::init(device, WinAnnotGlyphAtlas::sharedDim);
        EXPECT_TRUE(atlas);
        return atlas;
    }

    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
};

TEST_F(InterfaceGlyphs, EveryTextOfTheStringTableInBothLanguages) {
    const auto table = LocalizedStrings::load(kBundle / "Localizable.strings");
    ASSERT_TRUE(table && table->size() > 100) << "the English string table cannot be read";
    auto atlas = freshAtlas();
    ASSERT_TRUE(atlas);
    // The glyph requests of each text as it is drawn, with the first text
    // that asked for each.
    std::map<WinAnnotGlyphAtlas::GlyphKey, std::string, decltype([](const auto& a, const auto& b) {
                 return std::tie(a.cp, a.px, a.flags) < std::tie(b.cp, b.px, b.flags);
             })>
        requests;
    size_t drawn = 0;
    for (const bool bold : {false, true}) {
        for (const auto& [key, value] : *table) {
            for (const std::string* text : {&key, &value}) {
                TextLayout::Model m;
                m.text = *text;
                m.sizePt = 11;
                m.bold = bold;
                const TextLayout::Result laid = TextLayout::layout(m);
                WinAnnotGlyphAtlas::GlyphKeySet keys;
                collectGlyphKeys(laid, keys);
                for (const auto& k : keys) requests.try_emplace(k, "\"" + *text + "\"");
                std::vector<AnnotGlyphVertex> glyphs;
                std::vector<GeomVertexGPU> geometry;
                emitAnnotTextGlyphs(laid, 0, 0, 0, std::nullopt, false, false, *atlas, glyphs, geometry);
                drawn += glyphs.size();
            }
        }
    }
    EXPECT_GT(drawn, table->size() * 10);
    Missing missing;
    for (const auto& [key, where] : requests) {
        if (!drawnAsGlyph(key.cp) || key.embeddedFontId) continue;
        if (!hasGlyph(key)) missing.try_emplace(key.cp, where);
    }
    EXPECT_TRUE(missing.empty()) << describe(missing);
}

TEST_F(InterfaceGlyphs, EveryLabelTheChromeBuildsInBothLanguages) {
    using namespace GraphPanelTestSupport;
    Missing missing;
    for (const bool japanese : {true, false}) {
        useLanguage(japanese);
        const std::string language = japanese ? "Japanese" : "English";

        auto atlas = freshAtlas();
        ASSERT_TRUE(atlas);
        const std::vector<CompChanInfo> channels{{0, 6, "FITC-A"}, {1, 7, "PE-A"}, {2, 8, "APC-A"}};
        const FieldLiveState field{"0.8", false, std::nullopt, std::nullopt, std::nullopt};
        const CompFooterUIState footer{"FITC-A → PE-A", 0.125, -0.04, "FITC-A", "PE-A"};
        const CompEditorLayout comp =
            buildCompEditorLayout(1200, 800, 96, atlas.get(), "tube_01.fcs", "Lymphocytes", channels, {}, 0.8,
                                  "Ready", 0, 0, footer, field, field, field);
        EXPECT_GT(comp.glyph.size(), 100u);
        {
            // The icons of its buttons were among what was drawn.
            auto lock = atlas->lock();
            for (const char32_t icon : {U'\U0001F5C2', U'\U0001F4CC', U'\U0001F4C2', U'\U0001F4BE'}) {
                EXPECT_TRUE(std::any_of(atlas->mets().begin(), atlas->mets().end(),
                                        [&](const auto& entry) { return entry.first.cp == icon; }))
                    << static_cast<uint32_t>(icon);
            }
        }
        collectMissing(*atlas, "the compensation editor (" + language + ")", missing);

        atlas = freshAtlas();
        ASSERT_TRUE(atlas);
        for (const std::string graphType : {"pseudo", "histogram", "contour"}) {
            GraphPanelState panel;
            panel.id = 1;
            panel.fileId = "S1.fcs";
            panel.graphType = graphType;
            panel.w = 420;
            panel.h = 380;
            const AxisPillInfo axes{{60, 8, 330, 300}, "FSC-A", "log", "Log", "SSC-A", "biex", "Biex", false};
            const GraphPanelChrome gp = buildGraphPanelChrome(panel, atlas.get(), 96, "S1.fcs", "Lymphocytes", axes);
            EXPECT_FALSE(gp.glyph.empty());
        }
        collectMissing(*atlas, "the graph panels (" + language + ")", missing);

        atlas = freshAtlas();
        ASSERT_TRUE(atlas);
        const std::vector<GateTreeRow> rows{sampleRow("tube_01.fcs"), sampleRow("tube_02.fcs")};
        const WorkspaceChrome ws = buildWorkspaceChrome(
            1600, 900, 96, atlas.get(), {"Control", "Treated"}, 0, rows, {0}, false, {"tube_01.fcs"}, {2, 1}, false,
            0, false, std::nullopt, "date", false, 0, true, -1, FieldLiveState{}, std::nullopt, true);
        EXPECT_FALSE(ws.hits.empty());
        collectMissing(*atlas, "the workspace window (" + language + ")", missing);

        atlas = freshAtlas();
        ASSERT_TRUE(atlas);
        LayoutSelUIState sel = LayoutSelUIState::init();
        sel.hasSelection = true;
        sel.hasGeomOrPending = true;
        sel.allSelectedAreText = true;
        const LayoutChrome lt =
            buildLayoutToolbarChrome(1600, 900, 96, atlas.get(), {"Layout 1", "Layout 2"}, 0, "select", sel,
                                     {"All Samples", "Control"}, 0, "across", 3, "794x1123", true, "", std::nullopt,
                                     std::nullopt);
        EXPECT_FALSE(lt.hits.empty());
        collectMissing(*atlas, "the layout toolbar (" + language + ")", missing);
    }
    EXPECT_TRUE(missing.empty()) << describe(missing);
}

TEST_F(InterfaceGlyphs, TheCompensationEditorsIconsAreDrawnFromAFaceThatHasThem) {
    // The four icons of the editor's buttons lie beyond the Basic
    // Multilingual Plane; no slot has them.
    for (const char32_t icon : {U'\U0001F5C2', U'\U0001F4CC', U'\U0001F4C2', U'\U0001F4BE'}) {
        int32_t family = -1;
        uint16_t glyph = 0;
        ASSERT_EQ(qvFontGlyphIndex(0, 0, 0, static_cast<uint32_t>(icon), &family, &glyph), 1)
            << "U+" << std::hex << static_cast<uint32_t>(icon)
            << ": no installed face has it (fonts-symbola, installed by tools/setup.sh)";
        EXPECT_GE(family, QV_FONT_FALLBACK_FAMILY_BASE);
        EXPECT_NE(glyph, 0);
        // Measured as wide as it is drawn, never 0.
        EXPECT_GT(qvFontCharAdvance(0, 0, 0, static_cast<uint32_t>(icon), 22.0), 10.0);
    }
}

}  // namespace
