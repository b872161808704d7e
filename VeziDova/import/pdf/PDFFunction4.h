#pragma once
// PostScript calculator functions (FunctionType 4): a small stack language of
// numbers, arithmetic, comparisons, stack operators and if/ifelse procedures.
// Programs come from the file, so every run is bounded: 100,000 token visits,
// 1,000 stack values and braces 100 deep; anything beyond fails the run.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PDFFunction4 {

inline constexpr int kMaxSteps = 100'000;
inline constexpr size_t kMaxStack = 1'000;
inline constexpr int kMaxBraceDepth = 100;

struct Token;
using Tokens = std::vector<Token>;

struct Token {
    enum class Kind { number, op, proc };
    Kind kind = Kind::number;
    double number = 0;
    std::string op;                       // lower case
    std::shared_ptr<const Tokens> proc;  // the tokens between a pair of braces
};

// A parsed program. Parsing never fails; a program nested too deeply is kept
// as unusable and fails when run.
struct Program {
    Tokens tokens;
    bool usable = true;
};

Program parse(std::string_view program);
// Runs a parsed program: the inputs start the stack (first deepest); the top
// outputCount values come back deepest first, or nothing when the run fails.
std::optional<std::vector<double>> run(const Program& program, const std::vector<double>& inputs, int outputCount);
std::optional<std::vector<double>> evaluate(std::string_view program, const std::vector<double>& inputs,
                                            int outputCount);
bool execute(const Tokens& tokens, int& steps, std::vector<double>& stack);
bool applyOperator(std::string_view name, std::vector<double>& stack);

}  // namespace PDFFunction4
