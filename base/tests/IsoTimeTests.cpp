// ctest-labels: model
#include "base/IsoTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

using namespace std::chrono;
using TimePoint = system_clock::time_point;

// Builds the expected time points without the functions being tested. sys_days counts days from
// 1970-01-01 in UTC, so the result does not depend on the machine's time zone.
TimePoint at(year_month_day ymd, hours h, minutes m, seconds s, milliseconds ms = milliseconds(0)) {
    return TimePoint(sys_days(ymd).time_since_epoch() + h + m + s + ms);
}

TEST(IsoTime, FormatsUtc) {
    TimePoint t = at(year(2026) / 12 / 17, hours(19), minutes(24), seconds(44), milliseconds(123));
    EXPECT_EQ(base::iso8601UTC(t), "2026-12-17T19:24:44Z");
    EXPECT_EQ(base::iso8601UTCMillis(t), "2026-12-17T19:24:44.123Z");
    EXPECT_EQ(base::iso8601UTCMillis(t + microseconds(999)), "2026-12-17T19:24:44.123Z");  // truncated, not rounded
    EXPECT_EQ(base::iso8601UTC(TimePoint()), "1970-01-01T00:00:00Z");
    EXPECT_EQ(base::iso8601UTCMillis(at(year(2024) / 2 / 29, hours(23), minutes(59), seconds(59), milliseconds(7))),
              "2024-02-29T23:59:59.007Z");
    EXPECT_EQ(base::iso8601UTC(at(year(2000) / 1 / 1, hours(0), minutes(0), seconds(0))), "2000-01-01T00:00:00Z");
}

TEST(IsoTime, TimesBeforeTheEpochRoundDown) {
    // Cutting toward zero would turn -1 ms into second 0 of 1970. Rounding down gives second -1,
    // which is 23:59:59, and leaves -1 - (-1000) = 999 milliseconds.
    TimePoint t = TimePoint() - milliseconds(1);
    EXPECT_EQ(base::iso8601UTC(t), "1969-12-31T23:59:59Z");
    EXPECT_EQ(base::iso8601UTCMillis(t), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(base::iso8601UTC(at(year(1900) / 3 / 1, hours(12), minutes(0), seconds(0))), "1900-03-01T12:00:00Z");
}

TEST(IsoTime, IgnoresTheMachineTimeZone) {
    TimePoint t = at(year(2026) / 12 / 31, hours(23), minutes(30), seconds(0));
    const char* old = std::getenv("TZ");
    // getenv returns a pointer into the environment, which setenv may invalidate, so the value is
    // copied before TZ changes.
    std::string saved = old ? old : "";
    // The POSIX sign is inverted: JST-9 is nine hours ahead of UTC. Local time would read 08:30 on
    // 2027-01-01, so a mix-up of local time and UTC changes even the year.
    setenv("TZ", "JST-9", 1);  // POSIX form: needs no zone database
    tzset();
    std::string text = base::iso8601UTC(t);
    auto parsed = base::parseIso8601("2026-12-31T23:30:00Z");
    // The old zone comes back before the checks, so later tests in this process see it again. A TZ
    // that was not set is removed, since an empty value is not the same as none.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    EXPECT_EQ(text, "2026-12-31T23:30:00Z");
    EXPECT_EQ(parsed, t);
}

TEST(IsoTime, ParsesOffsetsAndFractions) {
    // This variable hides the namespace of the same name, yet base::parseIso8601 below still
    // compiles, because a name before :: is looked up among namespaces and types only.
    const TimePoint base = at(year(2026) / 12 / 17, hours(19), minutes(24), seconds(44));
    struct Case {
        const char* text;
        TimePoint expected;
    };
    const Case cases[] = {
        {"2026-12-17T19:24:44Z", base},
        {"2026-12-17t19:24:44z", base},
        {"2026-12-17T19:24:44.123Z", base + milliseconds(123)},
        {"2026-12-17T19:24:44,5Z", base + milliseconds(500)},
        {"2026-12-17T19:24:44.000000001Z", base + nanoseconds(1)},
        {"2026-12-17T19:24:44.1234567899999Z", base + nanoseconds(123456789)},  // past nanoseconds dropped
        {"2026-12-18T04:24:44+09:00", base},
        {"2026-12-18T04:24:44+0900", base},
        {"2026-12-17T13:54:44-05:30", base},
        {"2026-12-17T19:24:44-00:00", base},
        {"2026-12-17T19:24:44.250+01:00", base - hours(1) + milliseconds(250)},
        {"2016-12-31T23:59:60Z", at(year(2017) / 1 / 1, hours(0), minutes(0), seconds(0))},  // leap second
        {"2024-02-29T00:00:00Z", at(year(2024) / 2 / 29, hours(0), minutes(0), seconds(0))},
        {"1969-12-31T23:59:59.999Z", TimePoint() - milliseconds(1)},
    };
    // UTC is the written time minus its offset: 04:24:44 on the 18th at +09:00 and 13:54:44 on the
    // 17th at -05:30 are both 19:24:44 on the 17th. The case with nanoseconds(1) compiles only
    // where system_clock counts that finely, since a conversion that loses precision is not
    // implicit.
    for (const auto& c : cases) {
        auto got = base::parseIso8601(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(IsoTime, RejectsMalformedAndUnrepresentable) {
    const char* rejects[] = {
        "",
        "2026-12-17T19:24:44",         // no zone: ambiguous
        "2026-12-17 19:24:44Z",        // space instead of T
        "2026-12-17T19:24Z",           // no seconds
        "2026-12-17T19:24:44.Z",       // empty fraction
        "2026-12-17T19:24:44Z ",       // trailing text
        " 2026-12-17T19:24:44Z",
        "2026-12-17T19:24:44+09",      // offset without minutes
        "2026-12-17T19:24:44+24:00",
        "2026-12-17T19:24:44+09:60",
        "2025-02-29T00:00:00Z",        // not a leap year
        "2026-13-01T00:00:00Z",
        "2026-00-10T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-12-17T24:00:00Z",
        "2026-12-17T23:60:00Z",
        "2026-12-17T23:59:61Z",
        "26-12-17T19:24:44Z",
        "2026-1-17T19:24:44Z",
        "+2026-12-17T19:24:44Z",
        "9999-12-31T23:59:59Z",        // beyond what the clock can hold
        "1600-01-01T00:00:00Z",
        "2026-12-17T19:24:44Zjunk",
    };
    // A signed 64-bit count of nanoseconds reaches from 1677 to 2262. The texts for 1600 and 9999
    // are well formed but lie outside, and must be refused instead of wrapping to another date.
    for (const char* r : rejects) EXPECT_FALSE(base::parseIso8601(r).has_value()) << r;
}

TEST(IsoTime, FormattedMillisecondsParseBack) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 rng(99);
    // 1700 .. 2200, well inside the clock's range.
    std::uniform_int_distribution<int64_t> ms(-8'520'000'000'000, 7'260'000'000'000);
    for (int i = 0; i < 2000; ++i) {
        TimePoint t{milliseconds(ms(rng))};
        auto back = base::parseIso8601(base::iso8601UTCMillis(t));
        ASSERT_TRUE(back.has_value()) << base::iso8601UTCMillis(t);
        // Equality can hold because the times are whole milliseconds; anything finer would be cut
        // off by the formatting.
        EXPECT_EQ(*back, t);
    }
}

}  // namespace
