#pragma once
// Texts the system hands back in fixed buffers of UTF-16 units.

#include <optional>
#include <span>
#include <string>

// The units before the first 0 (the whole buffer without one), decoded; with
// repair an invalid sequence becomes U+FFFD, without it the result is absent.
std::optional<std::string> utf16ZeroTerminatedWin(std::span<const char16_t> buffer, bool repair = true);
