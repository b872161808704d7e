/*
 * Tests the choice between Japanese and English, the lookup of a text in the English table, the
 * filling of %@ placeholders and the reading of .strings text. The fixture's tests work on
 * process-wide state: the language variables, two overrides in AppLocalizationConfig and a shared
 * instance that keeps the settings it was made with. A change made after the first use therefore
 * counts only once resetForTesting has dropped that instance. The table tests need none of this:
 * they give the same texts to LocalizedStrings::parse and LocalizedStringsIndex and hold both to
 * one expected result.
 */
#include "base/AppLocalization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <thread>

#include "testsupport/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// A value left over from the caller's shell could change the outcome of a test that sets no
// override, so SetUp clears all of these.
constexpr const char* kLanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Every test starts from a fresh shared instance, no overrides and no language
// variables, and leaves the process as it found it.
class AppLocalizationTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kLanguageVariables) {
            const char* value = std::getenv(name);
            // nullopt keeps an unset variable apart from one set to an empty text, which TearDown
            // restores differently. The value is copied here because the pointer from getenv may
            // not outlive the unsetenv below.
            savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        savedForce_ = AppLocalizationConfig::forceJapanese;
        savedBundle_ = AppLocalizationConfig::englishBundle;
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalizationConfig::englishBundle.reset();
        // Drops an instance made before this test, so that the next use reads the cleared
        // settings.
        AppLocalization::resetForTesting();
    }

    void TearDown() override {
        for (const auto& [name, value] : savedEnv_) {
            if (value) {
                // The last argument makes setenv overwrite what the test itself has set.
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        AppLocalizationConfig::forceJapanese = savedForce_;
        AppLocalizationConfig::englishBundle = savedBundle_;
        // Comes after the restoring, so that no instance with this test's settings stays behind
        // for later code in the process.
        AppLocalization::resetForTesting();
    }

    // An en.lproj folder of our own with the given table text.
    fs::path makeBundle(const std::string& stringsText) {
        // englishBundle takes the folder, not the table in it, hence the parent path. Every call
        // writes the same relative path, so a second table in one test replaces the first.
        return tempDir_.write("en.lproj/Localizable.strings", stringsText).parent_path();
    }

    // Forces English whatever the language variables say. A test that wants its own bundle sets
    // englishBundle before this call or resets again afterwards.
    static void useEnglish() {
        AppLocalizationConfig::forceJapanese = false;
        AppLocalization::resetForTesting();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
    std::optional<bool> savedForce_;
    std::optional<fs::path> savedBundle_;
    testsupport::ScratchDir tempDir_{"l10n"};
};

TEST_F(AppLocalizationTest, ModeFollowsOverrideThenFirstPreferredLanguage) {
    struct Case {
        std::optional<bool> force;
        std::vector<std::string> languages;
        bool japanese;
    };
    // An override wins over the languages in both directions. Without one only the first language
    // counts, so Japanese in second place gives English, and the match heeds case: "JA-jp" is not
    // Japanese.
    const Case cases[] = {
        {std::nullopt, {"ja-JP", "en-US"}, true},
        {std::nullopt, {"en-US", "ja-JP"}, false},
        {std::nullopt, {}, false},
        {std::nullopt, {"ja"}, true},
        {std::nullopt, {"ja_JP"}, true},
        {std::nullopt, {"JA-jp"}, false},
        {false, {"ja-JP"}, false},
        {true, {"en-US"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLocalization::choosesJapanese(c.force, c.languages), c.japanese)
            << testing::PrintToString(c.languages);
    }
}

TEST_F(AppLocalizationTest, SharedInstanceReadsTheEnvironment) {
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LANGUAGE", "en_US:ja_JP", 1);
    EXPECT_FALSE(AppLocalization::shared()->isJapanese());

    // The reset may come before the new value is set, because the variables are read only when
    // shared() next makes an instance.
    AppLocalization::resetForTesting();
    // LANG still names English here, so only the first entry of LANGUAGE can turn the result to
    // Japanese.
    setenv("LANGUAGE", "ja_JP:en_US", 1);
    EXPECT_TRUE(AppLocalization::shared()->isJapanese());

    // The defaults of containers and scripts, and no locale at all: English.
    for (const char* lang : {"C.UTF-8", "C", "POSIX", ""}) {
        AppLocalization::resetForTesting();
        // LANGUAGE still holds the Japanese list from above; without it the result rests on LANG
        // alone.
        unsetenv("LANGUAGE");
        setenv("LANG", lang, 1);
        EXPECT_FALSE(AppLocalization::shared()->isJapanese()) << lang;
    }

    AppLocalization::resetForTesting();
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_TRUE(AppLocalization::shared()->isJapanese());
    // Japanese text is not written to a console that cannot show it.
    AppLocalization::resetForTesting();
    // Differs from the case before only in the character set, so the encoding is what turns the
    // answer to English.
    setenv("LANG", "ja_JP.eucJP", 1);
    EXPECT_FALSE(AppLocalization::shared()->isJapanese());
}

TEST_F(AppLocalizationTest, JapaneseModeReturnsKeys) {
    AppLocalizationConfig::forceJapanese = true;
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "選択を削除 (%@)");
    EXPECT_EQ(AppLocalization::format("選択を削除 (%@)", 3), "選択を削除 (3)");
    // Two arguments for three placeholders: the first two are filled and the third stays as it
    // stands.
    EXPECT_EQ(AppLocalization::format("%@-%@ / 全%@件（ホイールでスクロール）", 1, 20),
              "1-20 / 全%@件（ホイールでスクロール）");
}

TEST_F(AppLocalizationTest, JapaneseModeLeavesTheTableUnread) {
    // A readable table with a text unlike its key, so that any use of it in Japanese mode would
    // show in the lookup.
    AppLocalizationConfig::englishBundle = makeBundle("\"選択を削除 (%@)\" = \"Remove (%@)\";\n");
    AppLocalizationConfig::forceJapanese = true;
    EXPECT_FALSE(AppLocalization::shared()->enBundle().has_value());
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "選択を削除 (%@)");
    // The same folder now opens, which proves that the empty enBundle above came from the mode and
    // not from a bad path.
    useEnglish();
    ASSERT_TRUE(AppLocalization::shared()->enBundle().has_value());
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "Remove (%@)");
}

