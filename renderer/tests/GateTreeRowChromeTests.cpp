// Gate tree rows: sample and gate layouts, their hit areas in order, the
// column texts (count and percentage forms), clipping at the tree top and at
// the Date column, and rows drawn without an atlas or without colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/GateTreeRowChrome.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Tests look for these two colours among the packed vertex colours to tell the vertices of a dot
// or swatch from the rest of the row.
constexpr Float4 kRed{1, 0, 0, 1};
constexpr Float4 kBlue{0, 0, 1, 1};

// Holds what one call of appendGateTreeRow appended. The lists start empty, so an index such as
// geom[6] counts from the start of the row.
struct Drawn {
    std::vector<GeomVertexGPU> geom;
    std::vector<AnnotGlyphVertex> glyph;
    std::vector<UIHit> hits;
};

// Columns of a 340-wide panel, scaled by s. At s = 1 Count runs from 240 to 286, where the
// percentage begins and runs to 332, 8 short of the panel edge. Texts aligned to the right end at
// 286 and 332.
GateTreeRowLayout columns(float s) {
    GateTreeRowLayout L;
    L.s = s;
    L.panelW = 340 * s;
    L.treeY0 = 100 * s;
    L.treeClipH = 400 * s;
    L.nameX = 23 * s;
    L.pctW = 46 * s;
    L.pctX = 286 * s;
    L.countW = 46 * s;
    L.countX = 240 * s;
    L.dateX = 200 * s;
    return L;
}

// The file id is built before the name is moved from; swapping those two lines would build it from
// a moved-from string. "S1" gets the id "S1.fcs", which is the key a test puts in the checked set.
GateTreeRow sampleRow(std::string name, std::vector<Float4> colors) {
    GateTreeRow r;
    r.kind = GateTreeRow::Sample{name + ".fcs"};
    r.name = std::move(name);
    r.date = "3/7";
    r.colors = std::move(colors);
    r.count = 5000;
    return r;
}

// Fills the fields a gate row can show: colour, count, percentage, unique mark and axis label. The
// count has seven digits, to show that no grouping is applied, and 12.34 has one decimal too many,
// to show rounding to "12.3%".
GateTreeRow gateRow(std::string name, int64_t depth) {
    GateTreeRow r;
    r.kind = GateTreeRow::Gate{"S1.fcs", "g7"};
    r.depth = depth;
    r.name = std::move(name);
    r.colors = {kRed};
    r.count = 1234567;
    r.pctParent = 12.34;
    r.unique = true;
    r.axisLabel = "FSC/SSC";
    return r;
}

