#pragma once
// The workspace file: one JSON object holding the layout part (modelled field by
// field by `Workspace`) and the analysis part with every other top-level key,
// kept verbatim in `extras` so that a load and a save lose nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/Layout.h"
#include "base/SharedBytes.h"

struct Workspace {
    // The keys read into fields; no other top-level key is.
    enum class KnownKeys { version, layouts, activeLayout, embeddedFonts };
    static std::string_view toString(KnownKeys key);
    static bool isKnownKey(std::string_view key);

    std::optional<int64_t> version;
    std::optional<std::vector<Layout>> layouts;
    std::optional<int64_t> activeLayout;
    // Embedded font files by font id, written as Base64 (the bytes shared
    // with the document that holds them, not copied).
    std::optional<std::map<std::string, base::SharedBytes>> embeddedFonts;
    JSONObject extras;

    // Reads the top-level object; consumes the tree. Throws coding::DecodingError.
    static Workspace decode(JSONValue& root, coding::Path& path);
    // The top-level object: extras first, then the present fields.
    JSONValue encode() const;

    bool equals(const Workspace& other) const;
    friend bool operator==(const Workspace& a, const Workspace& b) { return a.equals(b); }
};

namespace RiduCodec {

// Reads a workspace file's bytes. When the strict read fails, the bytes are
// parsed again, repaired and read once more; a failure of both throws
// coding::DecodingError naming the key path (the first error when the bytes
// are not JSON at all, else the second).
Workspace decode(std::string_view bytes);

// The file's bytes: compact JSON, keys unsorted. Throws JSONEncodeError when a
// number is not finite; nothing is produced then.
std::string encode(const Workspace& workspace);

// The same bytes handed to sink in pieces as they are written, so that a
// large workspace never stands whole in memory. Throws as encode does, and
// whatever sink throws; the pieces handed on before stay handed on.
void encodeTo(const Workspace& workspace, const std::function<void(std::string_view)>& sink);

// Removes the null entries of every "groupStack" array, at any depth; nothing else changes.
JSONValue repair(const JSONValue& value);

}  // namespace RiduCodec
