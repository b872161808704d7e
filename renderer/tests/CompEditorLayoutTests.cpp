// The compensation window's bars, check boxes and footer: button places from
// both ends, selector boxes from their shortened names, the dot size slider
// and field, check box wrapping and the grid origin, the edit field's
// editing look, the footer's rows and rectangles, and that the scale, the
// atlas and the dpi fallback change only what they should.

#include "renderer/CompEditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/CompTableCells.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;

std::vector<CompChanInfo> channelsOf(std::vector<std::string> names) {
    std::vector<CompChanInfo> out;
    for (size_t i = 0; i < names.size(); ++i)
        out.push_back({static_cast<int64_t>(i), static_cast<int64_t>(i) + 6, names[i]});
    return out;
}

const std::vector<std::string> kTwo{"FITC-A", "PE-A"};
const std::vector<std::string> kFive{"FITC-A", "PE-A", "PerCP-A", "APC-A", "BV421-A"};

struct Inputs {
    int64_t width = 900;
    int64_t height = 700;
    int64_t dpi = 96;
    std::string fileName = "tube_01.fcs";
    std::string populationName = "Lymphocytes";
    std::vector<CompChanInfo> channels = channelsOf(kTwo);
    std::set<int64_t> hidden;
    double dotScale = 0.8;
    std::string statusText = "Ready";
    float scrollX = 0;
    float scrollY = 0;
    std::optional<CompFooterUIState> footer;
    FieldLiveState dotScaleField{"0.8", false, std::nullopt, std::nullopt, std::nullopt};
    FieldLiveState hField{"12.5", false, std::nullopt, std::nullopt, std::nullopt};
    FieldLiveState vField{"-4", false, std::nullopt, std::nullopt, std::nullopt};
};

CompFooterUIState selection(double h, double v) { return {"FITC-A → PE-A", h, v, "FITC-A", "PE-A"}; }

class CompEditorLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 2048);
        ASSERT_TRUE(atlas);
    }
    CompEditorLayout build(const Inputs& in, bool withAtlas = true) {
        CompEditorLayout l = buildCompEditorLayout(in.width, in.height, in.dpi, withAtlas ? atlas.get() : nullptr,
                                                   in.fileName, in.populationName, in.channels, in.hidden,
                                                   in.dotScale, in.statusText, in.scrollX, in.scrollY, in.footer,
                                                   in.dotScaleField, in.hField, in.vField);
        expectWellFormed(l.geom, "geom");
        expectWellFormed(l.glyph, "glyph");
        return l;
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

float buttonWidth(const std::string& label, float s) {
    return std::max(measureTableCellText(label, 11, false, s) + 16 * s, 60 * s);
}

std::vector<GeomVertexGPU> sliderAt(const CompRect& r, float fraction) {
    std::vector<GeomVertexGPU> g;
    appendCenteredSliderGeom(g, r.x, r.y, r.w, r.h, fraction);
    return g;
}

void expectRectNear(const CompRect& got, const CompRect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.w, want.w, 1e-3) << what;
    EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

TEST(CompEditorLayoutRecord, InitIsEmptyAndEqualityCoversTheFields) {
    const CompEditorLayout empty = CompEditorLayout::init();
    EXPECT_TRUE(empty.geom.empty() && empty.glyph.empty() && empty.hits.empty() && empty.cells.empty());
    EXPECT_EQ(empty.footerHTrack, CompRect{});
    EXPECT_EQ(empty.gridOriginY, 0);
    CompEditorLayout other = empty;
    other.footerVFieldBox.w = 1;
    EXPECT_NE(other, empty);
    EXPECT_NE((CompChanInfo{1, 2, "A"}), (CompChanInfo{1, 3, "A"}));
    EXPECT_NE((CompCellRect{0, 1, 2, 3, 0, 0, 10, 10, false}), (CompCellRect{0, 1, 2, 3, 0, 0, 10, 10, true}));
}

TEST_F(CompEditorLayoutTest, ToolbarButtonsRunFromBothEnds) {
    for (const int64_t dpi : {96, 144}) {
        const float s = static_cast<float>(dpi) / 96;
        Inputs in;
        in.dpi = dpi;
        in.width = 1800;  // room for the title and both groups in either language
        const CompEditorLayout l = build(in);
        const std::string what = "dpi " + std::to_string(dpi);
        const std::vector<std::string> ids = hitIds(l.hits);
        const std::vector<std::string> head(ids.begin(), ids.begin() + 9);
        EXPECT_EQ(head, (std::vector<std::string>{"comp:save", "comp:load", "comp:savepref", "comp:presetlist",
                                                  "comp:reset_orig", "comp:reset_zero", "comp:undo", "comp:fileSel",
                                                  "comp:popSel"}))
            << what;

        const std::string right[] = {"💾 " + AppLocalization::lookup("保存"), "📂 " + AppLocalization::lookup("読み込み"),
                                     "📌 " + AppLocalization::lookup("プリセット保存"),
                                     "🗂 " + AppLocalization::lookup("プリセット一覧")};
        float edge = 1800 - 8 * s;
        for (size_t i = 0; i < 4; ++i) {
            const float w = buttonWidth(right[i], s);
            expectHitNear(l.hits[i], {ids[i], edge - w, 9 * s, w, 22 * s, l.hits[i].tooltip}, what);
            edge -= w + 6 * s;
        }
        EXPECT_EQ(l.hits[0].tooltip,
                  AppLocalization::lookup("マトリクスをJSONファイルに書き出す（$CYT/$CYTSN/$PnVも含む）"));
        EXPECT_EQ(l.hits[3].tooltip,
                  AppLocalization::lookup("保存済みプリセットの一覧を表示（機種名・シリアル番号・保存日・パラメーターの種類／選択して削除）"));

        const std::string left[] = {AppLocalization::lookup("FCS既定値に戻す"),
                                    AppLocalization::lookup("すべて0にリセット"),
                                    AppLocalization::lookup("↩ 取り消し")};
        float x = 8 * s + measureTableCellText("Compensation", 13, false, s) + 16 * s;
        for (size_t i = 0; i < 3; ++i) {
            const float w = buttonWidth(left[i], s);
            expectHitNear(l.hits[4 + i], {ids[4 + i], x, 9 * s, w, 22 * s, l.hits[4 + i].tooltip}, what);
            x += w + 6 * s;
        }
        EXPECT_EQ(l.hits[4].tooltip, std::nullopt);
        EXPECT_EQ(l.hits[6].tooltip, AppLocalization::lookup("直前の変更を取り消す (Ctrl+Z)"));

        // The bar and its separator come first.
        std::vector<GeomVertexGPU> bar = plainRect(0, 0, 1800, 40 * s, MacColor::panelBackground);
        appendUIRect(bar, 0, 40 * s - 1, 1800, 1, MacColor::border);
        EXPECT_EQ(std::vector<GeomVertexGPU>(l.geom.begin(), l.geom.begin() + 12), bar) << what;
    }
}

TEST_F(CompEditorLayoutTest, SelectorBoxesFollowTheirShortenedNames) {
    struct Case {
        std::string file, population;
    };
    const std::string longName(120, 'W');
    for (const int64_t dpi : {96, 144}) {
        const float s = static_cast<float>(dpi) / 96;
        for (const Case& c : {Case{"", ""}, Case{"tube_01.fcs", "Lymphocytes"}, Case{longName, "T"}}) {
            Inputs in;
            in.dpi = dpi;
            in.fileName = c.file;
            in.populationName = c.population;
            const CompEditorLayout l = build(in);
            const std::string what = c.file + " at dpi " + std::to_string(dpi);
            const auto boxWidth = [&](const std::string& name) {
                const std::string shown = truncateTextWithEllipsis(
                    name, 170 * s, [s](std::string_view t) { return measureSmallCellText(t, s); });
                return std::min(measureSmallCellText(shown, s) + 10 * s, 180 * s) + 16 * s;
            };
            const float fileX = 8 * s + measureSmallCellText(AppLocalization::lookup("ファイル:"), s) + 6 * s;
            const float fileW = boxWidth(c.file);
            const UIHit* file = hitById(l.hits, "comp:fileSel");
            ASSERT_TRUE(file);
            expectHitNear(*file, {"comp:fileSel", fileX, 44 * s, fileW, 22 * s, std::nullopt}, what);
            if (c.file.empty()) {
                EXPECT_FLOAT_EQ(fileW, 26 * s) << what;
            }
            if (c.file == longName) {
                EXPECT_LE(fileW, 196 * s) << what;
                EXPECT_GT(fileW, 150 * s) << what;
            }

            const float popX = fileX + fileW + 16 * s +
                               measureSmallCellText(AppLocalization::lookup("集団:"), s) + 6 * s;
            const UIHit* pop = hitById(l.hits, "comp:popSel");
            ASSERT_TRUE(pop);
            expectHitNear(*pop, {"comp:popSel", popX, 44 * s, boxWidth(c.population), 22 * s, std::nullopt}, what);

            // The drop-down triangle of the file box.
            const float cx = fileX + fileW - 8 * s, cy = 55 * s;
            std::vector<GeomVertexGPU> tri;
            appendConvexPolygon(tri, {{cx - 3 * s, cy - 2 * s}, {cx + 3 * s, cy - 2 * s}, {cx, cy + 2 * s}},
                                MacColor::textSecondary);
            EXPECT_TRUE(containsRun(l.geom, tri)) << what;

            // The dot size slider and field follow the population box.
            const float labelX = popX + boxWidth(c.population) + 20 * s;
            const CompRect track{labelX + measureTableCellText(AppLocalization::lookup("軸上ドット:"), 10, false, s) +
                                     6 * s,
                                 48 * s, 70 * s, 14 * s};
            expectRectNear(l.redScaleTrack, track, what);
            expectRectNear(l.redScaleFieldBox, {track.x + 76 * s, 44 * s, 44 * s, 22 * s}, what);
        }
    }
}

TEST_F(CompEditorLayoutTest, DotScaleEndsPutTheKnobAtTheTrackEnds) {
    struct Case {
        double dotScale;
        float fraction;
    };
    for (const Case c : {Case{0.1, 0}, Case{1.5, 1}, Case{0.8, 0.5f}, Case{3.0, 1}, Case{-1, 0}}) {
        Inputs in;
        in.dotScale = c.dotScale;
        const CompEditorLayout l = build(in);
        EXPECT_TRUE(containsRun(l.geom, sliderAt(l.redScaleTrack, c.fraction))) << c.dotScale;
    }
}

TEST_F(CompEditorLayoutTest, CheckBoxesWrapButNeverTheFirstOfARow) {
    for (const int64_t dpi : {96, 144}) {
        const float s = static_cast<float>(dpi) / 96;
        for (const int64_t width : {int64_t{900}, int64_t{260}, int64_t{40}}) {
            Inputs in;
            in.dpi = dpi;
            in.width = width;
            in.channels = channelsOf(kFive);
            in.hidden = {2};
            const CompEditorLayout l = build(in);
            const std::string what = "width " + std::to_string(width) + " dpi " + std::to_string(dpi);
            float x = 8 * s, rowY = 73 * s;
            for (const CompChanInfo& ch : in.channels) {
                const float itemW = 27 * s + measureSmallCellText(ch.name, s);
                if (x > 8 * s && x + itemW > static_cast<float>(width) - 8 * s) {
                    x = 8 * s;
                    rowY += 26 * s;
                }
                const std::string id = "comp:filter:" + std::to_string(ch.mi);
                const UIHit* hit = hitById(l.hits, id);
                ASSERT_TRUE(hit) << what;
                expectHitNear(*hit, {id, x, rowY, itemW, 22 * s, std::nullopt}, what);
                std::vector<GeomVertexGPU> mark;
                appendCheckMark(mark, x, rowY + 4.5f * s, 13 * s, s);
                EXPECT_EQ(containsRun(l.geom, mark), ch.mi != 2) << what << " " << ch.name;
                x += itemW + 8 * s;
            }
            EXPECT_FLOAT_EQ(l.gridOriginY, rowY + 26 * s) << what;
            if (width == 40) {
                EXPECT_FLOAT_EQ(l.gridOriginY, (73 + 5 * 26) * s) << what;
            }
            if (width == 900) {
                EXPECT_FLOAT_EQ(l.gridOriginY, 99 * s) << what;
            }
        }
    }
}

TEST_F(CompEditorLayoutTest, WithoutChannelsTheGridStartsBelowTheBars) {
    Inputs in;
    in.channels = {};
    EXPECT_FLOAT_EQ(build(in).gridOriginY, 73);
    in.dpi = 144;
    EXPECT_FLOAT_EQ(build(in).gridOriginY, 73 * 1.5f);
}

TEST_F(CompEditorLayoutTest, ZeroDpiIsNinetySixAndTheAtlasOnlyAddsText) {
    Inputs in;
    in.channels = channelsOf(kFive);
    in.footer = selection(0.1, -0.02);
    const CompEditorLayout at96 = build(in);
    in.dpi = 0;
    EXPECT_EQ(build(in), at96);

    in.dpi = 96;
    in.hField = {"10", true, 1, 0, 2};
    const CompEditorLayout with = build(in);
    const CompEditorLayout without = build(in, false);
    EXPECT_FALSE(with.glyph.empty());
    EXPECT_FALSE(with.rowHeadGlyph.empty());
    EXPECT_FALSE(with.colHeadGlyph.empty());
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_TRUE(without.rowHeadGlyph.empty());
    EXPECT_TRUE(without.colHeadGlyph.empty());
    CompEditorLayout stripped = with;
    stripped.glyph.clear();
    stripped.rowHeadGlyph.clear();
    stripped.colHeadGlyph.clear();
    EXPECT_EQ(stripped, without);
}

TEST_F(CompEditorLayoutTest, EditingFieldShowsAccentBorderSelectionAndCaret) {
    for (const bool withAtlas : {true, false}) {
        CompEditorLayout l;
        const CompRect box{100, 50, 56, 20};
        const FieldLiveState field{"12.5", true, 3, 1, 3};
        appendCompEditField(l, box, field, withAtlas ? atlas.get() : nullptr, 1);
        std::vector<GeomVertexGPU> want = plainRect(100, 50, 56, 20, LT::white);
        appendRectOutline(want, 100, 50, 56, 20, 1.4f, MacColor::accent);
        const float a = measureUITextPrefix(1, "12.5", 11, 1), b = measureUITextPrefix(3, "12.5", 11, 1);
        appendUIRect(want, 104 + a, 52, b - a, 16, {0.68f, 0.8f, 1.0f, 0.55f});
        appendUIRect(want, 104 + b, 53, 1, 14, MacColor::textPrimary);
        EXPECT_EQ(l.geom, want) << withAtlas;
        EXPECT_EQ(l.glyph.empty(), !withAtlas);
    }
    CompEditorLayout idle;
    appendCompEditField(idle, {100, 50, 56, 20}, {"12.5", false, 3, 1, 3}, atlas.get(), 1);
    std::vector<GeomVertexGPU> want = plainRect(100, 50, 56, 20, LT::white);
    appendRectOutline(want, 100, 50, 56, 20, 1.0f, LT::border);
    EXPECT_EQ(idle.geom, want);
    std::vector<AnnotGlyphVertex> text;
    appendCellTextGlyphs("12.5", 104, 50 + (20 - 13.2f) / 2, 11, MacColor::textPrimary, "left", false, atlas.get(),
                         1, text);
    EXPECT_EQ(idle.glyph, text);
}

TEST_F(CompEditorLayoutTest, WithoutSelectionTheFooterShowsTheHintAndNoRectangles) {
    Inputs in;
    const CompEditorLayout l = build(in);
    EXPECT_EQ(l.footerHTrack, CompRect{});
    EXPECT_EQ(l.footerVTrack, CompRect{});
    EXPECT_EQ(l.footerHFieldBox, CompRect{});
    EXPECT_EQ(l.footerVFieldBox, CompRect{});
    // Footer band, its top line and the status bar close the geometry.
    std::vector<GeomVertexGPU> tail = plainRect(0, l.footerY, 900, 64, MacColor::controlBackground);
    appendUIRect(tail, 0, l.footerY, 900, 1, MacColor::border);
    appendUIRect(tail, 0, 700 - 22, 900, 22, MacColor::controlBackground);
    ASSERT_GE(l.geom.size(), tail.size());
    EXPECT_EQ(std::vector<GeomVertexGPU>(l.geom.end() - static_cast<std::ptrdiff_t>(tail.size()), l.geom.end()),
              tail);

    std::vector<AnnotGlyphVertex> hint;
    appendCellTextGlyphs(AppLocalization::lookup("プロット内のセルをクリックすると、ここで補正係数を微調整できます。"),
                         8, l.footerY + 4, 10, {0.27f, 0.27f, 0.27f, 1}, "left", false, atlas.get(), 1, hint);
    appendCellTextGlyphs("Ready", 8, 700 - 22 + 4, 11, MacColor::textSecondary, "left", false, atlas.get(), 1, hint);
    ASSERT_GE(l.glyph.size(), hint.size());
    EXPECT_EQ(std::vector<AnnotGlyphVertex>(l.glyph.end() - static_cast<std::ptrdiff_t>(hint.size()), l.glyph.end()),
              hint);

    // An empty status draws only its white bar.
    in.statusText = "";
    const CompEditorLayout quiet = build(in);
    EXPECT_EQ(quiet.geom, l.geom);
    EXPECT_LT(quiet.glyph.size(), l.glyph.size());
}

TEST_F(CompEditorLayoutTest, FooterRowsPlaceSliderAndFieldFromTheRowEnds) {
    for (const int64_t dpi : {96, 144}) {
        const float s = static_cast<float>(dpi) / 96;
        Inputs in;
        in.dpi = dpi;
        const size_t hitsWithout = build(in).hits.size();
        in.footer = selection(0.25, -0.04);
        const CompEditorLayout l = build(in);
        const std::string what = "dpi " + std::to_string(dpi);
        EXPECT_EQ(l.hits.size(), hitsWithout) << what;

        const float rowWidth = (900 - 32 * s) / 2;
        const float top = l.footerY + 22 * s;
        // The slider leaves the key hint its room before the field.
        const float hintW = measureTableCellText("↑/↓ ±1;  Shift+↑/↓ ±0.1", 9, false, s);
        const float room = (8 * s + rowWidth - 76 * s) - 6 * s - hintW - 6 * s - 28 * s;
        const float trackW = std::max(30 * s, std::min(0.7f * (rowWidth - 104 * s), room));
        expectRectNear(l.footerHTrack, {28 * s, top, trackW, 16 * s}, what);
        expectRectNear(l.footerHFieldBox, {8 * s + rowWidth - 76 * s, top - 2 * s, 56 * s, 20 * s}, what);
        const float vx = 8 * s + rowWidth + 16 * s;
        expectRectNear(l.footerVTrack, {vx + 20 * s, top, trackW, 16 * s}, what);
        expectRectNear(l.footerVFieldBox, {vx + rowWidth - 76 * s, top - 2 * s, 56 * s, 20 * s}, what);
        EXPECT_TRUE(containsRun(l.geom, sliderAt(l.footerHTrack, 0.75f))) << what;
        EXPECT_TRUE(containsRun(l.geom, sliderAt(l.footerVTrack, 0.4f))) << what;
    }
}

TEST_F(CompEditorLayoutTest, FooterSliderFollowsTheSquareRootAndStopsAtTheEnds) {
    struct Case {
        double coef;
        float fraction;
    };
    for (const Case c : {Case{0, 0.5f}, Case{1, 1}, Case{3, 1}, Case{-1, 0}, Case{-7, 0}, Case{0.01, 0.55f}}) {
        CompEditorLayout l;
        const CompFooterRowRects r = buildCompFooterCoefRow("H", 8, 400, c.coef, {}, atlas.get(), 1, l, 300);
        EXPECT_TRUE(containsRun(l.geom, sliderAt(r.track, c.fraction))) << c.coef;
    }
    // A narrow window still gets a slider of 30 s.
    for (const float s : {1.0f, 1.5f}) {
        CompEditorLayout l;
        const CompFooterRowRects r = buildCompFooterCoefRow("V", 8, 400, 0.5, {}, nullptr, s, l, 90 * s);
        EXPECT_FLOAT_EQ(r.track.w, 30 * s);
        EXPECT_FLOAT_EQ(r.fieldBox.x, 8 + 90 * s - 76 * s);
    }
}

TEST_F(CompEditorLayoutTest, FooterRowDrawsLabelHintFieldAndPercentInOrder) {
    CompEditorLayout l;
    const FieldLiveState field{"25", false, std::nullopt, std::nullopt, std::nullopt};
    const CompFooterRowRects r = buildCompFooterCoefRow("V", 8, 400, 0.25, field, atlas.get(), 1, l, 300);
    std::vector<AnnotGlyphVertex> want;
    const Float4 dark = MacColor::textPrimary;
    appendCellTextGlyphs("V:", 8, 404, 11, dark, "left", false, atlas.get(), 1, want);
    appendCellTextGlyphs("↑/↓ ±1;  Shift+↑/↓ ±0.1", r.track.x + r.track.w + 6, 403, 9, MacColor::textSecondary,
                         "left", false, atlas.get(), 1, want);
    appendCellTextGlyphs("25", r.fieldBox.x + 4, r.fieldBox.y + (20 - 13.2f) / 2, 11, dark, "left", false,
                         atlas.get(), 1, want);
    appendCellTextGlyphs("%", r.fieldBox.x + 60, 404, 11, dark, "left", false, atlas.get(), 1, want);
    EXPECT_EQ(l.glyph, want);
}

// However narrow the row, the key hint never reaches the field: the slider
// makes room for it, and where even the shortest slider leaves none the hint
// is left out.
TEST_F(CompEditorLayoutTest, TheFootersKeyHintNeverRunsUnderTheField) {
    const FieldLiveState field{"12.00", false, std::nullopt, std::nullopt, std::nullopt};
    const auto glyphsOf = [&](const std::string& text, float size) {
        std::vector<AnnotGlyphVertex> g;
        appendCellTextGlyphs(text, 0, 0, size, MacColor::textPrimary, "left", false, atlas.get(), 1, g);
        return g.size();
    };
    const size_t label = glyphsOf("H:", 11), value = glyphsOf("12.00", 11), percent = glyphsOf("%", 11);
    bool someLeftOut = false, someDrawn = false;
    for (float rowWidth = 90; rowWidth <= 700; rowWidth += 10) {
        CompEditorLayout l;
        const CompFooterRowRects r = buildCompFooterCoefRow("H", 8, 400, 0.1, field, atlas.get(), 1, l, rowWidth);
        ASSERT_GE(l.glyph.size(), label + value + percent);
        const size_t hint = l.glyph.size() - label - value - percent;
        (hint == 0 ? someLeftOut : someDrawn) = true;
        for (size_t i = label; i < label + hint; ++i)
            EXPECT_LE(l.glyph[i].position.x, r.fieldBox.x - 4) << "row " << rowWidth;  // a glyph's box, at most
        EXPECT_GE(r.track.w, 30.0f);
    }
    EXPECT_TRUE(someLeftOut);
    EXPECT_TRUE(someDrawn);
}

// The top bar's two groups never overlap: in either language and at either
// dpi, down to the width the window allows at least, the title giving way
// where both groups and the title do not fit.
TEST_F(CompEditorLayoutTest, TheTopBarsGroupsNeverOverlapDownToTheNarrowestWindow) {
    const std::optional<bool> saved = AppLocalizationConfig::forceJapanese;
    for (const bool japanese : {true, false}) {
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalization::resetForTesting();
        for (const int64_t dpi : {96, 144}) {
            const float narrowest = compEditorTopBarWidth(dpi, false), titled = compEditorTopBarWidth(dpi, true);
            ASSERT_LT(narrowest, titled);
            for (const float w : {narrowest, titled - 1, titled, 1600.0f}) {
                const std::string what = std::string(japanese ? "ja" : "en") + " dpi " + std::to_string(dpi) +
                                         " width " + std::to_string(w);
                Inputs in;
                in.dpi = dpi;
                in.width = static_cast<int64_t>(std::ceil(w));
                const CompEditorLayout l = build(in);
                std::vector<UIHit> bar(l.hits.begin(), l.hits.begin() + 7);
                for (const UIHit& h : bar) {
                    EXPECT_GE(h.x, 0) << what << " " << h.id;
                    EXPECT_LE(h.x + h.w, static_cast<float>(in.width)) << what << " " << h.id;
                }
                for (size_t i = 0; i < bar.size(); ++i)
                    for (size_t j = i + 1; j < bar.size(); ++j)
                        EXPECT_TRUE(bar[i].x + bar[i].w <= bar[j].x || bar[j].x + bar[j].w <= bar[i].x)
                            << what << ": " << bar[i].id << " and " << bar[j].id << " overlap";
                // The title shows exactly where it fits.
                const float firstLeft = bar[4].x;
                EXPECT_EQ(firstLeft > 8 * static_cast<float>(dpi) / 96 + 1, in.width >= titled) << what;
            }
        }
    }
    AppLocalizationConfig::forceJapanese = saved;
    AppLocalization::resetForTesting();
}

}  // namespace
