#pragma once
// Whole-file reads and crash-safe writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The file's bytes, or nothing (with a reason in *error) when it cannot be read
// or is larger than maxBytes.
std::optional<std::string> readFile(const std::filesystem::path& path, uint64_t maxBytes = UINT64_MAX,
                                    std::string* error = nullptr);

// Writes the bytes to a temporary file beside the target, flushes it to disk
// and renames it over the target, so the target holds either its old or its new
// content, never a torn mix. On failure the target is left untouched.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

}  // namespace base