class GateTreeRows : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with its own device and
    // atlas and does not depend on which glyphs another test used.
    void SetUp() override { atlas = WinAnnotGlyphAtlas::init(device, 1024); }

    // Selection is given by row index and the check mark by file id, so a test has to fill the two
    // sets with different kinds of key. With withAtlas false the row gets a null atlas.
    Drawn draw(const GateTreeRow& row, int64_t index, float rowY, const GateTreeRowLayout& L,
               const std::set<int64_t>& selected = {}, const std::set<std::string>& checked = {},
               bool withAtlas = true) {
        Drawn d;
        appendGateTreeRow(row, index, rowY, L, selected, checked, withAtlas ? atlas.get() : nullptr, d.geom, d.glyph,
                          d.hits);
        return d;
    }

    // A label as the row should draw it, clipped to the given rectangle.
    std::vector<AnnotGlyphVertex> label(const std::string& text, float x, float y, float size, Float4 color,
                                        const CGRect& clip, float s) {
        std::vector<AnnotGlyphVertex> out;
        // Goes through the same atlas as draw(), so an expected text and the drawn one can be
        // compared vertex by vertex, for exact equality.
        appendLabel(text, x, y, size, color, false, clip, false, atlas.get(), s, out);
        return out;
    }

    // Joins the texts in the order given. The comparisons are exact, so the parts must be listed
    // in the order in which the row draws them.
    static std::vector<AnnotGlyphVertex> concat(const std::vector<std::vector<AnnotGlyphVertex>>& parts) {
        std::vector<AnnotGlyphVertex> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    // Declared before the atlas because members are destroyed in reverse order: the fixture lets
    // go of its atlas first and of the device after it.
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

// Keeps the order of the hits, since the order in which a row appends its areas is part of what is
// tested.
std::vector<std::string> ids(const Drawn& d) {
    std::vector<std::string> out;
    for (const UIHit& h : d.hits) out.push_back(h.id);
    return out;
}

TEST_F(GateTreeRows, CheckedAndSelectedSampleRow) {
    ASSERT_TRUE(atlas);
    for (const float s : {1.0f, 2.0f}) {
        const GateTreeRowLayout L = columns(s);
        // 40 units below the tree top, so the row lies wholly inside the clip area and no vertex
        // is moved by clipping.
        const float rowY = L.treeY0 + 40 * s;
        const GateTreeRow row = sampleRow("S1", {kBlue});
        const Drawn d = draw(row, 0, rowY, L, {0}, {"S1.fcs"});

        // The ids end in the row index, not in the file name. The area of the whole row comes
        // last, after the smaller areas that lie inside it.
        EXPECT_EQ(ids(d), (std::vector<std::string>{"filecheck:0", "filedot:0", "gaterow:0"})) << s;
        // The areas are centred in the 20-high row: the 12-high box has 4 above and below it, and
        // the 14-high dot has 3, which puts both middles at rowY + 10.
        EXPECT_EQ(d.hits[0], (UIHit{"filecheck:0", 9 * s, rowY + 4 * s, 12 * s, 12 * s, std::nullopt})) << s;
        EXPECT_EQ(d.hits[1], (UIHit{"filedot:0", 25 * s, rowY + 3 * s, 14 * s, 14 * s, std::nullopt})) << s;
        EXPECT_EQ(
            d.hits[2],
            (UIHit{
                "gaterow:0", 0, rowY, 340 * s, 20 * s,
                AppLocalization::lookup(
                    "上のグループタブにドラッグでグループへ追加（複数選択：チェックボックスで選んでからドラッグ）")}))
            << s;

        // Band, white box with its frame, blue tick, one-colour dot.
        ASSERT_EQ(d.geom.size(), 6u + 30 + 12 + 30) << s;
        // The fixed indexes follow from the sizes just checked: band 0 to 5, box with frame 6 to
        // 35, tick 36 to 47, dot 48 to 77. A part that gains or loses vertices shifts all the
        // indexes after it.
        EXPECT_EQ(d.geom[0].packedColor, GeomVertexGPU::packColor(MacColor::selectionBackground));
        EXPECT_EQ(d.geom[0].position, Float2(0, rowY));
        EXPECT_EQ(d.geom[2].position, Float2(340 * s, rowY + 20 * s));
        EXPECT_EQ(d.geom[6].packedColor, GeomVertexGPU::packColor(MacColor::controlBackground));
        EXPECT_EQ(d.geom[36].packedColor, GeomVertexGPU::packColor(MacColor::accent));
        EXPECT_EQ(d.geom[48].packedColor, GeomVertexGPU::packColor(kBlue));
        EXPECT_EQ(d.geom[48].position, Float2(32 * s, rowY + 10 * s));  // the dot's centre

        // Name from 43 s, then Date, Count and the percentage of a sample.
        const CGRect tree(0, L.treeY0, L.panelW, L.treeClipH);
        // The rectangle starts at x = 0, so its width is also its right edge. The name is cut at
        // the Date column, while the other texts are cut at the tree's edges.
        const CGRect names(0, L.treeY0, L.dateX, L.treeClipH);
        // Every text is centred on the row's middle, with the box and the dot.
        const float mid = rowY + 10 * s;
        // One top serves the date, the count and the percentage, so the comparison also requires
        // these three texts to share a line although their characters differ.
        const float y5 = labelTopCentredOn(mid, "5000", 10, false, s);
        EXPECT_EQ(d.glyph, concat({label("S1", 43 * s, labelTopCentredOn(mid, "S1", 11, false, s), 11,
                                         MacColor::textPrimary, names, s),
                                   label("3/7", L.dateX, y5, 10, MacColor::textSecondary, tree, s),
                                   label("5000", L.countX + L.countW - labelWidth("5000", 10, false, s), y5, 10,
                                         MacColor::textSecondary, tree, s),
                                   label("100%", L.pctX + L.pctW - labelWidth("100%", 10, false, s), y5, 10,
                                         MacColor::accentGreen, tree, s)}))
            << s;
    }
}

TEST_F(GateTreeRows, UniqueGateAtDepthTwoWithAxisLabel) {
    const float s = 1;
    const GateTreeRowLayout L = columns(s);
    const float rowY = 160;
    const GateTreeRow row = gateRow("Lymph", 2);
    // Nothing is selected or checked here, so no band is drawn and the vertices begin with the
    // swatch.
    const Drawn d = draw(row, 17, rowY, L);

    EXPECT_EQ(ids(d), (std::vector<std::string>{"gateswatch:17", "gatename:17", "gateulabel:17", "gateunique:17",
                                                "gaterow:17"}));
    const float wU = labelWidth("U", 9, false, s);
    const float wA = labelWidth("FSC/SSC", 9, false, s);
    // The right-hand parts are laid out leftwards from the Date column. With dateX = 200 the
    // unique box takes 188 to 200, and the "U" ends at 184 after a gap of 4.
    const float uX = L.dateX - 12 - 4 - wU;
    // Room for the name, from its start at 46 to 4 before the axis label.
    const float avail = uX - 4 - wA - 4 - 46;
    EXPECT_EQ(d.hits[0],
              (UIHit{"gateswatch:17", 32.5f, rowY + 5, 10, 10, AppLocalization::lookup("クリックで色を変更")}));
    // A gate at depth 1 has its name at 42 in the tests below, so this level moves it 4 further
    // right.
    EXPECT_EQ(d.hits[1].x, 46);  // swatch at 33, 9 wide, 4 apart
    // Makes sure that the name fits, because the next check expects its area to be exactly as wide
    // as the unshortened text.
    ASSERT_LT(labelWidth("Lymph", 11, false, s), avail);
    EXPECT_EQ(d.hits[1].w, labelWidth("Lymph", 11, false, s));
    EXPECT_EQ(d.hits[1].h, 20);
    EXPECT_EQ(d.hits[1].tooltip, "Lymph");
    EXPECT_EQ(d.hits[2],
              (UIHit{"gateulabel:17", uX, rowY + 6, wU, 9, AppLocalization::lookup("Unique: ONで独立ゲート")}));
    EXPECT_EQ(d.hits[3],
              (UIHit{"gateunique:17", L.dateX - 12, rowY + 4, 12, 12,
                     AppLocalization::lookup("Unique: ONにすると他のサンプルに変更が反映されません（独立ゲート）")}));
    EXPECT_EQ(d.hits[4], (UIHit{"gaterow:17", 0, rowY, 340, 20, AppLocalization::lookup("クリックでプロット表示")}));

    // Swatch (a small rounded square in the gate's colour), then the unique
    // box with its tick.
    ASSERT_EQ(d.geom.size(), 36u * 3 + 30 + 12);
    EXPECT_EQ(d.geom[0].packedColor, GeomVertexGPU::packColor(kRed));
    // The centre of the swatch, 33 + 9 / 2 = 37.5, is also that of its hit area, 32.5 + 10 / 2.
    // The area reaches half a unit further on each side than the square.
    EXPECT_NEAR(d.geom[0].position.x, 37.5, 1e-4);
    EXPECT_NEAR(d.geom[0].position.y, rowY + 10, 1e-4);
    // The swatch takes the first 36 * 3 = 108 vertices, so the unique box starts at index 108 and
    // the tick's 12 vertices end the list.
    EXPECT_EQ(d.geom[108].position, Float2(L.dateX - 12, rowY + 4));
    EXPECT_EQ(d.geom.back().packedColor, GeomVertexGPU::packColor(MacColor::accent));

    const CGRect tree(0, L.treeY0, L.panelW, L.treeClipH);
    const CGRect names(0, L.treeY0, L.dateX, L.treeClipH);
    const float mid = rowY + 10;
    const float y9 = labelTopCentredOn(mid, "U", 9, false, s);
    const float y10 = labelTopCentredOn(mid, "12.3%", 10, false, s);
    EXPECT_EQ(d.glyph,
              concat({label("Lymph", 46, labelTopCentredOn(mid, "Lymph", 11, false, s), 11, MacColor::textPrimary,
                            names, s),
                      label("FSC/SSC", uX - 4 - wA, y9, 9, {136.f / 255, 136.f / 255, 136.f / 255, 1}, names, s),
                      label("U", uX, y9, 9, {170.f / 255, 170.f / 255, 170.f / 255, 1}, names, s),
                      label("1234567", L.countX + L.countW - labelWidth("1234567", 10, false, s), y10, 10,
                            MacColor::textSecondary, tree, s),
                      label("12.3%", L.pctX + L.pctW - labelWidth("12.3%", 10, false, s), y10, 10,
                            MacColor::accentGreen, tree, s)}));

    // A gate that is not unique has an empty box.
    GateTreeRow plain = row;
    // Clearing the flag removes the tick's 12 vertices, from 150 to 138, and leaves the swatch and
    // the box as they were.
    plain.unique = false;
    EXPECT_EQ(draw(plain, 17, rowY, L).geom.size(), 36u * 3 + 30);
}

TEST_F(GateTreeRows, CountAndPercentTexts) {
    const GateTreeRowLayout L = columns(1);
    const CGRect tree(0, L.treeY0, L.panelW, L.treeClipH);
    struct Case {
        int64_t count;
        std::optional<double> pct;
        std::string countText, pctText;
    };
    // A missing percentage reads "100%" without a decimal, while a stored 100.0 reads "100.0%".
    // Values are rounded to one decimal, so 99.96 becomes "100.0%" and 0.05 becomes "0.1%". A
    // count of -1 is printed as it is.
    const Case cases[] = {
        {0, 0.0, "0", "0.0%"},      {7, 100.0, "7", "100.0%"}, {1234567, std::nullopt, "1234567", "100%"},
        {42, 12.34, "42", "12.3%"}, {3, 0.05, "3", "0.1%"},    {-1, 99.96, "-1", "100.0%"}};
    for (const Case& c : cases) {
        GateTreeRow row = gateRow("G", 1);
        row.axisLabel.clear();
        row.count = c.count;
        row.pctParent = c.pct;
        const Drawn d = draw(row, 0, 200, L);
        const float y = labelTopCentredOn(210, c.countText, 10, false, 1);
        const auto tail = concat({label(c.countText, L.countX + L.countW - labelWidth(c.countText, 10, false, 1), y,
                                        10, MacColor::textSecondary, tree, 1),
                                  label(c.pctText, L.pctX + L.pctW - labelWidth(c.pctText, 10, false, 1), y, 10,
                                        MacColor::accentGreen, tree, 1)});
        // The count and the percentage are the last texts of a row, so the end of the glyph list
        // is compared. Without this size check, stepping back from end() could pass the beginning
        // of the list.
        ASSERT_GE(d.glyph.size(), tail.size()) << c.pctText;
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), d.glyph.end() - static_cast<std::ptrdiff_t>(tail.size())))
            << c.countText << " " << c.pctText;
    }
}

