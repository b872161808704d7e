// ctest-labels: pdfimport
// Opening documents: cross-reference tables, streams and hybrids, update
// chains, the rebuild of damaged files, object streams and the guards that
// keep crafted files from recursing or growing without end.
#include "VeziDova/import/pdf/PDFDocument2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "VeziDova/import/pdf/tests/PDFShow.h"
#include "base/Dispatch.h"
#include "testsupport/PDFFixtureBuilder.h"

using pdf_test::show;
using testsupport::PDFFixtureBuilder;
using Xref = PDFFixtureBuilder::Xref;

namespace {

std::shared_ptr<PDFDocument2> open(const std::string& bytes, const PDFLimits& limits = {}) {
    return PDFDocument2::create(PDFBytes::copyOf(bytes), limits);
}

std::string showObject(const PDFDocument2& doc, int64_t n) { return show(doc.object(n)); }

// Catalog 1, pages 2, page 3, and object 4 holding `info`.
void writeBase(PDFFixtureBuilder& b, std::string_view info, bool packed) {
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    if (packed) {
        b.member(4, info);
    } else {
        b.object(4, info);
    }
    b.trailerEntries("/Root 1 0 R /Info 4 0 R /ID (first)");
}

struct ChainCase {
    Xref base;
    Xref update;
    bool packed;
};

class UpdateChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(UpdateChains, TheNewestEntryAndTrailerValueWin) {
    const ChainCase c = GetParam();
    PDFFixtureBuilder b;
    writeBase(b, "(old)", c.packed && c.base != Xref::table);
    b.finishRevision(c.base);
    b.object(4, "(new)");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>");
    b.trailerEntries("/Root 1 0 R /ID (second)");
    b.finishRevision(c.update);

    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 4), "(new)");
    EXPECT_EQ(show(doc->trailer().get("ID")), "(second)");
    EXPECT_EQ(show(doc->trailer().get("Info")), "4 0 R");  // only the first trailer has it
    const std::vector<PDFDict> pages = doc->pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(doc->pageBox(pages[0]).height, 400);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdateChains,
                         ::testing::Values(ChainCase{Xref::table, Xref::table, false},
                                           ChainCase{Xref::stream, Xref::stream, true},
                                           ChainCase{Xref::table, Xref::stream, false},
                                           ChainCase{Xref::stream, Xref::table, true},
                                           ChainCase{Xref::hybrid, Xref::hybrid, true}));

TEST(PDFDocument, PrevLoopsStopWithoutError) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    b.trailerEntries("/Prev 0000000000");
    b.finishRevision(Xref::table);
    std::string bytes = b.bytes();
    // The section's Prev names the section itself.
    const std::string own = std::to_string(b.lastXrefOffset());
    const size_t at = bytes.find("/Prev 0000000000");
    bytes.replace(at + 6 + 10 - own.size(), own.size(), own);
    auto doc = open(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 4), "(info)");
}

TEST(PDFDocument, HybridFilesJoinTheTableAndTheStream) {
    PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.member(3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
    b.member(5, "[1 2 3]");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(Xref::hybrid);
    // A reader of the table alone sees only the direct objects.
    ASSERT_EQ(b.bytes().find("3 1\n"), std::string::npos);
    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 5), "[1 2 3]");
    EXPECT_EQ(showObject(*doc, 2), "<<Type=/Pages Kids=[3 0 R] Count=1>>");
    EXPECT_EQ(doc->pages().size(), 1u);
}

TEST(PDFDocument, WrongStartxrefOpensThroughTheRebuild) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    b.misplaceStartxref(3);
    b.finishRevision(Xref::table);
    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 4), "(info)");
    EXPECT_EQ(show(doc->trailer().get("Root")), "1 0 R");  // from the last trailer
    EXPECT_EQ(doc->pages().size(), 1u);
}

TEST(PDFDocument, WithoutAnyTrailerTheCatalogBecomesRoot) {
    const std::string bytes =
        "%PDF-1.4\n"
        "7 0 obj << /Type /Pages /Kids [8 0 R] >> endobj\n"
        "8 0 obj << /Type /Page /Parent 7 0 R /MediaBox [0 0 10 20] >> endobj\n"
        "9 0 obj << /Type /Catalog /Pages 7 0 R >> endobj\n";
    auto doc = open(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(show(doc->trailer().get("Root")), "9 0 R");
    const auto pages = doc->pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(doc->pageBox(pages[0]).height, 20);
}

TEST(PDFDocument, AnIntactTableWithoutPagesIsScannedAgain) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    // The page tree root points into the header line, where no object
    // header stands (an entry at another object's header is looked up by
    // the object's own header instead).
    b.misplace(2, 1);
    b.finishRevision(Xref::table);
    auto diagnosing = PDFDocument2::createDiagnosing(PDFBytes::copyOf(b.bytes()));
    EXPECT_TRUE(diagnosing->pages().empty());
    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pages().size(), 1u);
}

