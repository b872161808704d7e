/*
 * Scans the attribute text once from left to right and folds each function it finds into a running
 * matrix. parse cuts out a name and its arguments, numbersIn turns the arguments into numbers, and
 * make picks the matrix for the name. No state outlives a call.
 */
#include "VeziDova/import/svg/SVGTransform.h"

#include <unicode/uchar.h>

#include <cmath>

#include "VeziDova/import/svg/SVGColor.h"
#include "base/Utf.h"

namespace SVGTransform {

namespace {

constexpr double kPi = 3.141592653589793;

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

double radians(double degrees) { return degrees * kPi / 180.0; }

std::vector<double> numbersIn(std::string_view text) {
    std::vector<double> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        // A run of separators counts as one, so "10, 20" gives two numbers and a trailing comma
        // adds no empty piece.
        const size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        if (i > start)
            if (const auto v = SVGColor::decimalNumber(text.substr(start, i - start))) out.push_back(*v);
    }
    return out;
}

}  // namespace

CGAffineTransform parse(std::optional<std::string_view> value) {
    if (!value) return CGAffineTransform::identity;
    const std::string_view text = SVGColor::trimSpacesAndTabs(*value);
    CGAffineTransform m = CGAffineTransform::identity;
    size_t i = 0;
    auto skipSeparators = [&] {
        while (i < text.size() && isSeparator(text[i])) ++i;
    };
    while (true) {
        skipSeparators();
        if (i >= text.size()) break;
        const size_t nameStart = i;
        while (i < text.size()) {
            // Decoding moves a copy of the index, so i still stands on the first character that is
            // not a letter when the loop ends.
            size_t next = i;
            if (!u_isalpha(static_cast<UChar32>(base::decodeUtf8(text, next)))) break;
            i = next;
        }
        if (i == nameStart) break;
        const std::string_view name = text.substr(nameStart, i - nameStart);
        skipSeparators();
        if (i >= text.size() || text[i] != '(') break;
        ++i;
        // Without a closing parenthesis the arguments run to the end of the text, so "scale(2"
        // still doubles.
        size_t close = text.find(')', i);
        const std::string_view arguments = text.substr(i, close == std::string_view::npos ? text.npos : close - i);
        i = close == std::string_view::npos ? text.size() : close + 1;
        // The new function goes in front of the product so far; swapping the operands would
        // reverse the order of the list.
        if (const auto t = make(name, numbersIn(arguments))) m = t->concatenating(m);
    }
    return m;
}

std::optional<CGAffineTransform> make(std::string_view name, const std::vector<double>& n) {
    if (name == "matrix") {
        if (n.size() < 6) return std::nullopt;
        return CGAffineTransform(n[0], n[1], n[2], n[3], n[4], n[5]);
    }
    if (n.empty()) return std::nullopt;
    if (name == "translate") return CGAffineTransform::translation(n[0], n.size() > 1 ? n[1] : 0.0);
    if (name == "scale") return CGAffineTransform::scale(n[0], n.size() > 1 ? n[1] : n[0]);
    if (name == "rotate") {
        const double cs = std::cos(radians(n[0]));
        const double sn = std::sin(radians(n[0]));
        // With two numbers the second is ignored and the turn is about the origin.
        if (n.size() < 3) return CGAffineTransform(cs, sn, -sn, cs, 0, 0);
        const double cx = n[1];
        const double cy = n[2];
        // The translation part keeps (cx, cy) in place. For 90 degrees about (10, 0) it is (10,
        // -10): the turn takes (10, 0) to (0, 10), and the shift brings it back.
        return CGAffineTransform(cs, sn, -sn, cs, cx - cx * cs + cy * sn, cy - cx * sn - cy * cs);
    }
    if (name == "skewX") return CGAffineTransform(1, 0, std::tan(radians(n[0])), 1, 0, 0);
    if (name == "skewY") return CGAffineTransform(1, std::tan(radians(n[0])), 0, 1, 0, 0);
    return std::nullopt;
}

CGPoint apply(const CGAffineTransform& t, double x, double y) { return CGPoint(x, y).applying(t); }

}  // namespace SVGTransform