// The ink of every text of a row is centred where its check box, dot and
// swatch are, on the row's middle, at every scale.
TEST_F(GateTreeRows, TextsShareTheMiddleOfTheRowWithItsBoxesAndDots) {
    for (const float s : {1.0f, 1.5f, 2.0f}) {
        const GateTreeRowLayout L = columns(s);
        const float rowY = L.treeY0 + 60 * s;
        for (const GateTreeRow& row : {sampleRow("S1", {kBlue}), gateRow("CD8 HIGH", 1)}) {
            const Drawn d = draw(row, 3, rowY, L);
            // Without glyphs the two start values below would average to 0 and the failure would
            // say nothing about the real cause.
            ASSERT_FALSE(d.glyph.empty());
            // Quad by quad (each six vertices), the ink's extent.
            float top = 1e9f, bottom = -1e9f;
            // Written as q + 6 <= size because size() - 6 would wrap around to a huge number for a
            // list of fewer than six vertices.
            for (size_t q = 0; q + 6 <= d.glyph.size(); q += 6) {
                for (size_t k = 0; k < 6; ++k) {
                    top = std::min(top, d.glyph[q + k].position.y);
                    bottom = std::max(bottom, d.glyph[q + k].position.y);
                }
            }
            // Capitals and digits only, so the extent is that of the cap height
            // (with the cells' one-pixel border at half scale).
            EXPECT_NEAR((top + bottom) / 2, rowY + 10 * s, 1.5f * s) << row.name << " at " << s;
        }
    }
}