TEST(PDFDocument, EncryptedAndCorruptFilesAreRefusedWithTheirReason) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<PDFOpenFailure> failure;
    };
    std::vector<Case> cases;
    for (Xref kind : {Xref::table, Xref::stream}) {
        PDFFixtureBuilder b;
        writeBase(b, "(info)", false);
        b.object(9, "<< /Filter /Standard /V 2 >>");
        b.trailerEntries("/Encrypt 9 0 R");
        b.finishRevision(kind);
        cases.push_back({"encrypted", b.bytes(), PDFOpenFailure::encrypted});
    }
    std::mt19937 rng(11);
    std::string noise(5000, '\0');
    for (char& c : noise) c = char(rng());
    cases.push_back({"noise", noise, PDFOpenFailure::corrupt});
    cases.push_back({"empty", "", PDFOpenFailure::corrupt});
    PDFFixtureBuilder plain;
    writeBase(plain, "(info)", false);
    plain.finishRevision(Xref::table);
    cases.push_back({"plain", plain.bytes(), std::nullopt});

    for (const Case& c : cases) {
        auto doc = open(c.bytes);
        EXPECT_EQ(doc == nullptr, c.failure.has_value()) << c.name;
        auto diagnosed = PDFDocument2::createDiagnosing(PDFBytes::copyOf(c.bytes));
        ASSERT_TRUE(diagnosed);
        EXPECT_EQ(diagnosed->openFailure(), c.failure) << c.name;
    }
}

TEST(PDFDocument, MissingObjectsAndOffsetsBeyondTheFileAreNull) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    b.object(5, "(five)");
    b.misplace(5, 1'000'000'000);
    b.finishRevision(Xref::table);
    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 99), "null");
    EXPECT_EQ(showObject(*doc, 5), "null");
    EXPECT_EQ(showObject(*doc, -1), "null");
}

// The length object is read from the file, never from an object stream: a
// stream whose Length lives in one ends at the "endstream" search, which
// drops a trailing CR LF, while a direct length keeps the CR.
TEST(PDFDocument, StreamLengthsResolveOnlyFromDirectObjects) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    b.object(6, "<< /Length 7 0 R >>\nstream\nhello\r\nendstream");
    b.member(7, "6");
    b.object(8, "<< /Length 9 0 R >>\nstream\nhello\r\nendstream");
    b.object(9, "6");
    b.finishRevision(Xref::stream);
    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    // Looking the length object up first changes nothing.
    EXPECT_EQ(showObject(*doc, 7), "6");
    EXPECT_EQ(showObject(*doc, 6), "stream<<Length=7 0 R>>(hello)");
    EXPECT_EQ(showObject(*doc, 8), "stream<<Length=9 0 R>>(hello\\x0D)");
}

// Object streams written by hand: a header of (number, offset) pairs, then
// the members from /First on.
void objectStream(PDFFixtureBuilder& b, int64_t number, std::string_view extraEntries,
                  const std::vector<std::pair<int64_t, std::string>>& members, std::string_view firstEntry = {}) {
    std::string header, bodies;
    for (size_t k = 0; k < members.size(); ++k) {
        header += std::to_string(members[k].first) + " " + std::to_string(bodies.size()) + " ";
        bodies += members[k].second + "\n";
        b.listInObjectStream(members[k].first, number, int64_t(k));
    }
    const std::string first = firstEntry.empty() ? std::to_string(header.size()) : std::string(firstEntry);
    b.stream(number, "/Type /ObjStm /First " + first + " " + std::string(extraEntries), header + bodies);
}

