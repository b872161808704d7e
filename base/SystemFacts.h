#pragma once
// Facts about the machine and the running program that the core needs: memory
// budgets, worker counts, the resource folder beside the executable and the
// user's interface language. Each function asks the system afresh; none fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Installed physical memory. Falls back to MemTotal of /proc/meminfo, then to
// 8 GiB, so budgets derived from it stay sensible in a sandbox that hides both.
uint64_t physicalMemoryBytes();

// Online logical processors; at least 1.
unsigned processorCount();

// Distinct physical cores (hyper-threads of one core count once); at least 1.
// Falls back to processorCount() when the topology cannot be read.
unsigned physicalCoreCount();

// The running executable (/proc/self/exe resolved); empty when it cannot be read.
std::filesystem::path executablePath();

// The folder holding the executable; empty when the executable is unknown.
std::filesystem::path executableDirectory();

// The folder of the shared library or program whose code holds `address`:
// a library's own folder, or the executable's (whose entry in the loader's
// list has no name, whatever path the program was started by).
std::filesystem::path folderHoldingCode(const void* address);

// The user's preferred interface languages, most preferred first, as language
// tags such as "ja-JP" or "en". Read from LANGUAGE (a colon-separated list),
// then LC_ALL, LC_MESSAGES and LANG; codeset and modifier are dropped ("ja_JP.UTF-8@x"
// → "ja-JP"), "C" and "POSIX" (with any codeset) stand for "en", and any entry
// holding characters other than ASCII letters, digits, '_' and '-' is skipped.
// A tag appears once; the list is never empty ("en" when nothing names a
// language). Only "en" when no locale is set (LC_ALL, else LC_MESSAGES, else
// LANG) or when that locale's characters are not UTF-8 (C, POSIX, or a codeset
// such as ISO-8859-1 or eucJP): such a console shows English text only.
// preferredLanguages() is also only "en" when the console does not take UTF-8
// (consoleTakesUtf8 of base/ConsoleText.h), whatever the locale's name says.
std::vector<std::string> preferredLanguages();
std::vector<std::string> preferredLanguagesFrom(const std::function<const char*(const char*)>& getenv);

// Whether text in UTF-8 shows as it should under the named locale: its
// codeset is UTF-8, or it names a language without a codeset (C and POSIX
// alone mean ASCII). A modifier ("@euro") is ignored.
bool localeNameTakesUtf8(std::string_view locale);

// Parsers behind the functions above, taking the file text, for tests.
// MemTotal of /proc/meminfo in bytes; nothing when absent, malformed or overflowing.
std::optional<uint64_t> memTotalBytesFromMeminfo(std::string_view text);
// Distinct (physical id, core id) pairs of /proc/cpuinfo; nothing when the text
// names no processor with both fields.
std::optional<unsigned> physicalCoreCountFromCpuinfo(std::string_view text);

}  // namespace base