TEST_F(GateTreeRows, RowHalfAboveTheTreeTop) {
    const GateTreeRowLayout L = columns(1);
    // The row runs from 90 to 110 with the tree top at 100, so its upper half is outside. The
    // check box starts at 94 and the dot at 93, so both cross the edge.
    const float rowY = L.treeY0 - 10;
    const Drawn d = draw(sampleRow("Sample", {kRed, kBlue}), 2, rowY, L, {2}, {"Sample.fcs"});

    // Band and box cut at the tree top; tick and dot drawn whole.
    EXPECT_EQ(d.geom[0].position.y, L.treeY0);
    // One vertex above the tree top is enough to show that a part was not clipped, so each flag
    // gathers over all vertices of its colour. The dot is looked for in both of its colours.
    bool wholeDot = false, wholeTick = false;
    for (const GeomVertexGPU& v : d.geom) {
        const bool above = v.position.y < L.treeY0;
        if (v.packedColor == GeomVertexGPU::packColor(kRed) || v.packedColor == GeomVertexGPU::packColor(kBlue))
            wholeDot |= above;
        if (v.packedColor == GeomVertexGPU::packColor(MacColor::accent)) wholeTick |= above;
        if (v.packedColor == GeomVertexGPU::packColor(MacColor::selectionBackground) ||
            v.packedColor == GeomVertexGPU::packColor(MacColor::border)) {
            EXPECT_GE(v.position.y, L.treeY0);
        }
    }
    EXPECT_TRUE(wholeDot);
    EXPECT_TRUE(wholeTick);
    // Texts are cut; areas keep their full size.
    for (const AnnotGlyphVertex& v : d.glyph) EXPECT_GE(v.position.y, L.treeY0);
    // The area still starts at 94, above the tree top.
    EXPECT_EQ(d.hits[0].y, rowY + 4);
    // The tooltip is taken from the hit itself, so this compares only the id and the rectangle.
    EXPECT_EQ(d.hits[2], (UIHit{"gaterow:2", 0, rowY, 340, 20, d.hits[2].tooltip}));
}

