#pragma once
// The axis-aligned extent of points added one at a time, in the precision of
// the caller (float for GPU geometry, double for design geometry). Empty
// until the first point; a NaN coordinate leaves the bounds where std::min
// and std::max put them.

#include <algorithm>

template <class T>
struct Extent {
    T minX{};
    T minY{};
    T maxX{};
    T maxY{};
    bool any = false;

    void add(T x, T y) {
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    T midX() const { return (minX + maxX) / 2; }
    T midY() const { return (minY + maxY) / 2; }
};
