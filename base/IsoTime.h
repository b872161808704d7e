#pragma once
// ISO 8601 timestamps in UTC, independent of the time zone and locale of the
// machine: the debug log, file metadata and dates written into exports must
// read the same everywhere.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// "2026-12-17T19:24:44Z": whole seconds, rounded down (also before 1970).
std::string iso8601UTC(std::chrono::system_clock::time_point t);

// "2026-12-17T19:24:44.123Z": milliseconds, rounded down.
std::string iso8601UTCMillis(std::chrono::system_clock::time_point t);

// Reads "YYYY-MM-DDThh:mm:ss", optionally followed by a fraction of a second
// ('.' or ',' and one or more digits; digits past nanoseconds are dropped),
// then "Z" or an offset "+hh:mm" / "-hh:mm" (also "+hhmm"). 'T' and 'Z' may be
// lower case. A leap second ("23:59:60") reads as the first second of the next
// minute. Nothing for anything else: missing offset, impossible dates
// ("2025-02-29"), trailing text, or times the clock cannot represent.
std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text);

}  // namespace base
