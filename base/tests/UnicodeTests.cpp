// ctest-labels: model
#include "base/Unicode.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <random>
#include <thread>
#include <vector>

namespace {

// Named code points keep the tables readable.
const std::string kGaNFC = "\xE3\x81\x8C";                 // が
// Two code points of three bytes each; the grapheme table relies on this length for its end
// boundary of 6.
const std::string kGaNFD = "\xE3\x81\x8B\xE3\x82\x99";     // か + combining voiced mark
const std::string kEAcute = "\xC3\xA9";                    // é
const std::string kEComb = "e\xCC\x81";                    // e + combining acute
// This and the Angstrom sign are singletons: normalization replaces them and composing never
// brings them back, so even NFC changes them.
const std::string kKelvin = "\xE2\x84\xAA";                // U+212A, canonically 'K'
const std::string kAngstrom = "\xE2\x84\xAB";              // U+212B, canonically U+00C5
const std::string kARing = "\xC3\x85";                     // U+00C5
const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Unicode, CanonicalEquivalenceTable) {
    struct Case {
        std::string a, b;
        bool equivalent;
        const char* what;
    };
    const Case cases[] = {
        {"", "", true, "empty"},
        {"abc", "abc", true, "same ASCII"},
        {"abc", "abd", false, "different ASCII"},
        {"a", "A", false, "case differs"},
        {kGaNFC, kGaNFD, true, "voiced kana composed and decomposed"},
        {kGaNFC, "\xE3\x81\x8B", false, "voiced and plain kana"},
        {"caf" + kEAcute, "caf" + kEComb, true, "accented Latin"},
        {"K", kKelvin, true, "ASCII against a singleton decomposition"},
        {kARing, kAngstrom, true, "Angstrom sign"},
        {"a\xCC\xA3\xCC\x81", "a\xCC\x81\xCC\xA3", true, "combining marks in either order"},
        {"\xEF\xAC\x81", "fi", false, "compatibility ligature is not canonical"},
        {"\xFF", kFFFD, true, "ill-formed byte reads as U+FFFD"},
        {"x\xE3\x81", "x" + kFFFD + kFFFD, true, "truncated sequence reads as one U+FFFD per byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::canonicallyEquivalent(c.a, c.b), c.equivalent) << c.what;
        // The relation must not depend on the order of its arguments, even where only one side is
        // ASCII, as with "K" and the Kelvin sign.
        EXPECT_EQ(base::canonicallyEquivalent(c.b, c.a), c.equivalent) << c.what << " (swapped)";
    }
}

TEST(Unicode, Normalization) {
    EXPECT_EQ(base::toNFC(kGaNFD), kGaNFC);
    EXPECT_EQ(base::toNFD(kGaNFC), kGaNFD);
    EXPECT_EQ(base::toNFC(kAngstrom), kARing);
    EXPECT_EQ(base::toNFC("plain"), "plain");
    EXPECT_EQ(base::toNFD("\xED\x95\x9C"), "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB");  // 한 into its jamo
    EXPECT_EQ(base::toNFC("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C");
    // A bad byte is replaced and the text after it is still composed: the e and its accent become
    // one character.
    EXPECT_EQ(base::toNFC("a\xFF" + kEComb), "a" + kFFFD + kEAcute);
    // Canonical reordering puts the dot below (class 220) before the acute (230).
    EXPECT_EQ(base::toNFD("a\xCC\x81\xCC\xA3"), "a\xCC\xA3\xCC\x81");
}

TEST(Unicode, CaseMappingIsFullAndLocaleIndependent) {
    struct Case {
        std::string in, upper, lower;
    };
    // Some literals are split, as in "\x9F" "e", because a hex escape takes in every hex digit
    // that follows; unsplit, the e would become part of the escape.
    const Case cases[] = {
        {"Stra\xC3\x9F" "e", "STRASSE", "stra\xC3\x9F" "e"},                 // ß has no single capital
        {"\xEF\xAC\x81", "FI", "\xEF\xAC\x81"},                              // ﬁ ligature
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},                               // ΟΔΟΣ: final sigma
        {"\xC4\xB0", "\xC4\xB0", "i\xCC\x87"},                               // İ lowers to i + dot above
        {"i", "I", "i"},                                                     // no Turkish dotted capital
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", "\xEF\xBD\x81"},                    // fullwidth ａ
        {"\xE3\x81\x82\xE3\x82\xA2", "\xE3\x81\x82\xE3\x82\xA2", "\xE3\x81\x82\xE3\x82\xA2"},  // kana unchanged
        {"A\xFF", "A" + kFFFD, "a" + kFFFD},
    };
    // The machine's default locale must not matter, even a Turkish one.
    UErrorCode status = U_ZERO_ERROR;
    // The default locale is shared by the whole process, so it is saved here and put back after
    // the loop. The checks between are EXPECT, which carries on after a failure; an ASSERT would
    // return early and leave later tests running under Turkish.
    icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    for (const auto& c : cases) {
        EXPECT_EQ(base::toUpper(c.in), c.upper) << c.in;
        EXPECT_EQ(base::toLower(c.in), c.lower) << c.in;
    }
    icu::Locale::setDefault(saved, status);
}

TEST(Unicode, JapaneseCollation) {
    struct Case {
        std::string a, b;
        int expected;
    };
    // The expected values are compared exactly, so collateCompare has to answer -1, 0 or 1, not
    // just a number of the right sign.
    const Case cases[] = {
        {"a", "b", -1},
        {"b", "a", 1},
        {"abc", "abc", 0},
        {"10", "2", -1},                                              // text, not numbers
        {"z", "\xE3\x81\x82", -1},                                    // Latin before kana
        {"\xE3\x81\x82", "\xE3\x81\x84", -1},                         // あ < い
        {"\xE3\x82\xAB", "\xE3\x81\x8D", -1},                         // カ < き: kana kinds interleave
        {kGaNFC, kGaNFD, 0},                                          // canonically equal
    };
    for (const auto& c : cases) EXPECT_EQ(base::collateCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Hiragana and katakana differ only below the default strength.
    EXPECT_EQ(base::collateCompare("\xE3\x81\x82", "\xE3\x82\xA2"), 0);
    // The first characters tie across the two kana kinds, so the second pair decides: か sorts
    // before き.
    EXPECT_EQ(base::collateCompare("\xE3\x81\x82\xE3\x81\x8B", "\xE3\x82\xA2\xE3\x81\x8D"), -1);
    EXPECT_EQ(base::collateCompare("\xFF", kFFFD), 0);
}

TEST(Unicode, CollationFollowsTheLocaleAndSurvivesCacheEviction) {
    const std::string aUmlaut = "\xC3\xA4";
    EXPECT_EQ(base::collateCompare(aUmlaut, "z", "sv"), 1);  // Swedish sorts ä after z
    EXPECT_EQ(base::collateCompare(aUmlaut, "z", "de"), -1);
    // Unknown and missing locales sort by the root order, not by the
    // process's default locale.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale saved = icu::Locale::getDefault();
    // Swedish is chosen because it gives the opposite answer: falling back to the default locale
    // would show as 1 where the root order gives -1.
    icu::Locale::setDefault(icu::Locale("sv"), status);
    EXPECT_EQ(base::collateCompare(aUmlaut, "z", "xx_NOWHERE"), -1);
    EXPECT_EQ(base::collateCompare(aUmlaut, "z", nullptr), -1);
    EXPECT_EQ(base::collateCompare(aUmlaut, "z", ""), -1);
    icu::Locale::setDefault(saved, status);
    const char* locales[] = {"en", "fr", "de", "ja", "zh", "ko", "ru", "es", "it", "nl", "pl",
                             "cs", "fi", "da", "nb", "tr", "el", "he", "ar", "pt", "sv"};
    // In the second round each locale comes up again after the twenty others, so a collator that
    // was dropped and made anew, or kept under the wrong locale, has to give the same answer as
    // before.
    for (int round = 0; round < 2; ++round) {
        for (const char* loc : locales) {
            // The Nordic orders put ä after z.
            std::string_view l(loc);
            // Comparing through string_view matters: == between two const char pointers would
            // compare addresses, not text.
            int expected = l == "sv" || l == "fi" || l == "da" || l == "nb" ? 1 : -1;
            EXPECT_EQ(base::collateCompare(aUmlaut, "z", loc), expected) << loc;
        }
    }
}

TEST(Unicode, CollationFromManyThreads) {
    std::vector<std::thread> threads;
    // One slot per thread, sized before any thread starts, so the threads share no counter and
    // need no lock. The counts are read only after every join.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                if (base::collateCompare("\xE3\x81\x82", "\xE3\x81\x84") != -1) ++failures[t];
                // Odd threads ask for Swedish and even ones for German, whose answers differ in
                // sign, so a collator mixed up between threads counts as a failure.
                if (base::collateCompare("\xC3\xA4", "z", t % 2 ? "sv" : "de") != (t % 2 ? 1 : -1)) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(Unicode, GraphemeBoundaries) {
    // Boundaries are byte offsets and include both 0 and the length of the text, so there is one
    // more of them than there are clusters. Empty text has the single boundary 0 and a count of 0.
    struct Case {
        std::string text;
        std::vector<size_t> boundaries;
        const char* what;
    };
    // Offsets follow from the UTF-8 lengths. The family is three emoji of four bytes and two
    // joiners of three, 12 + 6 = 18, with no boundary inside; each flag is two regional indicators
    // of four bytes, so the second starts at 8.
    const Case cases[] = {
        {"", {0}, "empty"},
        {"abc", {0, 1, 2, 3}, "ASCII"},
        {"a\r\nb\n\r", {0, 1, 3, 4, 5, 6}, "CR LF is one cluster, LF CR two"},
        {kGaNFD, {0, 6}, "kana with combining voiced mark"},
        {kEComb + "x", {0, 3, 4}, "combining acute"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", {0, 18}, "ZWJ family"},
        {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", {0, 8, 16}, "two flags"},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {0, 8}, "skin tone modifier"},
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB" "a", {0, 9, 10}, "Hangul jamo syllable"},
        {"a\xFF" "b", {0, 1, 2, 3}, "ill-formed byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::graphemeBoundaries(c.text), c.boundaries) << c.what;
        EXPECT_EQ(base::graphemeCount(c.text), c.boundaries.size() - 1) << c.what;
    }
}

// The ASCII shortcut must agree with ICU's rules: appending a non-ASCII
// character sends the same text through ICU.
TEST(Unicode, AsciiShortcutAgreesWithIcu) {
    // A fixed seed makes the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    const char alphabet[] = "ab\r\n\t \x01~";
    for (int i = 0; i < 300; ++i) {
        std::string s;
        int len = static_cast<int>(rng() % 24);
        // The array's size counts the closing NUL, and the minus one keeps it out of the drawn
        // characters.
        for (int k = 0; k < len; ++k) s.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        auto fast = base::graphemeBoundaries(s);
        // The added kana starts a cluster of its own, so it may only add one boundary at the end.
        // For "a\r\n" the fast result is {0, 1, 3} and the slow one {0, 1, 3, 6}; with the last
        // dropped they must match. Empty text gives {0} against {0, 3}.
        auto slow = base::graphemeBoundaries(s + "\xE3\x81\x82");
        // Checked before pop_back, so that what is removed is surely the end of the added
        // character and not a boundary of s.
        ASSERT_EQ(slow.back(), s.size() + 3);
        slow.pop_back();
        EXPECT_EQ(fast, slow);
    }
}

// Hostile bytes: no crash, and boundaries stay strictly increasing inside the text.
TEST(Unicode, RandomBytesNeverBreakTheInvariants) {
    std::mt19937 rng(11);
    for (int i = 0; i < 500; ++i) {
        std::string s;
        // Lengths run from 0 to 39, so empty text is drawn too; its single boundary has to pass as
        // both front and back.
        int len = static_cast<int>(rng() % 40);
        for (int k = 0; k < len; ++k) s.push_back(static_cast<char>(rng() & 0xFF));
        auto b = base::graphemeBoundaries(s);
        ASSERT_EQ(b.front(), 0u);
        ASSERT_EQ(b.back(), s.size());
        for (size_t k = 1; k < b.size(); ++k) ASSERT_LT(b[k - 1], b[k]);
        EXPECT_EQ(base::graphemeCount(s), b.size() - 1);
        // Ill-formed bytes come out of toNFC as U+FFFD, so the bytes may differ from s;
        // equivalence still holds because the comparison reads such bytes in s as U+FFFD as well.
        EXPECT_TRUE(base::canonicallyEquivalent(s, base::toNFC(s)));
        EXPECT_TRUE(base::canonicallyEquivalent(base::toNFD(s), base::toNFC(s)));
        (void)base::toUpper(s);
        (void)base::collateCompare(s, "x");
    }
}

}  // namespace
