/*
 * Converts between clock times and ISO 8601 text using only calendar arithmetic. Both formatters
 * round down to their unit, share one routine for the date and time of day, and add the fraction
 * and zone letter themselves. The parser moves a cursor through the text once, checks field ranges
 * as it goes, then the calendar date, and last whether the clock can hold the result. Its first
 * failure ends the parse with nothing.
 */
#include "base/IsoTime.h"

#include <cstdint>

namespace base {
namespace {

using std::chrono::system_clock;

// width is a minimum and does not count the sign: -5 at width 4 gives "-0005", and a longer number
// is written whole.
void appendPadded(std::string& out, int64_t v, int width) {
    if (v < 0) {
        out.push_back('-');
        v = -v;
    }
    char buf[24];
    int n = 0;
    // Digits come out lowest first, so they are buffered and copied backwards. The body runs at
    // least once, which gives zero its one digit.
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(buf[--n]);
}

// Date and time of day without the trailing zone designator. The calendar
// arithmetic of <chrono> is proleptic Gregorian and never consults the zone.
void appendDateTime(std::string& out, std::chrono::sys_seconds secs) {
    // Truncation would go wrong before 1970: one second before the epoch must be day -1 with sod
    // 86399, that is 23:59:59.
    auto day = std::chrono::floor<std::chrono::days>(secs);
    std::chrono::year_month_day ymd{day};
    int64_t sod = (secs - day).count();  // 0 ..< 86400 because of floor
    appendPadded(out, static_cast<int>(ymd.year()), 4);
    out.push_back('-');
    appendPadded(out, static_cast<unsigned>(ymd.month()), 2);
    out.push_back('-');
    appendPadded(out, static_cast<unsigned>(ymd.day()), 2);
    out.push_back('T');
    appendPadded(out, sod / 3600, 2);
    out.push_back(':');
    appendPadded(out, sod / 60 % 60, 2);
    out.push_back(':');
    appendPadded(out, sod % 60, 2);
}

// Forward-only reader. A failed take or digits leaves i where it was, and i never passes s.size(),
// so the subtraction in digits cannot wrap.
struct Cursor {
    std::string_view s;
    size_t i = 0;

    bool atEnd() const { return i >= s.size(); }
    bool take(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool takeEither(char a, char b) { return take(a) || take(b); }
    // Exactly n decimal digits.
    std::optional<int> digits(int n) {
        if (s.size() - i < static_cast<size_t>(n)) return std::nullopt;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        i += n;
        return v;
    }
};

}  // namespace

std::string iso8601UTC(system_clock::time_point t) {
    std::string out;
    out.reserve(20);
    appendDateTime(out, std::chrono::floor<std::chrono::seconds>(t));
    out.push_back('Z');
    return out;
}

std::string iso8601UTCMillis(system_clock::time_point t) {
    auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
    // Seconds are floored from ms, so the remainder is 0 to 999 even before 1970: -1 ms gives
    // second -1 and ".999".
    auto secs = std::chrono::floor<std::chrono::seconds>(ms);
    std::string out;
    out.reserve(24);
    appendDateTime(out, secs);
    out.push_back('.');
    appendPadded(out, (ms - secs).count(), 3);
    out.push_back('Z');
    return out;
}

std::optional<system_clock::time_point> parseIso8601(std::string_view text) {
    Cursor c{text};
    auto year = c.digits(4);
    if (!year || !c.take('-')) return std::nullopt;
    auto month = c.digits(2);
    if (!month || !c.take('-')) return std::nullopt;
    auto day = c.digits(2);
    if (!day || !c.takeEither('T', 't')) return std::nullopt;
    auto hour = c.digits(2);
    if (!hour || !c.take(':')) return std::nullopt;
    auto minute = c.digits(2);
    if (!minute || !c.take(':')) return std::nullopt;
    auto second = c.digits(2);
    if (!second) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    int64_t nanos = 0;
    if (c.takeEither('.', ',')) {
        size_t start = c.i;
        // The first digit is worth 100,000,000 ns, so ".25" adds 200,000,000 and 50,000,000. From
        // the tenth digit on scale is 0: digits are consumed but add nothing.
        int64_t scale = 100000000;
        while (!c.atEnd() && text[c.i] >= '0' && text[c.i] <= '9') {
            nanos += (text[c.i] - '0') * scale;
            scale /= 10;
            ++c.i;
        }
        if (c.i == start) return std::nullopt;
    }

    int64_t offsetSeconds = 0;
    if (c.takeEither('Z', 'z')) {
        // UTC
    } else if (!c.atEnd() && (text[c.i] == '+' || text[c.i] == '-')) {
        int sign = text[c.i] == '-' ? -1 : 1;
        ++c.i;
        auto oh = c.digits(2);
        if (!oh) return std::nullopt;
        // The result is ignored because the colon is optional.
        c.take(':');
        auto om = c.digits(2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        // Local time is ahead of UTC for a positive offset, so this is subtracted below:
        // 12:00+02:00 gives 7200 and ends as 10:00 UTC.
        offsetSeconds = sign * (int64_t(*oh) * 3600 + int64_t(*om) * 60);
    } else {
        return std::nullopt;
    }
    if (!c.atEnd()) return std::nullopt;

    std::chrono::year_month_day ymd{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                    std::chrono::day(static_cast<unsigned>(*day))};
    // Rejects month 13 or 30 February before the conversion to sys_days, which needs a valid date.
    if (!ymd.ok()) return std::nullopt;
    // Years 0000..9999 keep this far inside int64_t seconds.
    int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
    // Second 60 needs no special case: 23:59:60 sums to 86400, the start of the next day.
    int64_t secs = days * 86400 + int64_t(*hour) * 3600 + int64_t(*minute) * 60 + *second - offsetSeconds;

    // system_clock counts nanoseconds here, which spans only about 1677..2262.
    using Dur = system_clock::duration;
    constexpr int64_t kTicksPerSecond = std::chrono::duration_cast<Dur>(std::chrono::seconds(1)).count();
    // A second is held back at both ends so that neither the multiplication nor adding the
    // fraction can overflow.
    constexpr int64_t kMaxSecs = Dur::max().count() / kTicksPerSecond - 1;
    constexpr int64_t kMinSecs = Dur::min().count() / kTicksPerSecond + 1;
    if (secs > kMaxSecs || secs < kMinSecs) return std::nullopt;
    Dur sub = std::chrono::duration_cast<Dur>(std::chrono::nanoseconds(nanos));
    return system_clock::time_point(Dur(secs * kTicksPerSecond) + sub);
}

}  // namespace base