TEST_F(AppLocalizationTest, EnglishModeUsesTheTableBesideTheExecutable) {
    useEnglish();
    // Stops the test here, since without the resource folder every lookup below would fail for the
    // same reason.
    ASSERT_TRUE(AppLocalization::shared()->enBundle().has_value()) << "resource folder not copied beside the test";
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "Delete selection (%@)");
    EXPECT_EQ(AppLocalization::format("選択を削除 (%@)", 3), "Delete selection (3)");
    EXPECT_EQ(AppLocalization::format("%@-%@ / 全%@件（ホイールでスクロール）", 1, 20),
              "1-20 of %@ (scroll with the wheel)");
    // A key that the table lacks comes back unchanged.
    EXPECT_EQ(AppLocalization::lookup("表にない文"), "表にない文");
}

TEST_F(AppLocalizationTest, SettingsAreReadOnceUntilReset) {
    AppLocalizationConfig::forceJapanese = true;
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "選択を削除 (%@)");
    AppLocalizationConfig::forceJapanese = false;
    // The override now asks for English, but the instance made by the first lookup still answers
    // in Japanese.
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "選択を削除 (%@)");
    AppLocalization::resetForTesting();
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "Delete selection (%@)");
}

TEST_F(AppLocalizationTest, ConfiguredBundleReplacesTheDefault) {
    // "Remove" differs from the shipped "Delete selection", so the result tells which of the two
    // tables was read.
    AppLocalizationConfig::englishBundle = makeBundle("\"選択を削除 (%@)\" = \"Remove (%@)\";\n");
    useEnglish();
    EXPECT_EQ(AppLocalization::format("選択を削除 (%@)", "x"), "Remove (x)");
}

TEST_F(AppLocalizationTest, MissingBundleOrTableFallsBackToKeys) {
    // The path does not exist, so no bundle opens and each lookup answers with its key.
    AppLocalizationConfig::englishBundle = fs::path("/nonexistent/orvanta/en.lproj");
    useEnglish();
    EXPECT_FALSE(AppLocalization::shared()->enBundle().has_value());
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "選択を削除 (%@)");

    // A folder without a readable table still opens; it just has no entries.
    const fs::path folder = makeBundle("");
    // Writing the table and then removing it leaves an en.lproj folder that exists but holds no
    // table.
    fs::remove(folder / "Localizable.strings");
    AppLocalizationConfig::englishBundle = folder;
    // English is still forced by the earlier useEnglish; only the new folder has to be picked up.
    AppLocalization::resetForTesting();
    ASSERT_TRUE(AppLocalization::shared()->enBundle().has_value());
    EXPECT_EQ(AppLocalization::lookup("選択を削除 (%@)"), "選択を削除 (%@)");
}