TEST(PDFDocument, ObjectStreamsThatNeedThemselvesGiveNull) {
    struct Case {
        std::string name;
        std::string nEntry;
        std::string firstEntry;
        std::string filterEntry;
        std::string five;  // member 5's expected value
    };
    for (const Case& c : std::vector<Case>{
             {"N refers to a member", "/N 5 0 R", "", "", "null"},
             {"First refers to a member", "/N 2", "5 0 R", "", "null"},
             {"Filter refers to a member", "/N 2", "", "/Filter 6 0 R", "(v)"},
             {"all direct", "/N 2", "", "", "(v)"},
         }) {
        PDFFixtureBuilder b;
        writeBase(b, "(info)", false);
        objectStream(b, 10, c.nEntry + " " + c.filterEntry, {{5, "(v)"}, {6, "/ASCIIHexDecode"}}, c.firstEntry);
        b.finishRevision(Xref::stream);
        auto doc = open(b.bytes());
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(showObject(*doc, 5), c.five) << c.name;
        EXPECT_EQ(showObject(*doc, 5), c.five) << c.name << " (again)";
    }

    // Two streams that each need the other.
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    objectStream(b, 10, "/N 21 0 R", {{11, "1"}});
    objectStream(b, 20, "/N 11 0 R", {{21, "1"}});
    b.finishRevision(Xref::stream);
    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 11), "null");
    EXPECT_EQ(showObject(*doc, 21), "null");
}

// Members are parsed one at a time when asked for, or all at once when the
// stream holds a stream keyword or its members could outrun the work budget;
// either way a member is what reading the whole stream in turn gives, in any
// order of look-ups.
TEST(PDFDocument, ObjectStreamMembersReadAloneAsInTurn) {
    struct Case {
        std::string name;
        std::vector<std::pair<int64_t, std::string>> members;
        PDFLimits limits;
        std::map<int64_t, std::string> expected;
    };
    const std::vector<std::pair<int64_t, std::string>> plain = {{5, "(a)"}, {6, "[1 2]"}, {7, "<< /K 5 0 R >>"}};
    for (const Case& c : std::vector<Case>{
             {"plain members", plain, {}, {{5, "(a)"}, {6, "[1 2]"}, {7, "<<K=5 0 R>>"}}},
             {"the last pair that parses wins",
              {{5, "(old)"}, {6, "1"}, {5, "(new)"}, {7, "2"}, {7, "]"}},
              {},
              {{5, "(new)"}, {6, "1"}, {7, "2"}}},
             {"a member naming itself is a reference", {{5, "5 0 R"}}, {}, {{5, "5 0 R"}}},
             {"text that reads stream", {{5, "(a stream)"}, {6, "/stream"}}, {}, {{5, "(a stream)"}, {6, "/stream"}}},
         }) {
        PDFFixtureBuilder b;
        writeBase(b, "(info)", false);
        objectStream(b, 10, "/N " + std::to_string(c.members.size()), c.members);
        b.finishRevision(Xref::stream);
        std::vector<int64_t> numbers;
        for (const auto& [number, value] : c.expected) numbers.push_back(number);
        for (bool backwards : {false, true}) {
            auto doc = open(b.bytes(), c.limits);
            ASSERT_TRUE(doc) << c.name;
            if (backwards) std::reverse(numbers.begin(), numbers.end());
            for (int64_t n : numbers) EXPECT_EQ(showObject(*doc, n), c.expected.at(n)) << c.name << " " << n;
        }
    }
}

// Two members that start on one unterminated array each run to the end of
// the data: reading the members in turn from the last, they spend the
// stream's budget, and the member listed before them is never read. Asking
// for that member alone, first, gives the same null.
TEST(PDFDocument, ObjectStreamMembersBeyondTheBudgetStayUnread) {
    PDFLimits limits;
    limits.parseWorkFactor = 1;
    limits.parseWorkAllowance = 0;
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    // The file's own budget grows with its size; the stream's with its data.
    b.object(9, "(" + std::string(20000, 'x') + ")");
    std::string array = "[";
    for (int k = 0; k < 60; ++k) array += "1 ";
    const std::string body = "(five)\n(eight)\n" + array;
    const std::string header = "5 0 6 15 7 15 8 7 ";
    b.stream(10, "/Type /ObjStm /N 4 /First " + std::to_string(header.size()), header + body);
    for (int64_t n : {5, 6, 7, 8}) b.listInObjectStream(n, 10, n - 5);
    b.finishRevision(Xref::stream);
    for (const std::vector<int64_t>& order : std::vector<std::vector<int64_t>>{{5, 6, 7, 8}, {8, 7, 6, 5}}) {
        auto doc = open(b.bytes(), limits);
        ASSERT_TRUE(doc);
        std::map<int64_t, std::string> got;
        for (int64_t n : order) got[n] = showObject(*doc, n);
        EXPECT_EQ(got, (std::map<int64_t, std::string>{{5, "null"}, {6, "null"}, {7, "null"}, {8, "(eight)"}}));
        EXPECT_EQ(showObject(*doc, 9).size(), 20002u);
    }
}

