#pragma once
// The clock and number formats of the timing scenarios: the monotonic clock
// in nanoseconds, the time a loop of calls takes and printf-style figures.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

inline int64_t scenarioNowNsWin() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nanoseconds the body took over the iterations k = 0 … n − 1.
inline int64_t timeIterationsWin(int n, const std::function<void(int)>& body) {
    const int64_t start = scenarioNowNsWin();
    for (int k = 0; k < n; ++k) body(k);
    return scenarioNowNsWin() - start;
}

// One number in a printf format such as "%.3f".
inline std::string fixedWin(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}
