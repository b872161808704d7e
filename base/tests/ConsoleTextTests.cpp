// ctest-labels: model
#include "base/ConsoleText.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace {

struct TextCase {
    std::string in;
    std::string out;
};

TEST(ConsoleTextTest, TypographicCharactersTakeTheirPlainForms) {
    const TextCase cases[] = {
        {"plain ASCII\n", "plain ASCII\n"},
        {"a — b – c", "a - b - c"},
        {"Loading FCS…", "Loading FCS..."},
        {"it’s ‘x’ and “y”", "it's 'x' and \"y\""},
        {"channels × channels", "channels x channels"},
        {"w: 1 → 2 ← 3", "w: 1 -> 2 <- 3"},
        {"5\xC2\xA0mm, \xC2\xB5m, \xE2\x88\x92" "3, \xC2\xB1" "1", "5 mm, um, -3, +/-1"},
        {"\xEF\xBB\xBFzero\xE2\x80\x8Bwidth", "zerowidth"},
        // Any other character is one "?", whatever its length in bytes.
        {"サンプル.fcs", "????.fcs"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80!", "caf? ?!"},
        // Bytes that are not UTF-8 are not text of ours: they pass as they came.
        {"caf\xE9.fcs", "caf\xE9.fcs"},
        {"\xC0\xAF \xED\xA0\x80 \xFF", "\xC0\xAF \xED\xA0\x80 \xFF"},
        {"cut \xE2\x80", "cut \xE2\x80"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(base::asciiConsoleText(c.in), c.out) << c.in;
}

// A write may end inside a character; its start waits for the rest.
TEST(ConsoleTextTest, APrefixStopsBeforeACharacterCutShort) {
    struct PrefixCase {
        std::string in;
        std::string out;
        size_t taken;
    };
    const PrefixCase cases[] = {
        {"ab", "ab", 2},
        {"a\xE2", "a", 1},
        {"a\xE2\x80", "a", 1},
        {"a\xE2\x80\x94", "a-", 4},
        {"a\xF0\x9F\x98", "a", 1},
        // A sequence that cannot become one is no character cut short.
        {"a\xE2z", "a\xE2z", 3},
        {"a\xFF", "a\xFF", 2},
    };
    for (const PrefixCase& c : cases) {
        size_t taken = 0;
        EXPECT_EQ(base::asciiConsoleTextPrefix(c.in, &taken), c.out) << c.in;
        EXPECT_EQ(taken, c.taken) << c.in;
    }
}

class ConsoleCharsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(ConsoleCharsetTest, TheCharacterLocaleDecides) {
    struct CharsetCase {
        const char* variable;
        const char* value;
        bool utf8;
    };
    const CharsetCase cases[] = {
        {nullptr, nullptr, false},
        {"LANG", "C", false},
        {"LANG", "POSIX", false},
        {"LANG", "C.UTF-8", true},
        {"LC_CTYPE", "C.UTF-8", true},
        {"LC_ALL", "C", false},
        // Locales the system may lack are judged by their names.
        {"LANG", "en_US.UTF-8", true},
        {"LANG", "ja_JP.utf8", true},
        {"LANG", "xx_YY.ISO-8859-1", false},
        {"LANG", "xx_YY.eucJP", false},
    };
    for (const CharsetCase& c : cases) {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(name);
        if (c.variable) ::setenv(c.variable, c.value, 1);
        EXPECT_EQ(base::consoleTakesUtf8(), c.utf8) << (c.value ? c.value : "no locale");
    }
    // LC_ALL is heard before LC_CTYPE, and LC_CTYPE before LANG.
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_CTYPE", "C", 1);
    EXPECT_FALSE(base::consoleTakesUtf8());
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_TRUE(base::consoleTakesUtf8());
}

// What a child process fitted to its console writes through every stream,
// as the console receives it on both descriptors together.
std::string childOutput(const char* lang) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        ::setenv("LANG", lang, 1);
        base::fitConsoleToCharset();
        std::printf("printf — %s\n", "“quoted”");
        std::cout << "cout … ×" << std::endl;
        std::cerr << "cerr → done\n";
        std::fputs("split ", stderr);
        for (const char ch : std::string("—é\n")) std::fputc(ch, stderr);
        std::fputs("name caf\xE9\n", stdout);
        std::exit(0);  // what is still buffered goes out on the way
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "[child failed]";
    return out;
}

TEST_F(ConsoleCharsetTest, AnAsciiConsoleGetsAsciiThroughEveryStream) {
    const std::string out = childOutput("C");
    EXPECT_EQ(out, "printf - \"quoted\"\ncout ... x\ncerr -> done\nsplit -?\nname caf\xE9\n");
}

TEST_F(ConsoleCharsetTest, AUtf8ConsoleGetsTheTextAsWritten) {
    const std::string out = childOutput("C.UTF-8");
    EXPECT_EQ(out, "printf — “quoted”\ncout … ×\ncerr → done\nsplit —é\nname caf\xE9\n");
}

}  // namespace
