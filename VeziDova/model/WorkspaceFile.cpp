#include "VeziDova/model/WorkspaceFile.h"

#include <exception>

#include "base/FileIO.h"

namespace RiduCodec {

FileWrite writeFile(const Workspace& workspace, const std::filesystem::path& path, uint64_t maxBytes,
                    const std::function<void(std::string_view)>& seen, std::error_code* failure) {
    struct TooLarge {};
    try {
        const bool wrote = base::writeFileAtomically(
            path,
            [&](const std::function<void(std::string_view)>& write) {
                uint64_t total = 0;
                encodeTo(workspace, [&](std::string_view piece) {
                    total += piece.size();
                    if (total > maxBytes) throw TooLarge{};
                    if (seen) seen(piece);
                    write(piece);
                });
            },
            nullptr, failure);
        return wrote ? FileWrite::written : FileWrite::failed;
    } catch (const TooLarge&) {
        if (failure) *failure = std::make_error_code(std::errc::file_too_large);
        return FileWrite::tooLarge;
    } catch (const std::exception&) {
        return FileWrite::failed;
    }
}

}  // namespace RiduCodec
