#include "VeziDova/import/svg/SVGPathData.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "VeziDova/import/svg/SVGColor.h"
#include "base/WhiteSpace.h"

namespace SVGPathData {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kCubicSteps = 32;
constexpr int kQuadraticSteps = 24;

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isCommandLetter(char c) {
    static const std::string_view letters = "MmLlHhVvCcSsQqTtAaZz";
    return letters.find(c) != std::string_view::npos;
}

bool isFinite(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

CGPoint cubicAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

CGPoint quadraticAt(CGPoint p0, CGPoint p1, CGPoint p2, double t) {
    const double u = 1 - t;
    const double a = u * u, b = 2 * u * t, c = t * t;
    return {a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y};
}

CGPoint reflected(std::optional<CGPoint> control, CGPoint about) {
    if (!control) return about;
    return {2 * about.x - control->x, 2 * about.y - control->y};
}

// The numbers one command takes, in order; flags where `flags` says so.
bool scanArguments(Scanner& s, size_t count, std::initializer_list<size_t> flagIndices, double* out) {
    for (size_t i = 0; i < count; ++i) {
        const bool flag = std::find(flagIndices.begin(), flagIndices.end(), i) != flagIndices.end();
        const std::optional<double> v = flag ? scanFlag(s) : scanNumber(s);
        if (!v) return false;
        out[i] = *v;
    }
    return true;
}

}  // namespace

void skipSeparators(Scanner& s) {
    while (s.pos < s.text.size() && isSeparator(s.text[s.pos])) ++s.pos;
}

bool numberAhead(const Scanner& scanner) {
    Scanner s = scanner;
    skipSeparators(s);
    if (s.pos >= s.text.size()) return false;
    const char c = s.text[s.pos];
    return isDigit(c) || c == '+' || c == '-' || c == '.';
}

std::optional<double> scanNumber(Scanner& s) {
    skipSeparators(s);
    const std::string_view t = s.text;
    const size_t start = s.pos;
    size_t i = start;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t intStart = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    const bool intDigits = i > intStart;
    bool fracDigits = false;
    if (i < t.size() && t[i] == '.') {
        if (i + 1 < t.size() && isDigit(t[i + 1])) {
            i += 1;
            while (i < t.size() && isDigit(t[i])) ++i;
            fracDigits = true;
        } else if (intDigits) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (!intDigits && !fracDigits) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && isDigit(t[j])) {
            while (j < t.size() && isDigit(t[j])) ++j;
            i = j;
        }
    }
    const std::optional<double> v = SVGColor::decimalNumber(t.substr(start, i - start));
    if (!v) return std::nullopt;
    s.pos = i;
    return v;
}

std::optional<double> scanFlag(Scanner& s) {
    skipSeparators(s);
    if (s.pos >= s.text.size()) return std::nullopt;
    const char c = s.text[s.pos];
    if (c != '0' && c != '1') return std::nullopt;
    ++s.pos;
    return c == '1' ? 1.0 : 0.0;
}

void appendVertex(CGPoint point, std::vector<FineVertex>& vertices, bool& started, CGPoint& current) {
    if (!started || vertices.empty()) {
        vertices.push_back({point, 0});
        started = true;
    } else {
        vertices.push_back({point, vertices.back().len + std::hypot(point.x - current.x, point.y - current.y)});
    }
    current = point;
}

void appendVertex(const std::vector<CGPoint>& points, std::vector<FineVertex>& vertices, bool& started,
                  CGPoint& current) {
    for (const CGPoint& p : points) appendVertex(p, vertices, started, current);
}

double signedAngle(CGVector u, CGVector v) {
    const double dot = u.dx * v.dx + u.dy * v.dy;
    const double lengths = std::max(std::hypot(u.dx, u.dy) * std::hypot(v.dx, v.dy), 1e-12);
    const double angle = std::acos(std::clamp(dot / lengths, -1.0, 1.0));
    return u.dx * v.dy < u.dy * v.dx ? -angle : angle;
}

