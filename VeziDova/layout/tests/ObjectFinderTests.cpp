// Grouping of like objects, keys, normalisation, row order and row texts.
// ctest-labels: layoutops

#include "VeziDova/layout/ObjectFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/layout/tests/LanguageFixture.h"

namespace {

using namespace ObjectFinder;

// Builds small annotations and checks how a selection of ids becomes a sorted list of groups of
// like objects. The path runs from raw colours and sizes through their normalised forms to a text
// key, and objects on the page with equal keys share a group. The groups then supply a thumbnail,
// a stroke colour and a detail text for their row. The fixture sets the language before each test,
// because the row order and the texts depend on it.
Annotation make(const char* id, std::optional<std::string> type) {
    Annotation a;
    a.id = id;
    a.type = std::move(type);
    return a;
}

Annotation shape(const char* id, const char* type, std::optional<std::string> color, std::optional<double> size,
                 std::optional<std::string> fill = std::nullopt) {
    Annotation a = make(id, type);
    a.color = std::move(color);
    a.size = size;
    a.fillColor = std::move(fill);
    return a;
}

Annotation image(const char* id, std::optional<double> pxW, double pxH, double w, double h) {
    Annotation a = make(id, "image");
    a.imgPxW = pxW;
    a.imgPxH = pxH;
    a.w = w;
    a.h = h;
    // Ending the URL with the id lets a test tell which member supplied a group's thumbnail.
    a.dataUrl = std::string("data:image/png;base64,") + id;
    return a;
}

std::vector<std::vector<std::string>> idsOf(const std::vector<Group>& groups) {
    std::vector<std::vector<std::string>> out;
    for (const Group& g : groups) out.push_back(g.ids);
    return out;
}

class ObjectFinderTest : public layouttest::LanguageTest {
protected:
    void SetUp() override {
        LanguageTest::SetUp();
        // Selects Japanese; it comes after the base set-up so that the choice holds when the test
        // body starts.
        useLanguage(true);
    }
};

TEST_F(ObjectFinderTest, NormalizedColor) {
    struct Case {
        std::optional<std::string> in;
        const char* want;
    };
    // Three-digit hex doubles its digits (#a0f gives #AA00FF) and letters become upper case.
    // Surrounding white space is dropped, including the ideographic space U+3000. Input that is
    // not valid three- or six-digit hex comes back unchanged, and the match for "none" is
    // case-sensitive.
    const Case cases[] = {
        {std::nullopt, "transparent"}, {"transparent", "transparent"}, {"none", "transparent"},
        {"#ff0000", "#FF0000"},        {" #a0f\n", "#AA00FF"},         {"red", "red"},
        {"None", "None"},              {"\u3000#abc", "#AABBCC"},      {"#ff00", "#ff00"},
        {"#gg0000", "#gg0000"},        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizedColor(c.in), c.want) << c.in.value_or("(absent)");
}

TEST_F(ObjectFinderTest, KeysAndSizes) {
    Annotation text = make("t", "text");
    // An unset text size counts as 14 and an unset colour as black, so a bare text groups with one
    // that states those values.
    EXPECT_EQ(groupKey(text), "text|14.0000|#000000|transparent");
    text.size = 12.04;
    EXPECT_EQ(normalizedSize(text), 12.0);
    text.size = 12.05;
    EXPECT_EQ(normalizedSize(text), 12.1);  // half away from zero
    // Shapes put the size last in the key, and an unset line width counts as 1.
    EXPECT_EQ(groupKey(shape("r", "rect", "#f00", std::nullopt)), "rect|#FF0000|transparent|1.0000");
    // The last two fields are the resolution: 800 px across 400 units at 96 per inch is 800 / 400
    // * 96 = 192.
    EXPECT_EQ(groupKey(image("i", 800, 600, 400, 300)), "image|800.0000|600.0000|192.0000|192.0000");
    // Without a full pixel size the four numbers become zero, so such images share one key.
    EXPECT_EQ(groupKey(image("i", std::nullopt, 600, 400, 300)), "image|0.0000|0.0000|0.0000|0.0000");
    EXPECT_EQ(groupKey(make("x", std::nullopt)), "|#000000|transparent|1.0000");
}

TEST_F(ObjectFinderTest, ImageSignature) {
    EXPECT_EQ(imageSignature(image("i", 800, 600, 400, 600)), (ImageSig{800, 600, 192, 96}));
    EXPECT_EQ(imageSignature(image("i", 800.4, 600, 0.5, 600)), (ImageSig{800, 600, 76800, 96}));  // w counts as 1
    // 100 px spread over 300 units gives 100 / 300 * 96 = 32.
    EXPECT_EQ(imageSignature(image("i", 100, 100, 300, 300)), (ImageSig{100, 100, 32, 32}));
    // A width of 0 gives no signature, unlike the 0.5 above, which is raised to 1.
    EXPECT_EQ(imageSignature(image("i", 100, 100, 0, 300)), std::nullopt);
    EXPECT_EQ(imageSignature(image("i", std::nullopt, 100, 300, 300)), std::nullopt);
}

TEST_F(ObjectFinderTest, Grouping) {
    const SharedList<Annotation> page{
        shape("r1", "rect", "#f00", std::nullopt),
        shape("r2", "rect", "#FF0000", std::nullopt, "none"),
        shape("r3", "rect", "#FF0000", 2.0, "transparent"),
        shape("l1", "line", "#000", 1.0),
        shape("l2", "line", "#000", 1.00001),
        shape("a1", "arrow", "#000", 1.0),
        make("t1", "text"),
        image("i1", std::nullopt, 10, 10, 10),
        image("i2", std::nullopt, 20, 10, 10),
        make("u1", std::nullopt),
        shape("r1", "rect", "#00f", 9.0),  // a repeated id resolves to the first
    };
    // L1, a1, u1 and gone must drop out: an arrow, an object without a type and ids not on the
    // page form no group. r1 and r2 join because their colours and fills normalise alike, while r3
    // differs in width. l2 joins l1 since 1.00001 is 1.0000 at four decimals.
    const std::vector<std::string> ids{"r3", "r1", "L1", "r2", "a1", "l1", "l2", "t1", "i1", "i2", "u1", "gone"};
    const std::vector<Group> groups = findGroups(ids, page);
    // Japanese collation of the labels: kana before kanji, kanji by reading
    // (テキスト, 画像 ga, 線 sen, 長方形 chō).
    EXPECT_EQ(idsOf(groups), (std::vector<std::vector<std::string>>{
                                 {"t1"}, {"i1", "i2"}, {"l1", "l2"}, {"r1", "r2"}, {"r3"}}));
    EXPECT_EQ(groups[3].key, "rect|#FF0000|transparent|1.0000");
    EXPECT_EQ(groups[3].stroke, "#FF0000");
    EXPECT_EQ(groups[1].thumb, std::string_view("data:image/png;base64,i1"));
    EXPECT_EQ(groups[2].size, 1.0);  // the first member's width
    EXPECT_TRUE(findGroups({}, page).empty());
    EXPECT_TRUE(findGroups({"a1", "L1"}, page).empty());
}

TEST_F(ObjectFinderTest, RowOrderWithinAKind) {
    const SharedList<Annotation> page{
        shape("a", "rect", "#000", 2.0), shape("b", "rect", "#000", 1.0), shape("c", "rect", "#111", 1.0),
        image("d", 800, 600, 400, 300), image("e", 800, 600, 800, 600), image("f", 400, 300, 400, 300),
    };
    const std::vector<Group> groups = findGroups({"a", "b", "c", "d", "e", "f"}, page);
    // Images sort by pixel size, then by resolution: f is the smallest, and e at 96 dpi precedes d
    // at 192. Rectangles sort by line width before colour, so a, at 2, comes last although it is
    // black like b.
    EXPECT_EQ(idsOf(groups), (std::vector<std::vector<std::string>>{{"f"}, {"e"}, {"d"}, {"b"}, {"c"}, {"a"}}));
}

TEST_F(ObjectFinderTest, RgbText) {
    EXPECT_EQ(rgbText("#FF8000"), "255r 128g 0b");
    EXPECT_EQ(rgbText("transparent"), std::nullopt);
    EXPECT_EQ(rgbText("red"), std::nullopt);
    // The short form is refused here, so a colour has to be normalised before it is turned into
    // text.
    EXPECT_EQ(rgbText("#FFF"), std::nullopt);
    EXPECT_EQ(rgbText("#GG0000"), std::nullopt);
}

TEST_F(ObjectFinderTest, DetailTexts) {
    const SharedList<Annotation> page{
        shape("r", "rect", "#f00", 2.0), shape("n", "rect", "red", 0.75, "#00ff00"), image("i", 800, 600, 400, 300),
        image("j", 800, 600, 400, 600), make("t", "text"),
    };
    const std::vector<Group> groups = findGroups({"r", "n", "i", "j", "t"}, page);
    std::vector<std::string> texts;
    for (const Group& g : groups) texts.push_back(g.detailText());
    // A resolution is written once when both axes agree and as a pair when they differ. A colour
    // with no RGB form, such as red, is shown by its name.
    const std::vector<std::string> ja{"14 pt / 文字 0r 0g 0b / 背景 なし", "800 x 600 px / 192 x 96 dpi",
                                      "800 x 600 px / 192 dpi", "0.75 pt / 線 red / 背景 0r 255g 0b",
                                      "2 pt / 線 255r 0g 0b / 背景 なし"};
    EXPECT_EQ(texts, ja);

    // The texts are built on request, so the existing groups answer in the new language while
    // keeping their Japanese row order.
    useLanguage(false);
    EXPECT_EQ(kindLabel("rect"), "Rectangle");
    // A kind without a label of its own falls back to the type string.
    EXPECT_EQ(kindLabel("pdf"), "pdf");
    EXPECT_EQ(groups[4].detailText(), "2 pt / Line 255r 0g 0b / Fill None");
    EXPECT_EQ(groups[0].detailText(), "14 pt / Text 0r 0g 0b / Fill None");
}

}  // namespace