// A member listed at an offset beyond the data, and a number the
// cross-reference data gives to another stream, are not members.
TEST(PDFDocument, ObjectStreamPairsOutsideTheStreamAreNoMembers) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    const std::string header = "5 0 6 999999 7 2 ";
    b.stream(10, "/Type /ObjStm /N 3 /First " + std::to_string(header.size()), header + "1 2\n");
    b.listInObjectStream(5, 10, 0);
    b.listInObjectStream(6, 10, 1);
    b.listInObjectStream(7, 20, 0);
    objectStream(b, 20, "/N 1", {{7, "(seven)"}});
    b.finishRevision(Xref::stream);
    auto doc = open(b.bytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 5), "1");
    EXPECT_EQ(showObject(*doc, 6), "null");
    EXPECT_EQ(showObject(*doc, 7), "(seven)");
}

// Forty object streams, each needing a member of the next for its /N: a
// look-up at the top goes 41 levels deep and stops at the limit. Whatever was
// looked up before (and cached), the answers stay the same.
TEST(PDFDocument, DeepLookupChainsGiveTheSameAnswerInAnyOrder) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", false);
    constexpr int kChain = 40;
    auto stm = [](int k) { return int64_t(100 + k); };
    auto mem = [](int k) { return int64_t(200 + k); };
    for (int k = 1; k <= kChain; ++k) {
        const std::string n = k == kChain ? "/N 1" : "/N " + std::to_string(mem(k + 1)) + " 0 R";
        objectStream(b, stm(k), n, {{mem(k), "1"}});
    }
    b.finishRevision(Xref::stream);

    auto answers = [&](const std::vector<int>& order) {
        auto doc = open(b.bytes());
        std::map<int, std::string> got;
        for (int k : order) got[k] = showObject(*doc, mem(k));
        return got;
    };
    std::vector<int> forward, backward;
    for (int k = 1; k <= kChain; ++k) forward.push_back(k);
    backward.assign(forward.rbegin(), forward.rend());
    const auto a = answers(forward), z = answers(backward);
    EXPECT_EQ(a, z);
    EXPECT_EQ(a.at(kChain), "1");
    EXPECT_EQ(a.at(20), "1");
    EXPECT_EQ(a.at(1), "null");
    std::mt19937 rng(5);
    for (int round = 0; round < 3; ++round) {
        std::vector<int> order = forward;
        std::shuffle(order.begin(), order.end(), rng);
        EXPECT_EQ(answers(order), a);
    }
}

TEST(PDFDocument, ClassicSubsectionsEndWhereTheirEntriesEnd) {
    // A count of 2^62 with two entries present, then the trailer.
    std::string bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    const size_t two = bytes.size();
    bytes += "2 0 obj << /Type /Pages /Kids [] >> endobj\n";
    const size_t xref = bytes.size();
    char entries[128];
    std::snprintf(entries, sizeof entries, "0000000009 00000 n\r\n%010zu 00000 n\r\n", two);
    bytes += "xref\n1 4611686018427387904\n" + std::string(entries) + "trailer\n<< /Root 1 0 R >>\n";
    bytes += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(bytes));
    EXPECT_EQ(doc->openFailure(), std::nullopt);
    EXPECT_EQ(doc->xref().size(), 2u);
    EXPECT_EQ(show(doc->trailer().get("Root")), "1 0 R");
    EXPECT_EQ(showObject(*doc, 2), "<<Type=/Pages Kids=[]>>");
}

// An incremental update whose subsection for its new objects 6 and 7 is
// numbered "7 2": the table lists 7 at object 6's header and 8 at object 7's.
// Each object is found by its own header, as poppler and qpdf find it after
// rebuilding the table, and the page shows the update's content ("Second").
TEST(PDFDocument, EntriesPointingAtAnotherObjectsHeaderAreLookedUpByHeader) {
    std::string bytes = "%PDF-1.4\n";
    std::map<int, size_t> at;
    auto object = [&](int n, const std::string& body) {
        at[n] = bytes.size();
        bytes += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](int n, const std::string& data) {
        object(n, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    };
    auto entry = [&](int n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at[n]);
        return std::string(line);
    };
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R";
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, page + " >> >> /Contents 5 0 R >>");
    object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    stream(5, "BT /F1 12 Tf 20 100 Td (First) Tj ET");
    const size_t first = bytes.size();
    bytes += "xref\n0 6\n0000000000 65535 f \n";
    for (int n = 1; n <= 5; ++n) bytes += entry(n);
    bytes += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(first) + "\n%%EOF\n";
    object(3, page + " /F2 7 0 R >> >> /Contents 6 0 R >>");
    stream(6, "BT /F2 12 Tf 20 100 Td (Second) Tj ET");
    object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const size_t second = bytes.size();
    bytes += "xref\n0 1\n0000000000 65535 f \n3 1\n" + entry(3) + "7 2\n" + entry(6) + entry(7);
    bytes += "trailer\n<< /Size 9 /Root 1 0 R /Prev " + std::to_string(first) + " >>\nstartxref\n" +
             std::to_string(second) + "\n%%EOF\n";
    auto doc = open(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(showObject(*doc, 7), "<<Type=/Font Subtype=/Type1 BaseFont=/Courier>>");
    EXPECT_EQ(showObject(*doc, 8), "null");
    const auto pages = doc->pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(doc->pageContents(pages[0]).view(), "BT /F2 12 Tf 20 100 Td (Second) Tj ET\n");
    EXPECT_EQ(showObject(*doc, 5), "stream<<Length=36>>(BT /F1 12 Tf 20 100 Td (First) Tj ET)");
}

