// A workspace written to its file as it is encoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "VeziDova/model/Workspace.h"

namespace RiduCodec {

// How a streamed write of a workspace file ended.
enum class FileWrite { written, tooLarge, failed };

// Writes the workspace to path as encodeTo makes it, through the atomic
// writer, never whole in memory. Once the bytes pass maxBytes the write is
// given up and the file left as it was (tooLarge, EFBIG in *failure): a file
// the program would refuse to open again is not written. Each piece written
// also goes to seen (a caller's hash of the bytes on disk) when one is given;
// *failure gets the reason of a failed write.
FileWrite writeFile(const Workspace& workspace, const std::filesystem::path& path, uint64_t maxBytes,
                    const std::function<void(std::string_view)>& seen = {}, std::error_code* failure = nullptr);

}  // namespace RiduCodec