TEST_F(AppLocalizationTest, ConcurrentFirstUseMakesOneInstance) {
    // SetUp left no shared instance, so the eight threads compete to make the first one.
    std::vector<std::shared_ptr<const AppLocalization>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element and the vector is not resized meanwhile, so no
        // lock is needed. The index is captured by value because the loop goes on changing i.
        threads.emplace_back([&seen, i] { seen[i] = AppLocalization::shared(); });
    }
    for (auto& t : threads) t.join();
    // The stored pointers keep every instance alive, so a second one could not take the address of
    // a freed first one and pass as equal.
    for (const auto& instance : seen) EXPECT_EQ(instance, seen.front());
}

TEST(AppLocalizationFormatTest, ArgumentsFillPlaceholdersFromTheStart) {
    // Each argument replaces the first %@ in the text as it stands by then, even one that an
    // earlier argument brought in. "x%@" gives "x%@ und %@", then "y" gives "xy und %@".
    EXPECT_EQ(AppLocalization::fillPlaceholders("%@ und %@", std::vector<std::string>{"x%@", "y"}), "xy und %@");
    // Arguments beyond the last placeholder are dropped.
    EXPECT_EQ(AppLocalization::fillPlaceholders("a %@ b", std::vector<std::string>{"1", "2"}), "a 1 b");
    // An empty argument still uses up its placeholder: "%@%@" is left, and "z" fills the first of
    // these.
    EXPECT_EQ(AppLocalization::fillPlaceholders("%@%@%@", std::vector<std::string>{"", "z"}), "z%@");
    EXPECT_EQ(AppLocalization::fillPlaceholders("% @", std::vector<std::string>{"q"}), "% @");
}

TEST(AppLocalizationFormatTest, ArgumentsAreDescribedPlainly) {
    using AppLocalizationDetail::describe;
    EXPECT_EQ(describe("text"), "text");
    EXPECT_EQ(describe(std::string("文字")), "文字");
    EXPECT_EQ(describe(std::string_view("sv")), "sv");
    EXPECT_EQ(describe(42), "42");
    EXPECT_EQ(describe(-7L), "-7");
    // The one value whose positive counterpart does not fit in int64_t, so code that negates first
    // and then prints the digits would fail here.
    EXPECT_EQ(describe(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(describe(size_t{18}), "18");
    EXPECT_EQ(describe(0.5), "0.5");
    // A whole floating-point value keeps its ".0", which sets it apart from an integer.
    EXPECT_EQ(describe(2.0), "2.0");
    // The digits must be those of a float: widened to double, 0.1f is about 0.10000000149.
    EXPECT_EQ(describe(0.1f), "0.1");
    EXPECT_EQ(describe(1e300), "1e+300");
    // bool is an integral type too, so it must be told apart before the integer case or it would
    // print as 1.
    EXPECT_EQ(describe(true), "true");
}

// The text is a std::string because one case holds a raw NUL, at which a plain C string would end.
// The name only labels failures.
struct ParseCase {
    const char* name;
    std::string text;
    LocalizedStringsTable expected;
};

// Tables of every kind the format allows, and of every kind of damage, with
// the entries a reader takes from them.
std::vector<ParseCase> parseCases() {
    return {
        {"comments", "/* c */ \"a\" = \"b\"; // x\n\"c\"=\"d\";/* e */\n", {{"a", "b"}, {"c", "d"}}},
        {"escapes", R"("k\"q" = "l1\nl2\t\\ \u00e9 \ud83d\ude00";)", {{"k\"q", "l1\nl2\t\\ é 😀"}}},
        {"raw utf-8", "\"選択を削除 (%@)\" = \"Delete selection (%@)\";", {{"選択を削除 (%@)", "Delete selection (%@)"}}},
        {"bom and crlf", "\xEF\xBB\xBF\"a\" = \"b\";\r\n\"c\" = \"d\";\r\n", {{"a", "b"}, {"c", "d"}}},
        {"later entry wins", "\"a\" = \"1\";\n\"a\" = \"2\";", {{"a", "2"}}},
        {"entry across lines", "\"a\"\n=\n\"b\"\n;", {{"a", "b"}}},
        {"missing semicolon", "\"a\" = \"b\"\n\"c\" = \"d\";\n", {{"c", "d"}}},
        {"missing equals", "\"a\" \"b\";\n\"c\" = \"d\";", {{"c", "d"}}},
        {"unknown escape", "\"a\" = \"\\x41\";\n\"c\" = \"d\";", {{"c", "d"}}},
        {"raw line break in quotes", "\"a\" = \"b\nc\";\n\"e\" = \"f\";", {{"e", "f"}}},
        {"raw carriage return in quotes", "\"a\" = \"b\rc\";\n\"e\" = \"f\";", {{"e", "f"}}},
        {"raw nul in quotes", std::string("\"a\" = \"b\0c\";\n\"e\" = \"f\";", 23), {{"e", "f"}}},
        {"lone high surrogate", "\"a\" = \"\\ud800\";\n\"c\" = \"d\";", {{"c", "d"}}},
        {"lone low surrogate", "\"a\" = \"\\udc00x\";", {}},
        {"nul escape", "\"a\" = \"\\u0000\";", {}},
        {"invalid utf-8", "\"a\" = \"\xff\";\n\"c\" = \"d\";", {{"c", "d"}}},
        {"bare words", "hello world\n\"c\" = \"d\";", {{"c", "d"}}},
        {"unterminated comment", "\"a\" = \"b\";\n/* open\n\"c\" = \"d\";", {{"a", "b"}}},
        {"unterminated string", "\"a\" = \"b", {}},
        {"truncated escape", "\"a\" = \"\\u12", {}},
        {"empty", "", {}},
        {"ill-formed bytes outside the entries", "// \xff\n\"a\" = /* \xc3 */ \"b\";\n\"c\" = \"d\";", {{"a", "b"}, {"c", "d"}}},
        {"ill-formed bytes before an escape", "\"a\" = \"\xe3\x81\\n\";\n\"c\" = \"d\";", {{"c", "d"}}},
        {"ill-formed bytes after an escape", "\"a\" = \"\\n\x81\";\n\"c\" = \"d\";", {{"c", "d"}}},
        {"truncated character before the closing quote", "\"a\" = \"\xe3\x81\";\n\"c\" = \"d\";", {{"c", "d"}}},
        {"ill-formed key, good entry on its line", "\"\xe3\" = \"b\"; \"c\" = \"d\";\n\"e\" = \"f\";", {{"e", "f"}}},
        {"escaped key, later plain entry for it", "\"k\\\"q\" = \"1\";\n\"k\\u0022q\" = \"2\";\n\"k\\\"q\" = \"3\";", {{"k\"q", "3"}}},
        {"plain key, later escaped entry for it", "\"\xc3\xa9\" = \"1\";\n\"\\u00e9\" = \"2\";", {{"\xc3\xa9", "2"}}},
        {"empty key and value", "\"\" = \"\";\n\"a\" = \"\";", {{"", ""}, {"a", ""}}},
    };
}

