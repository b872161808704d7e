#include "VeziDova/text/SharedFaces.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

namespace EmbeddedFontImport {

namespace {

// The faces handed out by sharedFace, by content id, held weakly: a face
// goes when its last owner lets it go, and the entries of faces gone are
// swept out whenever the table has doubled since the last sweep.
struct SharedFaces {
    std::mutex lock;
    std::unordered_multimap<std::string, std::weak_ptr<const Extracted>> byId;
    size_t sweepAt = 1024;

    void sweepLocked() {
        std::erase_if(byId, [](const auto& entry) { return entry.second.expired(); });
        sweepAt = std::max<size_t>(1024, byId.size() * 2);
    }
};

SharedFaces& sharedFaces() {
    static SharedFaces* const faces = new SharedFaces;  // lives as long as the process
    return *faces;
}

}  // namespace

std::shared_ptr<const Extracted> sharedFace(Extracted face) {
    SharedFaces& faces = sharedFaces();
    std::lock_guard<std::mutex> guard(faces.lock);
    const auto [first, last] = faces.byId.equal_range(face.contentId);
    for (auto it = first; it != last; ++it)
        if (auto held = it->second.lock(); held && *held == face) return held;
    if (faces.byId.size() >= faces.sweepAt) faces.sweepLocked();
    auto made = std::make_shared<const Extracted>(std::move(face));
    faces.byId.emplace(made->contentId, made);
    return made;
}

size_t sharedFacesHeld() {
    SharedFaces& faces = sharedFaces();
    std::lock_guard<std::mutex> guard(faces.lock);
    faces.sweepLocked();
    return faces.byId.size();
}

}  // namespace EmbeddedFontImport
