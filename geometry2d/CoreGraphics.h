#pragma once
// Plain 2-D value types for the core: an affine transform, a vector, a point,
// a size and a rectangle. Equality is component-wise IEEE comparison, so a NaN
// component makes a value unequal to itself and +0 equals -0.

struct CGAffineTransform;

struct CGVector {
    double dx = 0;
    double dy = 0;

    constexpr CGVector() = default;
    constexpr CGVector(double dx_, double dy_) : dx(dx_), dy(dy_) {}
    bool operator==(const CGVector&) const = default;
};

struct CGPoint {
    double x = 0;
    double y = 0;

    constexpr CGPoint() = default;
    constexpr CGPoint(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const CGPoint&) const = default;

    // The point mapped by t: (a·x + c·y + tx, b·x + d·y + ty).
    constexpr CGPoint applying(const CGAffineTransform& t) const;
};

struct CGSize {
    double width = 0;
    double height = 0;

    constexpr CGSize() = default;
    constexpr CGSize(double width_, double height_) : width(width_), height(height_) {}
    bool operator==(const CGSize&) const = default;
};

// A rectangle may have a negative width or height; the accessors below read
// it as the rectangle it spans, whichever corner the origin is.
struct CGRect {
    CGPoint origin;
    CGSize size;

    constexpr CGRect() = default;
    constexpr CGRect(CGPoint origin_, CGSize size_) : origin(origin_), size(size_) {}
    constexpr CGRect(double x, double y, double width, double height) : origin(x, y), size(width, height) {}
    bool operator==(const CGRect&) const = default;

    constexpr double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    constexpr double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    constexpr double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    constexpr double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
    // No area: a zero (or NaN) width or height.
    constexpr bool isEmpty() const { return !(width() > 0) || !(height() > 0); }
    // Half-open: the minimum edges belong to the rectangle, the maximum ones do not.
    constexpr bool contains(CGPoint p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
};

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty): the row vector (x, y, 1)
// times the matrix with rows (a, b, 0), (c, d, 0), (tx, ty, 1).
struct CGAffineTransform {
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    double tx = 0;
    double ty = 0;

    constexpr CGAffineTransform() = default;
    constexpr CGAffineTransform(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    bool operator==(const CGAffineTransform&) const = default;

    static const CGAffineTransform identity;
    static constexpr CGAffineTransform makeIdentity() { return {1, 0, 0, 1, 0, 0}; }
    static constexpr CGAffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static constexpr CGAffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static CGAffineTransform rotation(double radians);

    // This transform followed by t2.
    constexpr CGAffineTransform concatenating(const CGAffineTransform& t2) const {
        return {a * t2.a + b * t2.c,
                a * t2.b + b * t2.d,
                c * t2.a + d * t2.c,
                c * t2.b + d * t2.d,
                tx * t2.a + ty * t2.c + t2.tx,
                tx * t2.b + ty * t2.d + t2.ty};
    }
    // A translation by (x, y) applied before this transform.
    constexpr CGAffineTransform translatedBy(double x, double y) const {
        return {a, b, c, d, tx + a * x + c * y, ty + b * x + d * y};
    }
    // A rotation applied before this transform.
    CGAffineTransform rotatedBy(double radians) const;
    // The inverse; the identity (not this transform) when the determinant is 0.
    // A NaN determinant is not 0 and yields NaN components.
    CGAffineTransform inverted() const;
};

inline constexpr CGAffineTransform CGAffineTransform::identity = CGAffineTransform::makeIdentity();

constexpr CGPoint CGPoint::applying(const CGAffineTransform& t) const {
    return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}
