/*
 * Settles a command line in one pass from left to right: the first argument that calls for an
 * answer or a refusal fixes the exit status, and an empty result leaves the arguments to the
 * program's own parsing.
 */
#include "base/CommandLine.h"

#include <cstdio>
#include <iostream>

#include "base/ConsoleText.h"

#ifndef ORV_VERSION
#error "the build passes the project's version"
#endif

namespace base::cli {

std::string_view version() { return ORV_VERSION; }

std::string versionLine(std::string_view program) {
    return std::string(program) + " (Orvanta) " + std::string(version());
}

bool looksLikeSwitch(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-') return false;
    const char next = argument[1];
    // Only the second character decides, so "-3x" counts as a number too.
    return !((next >= '0' && next <= '9') || next == '.');
}

int refuseUnknownSwitch(std::string_view program, std::string_view argument) {
    std::cerr << program << ": unknown switch " << argument << "; try --help\n" << std::flush;
    return 2;
}

int refuseArguments(std::string_view program, std::string_view message) {
    std::cerr << program << ": " << message << "; try --help\n" << std::flush;
    return 2;
}

std::optional<int> answerStandardSwitches(std::string_view program, std::string_view usage, int argc,
                                          const char* const* argv, std::initializer_list<Switch> known, int first) {
    fitConsoleToCharset();
    for (int i = first; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::cout << usage << std::flush;
            return 0;
        }
        if (a == "--version") {
            std::cout << versionLine(program) << '\n' << std::flush;
            return 0;
        }
        const Switch* match = nullptr;
        // Names must match whole: with "--threads" known, "--threads=4" finds no match and is
        // refused below.
        for (const Switch& s : known)
            if (s.name == a) match = &s;
        if (match) {
            // With one operand and the switch at 1, i becomes 2 and the loop's ++i moves on to 3,
            // so even "--help" as an operand goes unanswered. Missing operands merely end the
            // loop.
            i += match->operands;
            continue;
        }
        if (looksLikeSwitch(a)) return refuseUnknownSwitch(program, a);
    }
    return std::nullopt;
}

}  // namespace base::cli
