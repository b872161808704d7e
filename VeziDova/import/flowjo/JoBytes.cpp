// The readers every .jo structure is read with. All byte access of the .jo
// import that goes through a position taken from the file happens here or
// is bounded by the caller's own scan limits.

#include <cstring>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "base/Bytes.h"
#include "base/Utf.h"

namespace JoWorkspace {

namespace {

}  // namespace

void need(const Cursor& c, int64_t count, std::string_view label) {
    const auto size = static_cast<int64_t>(c.data.size());
    if (c.pos < 0 || count < 0 || c.pos > size || count > size - c.pos)
        throw JoImportError::truncated(std::string(label) + " @" + std::to_string(c.pos));
}

int64_t readU16(Cursor& c) {
    need(c, 2, "u16");
    const int64_t v = base::read<uint16_t>(base::byteSpan(c.data), static_cast<uint64_t>(c.pos)).value_or(0);
    c.pos += 2;
    return v;
}

int64_t readU32(Cursor& c) {
    need(c, 4, "u32");
    const int64_t v = base::read<uint32_t>(base::byteSpan(c.data), static_cast<uint64_t>(c.pos)).value_or(0);
    c.pos += 4;
    return v;
}

Rect readRect(Cursor& c) {
    Cursor probe = c;
    int64_t v[4];
    for (int64_t& x : v) {
        x = readU16(probe);
        if (x >= 32768) x -= 65536;
    }
    c = probe;
    // top, left, bottom, right
    return Rect{v[1], v[0], v[3] - v[1], v[2] - v[0]};
}

std::string readCString(Cursor& c, int64_t maximum) {
    const auto size = static_cast<int64_t>(c.data.size());
    const int64_t p = c.pos;
    if (p >= 0 && p < size && maximum >= 0) {
        const int64_t span = std::min(maximum + 1, size - p);
        const void* cr = std::memchr(c.data.data() + p, '\r', static_cast<size_t>(span));
        if (cr) {
            const int64_t at = static_cast<const char*>(cr) - c.data.data();
            c.pos = at + 1;
            return decodeText(c.data.substr(static_cast<size_t>(p), static_cast<size_t>(at - p)));
        }
    }
    throw JoImportError::truncated("cstr @" + std::to_string(p));
}

std::string decodeText(std::string_view bytes) {
    if (base::isValidUtf8(bytes) && bytes.find("\xEF\xBF\xBD") == std::string_view::npos) return std::string(bytes);
    return FlowJoText::macRomanToUtf8(bytes).value_or(std::string());
}

bool hasMagic(std::string_view data) { return data.size() >= 6 && data.substr(0, 6) == "FlowJo"; }

}  // namespace JoWorkspace