std::vector<CGPoint> arcPoints(CGPoint current, double rx, double ry, double rotationDegrees, double largeArc,
                               double sweep, CGPoint end) {
    if (end == current) return {};
    if (std::abs(rx) < 1e-9 || std::abs(ry) < 1e-9) return {end};
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = rotationDegrees * kPi / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (current.x - end.x) / 2, dy = (current.y - end.y) / 2;
    const double x1p = cs * dx + sn * dy;
    const double y1p = -sn * dx + cs * dy;
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double k = 0;
    if (den > 1e-12) {
        k = std::sqrt(std::max((rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p) / den, 0.0));
        if (largeArc == sweep) k = -k;
    }
    const double cxp = k * rx * y1p / ry;
    const double cyp = -k * ry * x1p / rx;
    const CGVector u((x1p - cxp) / rx, (y1p - cyp) / ry);
    const CGVector v((-x1p - cxp) / rx, (-y1p - cyp) / ry);
    double theta1 = std::acos(std::clamp(u.dx / std::max(std::hypot(u.dx, u.dy), 1e-12), -1.0, 1.0));
    if (u.dy < 0) theta1 = -theta1;
    double dtheta = signedAngle(u, v);
    if (sweep == 0 && dtheta > 0) dtheta -= 2 * kPi;
    if (sweep == 1 && dtheta < 0) dtheta += 2 * kPi;
    // Written so that a NaN angle (radii beyond what a double squares) takes
    // the fewest segments instead of an undefined count.
    double steps = std::ceil(std::abs(dtheta) / 0.1);
    if (!(steps >= 4)) steps = 4;
    if (steps > 128) steps = 128;
    const int n = static_cast<int>(steps);
    const double midX = (current.x + end.x) / 2, midY = (current.y + end.y) / 2;
    const double centreX = cs * cxp - sn * cyp + midX;
    const double centreY = sn * cxp + cs * cyp + midY;
    std::vector<CGPoint> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const double theta = theta1 + i * dtheta / n;
        const double ct = std::cos(theta), st = std::sin(theta);
        out.emplace_back(cs * rx * ct - sn * ry * st + centreX, sn * rx * ct + cs * ry * st + centreY);
    }
    return out;
}

namespace {

// Where each subpath begins in the vertex list, and whether a close command
// ended it.
struct SubpathMark {
    size_t first = 0;
    bool closed = false;
};

std::vector<FineVertex> parseMarked(std::string_view data, std::vector<SubpathMark>& marks) {
    Scanner s{data, 0};
    std::vector<FineVertex> vertices;
    bool started = false;
    CGPoint current;
    CGPoint subpathStart;
    std::optional<char> previous;
    std::optional<CGPoint> lastCubic;
    std::optional<CGPoint> lastQuadratic;
    while (vertices.size() < kMaxVertices) {
        skipSeparators(s);
        char command;
        if (s.pos < data.size() && isCommandLetter(data[s.pos])) {
            command = data[s.pos++];
        } else {
            if (!previous || *previous == 'Z' || *previous == 'z' || !numberAhead(s)) break;
            command = *previous == 'M' ? 'L' : *previous == 'm' ? 'l' : *previous;
        }
        // Drawing on after a close starts a new subpath at the closing point.
        if (previous && (*previous == 'Z' || *previous == 'z') && std::string_view("MmZz").find(command) == std::string_view::npos &&
            !vertices.empty())
            marks.push_back({vertices.size() - 1, false});
        const bool relative = command >= 'a' && command <= 'z';
        const CGPoint base = relative ? current : CGPoint();
        auto at = [&](double x, double y) { return CGPoint(base.x + x, base.y + y); };
        double n[7];
        std::optional<CGPoint> nextCubic;
        std::optional<CGPoint> nextQuadratic;
        switch (command) {
            case 'M':
            case 'm': {
                if (!scanArguments(s, 2, {}, n)) return vertices;
                const CGPoint p = at(n[0], n[1]);
                marks.push_back({vertices.size(), false});
                vertices.push_back({p, started && !vertices.empty() ? vertices.back().len : 0});
                started = true;
                current = p;
                subpathStart = p;
                break;
            }
            case 'L':
            case 'l':
                if (!scanArguments(s, 2, {}, n)) return vertices;
                appendVertex(at(n[0], n[1]), vertices, started, current);
                break;
            case 'H':
            case 'h':
                if (!scanArguments(s, 1, {}, n)) return vertices;
                appendVertex(CGPoint(base.x + n[0], current.y), vertices, started, current);
                break;
            case 'V':
            case 'v':
                if (!scanArguments(s, 1, {}, n)) return vertices;
                appendVertex(CGPoint(current.x, base.y + n[0]), vertices, started, current);
                break;
            case 'C':
            case 'c':
            case 'S':
            case 's': {
                const bool smooth = command == 'S' || command == 's';
                if (!scanArguments(s, smooth ? 4 : 6, {}, n)) return vertices;
                const CGPoint p0 = current;
                const bool follows = previous && std::string_view("CcSs").find(*previous) != std::string_view::npos;
                const CGPoint c1 = smooth ? (follows ? reflected(lastCubic, p0) : p0) : at(n[0], n[1]);
                const double* rest = smooth ? n : n + 2;
                const CGPoint c2 = at(rest[0], rest[1]);
                const CGPoint p3 = at(rest[2], rest[3]);
                for (int i = 1; i <= kCubicSteps; ++i)
                    appendVertex(cubicAt(p0, c1, c2, p3, double(i) / kCubicSteps), vertices, started, current);
                nextCubic = c2;
                break;
            }
            case 'Q':
            case 'q':
            case 'T':
            case 't': {
                const bool smooth = command == 'T' || command == 't';
                if (!scanArguments(s, smooth ? 2 : 4, {}, n)) return vertices;
                const CGPoint p0 = current;
                const bool follows = previous && std::string_view("QqTt").find(*previous) != std::string_view::npos;
                const CGPoint c = smooth ? (follows ? reflected(lastQuadratic, p0) : p0) : at(n[0], n[1]);
                const CGPoint p2 = smooth ? at(n[0], n[1]) : at(n[2], n[3]);
                for (int i = 1; i <= kQuadraticSteps; ++i)
                    appendVertex(quadraticAt(p0, c, p2, double(i) / kQuadraticSteps), vertices, started, current);
                nextQuadratic = c;
                break;
            }
            case 'A':
            case 'a':
                if (!scanArguments(s, 7, {3, 4}, n)) return vertices;
                appendVertex(arcPoints(current, n[0], n[1], n[2], n[3], n[4], at(n[5], n[6])), vertices, started,
                             current);
                break;
            default:  // Z, z
                appendVertex(subpathStart, vertices, started, current);
                if (!marks.empty()) marks.back().closed = true;
                break;
        }
        lastCubic = nextCubic;
        lastQuadratic = nextQuadratic;
        previous = command;
    }
    return vertices;
}

}  // namespace

