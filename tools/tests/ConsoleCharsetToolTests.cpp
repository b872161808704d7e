// ctest-labels: shell
// ctest-tools: orvanta orv-shapes fcsdump orv-convert
// Under a locale whose charset is not UTF-8 the programs print ASCII: the
// usage, errors, reports and the names the user gave, with typographic
// characters in their plain forms and others as "?"; under a UTF-8 locale
// they print the text as it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"

namespace {

const char kDrawing[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
    "<ellipse cx=\"150\" cy=\"50\" rx=\"30\" ry=\"20\" fill=\"#2040d0\"/></svg>";

bool allAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// One run of a program and what each locale should make of its output.
struct Expectation {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    std::string utf8Part;   // in the output under a UTF-8 locale
    std::string asciiPart;  // in its place under an ASCII one
};

class ConsoleCharsetTools : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.ok());
        for (const char* name : {"LANG", "LANGUAGE"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        // English, whichever the locale: no language list.
        ::unsetenv("LANGUAGE");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

    testsupport::RunResult runUnder(const char* lang, const Expectation& e) {
        if (lang)
            ::setenv("LANG", lang, 1);
        else
            ::unsetenv("LANG");
        return testsupport::run(testsupport::toolPath(e.program), e.args, {.workingDirectory = work_.path()});
    }

    std::vector<Expectation> expectations() {
        const std::string damaged = work_.write("サンプル—1.fcs", std::string("FCS3.1    short")).string();
        const std::string drawing = work_.write("図—1.svg", std::string(kDrawing)).string();
        const std::string output = (work_ / "出力.pdf").string();
        const std::string tail = "1.fcs: FCS: the file is too short";
        return {
            {"orvanta", {"--help"}, 0, "[WORKSPACE | FCS files…]", "[WORKSPACE | FCS files...]"},
            {"orv-shapes", {"outline", "x"}, 1, "KIND X Y W H [P…]", "KIND X Y W H [P...]"},
            {"fcsdump", {damaged}, 1, "サンプル—" + tail, std::string(4, '?') + "-" + tail},
            {"orv-convert", {drawing, output}, 0, "wrote " + output, "wrote " + (work_ / "??.pdf").string()},
            {"orv-convert", {"-v", drawing, output}, 0, "imported " + drawing, "imported " + (work_ / "?-1.svg").string()},
        };
    }

    testsupport::ScratchDir work_{"console"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(ConsoleCharsetTools, AnAsciiLocaleGetsAsciiOutput) {
    for (const Expectation& e : expectations()) {
        for (const char* lang : {"C", "POSIX", static_cast<const char*>(nullptr)}) {
            const auto r = runUnder(lang, e);
            const std::string what = std::string(e.program) + " under " + (lang ? lang : "no locale");
            EXPECT_EQ(r.exitCode, e.exitCode) << what << "\n" << r.both();
            EXPECT_TRUE(allAscii(r.out)) << what << "\n" << r.out;
            EXPECT_TRUE(allAscii(r.err)) << what << "\n" << r.err;
            EXPECT_TRUE(contains(r.both(), e.asciiPart)) << what << "\n" << r.both();
        }
    }
}

TEST_F(ConsoleCharsetTools, AUtf8LocaleGetsTheTextAsItIs) {
    for (const Expectation& e : expectations()) {
        const auto r = runUnder("C.UTF-8", e);
        EXPECT_EQ(r.exitCode, e.exitCode) << e.program << "\n" << r.both();
        EXPECT_TRUE(contains(r.both(), e.utf8Part)) << e.program << "\n" << r.both();
    }
}

}  // namespace
