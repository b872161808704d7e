#include "testsupport/ToolTestFixture.h"

#include <fstream>
#include <string>

#include "testsupport/StrictTests.h"

namespace testsupport {

void ToolTestFixture::prepare(const std::filesystem::path& tool) {
    const std::string name = tool.filename().string();
    ORV_REQUIRE(std::filesystem::exists(tool),
                name + " is not built (" + tool.string() + "); build the " + name + " target");
    scratch_.emplace(name);
    dir = scratch_->path();
}

void ToolTestFixture::write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace testsupport
