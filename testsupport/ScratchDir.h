#pragma once
// A folder of a test's own under the system's temporary folder, removed with
// everything in it when the object goes (folders a test made read-only
// included). Tests running at the same time never share one.
//
//   testsupport::ScratchDir dir("fcs");
//   const auto path = dir.write("a.fcs", bytes);   // dir.path() / "a.fcs"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace testsupport {

class ScratchDir {
public:
    // "orv-TAG-XXXXXX"; a test failure when it cannot be made.
    explicit ScratchDir(std::string_view tag = "test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Writes the bytes to `name` inside the folder, making the folders on
    // the way, and returns the file's path. A test failure when it cannot.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const;
    std::filesystem::path write(const std::filesystem::path& name, std::span<const uint8_t> bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
