// ctest-labels: pdfimport
// The page tree, page boxes and page contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/tests/PDFShow.h"
#include "testsupport/PDFFixtureBuilder.h"

using pdf_test::show;
using testsupport::PDFFixtureBuilder;

namespace {

// Object 1 is the catalog and 2 the page tree root; the rest as given.
std::shared_ptr<PDFDocument2> openTree(const std::string& rootEntries, const std::map<int64_t, std::string>& objects,
                                       const PDFLimits& limits = {}) {
    PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages " + rootEntries + " >>");
    for (const auto& [n, body] : objects) {
        if (body.rfind("stream:", 0) == 0) {
            const size_t bar = body.find('|');
            b.stream(n, body.substr(7, bar - 7), body.substr(bar + 1));
        } else {
            b.object(n, body);
        }
    }
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return PDFDocument2::create(PDFBytes::copyOf(b.bytes()), limits);
}

// One page per entry (objects 20, 21, …), each with those dictionary entries.
std::shared_ptr<PDFDocument2> openPageList(const std::vector<std::string>& pageEntries,
                                           std::map<int64_t, std::string> objects, const PDFLimits& limits = {}) {
    std::string kids;
    for (size_t k = 0; k < pageEntries.size(); ++k) {
        objects[int64_t(20 + k)] = "<< /Type /Page " + pageEntries[k] + " >>";
        kids += std::to_string(20 + k) + " 0 R ";
    }
    return openTree("/Kids [" + kids + "]", objects, limits);
}

std::vector<std::string> pageIds(const PDFDocument2& doc) {
    std::vector<std::string> ids;
    for (const PDFDict& page : doc.pages()) ids.push_back(show(page.get("Id")));
    return ids;
}

TEST(PDFPages, NodesAndPagesByTypeAndKids) {
    auto doc = openTree("/Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R]",
                        {{3, "<< /Kids [8 0 R] >>"},       // no Type, with Kids: an inner node
                         {4, "<< /Id 4 >>"},               // no Type, no Kids: a page
                         {5, "<< /Type /Pages /Id 5 >>"},  // Pages without Kids: nothing
                         {6, "<< /Type /Other /Id 6 >>"},  // another Type without Kids: a lost page
                         {7, "(not a dictionary)"},        // a lost page
                         {8, "<< /Type /Page /Id 8 >>"}});
    ASSERT_TRUE(doc);
    EXPECT_EQ(pageIds(*doc), (std::vector<std::string>{"8", "4", "null", "null"}));
}

std::string originsOf(const PDFDocument2& doc) {
    std::vector<PDFPageOrigin> origins;
    const std::vector<PDFDict> pages = doc.pages(&origins);
    std::string out;
    for (size_t k = 0; k < pages.size(); ++k) {
        if (!out.empty()) out += "; ";
        out += std::to_string(origins[k].number) + " " +
               (origins[k].unreadable.empty() ? show(pages[k].get("Id")) : origins[k].unreadable);
    }
    return out;
}

// An entry of the page tree that gives no page (an object missing or
// damaged, an object of another kind, a number) stood for a page, as poppler
// and MuPDF count it: it keeps its place as a page that cannot be read, with
// what it inherits, so that the pages after it keep their numbers. So do the
// pages a root's /Count claims beyond those found, unless the file has too
// few objects to hold them.
TEST(PDFPages, EntriesThatGiveNoPageKeepTheirPlace) {
    struct Case {
        const char* name;
        std::string rootEntries;
        std::map<int64_t, std::string> objects;
        std::string origins;
    };
    const std::string page3 = "<< /Type /Page /Id 3 >>", page5 = "<< /Type /Page /Id 5 >>";
    const std::vector<Case> cases = {
        {"missing", "/Kids [3 0 R 4 0 R 5 0 R] /Count 3", {{3, page3}, {5, page5}}, "3 3; 4 object 4 missing; 5 5"},
        {"damaged",
         "/Kids [3 0 R 4 0 R 5 0 R] /Count 3",
         {{3, page3}, {4, "<< /Type /Page /Id 4 /A x1 >>"}, {5, page5}},
         "3 3; 4 object 4 damaged; 5 5"},
        {"a string",
         "/Kids [3 0 R 4 0 R 5 0 R]",
         {{3, page3}, {4, "(page)"}, {5, page5}},
         "3 3; 4 object 4 is a string; 5 5"},
        {"a font",
         "/Kids [3 0 R 4 0 R 5 0 R]",
         {{3, page3}, {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, {5, page5}},
         "3 3; 4 object 4 is no page (Font); 5 5"},
        // Entries that are no references are damage to the list, not pages:
        // a reference whose "R" was lost, an array that runs on into keys.
        {"a number", "/Kids [3 0 R 17 5 0 R]", {{3, page3}, {5, page5}}, "3 3; 5 5"},
        {"a list of damaged entries",
         "/Kids [3 0 R 5 0 R 6 0 /Type (s)] /Count 3",
         {{3, page3}, {5, page5}},
         "3 3; 5 5; -1 the page tree counts 3 pages"},
        {"counted beyond",
         "/Kids [3 0 R 5 0 R] /Count 4",
         {{3, page3}, {5, page5}, {6, "0"}, {7, "0"}},
         "3 3; 5 5; -1 the page tree counts 4 pages; -1 the page tree counts 4 pages"},
        {"lost inner node",
         "/Kids [3 0 R 8 0 R 5 0 R] /Count 4",
         {{3, page3}, {5, page5}, {6, "0"}, {7, "0"}},
         "3 3; 8 object 8 missing; 5 5; -1 the page tree counts 4 pages"},
        // More pages than the file has objects: no count of pages.
        {"counted beyond the objects", "/Kids [3 0 R 5 0 R] /Count 40", {{3, page3}, {5, page5}}, "3 3; 5 5"},
        {"counted fewer", "/Kids [3 0 R 5 0 R] /Count 1", {{3, page3}, {5, page5}}, "3 3; 5 5"},
        {"all lost",
         "/Kids [3 0 R 4 0 R] /Count 2",
         {{3, "(not a page)"}},
         "3 object 3 is a string; 4 object 4 missing"},
    };
    for (const Case& c : cases) {
        auto doc = openTree(c.rootEntries, c.objects);
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(originsOf(*doc), c.origins) << c.name;
        EXPECT_TRUE(doc->hasPage()) << c.name;
    }
    // A page that cannot be read holds what its node gives its pages.
    auto inherited = openTree("/Kids [3 0 R 4 0 R] /MediaBox [0 0 300 200] /Rotate 90", {{3, page3}});
    ASSERT_TRUE(inherited);
    const std::vector<PDFDict> pages = inherited->pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(show(PDFObj::makeDict(pages[1])), "<<Type=/Page MediaBox=[0 0 300 200] Rotate=90>>");
}

TEST(PDFPages, DeepTreesStopBelowFortyNineLevels) {
    // Node k (depth k) holds a page and node k + 1; sixty levels in all.
    std::map<int64_t, std::string> objects;
    for (int k = 1; k <= 60; ++k) {
        const int64_t node = 100 + k, page = 300 + k;
        objects[page] = "<< /Type /Page /Id " + std::to_string(k) + " >>";
        objects[node] = "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R " + std::to_string(node + 1) + " 0 R] >>";
    }
    objects[161] = "<< /Type /Page /Id 61 >>";
    auto doc = openTree("/Kids [101 0 R]", objects);
    ASSERT_TRUE(doc);
    const auto ids = pageIds(*doc);
    ASSERT_EQ(ids.size(), 48u);  // pages at depths 2 to 49
    EXPECT_EQ(ids.front(), "1");
    EXPECT_EQ(ids.back(), "48");
}

TEST(PDFPages, InheritedAttributes) {
    auto doc = openTree("/Kids [3 0 R 4 0 R] /Resources << /Font 9 >> /Rotate 90 /MediaBox [0 0 100 200]",
                        {{3, "<< /Type /Page /Id 3 >>"},
                         {4, "<< /Type /Page /Id 4 /Rotate 180 /Resources << /Own true >> >>"}});
    ASSERT_TRUE(doc);
    const auto pages = doc->pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(show(pages[0].get("Resources")), "<<Font=9>>");
    EXPECT_EQ(show(pages[0].get("Rotate")), "90");
    EXPECT_EQ(show(pages[1].get("Rotate")), "180");
    EXPECT_EQ(show(pages[1].get("Resources")), "<<Own=true>>");
    EXPECT_EQ(doc->pageBox(pages[1]).height, 200);
    // The page's own entries come first, inherited ones after them.
    EXPECT_EQ(show(PDFObj::makeDict(pages[0])), "<<Type=/Page Id=3 Resources=<<Font=9>> MediaBox=[0 0 100 200] Rotate=90>>");
}

TEST(PDFPages, Boxes) {
    struct Case {
        std::string entries;
        double x, y, w, h;
        bool cropped;
    };
    const std::vector<Case> cases = {
        {"/MediaBox [0 0 595 842] /CropBox [10 10 585 832]", 10, 10, 575, 822, true},
        {"/MediaBox [0 0 595 842] /CropBox [0 0 1 1]", 0, 0, 595, 842, false},
        {"/MediaBox [0 0 595 842] /CropBox [0 0 595 842]", 0, 0, 595, 842, false},
        {"/MediaBox [0 0 595]", 0, 0, 612, 792, false},
        {"", 0, 0, 612, 792, false},
        // corners in either order span the same rectangle, as in poppler and mupdf
        {"/MediaBox [10 20 0 0]", 0, 0, 10, 20, false},
        {"/MediaBox [0 1191 842 0]", 0, 0, 842, 1191, false},
        {"/MediaBox [0 1191 842 0] /CropBox [842 1191 0 0]", 0, 0, 842, 1191, false},
        {"/MediaBox [0 /x 100 200]", 0, 0, 100, 200, false},
        {"/MediaBox 9 0 R /CropBox [0 1 50 10 0 R]", 0, 1, 50, 59, true},
    };
    std::map<int64_t, std::string> objects{{9, "[0 0 50 10 0 R]"}, {10, "60"}};
    std::vector<std::string> entries;
    for (const auto& c : cases) entries.push_back(c.entries);
    auto doc = openPageList(entries, objects);
    ASSERT_TRUE(doc);
    const auto pages = doc->pages();
    ASSERT_EQ(pages.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        const PDFPageBox box = doc->pageBox(pages[k]);
        EXPECT_EQ(box.x, cases[k].x) << cases[k].entries;
        EXPECT_EQ(box.y, cases[k].y) << cases[k].entries;
        EXPECT_EQ(box.width, cases[k].w) << cases[k].entries;
        EXPECT_EQ(box.height, cases[k].h) << cases[k].entries;
        EXPECT_EQ(box.cropped, cases[k].cropped) << cases[k].entries;
    }
}

TEST(PDFPages, ContentsJoinedWithLineFeeds) {
    struct Case {
        std::string contents;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/Contents [5 0 R 6 0 R]", "q\nQ\n"},
        {"/Contents [5 0 R 7 0 R 6 0 R 8 0 R]", "q\nQ\n"},  // one fails to decode, one is no stream
        {"/Contents 9 0 R", "q\nQ\n"},                      // a reference to the array
        {"/Contents 5 0 R", "q\n"},
        {"/Contents 11 0 R", "q\n"},                        // a reference to a reference
        {"", ""},
        {"/Contents 7 0 R", ""},
    };
    std::map<int64_t, std::string> objects{{5, "stream:/Filter /AHx|71>"},
                                           {6, "stream:|Q"},
                                           {7, "stream:/Filter /Foo|x"},
                                           {8, "(text)"},
                                           {9, "[5 0 R 6 0 R]"},
                                           {11, "5 0 R"}};
    std::vector<std::string> entries;
    for (const auto& c : cases) entries.push_back(c.contents);
    auto doc = openPageList(entries, objects);
    ASSERT_TRUE(doc);
    const auto pages = doc->pages();
    ASSERT_EQ(pages.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(doc->pageContents(pages[k]).view(), cases[k].expected) << cases[k].contents;

    PDFLimits small;
    small.maxPageContents = 3;
    auto bounded = openPageList(entries, objects, small);
    EXPECT_EQ(bounded->pageContents(bounded->pages()[0]).view(), "q\n");  // the second stream would pass 3 bytes
}

// Each level's node lists the next one twice: 2^levels paths to the leaf.
std::map<int64_t, std::string> doubledKids(int levels) {
    std::map<int64_t, std::string> objects;
    for (int k = 1; k <= levels; ++k) {
        const std::string next = std::to_string(100 + k + 1) + " 0 R";
        objects[100 + k] = "<< /Type /Pages /Kids [" + next + " " + next + "] >>";
    }
    objects[100 + levels + 1] = "<< /Type /Page >>";
    return objects;
}

TEST(PDFPages, RepeatedKidsStopAtTheLimits) {
    // Leaves within reach: the page count ends the walk.
    auto shallow = openTree("/Kids [101 0 R]", doubledKids(45));
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->pages().size(), 100'000u);

    // Fifty levels: the leaf lies beyond the depth limit, so only the node
    // count ends the walk, with no page found.
    auto fifty = openTree("/Kids [101 0 R]", doubledKids(50));
    ASSERT_TRUE(fifty);
    EXPECT_TRUE(fifty->pages().empty());

    PDFLimits limits;
    limits.maxPageTreeNodes = 5000;
    auto nodeBound = openTree("/Kids [101 0 R]", doubledKids(45), limits);
    ASSERT_TRUE(nodeBound);
    const size_t count = nodeBound->pages().size();
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 5000u);
}

TEST(PDFPages, KidsThatAreTheirOwnAncestorsAreSkipped) {
    auto doc = openTree("/Kids [3 0 R]", {{3, "<< /Type /Pages /Kids [4 0 R 3 0 R 2 0 R 4 0 R] >>"},
                                          {4, "<< /Type /Page >>"}});
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pages().size(), 2u);
}

// Looking up one page, or counting them, must give what the whole walk
// gives, whatever the tree's /Count entries claim.
TEST(PDFPages, OnePageAndTheCountAgreeWithTheWalk) {
    struct Case {
        std::string name;
        std::string rootEntries;
        std::map<int64_t, std::string> objects;
        PDFLimits limits = {};
    };
    PDFLimits fewNodes;
    fewNodes.maxPageTreeNodes = 300;
    PDFLimits twoPages;
    twoPages.maxPages = 2;
    std::vector<Case> cases = {
        {"count too high",
         "/Count 9 /Kids [3 0 R 4 0 R]",
         {{3, "<< /Type /Pages /Count 5 /Kids [5 0 R] >>"},
          {4, "<< /Type /Page /Id 4 >>"},
          {5, "<< /Type /Page /Id 5 >>"}}},
        {"count too low",
         "/Count 1 /Kids [3 0 R 4 0 R]",
         {{3, "<< /Type /Pages /Count 0 /Kids [5 0 R 6 0 R] >>"},
          {4, "<< /Type /Page /Id 4 >>"},
          {5, "<< /Type /Page /Id 5 >>"},
          {6, "<< /Type /Page /Id 6 >>"}}},
        {"count no number",
         "/Count (x) /Kids [3 0 R 4 0 R]",
         {{3, "<< /Type /Pages /Count 7 0 R /Kids [5 0 R] >>"},
          {4, "<< /Type /Page /Id 4 >>"},
          {5, "<< /Type /Page /Id 5 >>"},
          {7, "-3"}}},
        {"kids cycle",
         "/Count 4 /Kids [3 0 R 5 0 R]",
         {{3, "<< /Type /Pages /Count 2 /Kids [4 0 R 3 0 R 2 0 R 4 0 R] >>"},
          {4, "<< /Type /Page /Id 4 >>"},
          {5, "<< /Type /Pages /Kids [3 0 R 6 0 R] >>"},
          {6, "<< /Type /Page /Id 6 >>"}}},
        {"missing type",
         "/Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R]",
         {{3, "<< /Kids [8 0 R 9 0 R] >>"},
          {4, "<< /Id 4 >>"},
          {5, "<< /Type /Pages /Id 5 >>"},
          {6, "(not a dictionary)"},
          {7, "<< /Type /Other /Id 7 >>"},
          {8, "<< /Type /Page /Id 8 >>"},
          {9, "<< /Id 9 /Count 40 >>"}}},
        {"inherited along the path",
         "/Resources << /Font 1 >> /MediaBox [0 0 100 200] /Rotate 90 /Kids [3 0 R 4 0 R]",
         {{3, "<< /Type /Pages /CropBox [1 1 50 50] /Kids [5 0 R 6 0 R] >>"},
          {4, "<< /Type /Pages /Rotate 180 /Resources 10 0 R /Kids [7 0 R 11 0 R] >>"},
          {5, "<< /Type /Page /Id 5 >>"},
          {6, "<< /Type /Page /Id 6 /MediaBox [0 0 10 10] /Rotate 270 >>"},
          {7, "<< /Type /Page /Id 7 /CropBox [0 0 5 5] >>"},
          {10, "<< /Font 2 >>"},
          {11, "<< /Type /Pages /MediaBox [0 0 30 40] /Kids [12 0 R] >>"},
          {12, "<< /Type /Page /Id 12 /Resources << /Own 1 >> >>"}}},
        {"beyond the depth limit", "/Kids [101 0 R]", {}},
        {"node bound", "/Kids [101 0 R]", doubledKids(12), fewNodes},
        {"page bound",
         "/Kids [3 0 R 4 0 R 5 0 R]",
         {{3, "<< /Type /Page /Id 3 >>"}, {4, "<< /Type /Page /Id 4 >>"}, {5, "<< /Type /Page /Id 5 >>"}},
         twoPages},
        {"no kids", "/Count 3", {}},
        {"lost kids and a count beyond them",
         "/Count 7 /Kids [3 0 R 4 0 R 8 0 R 5 0 R]",
         {{3, "<< /Type /Page /Id 3 >>"},
          {4, "(lost)"},
          {5, "<< /Type /Pages /Kids [6 0 R 9 0 R] >>"},
          {6, "<< /Type /Page /Id 6 >>"},
          {7, "0"},
          {10, "0"}}},
    };
    for (int k = 1; k <= 60; ++k) {
        const int64_t node = 100 + k, page = 300 + k;
        cases[6].objects[page] = "<< /Type /Page /Id " + std::to_string(k) + " >>";
        cases[6].objects[node] = "<< /Type /Pages /Count 2 /Kids [" + std::to_string(page) + " 0 R " +
                                 std::to_string(node + 1) + " 0 R] >>";
    }
    for (const Case& c : cases) {
        auto doc = openTree(c.rootEntries, c.objects, c.limits);
        ASSERT_TRUE(doc) << c.name;
        const std::vector<PDFDict> all = doc->pages();
        EXPECT_EQ(doc->pageCount(), all.size()) << c.name;
        for (size_t k = 0; k < all.size(); ++k) {
            const std::optional<PDFDict> one = doc->page(k);
            ASSERT_TRUE(one) << c.name << " page " << k;
            EXPECT_EQ(show(PDFObj::makeDict(*one)), show(PDFObj::makeDict(all[k]))) << c.name << " page " << k;
        }
        EXPECT_FALSE(doc->page(all.size())) << c.name;
        EXPECT_FALSE(doc->page(all.size() + 5)) << c.name;
        for (const size_t bound : {size_t(0), size_t(1), size_t(2), size_t(3), all.size(), all.size() + 4})
            EXPECT_EQ(doc->pageCountUpTo(bound), std::min(bound, all.size())) << c.name << " up to " << bound;
    }
    // What the pages inherit, checked once against the walk's own values.
    auto inherited = openTree(cases[5].rootEntries, cases[5].objects);
    ASSERT_TRUE(inherited);
    ASSERT_EQ(inherited->pageCount(), 4u);
    EXPECT_EQ(show(PDFObj::makeDict(*inherited->page(0))),
              "<<Type=/Page Id=5 Resources=<<Font=1>> MediaBox=[0 0 100 200] CropBox=[1 1 50 50] Rotate=90>>");
    EXPECT_EQ(show(PDFObj::makeDict(*inherited->page(3))),
              "<<Type=/Page Id=12 Resources=<<Own=1>> MediaBox=[0 0 30 40] Rotate=180>>");
    // The bounds of the walk hold for one page too.
    EXPECT_EQ(openTree(cases[6].rootEntries, cases[6].objects)->pageCount(), 48u);
    EXPECT_EQ(openTree(cases[8].rootEntries, cases[8].objects, twoPages)->pageCount(), 2u);
}

TEST(PDFPages, RotationInQuarterTurns) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 0}, {"/Rotate 90", 90}, {"/Rotate -90", 270}, {"/Rotate 450", 90}, {"/Rotate 180", 180},
        {"/Rotate 45", 0}, {"/Rotate 9 0 R", 270}, {"/Rotate (90)", 0},
    };
    std::vector<std::string> entries;
    for (const auto& c : cases) entries.push_back(c.first);
    auto doc = openPageList(entries, {{9, "-450"}});
    ASSERT_TRUE(doc);
    const auto pages = doc->pages();
    ASSERT_EQ(pages.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(doc->pageRotation(pages[k]), cases[k].second) << cases[k].first;
}

}  // namespace
