/*
 * Parses and runs calculator programs over a stack of doubles. parse turns the text into nested
 * token lists, one list per pair of braces; run copies the inputs onto a fresh stack, hands the
 * outer list to execute and cuts the results off the top. execute handles numbers and the two
 * conditionals itself and passes other words to applyOperator, which sees the stack alone. A false
 * from either one ends the whole run, so a stack left half changed by a failed operator is never
 * read as a result.
 */
#include "VeziDova/import/pdf/PDFFunction4.h"

#include "base/Checked.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace PDFFunction4 {
namespace {

bool isSpace(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool endsWord(char c) { return c == 9 || c == 10 || c == 13 || c == 32 || c == '%' || c == '{' || c == '}'; }

// A percent sign starts a comment that runs up to the newline; the newline is left for the next
// pass, which takes it as white space.
void skipSpace(std::string_view s, size_t& i) {
    while (i < s.size()) {
        if (isSpace(s[i])) {
            ++i;
        } else if (s[i] == '%') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else {
            return;
        }
    }
}

// A word is a number only if strtod uses it up to its last character. "2x" stops at the x, so it
// becomes an operator name and fails the run if it is reached.
std::optional<double> wordNumber(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return std::nullopt;
    return v;
}

// Reads tokens up to the closing brace of this level and leaves i just behind it, so the caller
// goes on from there. The end of the text closes any open level too. i and usable are shared by
// all levels of the recursion.
Tokens parseLevel(std::string_view s, size_t& i, int depth, bool& usable) {
    Tokens tokens;
    while (true) {
        skipSpace(s, i);
        if (i >= s.size()) return tokens;
        if (s[i] == '{') {
            ++i;
            // Tested before the recursive call, so the text cannot drive the native stack deeper
            // than the limit. The outer list counts as depth 1.
            if (depth + 1 > kMaxBraceDepth) {
                usable = false;
                return tokens;
            }
            Token t;
            t.kind = Token::Kind::proc;
            t.proc = std::make_shared<const Tokens>(parseLevel(s, i, depth + 1, usable));
            // Once a level is too deep, each caller returns at once and the rest of the text stays
            // unread.
            if (!usable) return tokens;
            tokens.push_back(std::move(t));
            continue;
        }
        if (s[i] == '}') {
            ++i;
            return tokens;
        }
        // The checks above have ruled out white space, a percent sign and braces here, so the word
        // has at least one character and each pass moves forward.
        const size_t start = i;
        while (i < s.size() && !endsWord(s[i])) ++i;
        std::string word(s.substr(start, i - start));
        Token t;
        if (const auto v = wordNumber(word)) {
            t.number = *v;
        } else {
            t.kind = Token::Kind::op;
            // Operator names are compared in lower case later, so ADD and add are the same.
            for (char& c : word)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            t.op = std::move(word);
        }
        tokens.push_back(std::move(t));
    }
}

std::optional<double> pop(std::vector<double>& stack) {
    if (stack.empty()) return std::nullopt;
    const double v = stack.back();
    stack.pop_back();
    return v;
}

// The size limit is enforced here; code that adds to the stack without push has to check it
// itself.
bool push(std::vector<double>& stack, double v) {
    if (stack.size() >= kMaxStack) return false;
    stack.push_back(v);
    return true;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

// The outer opening brace is optional, and text after its closing brace is ignored because
// parseLevel returns there.
Program parse(std::string_view program) {
    Program p;
    size_t i = 0;
    skipSpace(program, i);
    if (i < program.size() && program[i] == '{') ++i;
    p.tokens = parseLevel(program, i, 1, p.usable);
    return p;
}

// Applies one operator to the top of the stack. It returns false for missing operands, a full
// stack, an undefined result or an unknown name; operands already popped are not put back.
bool applyOperator(std::string_view name, std::vector<double>& stack) {
    using base::checkedToInt64;
    auto unary = [&](auto f) {
        const auto a = pop(stack);
        return a && push(stack, f(*a));
    };
    auto binary = [&](auto f) {
        // The top of the stack is the right operand, so it comes off first: 5 3 sub gives 2.
        const auto b = pop(stack);
        const auto a = b ? pop(stack) : std::nullopt;
        return a && push(stack, f(*a, *b));
    };
    // Integer operands outside 64 bits (or not finite) fail the run rather
    // than wrap into some arbitrary value.
    auto intBinary = [&](auto f) -> bool {
        const auto b = pop(stack);
        const auto a = b ? pop(stack) : std::nullopt;
        if (!a) return false;
        const auto ia = checkedToInt64(*a), ib = checkedToInt64(*b);
        if (!ia || !ib) return false;
        const std::optional<double> r = f(*ia, *ib);
        return r && push(stack, *r);
    };
    auto popInt = [&]() -> std::optional<int64_t> {
        const auto v = pop(stack);
        return v ? checkedToInt64(*v) : std::nullopt;
    };
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

    if (name == "add") return binary([](double a, double b) { return a + b; });
    if (name == "sub") return binary([](double a, double b) { return a - b; });
    if (name == "mul") return binary([](double a, double b) { return a * b; });
    if (name == "div") {
        const auto b = pop(stack);
        const auto a = b ? pop(stack) : std::nullopt;
        // A zero divisor fails the run instead of putting an infinity on the stack.
        return a && *b != 0 && push(stack, *a / *b);
    }
    if (name == "idiv" || name == "mod") {
        const bool isDiv = name == "idiv";
        return intBinary([isDiv](int64_t a, int64_t b) -> std::optional<double> {
            // Both cases are undefined in C++ integer division; the second because the quotient
            // would be 2^63, one more than int64_t holds. Otherwise the quotient is cut toward
            // zero: -7 2 idiv gives -3 and -7 2 mod gives -1.
            if (b == 0 || (a == kMin && b == -1)) return std::nullopt;
            return double(isDiv ? a / b : a % b);
        });
    }
    if (name == "neg") return unary([](double a) { return -a; });
    if (name == "abs") return unary([](double a) { return std::fabs(a); });
    if (name == "sqrt") return unary([](double a) { return a > 0 ? std::sqrt(a) : 0.0; });
    if (name == "sin") return unary([](double a) { return std::sin(a * std::numbers::pi / 180.0); });
    if (name == "cos") return unary([](double a) { return std::cos(a * std::numbers::pi / 180.0); });
    if (name == "atan")
        return binary([](double num, double den) {
            // atan2 answers from -180 to 180 degrees; negative angles are moved up a full turn.
            // For -1 0 atan, -90 becomes 270.
            const double d = degrees(std::atan2(num, den));
            return d < 0 ? d + 360.0 : d;
        });
    if (name == "exp") return binary([](double a, double b) { return std::pow(a, b); });
    if (name == "ln") return unary([](double a) { return a > 0 ? std::log(a) : 0.0; });
    if (name == "log") return unary([](double a) { return a > 0 ? std::log10(a) : 0.0; });
    if (name == "cvi" || name == "truncate") return unary([](double a) { return std::trunc(a); });
    // Values are doubles already, so there is nothing to convert.
    if (name == "cvr") return true;
    if (name == "floor") return unary([](double a) { return std::floor(a); });
    if (name == "ceiling") return unary([](double a) { return std::ceil(a); });
    if (name == "round") return unary([](double a) { return std::round(a); });
    // Comparisons leave 1 or 0, as the stack has no boolean type; and, or and xor then work on
    // these as on other integers.
    if (name == "eq") return binary([](double a, double b) { return a == b ? 1.0 : 0.0; });
    if (name == "ne") return binary([](double a, double b) { return a == b ? 0.0 : 1.0; });
    if (name == "gt") return binary([](double a, double b) { return a > b ? 1.0 : 0.0; });
    if (name == "ge") return binary([](double a, double b) { return a >= b ? 1.0 : 0.0; });
    if (name == "lt") return binary([](double a, double b) { return a < b ? 1.0 : 0.0; });
    if (name == "le") return binary([](double a, double b) { return a <= b ? 1.0 : 0.0; });
    if (name == "and") return intBinary([](int64_t a, int64_t b) -> std::optional<double> { return double(a & b); });
    if (name == "or") return intBinary([](int64_t a, int64_t b) -> std::optional<double> { return double(a | b); });
    if (name == "xor") return intBinary([](int64_t a, int64_t b) -> std::optional<double> { return double(a ^ b); });
    if (name == "not") {
        const auto a = pop(stack);
        if (!a) return false;
        // 0 and 1 are taken as booleans and swapped. Other values are complemented bit by bit: 52
        // gives -53.
        if (*a == 0) return push(stack, 1);
        if (*a == 1) return push(stack, 0);
        const auto ia = checkedToInt64(*a);
        return ia && push(stack, double(~*ia));
    }
    if (name == "bitshift")
        return intBinary([](int64_t a, int64_t shift) -> std::optional<double> {
            // Shifting by 64 or more is undefined in C++, so both directions answer such counts
            // themselves. The left shift goes through uint64_t to let high bits drop out: 7 3
            // bitshift gives 56, and 142 -3 bitshift gives 17.
            if (shift >= 0) return shift > 63 ? 0.0 : double(int64_t(uint64_t(a) << shift));
            if (shift <= -64) return a < 0 ? -1.0 : 0.0;
            return double(a >> -shift);
        });
    if (name == "true") return push(stack, 1);
    if (name == "false") return push(stack, 0);
    if (name == "pop") return pop(stack).has_value();
    if (name == "exch") {
        if (stack.size() < 2) return false;
        std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
        return true;
    }
    if (name == "dup") return !stack.empty() && push(stack, stack.back());
    if (name == "copy") {
        const auto n = popInt();
        if (!n || *n < 0 || uint64_t(*n) > stack.size()) return false;
        // The values are appended without push, so the limit is tested for all of them beforehand.
        // With 1 2 3 on the stack, 2 copy leaves 1 2 3 2 3.
        if (stack.size() + size_t(*n) > kMaxStack) return false;
        const size_t from = stack.size() - size_t(*n);
        for (size_t k = 0; k < size_t(*n); ++k) stack.push_back(stack[from + k]);
        return true;
    }
    if (name == "index") {
        const auto n = popInt();
        if (!n || *n < 0 || uint64_t(*n) >= stack.size()) return false;
        // Counted from the top after n itself is gone: 0 index repeats the top, and 10 20 30 2
        // index adds 10.
        return push(stack, stack[stack.size() - 1 - size_t(*n)]);
    }
    if (name == "roll") {
        const auto j = popInt();
        const auto n = j ? popInt() : std::nullopt;
        if (!n || *n < 1 || uint64_t(*n) > stack.size()) return false;
        // Brings j into 0 to n - 1, also when it is negative. For 1 2 3 3 -1 roll, k is 2, so the
        // top two values move below the third and the stack reads 2 3 1.
        const int64_t k = ((*j % *n) + *n) % *n;
        const auto first = stack.end() - *n;
        std::rotate(first, stack.end() - k, stack.end());
        return true;
    }
    // An if or ifelse without procedures before it ends up here as well, since execute consumes
    // the proper ones.
    return false;
}

// Runs one token list and calls itself for the chosen branch. steps is shared by the nested calls,
// so the limit holds for the run as a whole and not per list.
bool execute(const Tokens& tokens, int& steps, std::vector<double>& stack) {
    for (size_t i = 0; i < tokens.size();) {
        if (++steps > kMaxSteps) return false;
        const Token& t = tokens[i];
        switch (t.kind) {
        case Token::Kind::number:
            if (!push(stack, t.number)) return false;
            ++i;
            break;
        case Token::Kind::op:
            if (!applyOperator(t.op, stack)) return false;
            ++i;
            break;
        case Token::Kind::proc: {
            // A procedure is not a stack value. It has to be followed directly by if, or by a
            // second procedure and ifelse; anything else fails.
            if (i + 1 >= tokens.size()) return false;
            const Token& next = tokens[i + 1];
            if (next.kind == Token::Kind::op && next.op == "if") {
                const auto cond = pop(stack);
                if (!cond) return false;
                if (*cond != 0 && !execute(*t.proc, steps, stack)) return false;
                i += 2;
                break;
            }
            if (i + 2 >= tokens.size() || next.kind != Token::Kind::proc ||
                tokens[i + 2].kind != Token::Kind::op || tokens[i + 2].op != "ifelse")
                return false;
            const auto cond = pop(stack);
            if (!cond) return false;
            // The first procedure is the true branch. The other one is skipped without costing any
            // steps.
            if (!execute(*(*cond != 0 ? t.proc : next.proc), steps, stack)) return false;
            i += 3;
            break;
        }
        }
    }
    return true;
}

std::optional<std::vector<double>> run(const Program& program, const std::vector<double>& inputs, int outputCount) {
    if (!program.usable || inputs.size() > kMaxStack) return std::nullopt;
    std::vector<double> stack = inputs;
    stack.reserve(64);
    int steps = 0;
    if (!execute(program.tokens, steps, stack)) return std::nullopt;
    // Too few values is a failure, while surplus ones below the results are ignored: 1 2 3 with
    // two outputs gives 2 and 3.
    if (outputCount < 1 || stack.size() < size_t(outputCount)) return std::nullopt;
    return std::vector<double>(stack.end() - outputCount, stack.end());
}

// Parses anew on each call; for repeated evaluation keep the Program and call run.
std::optional<std::vector<double>> evaluate(std::string_view program, const std::vector<double>& inputs,
                                            int outputCount) {
    return run(parse(program), inputs, outputCount);
}

}  // namespace PDFFunction4