TEST_F(GateTreeRows, LongNamesStopAtTheDateColumn) {
    GateTreeRowLayout L = columns(1);
    const std::string longName = "CD3+ CD4+ CD45RA- CCR7+ central memory helper T cells";
    // From ample room down to none: at 40 the Date column lies left of the name's own start at 42.
    for (const float dateX : {200.0f, 90.0f, 40.0f}) {
        L.dateX = dateX;
        const Drawn d = draw(gateRow(longName, 1), 0, 200, L);
        const UIHit& name = d.hits[1];
        ASSERT_EQ(name.id, "gatename:0");
        const float avail =
            dateX - 12 - 4 - labelWidth("U", 9, false, 1) - 4 - labelWidth("FSC/SSC", 9, false, 1) - 4 - name.x;
        EXPECT_LE(name.w, avail) << dateX;
        // Without room the name's area must not react even at its own left edge. The point is 1
        // below the top, so the height cannot be the reason for a miss.
        if (avail <= 0) {
            EXPECT_FALSE(name.contains(name.x, name.y + 1)) << dateX;
        }
        // Name, axis label and "U" never pass the Date column.
        const uint32_t cutAtDate[] = {GeomVertexGPU::packColor(MacColor::textPrimary),
                                      GeomVertexGPU::packColor({136.f / 255, 136.f / 255, 136.f / 255, 1}),
                                      GeomVertexGPU::packColor({170.f / 255, 170.f / 255, 170.f / 255, 1})};
        size_t nameGlyphs = 0;
        for (const AnnotGlyphVertex& v : d.glyph) {
            const uint32_t c = GeomVertexGPU::packColor(v.color);
            // The date, count and percentage belong at or right of the Date column, so vertices in
            // other colours are skipped.
            if (std::find(std::begin(cutAtDate), std::end(cutAtDate), c) == std::end(cutAtDate)) continue;
            EXPECT_LE(v.position.x, dateX + 1e-3) << dateX;
            nameGlyphs += c == cutAtDate[0] ? 1 : 0;
        }
        // With no room left the shortest form starts past the column and is cut away.
        if (dateX > 42) {
            EXPECT_GT(nameGlyphs, 0u) << dateX;
        }
    }
    // Names of fewer than three characters are never shortened, only cut.
    L.dateX = 60;
    const Drawn tiny = draw(gateRow("AB", 1), 0, 200, L);
    const auto ab = label("AB", 42, labelTopCentredOn(210, "AB", 11, false, 1), 11, MacColor::textPrimary,
                          CGRect(0, L.treeY0, 60, L.treeClipH), 1);
    ASSERT_FALSE(ab.empty());
    ASSERT_GE(tiny.glyph.size(), ab.size());
    EXPECT_TRUE(std::equal(ab.begin(), ab.end(), tiny.glyph.begin()));
}