std::vector<FineVertex> parse(std::string_view data) {
    std::vector<SubpathMark> marks;
    return parseMarked(data, marks);
}

std::vector<Subpath> subpaths(std::string_view data) {
    std::vector<SubpathMark> marks;
    const std::vector<FineVertex> v = parseMarked(data, marks);
    // An outline longer than a double holds is of no use anywhere.
    if (v.empty() || !std::isfinite(v.back().len)) return {};
    // Data that does not begin with a move begins at its first point.
    if (marks.empty() || marks.front().first > 0) marks.insert(marks.begin(), SubpathMark{0, false});
    size_t total = 0;
    std::vector<Subpath> out;
    for (size_t m = 0; m < marks.size(); ++m) {
        const size_t end = m + 1 < marks.size() ? marks[m + 1].first : v.size();
        Subpath sub;
        sub.closed = marks[m].closed;
        for (size_t i = marks[m].first; i < end && i < v.size(); ++i) {
            if (!isFinite(v[i].pt)) return {};
            if (sub.points.empty() || !(v[i].pt == sub.points.back())) sub.points.push_back(v[i].pt);
        }
        // The closing point repeats the first.
        if (sub.closed && sub.points.size() > 1 && sub.points.back() == sub.points.front()) sub.points.pop_back();
        if (sub.points.size() < 2) continue;
        total += sub.points.size();
        out.push_back(std::move(sub));
    }
    // Past this many points every subpath keeps an even share of its own.
    if (total > kMaxSubpathPoints) {
        const size_t stride = (total + kMaxSubpathPoints - 1) / kMaxSubpathPoints;
        for (Subpath& sub : out) {
            std::vector<CGPoint> kept;
            for (size_t i = 0; i < sub.points.size(); i += stride) kept.push_back(sub.points[i]);
            if (kept.size() < 3 && sub.points.size() >= 3)
                kept = {sub.points.front(), sub.points[sub.points.size() / 2], sub.points.back()};
            sub.points = std::move(kept);
        }
    }
    return out;
}

std::vector<CGPoint> sampledPoints(std::string_view data) {
    const std::vector<FineVertex> v = parse(data);
    if (v.size() < 2) return {};
    const double total = v.back().len;
    if (!std::isfinite(total) || !(total > 0)) return {};
    const int n = static_cast<int>(std::clamp(std::ceil(total / 6.0), 8.0, 240.0));
    std::vector<CGPoint> out;
    out.reserve(static_cast<size_t>(n) + 1);
    size_t k = 0;
    for (int j = 0; j <= n; ++j) {
        const double s = j * total / n;
        while (k + 2 < v.size() && v[k + 1].len < s) ++k;
        const double d = v[k + 1].len - v[k].len;
        const double t = d > 1e-12 ? (s - v[k].len) / d : 0.0;
        const CGPoint p(v[k].pt.x + t * (v[k + 1].pt.x - v[k].pt.x), v[k].pt.y + t * (v[k + 1].pt.y - v[k].pt.y));
        // A coordinate past what a double holds makes the whole outline unusable.
        if (!isFinite(p)) return {};
        out.push_back(p);
    }
    return out;
}

bool isClosed(std::string_view data) {
    const std::string_view t = base::trimWhiteSpaceAndNewlines(data);
    return !t.empty() && (t.back() == 'z' || t.back() == 'Z');
}

}  // namespace SVGPathData
