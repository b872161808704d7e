#pragma once
// What every program of the project does with its command line before its own
// parsing: --help prints the usage on standard output and ends with 0,
// --version prints the program's name and version and ends with 0, and an
// argument that looks like a switch the program does not know is named in one
// line on standard error, with a pointer to --help, ending with 2.
//
//   if (const auto done = base::cli::answerStandardSwitches("fcsdump", kUsage, argc, argv, {{"--threads", 1}}))
//       return *done;

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace base::cli {

// The version of the project, as its build gives it ("1.0").
std::string_view version();

// "NAME (Orvanta) VERSION": the line --version prints.
std::string versionLine(std::string_view program);

// A switch a program knows and the number of arguments that follow it as its
// operands (never taken for switches themselves).
struct Switch {
    std::string_view name;
    int operands = 0;
};

// Whether the argument stands where a switch may and looks like one: it begins
// with "-", is longer than that, and is not a number such as "-3" or "-.5".
bool looksLikeSwitch(std::string_view argument);

// Prints "PROGRAM: unknown switch ARG; try --help" on standard error; 2.
int refuseUnknownSwitch(std::string_view program, std::string_view argument);

// Prints "PROGRAM: MESSAGE; try --help" on standard error; 2.
int refuseArguments(std::string_view program, std::string_view message);

// First fits the console to its charset (fitConsoleToCharset of
// base/ConsoleText.h), so that all the program prints comes out as the
// console can show it. Then looks at argv[first…]: the first "--help" or "-h" prints usage on standard
// output (0), the first "--version" the version line (0); an argument that
// looks like a switch and is neither known nor an operand of a known switch
// is refused (2). Nothing when the program should go on; "--" ends the
// switches. The usage text ends with a line feed.
std::optional<int> answerStandardSwitches(std::string_view program, std::string_view usage, int argc,
                                          const char* const* argv, std::initializer_list<Switch> known = {},
                                          int first = 1);

}  // namespace base::cli
