#include "VeziDova/export/PDFWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <variant>

#include "VeziDova/export/ByteOutput.h"
#include "base/Bytes.h"
#include "base/Hex.h"

namespace {

using ByteOutput::append;
using ByteOutput::appendInt;

// Ten digits with leading zeros, the fixed width of a cross-reference entry.
void appendOffset10(std::vector<uint8_t>& out, uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (ptrdiff_t n = r.ptr - buf; n < 10; ++n) out.push_back('0');
    out.insert(out.end(), buf, r.ptr);
}

bool nameNeedsEscape(unsigned char c) {
    if (c < 0x21 || c > 0x7E) return true;
    return std::strchr("()<>[]{}/%#", c) != nullptr;
}

}  // namespace

int64_t PDFWriter::allocateId() {
    return nextId_++;
}

int64_t PDFWriter::add(PDFValue value) {
    int64_t id = allocateId();
    objects_.insert_or_assign(id, std::move(value));
    return id;
}

int64_t PDFWriter::addShared(PDFValue stream) {
    const auto* s = std::get_if<PDFValue::Stream>(&stream.value);
    if (!s) return add(std::move(stream));
    const size_t key = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(s->bytes.data()), s->bytes.size()));
    for (auto [it, end] = shared_.equal_range(key); it != end; ++it) {
        const auto found = objects_.find(it->second);
        if (found != objects_.end() && found->second == stream) return it->second;
    }
    const int64_t id = add(std::move(stream));
    shared_.emplace(key, id);
    return id;
}

void PDFWriter::set(int64_t id, PDFValue value) {
    objects_.insert_or_assign(id, std::move(value));
}

std::vector<uint8_t> PDFWriter::fileData(int64_t root, std::optional<int64_t> info) const {
    std::vector<uint8_t> out;
    // The comment's four high bytes tell readers the file holds 8-bit data.
    append(out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");

    const int64_t count = nextId_ > 1 ? nextId_ - 1 : 0;
    std::vector<std::optional<uint64_t>> offsets(static_cast<size_t>(count));
    for (auto it = objects_.lower_bound(1); it != objects_.end() && it->first < nextId_; ++it) {
        offsets[static_cast<size_t>(it->first - 1)] = out.size();
        appendInt(out, it->first);
        append(out, " 0 obj\n");
        it->second.serialize(out);
        append(out, "\nendobj\n");
    }

    const uint64_t xrefOffset = out.size();
    append(out, "xref\n0 ");
    appendInt(out, nextId_);
    append(out, "\n0000000000 65535 f \n");
    for (const auto& offset : offsets) {
        if (offset) {
            appendOffset10(out, *offset);
            append(out, " 00000 n \n");
        } else {
            append(out, "0000000000 00000 f \n");
        }
    }

    PDFValue::Dict trailer;
    trailer.emplace_back("Size", PDFValue::integer(nextId_));
    trailer.emplace_back("Root", PDFValue::ref(root));
    if (info) trailer.emplace_back("Info", PDFValue::ref(*info));
    append(out, "trailer\n");
    PDFValue::dict(std::move(trailer)).serialize(out);
    append(out, "\nstartxref\n");
    appendInt(out, static_cast<int64_t>(xrefOffset));
    append(out, "\n%%EOF\n");
    return out;
}

void PDFWriter::appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out.push_back('0');
        return;
    }
    char buf[400];  // the widest "%.4f" of a double is 309 digits, sign, point and 4 decimals
    if (v == std::round(v) && std::fabs(v) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
        out.append(buf, r.ptr);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    char* end = r.ptr;
    // "%.4f" always has a point, so trimming zeros never reaches the integer digits.
    while (end > buf && end[-1] == '0') --end;
    if (end > buf && end[-1] == '.') --end;
    out.append(buf, end);
}

std::string PDFWriter::formatNumber(double v) {
    std::string s;
    appendNumber(s, v);
    return s;
}

std::string PDFWriter::escapeString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

void PDFWriter::appendName(std::string& out, std::string_view name) {
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c == 0) continue;
        if (nameNeedsEscape(c)) {
            out.push_back('#');
            base::appendHex(out, c, 2);
        } else {
            out.push_back(ch);
        }
    }
}

std::string PDFWriter::escapeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    appendName(out, name);
    return out;
}

std::vector<uint8_t> utf8Bytes(std::string_view s) { return base::bytesOf(s); }