TEST(LocalizedStringsTest, ParsesEntriesAndSkipsMalformedLines) {
    for (const auto& c : parseCases()) {
        EXPECT_EQ(LocalizedStrings::parse(c.text), c.expected) << c.name;
    }
}

// The index the program looks its texts up in holds what the parser reads:
// each key's last text, nothing for other keys, also after it was moved
// (short tables lie inside the string object itself).
TEST(LocalizedStringsTest, IndexFindsWhatTheParserReads) {
    for (const auto& c : parseCases()) {
        LocalizedStringsIndex built(c.text);
        const LocalizedStringsIndex index = std::move(built);
        // The size counts distinct keys, not entries: "later entry wins" has two entries and size
        // 1.
        EXPECT_EQ(index.size(), c.expected.size()) << c.name;
        for (const auto& [key, value] : c.expected) {
            const auto found = index.find(key);
            // Must stop the test on a miss, since the next line reads through found.
            ASSERT_TRUE(found.has_value()) << c.name << ": " << key;
            EXPECT_EQ(*found, value) << c.name << ": " << key;
        }
        // Near misses: a present key with a space added, the start of a longer key, and a byte
        // that is not UTF-8 on its own.
        for (const std::string_view absent : {"x", "a ", "k", "\xe3"}) {
            if (c.expected.contains(absent)) continue;
            EXPECT_FALSE(index.find(absent).has_value()) << c.name << ": " << absent;
        }
    }
}

