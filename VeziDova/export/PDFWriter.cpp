/*
 * Collects numbered objects and writes them as a PDF file, noting the byte offset of each for the
 * cross-reference table. An object gets its number from allocateId and its value through add or
 * set, and leaves the store in flush, which passes its bytes to emit. The file is completed either
 * by finish, which flushes and writes the tail, or by fileData, which builds a copy around the
 * bytes kept so far. written_ serves both as the current file offset and as the sign that the
 * header is out.
 */
#include "VeziDova/export/PDFWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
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
    // Readers seek within the table, so an entry must be exactly 20 bytes: these ten digits and
    // the ten bytes writeTail adds. An offset of 1234 becomes 0000001234.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (ptrdiff_t n = r.ptr - buf; n < 10; ++n) out.push_back('0');
    out.insert(out.end(), buf, r.ptr);
}

// The comment's four high bytes tell readers the file holds 8-bit data.
constexpr std::string_view kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

void appendObject(std::vector<uint8_t>& out, int64_t id, const PDFValue& value) {
    appendInt(out, id);
    append(out, " 0 obj\n");
    value.serialize(out);
    append(out, "\nendobj\n");
}

bool nameNeedsEscape(unsigned char c) {
    if (c < 0x21 || c > 0x7E) return true;
    // strchr would also match the terminating NUL, but the range check above has already dealt
    // with zero.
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
    // A value that is not a stream is added without being remembered.
    if (!s) return add(std::move(stream));
    // The hash covers the bytes alone and only narrows the search. Streams with equal bytes but
    // different dictionaries share a key, and the full comparison below still gives them separate
    // objects.
    const size_t key = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(s->bytes.data()), s->bytes.size()));
    for (auto [it, end] = shared_.equal_range(key); it != end; ++it) {
        // A candidate is either still waiting in objects_ or was moved to flushedShared_ by flush.
        for (const auto* held : {&objects_, &flushedShared_}) {
            const auto found = held->find(it->second);
            if (found != held->end() && found->second == stream) return it->second;
        }
    }
    const int64_t id = add(std::move(stream));
    shared_.emplace(key, id);
    return id;
}

void PDFWriter::set(int64_t id, PDFValue value) {
    // Object n has its offset at index n - 1, filled when it is flushed. A number only reserved
    // has an empty slot, so it can still be set after later numbers were written.
    if (id >= 1 && static_cast<uint64_t>(id) <= offsets_.size() && offsets_[static_cast<size_t>(id - 1)])
        throw std::logic_error("PDFWriter::set of an object already written");
    objects_.insert_or_assign(id, std::move(value));
}

void PDFWriter::emit(std::vector<uint8_t>& chunk) {
    written_ += chunk.size();
    if (output_) {
        output_(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
    } else {
        flushed_.insert(flushed_.end(), chunk.begin(), chunk.end());
    }
    chunk.clear();
}

void PDFWriter::flush() {
    if (finished_) throw std::logic_error("PDFWriter::flush after finish");
    std::vector<uint8_t> chunk;
    if (written_ == 0) {
        append(chunk, kHeader);
        emit(chunk);
    }
    // shared_ is ordered by hash, so its numbers are collected here for the lookup by number in
    // the loop.
    std::set<int64_t> sharedIds;
    for (const auto& [key, id] : shared_) sharedIds.insert(id);
    // Numbers outside 1 to nextId_ - 1 were not handed out and stay in the map unwritten.
    for (auto it = objects_.lower_bound(1); it != objects_.end() && it->first < nextId_;) {
        const auto index = static_cast<size_t>(it->first - 1);
        if (offsets_.size() <= index) offsets_.resize(index + 1);
        // Must be read before emit, which moves written_ past this object.
        offsets_[index] = written_;
        appendObject(chunk, it->first, it->second);
        emit(chunk);
        // The move has to wait until appendObject has read the value, and must come before the
        // entry is erased.
        if (sharedIds.contains(it->first)) flushedShared_.insert_or_assign(it->first, std::move(it->second));
        it = objects_.erase(it);
    }
}

void PDFWriter::writeTail(std::vector<uint8_t>& out, uint64_t xrefOffset, int64_t root, std::optional<int64_t> info,
                          const std::vector<std::optional<uint64_t>>& offsets) const {
    append(out, "xref\n0 ");
    // The count includes entry 0, the head of the free list: with three objects nextId_ is 4 and
    // the section starts with "0 4".
    appendInt(out, nextId_);
    append(out, "\n0000000000 65535 f \n");
    const int64_t count = nextId_ > 1 ? nextId_ - 1 : 0;
    for (int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<size_t>(i);
        if (index < offsets.size() && offsets[index]) {
            appendOffset10(out, *offsets[index]);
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
}

std::vector<uint8_t> PDFWriter::fileData(int64_t root, std::optional<int64_t> info) const {
    if (output_) throw std::logic_error("PDFWriter::fileData of a writer with an output");
    std::vector<uint8_t> out = flushed_;
    if (written_ == 0) append(out, kHeader);

    // Working on copies leaves the stored objects unflushed, so the writer can go on afterwards.
    std::vector<std::optional<uint64_t>> offsets = offsets_;
    for (auto it = objects_.lower_bound(1); it != objects_.end() && it->first < nextId_; ++it) {
        const auto index = static_cast<size_t>(it->first - 1);
        if (offsets.size() <= index) offsets.resize(index + 1);
        // out starts with the flushed bytes or the header, so its size is the offset in the file.
        offsets[index] = out.size();
        appendObject(out, it->first, it->second);
    }
    writeTail(out, out.size(), root, info, offsets);
    return out;
}

void PDFWriter::finish(int64_t root, std::optional<int64_t> info) {
    flush();
    std::vector<uint8_t> chunk;
    // chunk is empty here, so the table starts exactly at written_.
    writeTail(chunk, written_, root, info, offsets_);
    emit(chunk);
    finished_ = true;
}

void PDFWriter::appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out.push_back('0');
        return;
    }
    char buf[400];  // the widest "%.4f" of a double is 309 digits, sign, point and 4 decimals
    // The bound keeps the cast to int64_t in range. Negative zero also comes this way and is
    // written as 0.
    if (v == std::round(v) && std::fabs(v) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
        out.append(buf, r.ptr);
        return;
    }
    // 2.5 becomes 2.5000 and is trimmed to 2.5; 2.00001 becomes 2.0000 and loses its zeros and
    // then its point, leaving 2.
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
        // Unsigned, so that UTF-8 bytes above 0x7F count as high values and get escaped. A space
        // becomes #20.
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