TEST(PDFDocument, CrossReferenceStreamFieldWidths) {
    struct Case {
        std::string w;
        std::string rows;
        size_t entries;
    };
    for (const Case& c : std::vector<Case>{
             {"[0 4294967295 500]", std::string(64, '\0'), 0},
             {"[1 9 0]", std::string("\x01\0\0\0\0\0\0\0\0\x09", 10), 1},
             {"[1 9 0]", std::string("\x01\x01\0\0\0\0\0\0\0\x09", 10), 0},
             {"[0 0 0 1]", std::string(8, '\x01'), 0},
             {"[1 -1 2]", std::string(8, '\x01'), 0},
         }) {
        std::string bytes = "%PDF-1.5\n1 0 obj (x) endobj\n";
        const size_t at = bytes.size();
        bytes += "2 0 obj << /Type /XRef /Size 2 /Index [1 1] /W " + c.w + " /Length " + std::to_string(c.rows.size()) +
                 " >>\nstream\n" + c.rows + "\nendstream endobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        auto doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(bytes));
        // A stream that lists nothing leaves the rebuild to find both objects.
        EXPECT_EQ(doc->xref().size(), c.entries == 1 ? 1u : 2u) << c.w;
        ASSERT_TRUE(doc->xref().count(1)) << c.w;
        EXPECT_EQ(doc->xref().at(1).offset, 9) << c.w;
    }
}

TEST(PDFDocument, LookupsFromManyThreadsAgreeWithOneThread) {
    PDFFixtureBuilder b;
    writeBase(b, "(info)", true);
    for (int k = 10; k < 400; ++k) {
        if (k % 3 == 0) {
            b.member(k, "[" + std::to_string(k) + " (m)]");
        } else {
            b.stream(k, "/Filter /ASCIIHexDecode", "48656C6C6F" + std::to_string(k) + ">");
        }
    }
    b.finishRevision(Xref::stream);
    auto reference = open(b.bytes());
    ASSERT_TRUE(reference);
    std::vector<std::string> expected(400);
    for (int k = 0; k < 400; ++k) {
        const PDFObj o = reference->object(k);
        const auto decoded = reference->decodeStreamData(o);
        expected[size_t(k)] = show(o) + (decoded ? std::string(decoded->view()) : "-");
    }
    for (int round = 0; round < 4; ++round) {
        auto doc = open(b.bytes());
        std::vector<std::string> got(400 * 4);
        base::concurrentFor(got.size(), [&](size_t i) {
            const int64_t k = int64_t(i % 400);
            const PDFObj o = doc->object(k);
            const auto decoded = doc->decodeStreamData(o);
            got[i] = show(o) + (decoded ? std::string(decoded->view()) : "-");
        });
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i % 400]) << i;
    }
}

// Headers inside one unterminated string: every object runs to the end of
// the file, so reading them all would be quadratic. The parse budget ends it.
TEST(PDFDocument, OverlappingObjectsStopAtTheParseBudget) {
    std::string bytes = "%PDF-1.4\n";
    for (int k = 1; k <= 2000; ++k) bytes += std::to_string(k) + " 0 obj ((";
    bytes += "\ntrailer << /Root 1 0 R >>\n";
    PDFLimits limits;
    limits.parseWorkFactor = 2;
    limits.parseWorkAllowance = 0;
    auto doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(bytes), limits);
    ASSERT_EQ(doc->xref().size(), 2000u);
    size_t parsed = 0;
    for (int k = 1; k <= 2000; ++k) parsed += doc->object(k).isString();
    EXPECT_GT(parsed, 0u);
    EXPECT_LT(parsed, 10u);
}

}  // namespace