TEST(LocalizedStringsTest, IndexOfTheShippedTableHoldsEveryEntry) {
    const fs::path file =
        fs::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj/Localizable.strings";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const LocalizedStringsTable table = LocalizedStrings::parse(text);
    // Guards the comparison below, which a nearly empty table would pass without showing much.
    ASSERT_GT(table.size(), 500u) << file;
    const LocalizedStringsIndex index(text);
    EXPECT_EQ(index.size(), table.size());
    for (const auto& [key, value] : table) EXPECT_EQ(index.find(key), std::optional<std::string_view>(value)) << key;
    // A key that is a prefix or an extension of a present one is absent.
    const auto longer = std::find_if(table.begin(), table.end(), [](const auto& e) { return e.first.size() > 1; });
    // The key needs at least two bytes, so that cutting one off below still leaves a key that is
    // not empty.
    ASSERT_NE(longer, table.end());
    const std::string& some = longer->first;
    EXPECT_FALSE(index.find(some + "x").has_value());
    // The cut is by bytes. If the key ends in a character of several bytes, the shorter one ends
    // inside it, and no entry has such a key because ill-formed ones are dropped.
    EXPECT_FALSE(index.find(std::string_view(some).substr(0, some.size() - 1)).has_value());
}

// Long texts are read in blocks of bytes: a byte that ends a text, starts an
// escape or a character of several bytes, or breaks the encoding, counts
// wherever it falls in a block and whatever plain text lies around it.
TEST(LocalizedStringsTest, LongTextsAreReadWhereverTheirSpecialBytesFall) {
    // raw is the byte sequence put into the table's text and value what the reader makes of it.
    // The two differ for escapes: a backslash and an n read as one line break.
    struct Insert {
        const char* name;
        std::string raw;
        std::optional<std::string> value;  // what it reads as; nothing: the entry is dropped
    };
    const std::vector<Insert> inserts = {
        {"plain", "x", "x"},
        {"escape", "\\n", "\n"},
        {"escaped quote", "\\\"", "\""},
        {"two-byte character", "\xc3\xa9", "\xc3\xa9"},
        {"three-byte character", "\xe9\x81\xb8\xe6\x8a\x9e", "\xe9\x81\xb8\xe6\x8a\x9e"},
        {"four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"raw line break", "\n", std::nullopt},
        {"raw carriage return", "\r", std::nullopt},
        {"raw nul", std::string(1, '\0'), std::nullopt},
        {"byte past any character", "\xff", std::nullopt},
        {"continuation byte alone", "\x81", std::nullopt},
        {"truncated character", "\xe3\x81", std::nullopt},
        {"surrogate encoded", "\xed\xa0\x80", std::nullopt},
    };
    for (const Insert& insert : inserts) {
        // The opening `"k" = "` is seven bytes long, so the insert starts at offsets 7 to 47.
        // These 41 places in a row cover every position within a block of up to 32 bytes.
        for (size_t before = 0; before <= 40; ++before) {
            // With 0 the closing quote follows the insert at once; 7 and 23 put shorter and longer
            // plain text between them.
            for (const size_t after : {size_t{0}, size_t{7}, size_t{23}}) {
                const std::string value = std::string(before, 'a') + insert.raw + std::string(after, 'b');
                // The second entry shows that reading goes on properly after the first, whether
                // that one was kept or dropped. Its own length varies with before as well.
                const std::string text = "\"k\" = \"" + value + "\";\n\"z\" = \"" + std::string(before, 'c') + "\";\n";
                LocalizedStringsTable expected{{"z", std::string(before, 'c')}};
                if (insert.value) expected["k"] = std::string(before, 'a') + *insert.value + std::string(after, 'b');
                const std::string what = std::string(insert.name) + " after " + std::to_string(before) + " bytes";
                EXPECT_EQ(LocalizedStrings::parse(text), expected) << what;
                const LocalizedStringsIndex index(text);
                EXPECT_EQ(index.size(), expected.size()) << what;
                // expected["k"] would add a missing key, but it is evaluated only when
                // insert.value is set, and then the key is already there. The view points into
                // expected, which outlives the comparison.
                EXPECT_EQ(index.find("k"), insert.value ? std::optional<std::string_view>(expected["k"]) : std::nullopt)
                    << what;
            }
        }
    }
}

TEST(LocalizedStringsTest, EveryPrefixOfATableParses) {
    // Holds both kinds of comment, characters of several bytes, a surrogate pair and an escaped
    // quote, so that the cuts below fall inside each of them.
    const std::string text =
        "// head\n/* block */ \"選択\" = \"Sel\\u00e9\\ud83d\\ude00\\\"\\n\";\n\"b\" = \"c\"; // tail\n";
    std::set<size_t> sizes;
    // Every length from nothing to the whole text is parsed; each call has to return, whatever the
    // cut left open.
    for (size_t n = 0; n <= text.size(); ++n) sizes.insert(LocalizedStrings::parse(text.substr(0, n)).size());
    // The set is sorted, so its last element is the largest count: the table's two entries. It
    // cannot be empty, as n = 0 already adds a size.
    EXPECT_EQ(*sizes.rbegin(), 2u);
}

}  // namespace
