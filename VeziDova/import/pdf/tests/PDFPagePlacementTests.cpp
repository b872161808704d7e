// ctest-labels: pdfimport
// A converted page cleaned up and packed: the six entries of the result, the
// texts above the shapes (but under a fill that covers them), recognised text
// weighed against the page's own, and off-page objects removed only on
// cropped pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/PDFPagePlacement.h"
#include "VeziDova/model/JSONIO.h"

namespace {

ImportDict obj(const std::string& json) { return *parseJSON(json).ifObject(); }

const CGRect kPage(0, 0, 200, 100);

std::vector<std::string> kindsAndTexts(const JSONObject& page) {
    std::vector<std::string> out;
    for (const JSONValue& a : *page.find("annots")->ifArray()) {
        const JSONObject& o = *a.ifObject();
        const std::string* text = importDictString(o, "text");
        out.push_back(*importDictString(o, "type") + (text ? ":" + *text : ""));
    }
    return out;
}

// Returns fixed lines given in page units of kPage, counting its calls.
PDFTextRecogniser recogniserOf(std::vector<PDFRecognisedLine> lines, int& calls) {
    for (PDFRecognisedLine& l : lines) {
        l.x /= kPage.size.width, l.w /= kPage.size.width;
        l.y /= kPage.size.height, l.h /= kPage.size.height;
    }
    return [lines, &calls](auto&&...) {
        ++calls;
        return lines;
    };
}

const ImportDict kLabel = obj(R"({"type":"text","text":"Label","x":20,"y":20,"w":40,"h":10,"size":10})");
const ImportDict kRedBox = obj(R"({"type":"rect","x":150,"y":10,"w":30,"h":30,"fillColor":"#FF0000"})");
// A small black outline, as a glyph drawn as a shape.
const ImportDict kGlyph =
    obj(R"({"type":"polygon","points":[[100,60],[105,60],[105,65],[100,65]],"closed":true,"fillColor":"#000000"})");

TEST(PlaceImportedPage, EmptyPageHasTheSixEntries) {
    int calls = 0;
    const JSONObject page = placeImportedPage({}, CGRect(10, 20, 200, 100), 5, 7, true, recogniserOf({}, calls));
    EXPECT_EQ(writeJSON(JSONValue(page)),
              R"({"dropX":5,"dropY":7,"width":200,"height":100,"unitScale":1.3333333333333333,"annots":[]})");
    EXPECT_EQ(calls, 0);
}

TEST(PlaceImportedPage, TextsLieAboveEveryShape) {
    const JSONObject page = placeImportedPage({kLabel, kRedBox}, kPage, 0, 0, false, {});
    EXPECT_EQ(kindsAndTexts(page), (std::vector<std::string>{"rect", "text:Label"}));
}

TEST(PlaceImportedPage, TextOnlyPageNeverCallsTheRecogniser) {
    int calls = 0;
    const JSONObject page =
        placeImportedPage({kLabel}, kPage, 0, 0, false, recogniserOf({{"Label", 20, 20, 40, 10}}, calls));
    EXPECT_EQ(kindsAndTexts(page), (std::vector<std::string>{"text:Label"}));
    EXPECT_EQ(calls, 0);
}

TEST(PlaceImportedPage, RecognisedTextGivesWayToThePagesOwnText) {
    int calls = 0;
    const PDFTextRecogniser recognise = recogniserOf(
        {
            {"Dup", 22, 20, 30, 10},     // mostly over Label: dropped
            {"New", 98, 58, 20, 10},     // over the glyph outline: kept, the glyph goes
            {"Touch", 60, 20, 20, 10},   // touches Label's right edge only: kept
            {"Nearby", 20, 29, 40, 10},  // over Label by a tenth: kept
        },
        calls);
    const JSONObject page = placeImportedPage({kLabel, kRedBox, kGlyph}, kPage, 0, 0, false, recognise);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(kindsAndTexts(page),
              (std::vector<std::string>{"rect", "text:Label", "text:Nearby", "text:Touch", "text:New"}));
    // Without a recogniser the glyph outline stays.
    EXPECT_EQ(kindsAndTexts(placeImportedPage({kLabel, kRedBox, kGlyph}, kPage, 0, 0, false, {})),
              (std::vector<std::string>{"rect", "polygon", "text:Label"}));
}

TEST(PlaceImportedPage, OffPageObjectsGoOnlyFromCroppedPages) {
    const ImportDict far = obj(R"({"type":"rect","x":1000,"y":10,"w":30,"h":30,"fillColor":"#00FF00"})");
    EXPECT_EQ(kindsAndTexts(placeImportedPage({far, kRedBox}, kPage, 0, 0, false, {})).size(), 2u);
    EXPECT_EQ(kindsAndTexts(placeImportedPage({far, kRedBox}, kPage, 0, 0, true, {})).size(), 1u);
    // The page is taken from (0, 0) whatever the box's origin.
    EXPECT_EQ(kindsAndTexts(placeImportedPage({kRedBox}, CGRect(500, 500, 200, 100), 0, 0, true, {})).size(), 1u);
}

TEST(PlaceImportedPage, UnitScaleIsTheSameForEveryPage) {
    for (const CGRect& r : {CGRect(0, 0, 1, 1), CGRect(0, 0, 14400, 14400), CGRect(-5, 3, 612, 792)})
        EXPECT_EQ(importDictNumber(placeImportedPage({}, r, 0, 0, false, {}), "unitScale"), 4.0 / 3.0);
}

}  // namespace

namespace {

// The count of the page's "text under shapes" report entry, 0 without one.
int64_t textUnderShapes(const JSONObject& page) {
    const ImportReport report = ImportReport::fromJSON(page.find(kImportReportKey));
    for (const ImportOmission& e : report.entries())
        if (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "text under shapes") return e.count;
    return 0;
}

}  // namespace

// The window and the PNG export draw the text of a run of objects above its
// shapes, so a text the page paints over with an opaque fill shows there
// where the page hides it: the page says so. Only what a later, opaque, flat
// fill covers entirely counts.
TEST(PlaceImportedPage, TextAFillPaintedAfterItCoversIsNamedInTheReport) {
    const std::string label = R"({"type":"text","text":"Label","x":20,"y":20,"w":40,"size":10})";
    const std::string panel = R"({"type":"rect","x":10,"y":10,"w":100,"h":40,"fillColor":"#FFFFFF")";
    struct Case {
        const char* what;
        std::vector<std::string> objects;
        int64_t covered;
    } cases[] = {
        {"a white panel painted after the text", {label, panel + "}"}, 1},
        {"the panel painted before it (a card behind its text)", {panel + "}", label}, 0},
        {"a panel that covers half of the text", {label, R"({"type":"rect","x":40,"y":10,"w":100,"h":40,"fillColor":"#FFFFFF"})"}, 0},
        {"a see-through panel", {label, panel + R"(,"fillOpacity":0.5})"}, 0},
        {"a panel without fill", {label, R"({"type":"rect","x":10,"y":10,"w":100,"h":40,"fillColor":"transparent","color":"#000000","size":1})"}, 0},
        {"a polygon panel over two texts", {label, R"({"type":"text","text":"More","x":20,"y":32,"w":30,"size":10})",
                                            R"({"type":"polygon","points":[[0,0],[120,0],[120,60],[0,60]],"closed":true,"fillColor":"#336699"})"}, 2},
    };
    for (const Case& c : cases) {
        ImportDictList objects;
        for (const std::string& json : c.objects) objects.push_back(obj(json));
        const JSONObject page = placeImportedPage(std::move(objects), kPage, 0, 0, false, {});
        EXPECT_EQ(textUnderShapes(page), c.covered) << c.what;
    }
}

// Text a later opaque flat fill covers entirely stays right under that fill,
// where the page hides it, while all other text lies above every shape. The
// text is kept: a reader of the page still reads it.
TEST(PlaceImportedPage, TextALaterOpaqueFillCoversStaysUnderIt) {
    const std::string hidden = R"({"type":"text","text":"Hidden","x":20,"y":20,"w":40,"size":10})";
    const std::string shown = R"({"type":"text","text":"Shown","x":20,"y":70,"w":40,"size":10})";
    const std::string panel = R"({"type":"rect","x":10,"y":10,"w":100,"h":40,"fillColor":"#FFFFFF")";
    const std::string lowerPanel =
        R"({"type":"polygon","points":[[0,60],[120,60],[120,90],[0,90]],"closed":true,"fillColor":"#336699"})";
    struct Case {
        const char* what;
        std::vector<std::string> objects;
        std::vector<std::string> placed;
    } cases[] = {
        {"a white panel painted over a text, then a text below it",
         {hidden, panel + "}", shown},
         {"text:Hidden", "rect", "text:Shown"}},
        {"the panel painted before the text (a card behind it)",
         {panel + "}", hidden, shown},
         {"rect", "text:Hidden", "text:Shown"}},
        {"a panel that covers half of the text",
         {hidden, R"({"type":"rect","x":40,"y":10,"w":100,"h":40,"fillColor":"#FFFFFF"})"},
         {"rect", "text:Hidden"}},
        {"a see-through panel", {hidden, panel + R"(,"fillOpacity":0.5})"}, {"rect", "text:Hidden"}},
        // A word the panel hides is not joined to the word beside it that
        // the page shows: each keeps its own place.
        {"a hidden word on the line of a shown one",
         {hidden, R"({"type":"text","text":"Beside","x":130,"y":20,"w":40,"size":10})", panel + "}"},
         {"text:Hidden", "rect", "text:Beside"}},
        // Each text goes under the first fill painted over it, the fills
        // met in another order than their texts.
        {"two panels, each over the text painted before it",
         {hidden, panel + "}", R"({"type":"text","text":"Second","x":20,"y":70,"w":40,"size":10})", lowerPanel, shown},
         {"text:Hidden", "rect", "text:Second", "polygon", "text:Shown"}},
        {"the lower text painted first, its panel last",
         {R"({"type":"text","text":"Second","x":20,"y":70,"w":40,"size":10})", hidden, panel + "}", lowerPanel},
         {"text:Hidden", "rect", "text:Second", "polygon"}},
        // The panel painted twice: the clean-up keeps one copy, and the text
        // stays under the copy painted after it.
        {"a panel painted twice over the text", {hidden, panel + "}", panel + "}"}, {"text:Hidden", "rect"}},
        {"a panel painted before and after the text", {panel + "}", hidden, panel + "}"}, {"text:Hidden", "rect"}},
    };
    for (const Case& c : cases)
        for (const bool cropped : {false, true}) {
            ImportDictList objects;
            for (const std::string& json : c.objects) objects.push_back(obj(json));
            const JSONObject page = placeImportedPage(std::move(objects), kPage, 0, 0, cropped, {});
            EXPECT_EQ(kindsAndTexts(page), c.placed) << c.what << (cropped ? ", cropped" : "");
        }
}
