// What an import left out: entries merge by page, kind and detail in the
// order first met, pages take their number when put together, hostile
// details and counts stay bounded, the page dictionary's list reads back as
// written, and the status summary names the count and the first kinds in
// either language.
// ctest-labels: pdf pptx

#include <gtest/gtest.h>

#include <string>

#include "base/AppLocalization.h"
#include "VeziDova/import/ImportReport.h"
#include "VeziDova/model/JSONIO.h"

namespace {

using K = ImportOmissionKind;

// Forces the interface language for one scope. The override is a global, so without the destructor
// it would carry over into later tests of the same process.
class Language {
public:
    explicit Language(bool japanese) {
        // The override is set before the reset, so a language worked out after the reset already
        // sees it.
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalization::resetForTesting();
    }
    ~Language() {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
    }
};

// On page 1 the JBIG2Decode counts 1 and 3 merge to 4, though another kind came between them. The
// same kind and detail on page 3 stays a separate entry, and the total is 4 + 2 + 1 + 1 = 8.
TEST(ImportReport, EqualEntriesAddUpInTheOrderFirstMetAndPagesTakeTheirNumbers) {
    ImportReport page1;
    page1.add(K::undecodedImage, "JBIG2Decode");
    page1.add(K::annotationWithoutAppearance, "Widget", 2);
    page1.add(K::undecodedImage, "JBIG2Decode", 3);
    page1.add(K::undecodedImage, "JPXDecode");
    page1.add(K::failedFilter, "", 0);  // nothing left out
    ImportReport page3;
    page3.add(K::undecodedImage, "JBIG2Decode");

    ImportReport all;
    all.append(page1, 1);
    all.append(page3, 3);
    ASSERT_EQ(all.entries().size(), 4u);
    EXPECT_EQ(all.entries()[0], (ImportOmission{1, K::undecodedImage, "JBIG2Decode", 4}));
    EXPECT_EQ(all.entries()[1], (ImportOmission{1, K::annotationWithoutAppearance, "Widget", 2}));
    EXPECT_EQ(all.entries()[2], (ImportOmission{1, K::undecodedImage, "JPXDecode", 1}));
    EXPECT_EQ(all.entries()[3], (ImportOmission{3, K::undecodedImage, "JBIG2Decode", 1}));
    EXPECT_EQ(all.total(), 8);
    EXPECT_TRUE(all.contains(K::annotationWithoutAppearance));
    EXPECT_FALSE(all.contains(K::failedFilter));

    const std::vector<std::string> lines = all.lines("scan.pdf", "page");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "IMPORT-REPORT: scan.pdf page 1: undecodedImage JBIG2Decode x4");
    EXPECT_EQ(lines[3], "IMPORT-REPORT: scan.pdf page 3: undecodedImage JBIG2Decode x1");
    // An entry that was never given a page prints neither the page noun nor a number.
    ImportReport whole;
    whole.add(K::unsupportedContent, "SmartArt");
    EXPECT_EQ(whole.lines("deck.pptx", "slide")[0], "IMPORT-REPORT: deck.pptx: unsupportedContent SmartArt x1");
}

TEST(ImportReport, HostileDetailsAndCountsStayBounded) {
    ImportReport r;
    // Control characters, a broken sequence and a terminal escape go; the
    // text is cut at a character boundary.
    r.add(K::textWithoutCharacters, std::string("AB\x1b[2J\xff\nC") + std::string(300, 'x'));
    const std::string& detail = r.entries()[0].detail;
    // Just the escape byte is removed; the printable "[2J" behind it stays as ordinary text.
    EXPECT_EQ(detail.substr(0, 6), "AB[2JC");
    EXPECT_LE(detail.size(), ImportReport::kMaxDetailBytes);
    ImportReport kana;
    // Each kana takes three bytes in UTF-8, so the first one would end at byte 122, past the
    // limit. It is dropped whole instead of leaving a partial sequence.
    kana.add(K::textWithoutCharacters, std::string(200, 'a').substr(0, 119) + "あいう");
    EXPECT_EQ(kana.entries()[0].detail, std::string(119, 'a'));

    ImportReport many;
    // The details all differ, so nothing merges. The list stops growing at its cap, but the total
    // goes on counting what no longer gets an entry.
    for (int i = 0; i < 1000; ++i) many.add(K::droppedObject, std::to_string(i));
    EXPECT_EQ(many.entries().size(), ImportReport::kMaxEntries);
    EXPECT_EQ(many.total(), 1000);
    // The total saturates; a plain signed addition would overflow here.
    many.add(K::droppedObject, "0", INT64_MAX);
    EXPECT_EQ(many.total(), INT64_MAX);
}

TEST(ImportReport, ThePageDictionarysListReadsBackAsWrittenAndSkipsWhatItDoesNotKnow) {
    ImportReport r;
    r.add(K::pictureNotDrawn, "image/x-wmf", 2);
    r.add(K::operatorBudget, "", 1, 4);
    const JSONValue json = r.toJSON();
    // Going through text as well as the value tree shows that the numbers and names survive being
    // written and parsed.
    const JSONValue reread = parseJSON(writeJSON(json));
    EXPECT_EQ(ImportReport::fromJSON(&reread), r);

    // An unknown kind and a list item that is no object are skipped. A known kind is kept and its
    // bad fields are replaced: counts of -3 and 1e300 become 1, a numeric detail becomes empty,
    // and page 2.5 is cut to 2.
    const JSONValue odd = parseJSON(
        R"([{"kind": "noSuchKind"}, 7, {"kind": "droppedPolygon", "count": -3},)"
        R"( {"kind": "failedFilter", "detail": 5, "count": 1e300}, {"kind": "pixelBudget", "count": 2, "page": 2.5}])");
    const ImportReport read = ImportReport::fromJSON(&odd);
    ASSERT_EQ(read.entries().size(), 3u);
    EXPECT_EQ(read.entries()[0], (ImportOmission{0, K::droppedPolygon, "", 1}));
    EXPECT_EQ(read.entries()[1], (ImportOmission{0, K::failedFilter, "", 1}));
    EXPECT_EQ(read.entries()[2], (ImportOmission{2, K::pixelBudget, "", 2}));
    EXPECT_TRUE(ImportReport::fromJSON(nullptr).empty());
}

// Kinds are named by their wording, so the two budget kinds share one phrase: five omissions give
// two phrases and no ellipsis. The Widget entry brings a third phrase, which shows as "…" while
// the count still rises to 6.
TEST(ImportReport, TheSummaryNamesTheCountAndTheFirstTwoKinds) {
    ImportReport r;
    EXPECT_EQ(r.summary(), "");
    r.add(K::undecodedImage, "JBIG2Decode", 2);
    r.add(K::undecodedImage, "JPXDecode");
    r.add(K::operatorBudget);
    r.add(K::pixelBudget);  // the same words as the operator budget
    {
        Language ja(true);
        EXPECT_EQ(r.summary(), "取り込めなかった要素 5: 読めない画像、上限を超えた内容");
    }
    r.add(K::annotationWithoutAppearance, "Widget");
    {
        Language en(false);
        EXPECT_EQ(r.summary(), "Left out 6: unreadable images, content beyond the import limits, …");
    }
}

}  // namespace
