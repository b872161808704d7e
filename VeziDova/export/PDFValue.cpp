/*
 * Writes a value tree as PDF syntax by appending to one byte buffer that is handed down through
 * the calls. serialize picks the syntax from the active variant alternative and comes back to
 * itself for array items and, through serializeDict, for dictionary values. Streams get their
 * encoding and their Filter and Length entries only at this point, while numbers, names and
 * strings go through PDFWriter's formatting.
 */
#include "VeziDova/export/PDFValue.h"

#include <charconv>
#include <string_view>

#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/export/ByteOutput.h"
#include "VeziDova/codecs/RunLengthEncoder.h"

namespace {

using ByteOutput::append;
using ByteOutput::appendInt;

void appendName(std::vector<uint8_t>& out, std::string_view name) {
    std::string text = "/";
    PDFWriter::appendName(text, name);
    append(out, text);
}

void serializeDict(std::vector<uint8_t>& out, const PDFValue::Dict& pairs) {
    append(out, "<< ");
    for (const auto& [key, value] : pairs) {
        appendName(out, key);
        out.push_back(' ');
        value.serialize(out);
        out.push_back(' ');
    }
    append(out, ">>");
}

void serializeStream(std::vector<uint8_t>& out, const PDFValue::Stream& s) {
    // Encoding happens here rather than when the value is built, so a value
    // always holds the caller's plain bytes.
    std::vector<uint8_t> encoded;
    // Points at the plain bytes unless they are encoded below, so data under another filter is
    // written without a copy.
    const std::vector<uint8_t>* data = &s.bytes;
    if (s.filter && *s.filter == "RunLengthDecode") {
        encoded = RunLengthEncoder::encode(s.bytes);
        data = &encoded;
    }
    // The two extra entries go into a copy, so the value stays unchanged and can be serialized
    // again. Length counts the bytes after encoding, without the line breaks around them.
    PDFValue::Dict pairs = s.dict;
    if (s.filter) pairs.emplace_back("Filter", PDFValue::name(*s.filter));
    pairs.emplace_back("Length", PDFValue::integer(static_cast<int64_t>(data->size())));
    serializeDict(out, pairs);
    append(out, "\nstream\n");
    out.insert(out.end(), data->begin(), data->end());
    append(out, "\nendstream");
}

}  // namespace

void PDFValue::serialize(std::vector<uint8_t>& out) const {
    // The case numbers are positions in the variant's declaration. Reordering its alternatives
    // without these cases would make std::get throw.
    switch (value.index()) {
    case 0:
        append(out, std::get<bool>(value) ? "true" : "false");
        break;
    case 1:
        appendInt(out, std::get<int64_t>(value));
        break;
    case 2:
        append(out, PDFWriter::formatNumber(std::get<double>(value)));
        break;
    case 3:
        appendName(out, std::get<Name>(value).text);
        break;
    case 4:
        out.push_back('(');
        append(out, PDFWriter::escapeString(std::get<String>(value).text));
        out.push_back(')');
        break;
    case 5: {
        out.push_back('[');
        bool first = true;
        for (const PDFValue& item : std::get<Array>(value)) {
            if (!first) out.push_back(' ');
            first = false;
            item.serialize(out);
        }
        out.push_back(']');
        break;
    }
    case 6:
        serializeDict(out, std::get<Dict>(value));
        break;
    case 7:
        // The generation is 0 to match the one appendObject writes.
        appendInt(out, std::get<Ref>(value).id);
        append(out, " 0 R");
        break;
    case 8:
        serializeStream(out, std::get<Stream>(value));
        break;
    }
}