TEST_F(GateTreeRows, NoAtlasOrNoColours) {
    const GateTreeRowLayout L = columns(1);
    const GateTreeRow gate = gateRow("Gate", 1);
    const Drawn with = draw(gate, 4, 200, L, {4});
    // Same row, same selection, no atlas. Hits must match too, because labelWidth, which gives the
    // width of the name's area, takes no atlas.
    const Drawn without = draw(gate, 4, 200, L, {4}, {}, false);
    EXPECT_FALSE(with.glyph.empty());
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_EQ(with.geom, without.geom);
    EXPECT_EQ(with.hits, without.hits);

    GateTreeRow grey = gate;
    grey.colors.clear();
    // A gate without colours falls back to a mid grey. The row is not selected, so the first
    // vertex belongs to the swatch and not to a band.
    EXPECT_EQ(draw(grey, 0, 200, L).geom[0].packedColor, GeomVertexGPU::packColor({0.5f, 0.5f, 0.5f, 1}));

    // A sample without colours has no dot, yet its dot area stays.
    const Drawn bare = draw(sampleRow("S", {}), 0, 200, L);
    // The 30 vertices are those of the empty check box; band, tick and dot are all absent.
    EXPECT_EQ(bare.geom.size(), 30u);
    EXPECT_EQ(ids(bare), (std::vector<std::string>{"filecheck:0", "filedot:0", "gaterow:0"}));
}

}  // namespace
