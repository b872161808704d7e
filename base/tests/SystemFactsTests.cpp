// ctest-labels: model
#include "base/SystemFacts.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using base::preferredLanguagesFrom;

// A name missing from the map answers null, as getenv does for an unset variable, while a name
// mapped to "" answers an empty string, so a case can tell unset from empty. The process's own
// environment is not changed. The pointers belong to strings in env, which stay alive through the
// call.
std::vector<std::string> languagesWith(const std::map<std::string, std::string>& env) {
    return preferredLanguagesFrom([&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

struct LanguageCase {
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
};

TEST(SystemFactsTest, PreferredLanguagesFollowTheVariablesInOrder) {
    // LC_ALL comes before LC_MESSAGES, and that before LANG; the first one set decides whether the
    // console takes UTF-8, and a locale that names no character set, like de_DE, still passes.
    // With LANGUAGE "en_US:ja_JP::de" and LANG "ja_JP.UTF-8", the list is split at the colons, the
    // empty entry dropped, each underscore turned into a hyphen, and the ja-JP of LANG not
    // repeated.
    const LanguageCase cases[] = {
        // No locale, C and POSIX (with or without UTF-8) speak English.
        {{}, {"en"}},
        {{{"LANGUAGE", "ja"}}, {"en"}},
        {{{"LANG", "ja_JP.UTF-8@x"}}, {"ja-JP"}},
        {{{"LANG", "C"}}, {"en"}},
        {{{"LANG", "POSIX"}}, {"en"}},
        {{{"LANG", "C.UTF-8"}}, {"en"}},
        {{{"LANG", "C.utf8"}, {"LC_ALL", "POSIX.UTF-8"}}, {"en"}},
        {{{"LANG", "en_US.UTF-8"}}, {"en-US"}},
        // The language list is heard when the locale writes UTF-8.
        {{{"LANGUAGE", "ja"}, {"LANG", "C.UTF-8"}}, {"ja", "en"}},
        // A console whose characters are not UTF-8 is given English alone.
        {{{"LANGUAGE", "ja"}, {"LANG", "C"}}, {"en"}},
        {{{"LANG", "ja_JP.eucJP"}}, {"en"}},
        {{{"LC_ALL", "ja_JP.ISO-8859-1"}, {"LANG", "ja_JP.UTF-8"}}, {"en"}},
        {{{"LC_MESSAGES", "ja_JP.utf8"}, {"LANG", "C"}}, {"ja-JP", "en"}},
        {{{"LANGUAGE", "en_US:ja_JP::de"}, {"LANG", "ja_JP.UTF-8"}}, {"en-US", "ja-JP", "de"}},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "ja_JP.eucJP"}},
         {"en-GB", "fr-FR", "ja-JP"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", "de_DE"}}, {"de-DE"}},
        {{{"LANGUAGE", "ja"}, {"LANG", "ja.UTF-8"}}, {"ja"}},
        // Entries that could not be a language tag are ignored, not passed on.
        {{{"LANGUAGE", "../../etc:en US"}, {"LANG", "en_US"}}, {"en-US"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languagesWith(c.env), c.expected) << testing::PrintToString(c.env);
    }
}

TEST(SystemFactsTest, MemTotalIsReadInKibibytes) {
    EXPECT_EQ(base::memTotalBytesFromMeminfo("MemFree: 10 kB\nMemTotal:       16318452 kB\n"),
              uint64_t{16318452} * 1024);
    EXPECT_EQ(base::memTotalBytesFromMeminfo("MemFree: 10 kB\n"), std::nullopt);
    EXPECT_EQ(base::memTotalBytesFromMeminfo("MemTotal: x kB\n"), std::nullopt);
    EXPECT_EQ(base::memTotalBytesFromMeminfo("MemTotal: 12 MB\n"), std::nullopt);
    // The number is the largest a uint64_t holds, so it parses, but times 1024 it no longer fits;
    // the answer must be nothing, not a wrapped size.
    EXPECT_EQ(base::memTotalBytesFromMeminfo("MemTotal: 18446744073709551615 kB\n"), std::nullopt);
}

TEST(SystemFactsTest, CpuinfoCountsHyperThreadsOnce) {
    // Two packages, two cores each, two threads per core.
    std::string text;
    for (int cpu = 0; cpu < 8; ++cpu) {
        text += "processor\t: " + std::to_string(cpu) + "\n";
        // Processors 0 to 3 fall in package 0 and 4 to 7 in package 1, while core ids repeat in
        // both. Only the pair of package and core tells cores apart: eight processors give four
        // pairs, but only two core ids.
        text += "physical id\t: " + std::to_string(cpu / 4) + "\n";
        text += "core id\t\t: " + std::to_string(cpu % 2) + "\n\n";
    }
    EXPECT_EQ(base::physicalCoreCountFromCpuinfo(text), 4u);
    // Processors without topology fields (some virtual machines) tell nothing.
    EXPECT_EQ(base::physicalCoreCountFromCpuinfo("processor\t: 0\nmodel name\t: x\n\nprocessor\t: 1\n"),
              std::nullopt);
}

TEST(SystemFactsTest, LiveValuesAreUsable) {
    EXPECT_GE(base::processorCount(), 1u);
    EXPECT_GE(base::physicalCoreCount(), 1u);
    EXPECT_LE(base::physicalCoreCount(), base::processorCount());
    EXPECT_GT(base::physicalMemoryBytes(), uint64_t{64} << 20);
    const auto exe = base::executablePath();
    ASSERT_FALSE(exe.empty());
    // Tied to the name of the built test program; renaming that program means changing this line.
    EXPECT_EQ(exe.filename(), "SystemFactsTests");
    EXPECT_EQ(base::executableDirectory(), exe.parent_path());
}

}  // namespace
