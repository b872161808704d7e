/*
 * Checks which arguments count as switches, how the standard ones are answered and what a refused
 * command line prints. Each table row goes through answer(), which captures both output streams
 * around the call and returns them with the exit code. An empty code means that no switch was
 * answered or refused, and then nothing may be printed.
 */
#include "base/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A dash before a number, "-.5" included, makes a negative operand, not a switch.
TEST(CommandLine, WhatLooksLikeASwitch) {
    for (const char* yes : {"-v", "-x", "--", "--help", "--no-such"}) EXPECT_TRUE(base::cli::looksLikeSwitch(yes)) << yes;
    for (const char* no : {"", "-", "a", "a-b", "-3", "-0.5", "-.5", "-1e3", "x.orv"})
        EXPECT_FALSE(base::cli::looksLikeSwitch(no)) << no;
}

struct Answer {
    std::optional<int> code;
    std::string out, err;
};

// The list is taken by value, so adding the program name in front leaves the caller's row as it
// was. No null pointer follows the last argument; the count alone bounds the array.
Answer answer(std::vector<const char*> args, std::initializer_list<base::cli::Switch> known = {}) {
    args.insert(args.begin(), "tool");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Answer a;
    a.code = base::cli::answerStandardSwitches("tool", "usage: tool IN\n", static_cast<int>(args.size()), args.data(),
                                               known);
    // Both captures must end here, as googletest allows one per stream at a time and the next row
    // starts new ones.
    a.out = testing::internal::GetCapturedStdout();
    a.err = testing::internal::GetCapturedStderr();
    return a;
}

TEST(CommandLine, StandardSwitchesAreAnsweredInArgumentOrder) {
    struct Case {
        std::vector<const char*> args;
        std::optional<int> code;
        std::string out, err;
    };
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"in.orv", "out.pdf"}, std::nullopt, "", ""},
        {{"--help"}, 0, "usage: tool IN\n", ""},
        {{"in.orv", "-h"}, 0, "usage: tool IN\n", ""},
        {{"--version"}, 0, "tool (Orvanta) 1.0\n", ""},
        {{"--version", "--help"}, 0, "tool (Orvanta) 1.0\n", ""},
        {{"--bogus", "--help"}, 2, "", "tool: unknown switch --bogus; try --help\n"},
        {{"-v"}, 2, "", "tool: unknown switch -v; try --help\n"},
        // Numbers, a lone dash and what follows "--" are operands.
        {{"-3", "-0.5", "-", "--", "--bogus"}, std::nullopt, "", ""},
        // A known switch's operands are never taken for switches.
        {{"--threads", "--help"}, std::nullopt, "", ""},
        {{"--threads", "4", "--keep"}, std::nullopt, "", ""},
        {{"--threads", "4", "--keep", "--x"}, 2, "", "tool: unknown switch --x; try --help\n"},
    };
    for (const Case& c : cases) {
        // The number is how many operands follow the switch: --threads takes the next argument,
        // even "--help", and --keep takes none, so a "--x" after it is refused.
        const Answer a = answer(c.args, {{"--threads", 1}, {"--keep", 0}});
        const std::string args = testing::PrintToString(c.args);
        EXPECT_EQ(a.code, c.code) << args;
        EXPECT_EQ(a.out, c.out) << args;
        EXPECT_EQ(a.err, c.err) << args;
    }
}

// The code is 2, as for an unknown switch, and the call itself adds the tool's name and the hint.
TEST(CommandLine, ArgumentErrorsPointToHelp) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(base::cli::refuseArguments("tool", "expected IN and OUT"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: expected IN and OUT; try --help\n");
}

}  // namespace
