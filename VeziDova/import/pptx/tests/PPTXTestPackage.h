/*
 * Builds test input in memory, in two separate ways. For a whole package, deck turns slide XML
 * into a list of ZipItems, which a test may alter or extend before zip lays them out as archive
 * bytes, and bytes converts those to the vector an importer takes. For a single fragment, element
 * skips the archive and parses the text directly. Both ways share the kNs prefixes, so the same
 * markup works in either. Text is spliced into the XML unescaped, so callers must pass well-formed
 * content.
 */
#pragma once
// Small PowerPoint packages built in the tests: a ZIP writer of its own
// (stored or deflated through zlib, with every directory field open to
// tampering) and the XML of minimal presentation, slide, layout, master and
// theme parts.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "VeziDova/import/pptx/PPTXXml.h"

namespace pptxtest {

// The constructor lets brace lists such as {"x", "y"} make an item, leaving the optional fields
// empty. A test sets those afterwards; while empty, the directory gets the values derived from
// data and deflate.
struct ZipItem {
    ZipItem(std::string n, std::string d, bool z = false) : name(std::move(n)), data(std::move(d)), deflate(z) {}
    std::string name;
    std::string data;
    bool deflate = false;
    std::optional<uint32_t> declaredSize;  // the directory's uncompressed size, when it lies
    std::optional<uint16_t> method;        // the directory's method, when it lies
    // It must be smaller than this item's own index, because zip looks it up among the offsets
    // already recorded.
    std::optional<size_t> sameDataAs;      // points the directory at an earlier item's local header
};

// Appends the low 16 bits, low byte first as ZIP requires; higher bits are dropped, so a length of
// 65536 would be written as 0.
inline void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first: 0x12345678 is appended as 78 56 34 12.
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Negative window bits give a bare deflate stream without the zlib header and checksum, which is
// the form ZIP method 8 holds.
inline std::string rawDeflate(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One call is enough because the buffer was sized from deflateBound; total_out then gives the
    // length to trim to.
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Local headers and bodies go to out while the matching directory entries gather in dir, which is
// appended at the end once its offset is known. Items keep their order, and repeated names are
// written as given.
inline std::string zip(const std::vector<ZipItem>& items, std::string_view comment = {}) {
    std::string out, dir;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compSizes;
    for (size_t i = 0; i < items.size(); ++i) {
        const ZipItem& it = items[i];
        const std::string body = it.deflate ? rawDeflate(it.data) : it.data;
        const uint16_t method = it.deflate ? 8 : 0;
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint32_t comp = static_cast<uint32_t>(body.size());
        // No header or body is written here, so two directory entries share one local header. The
        // name, method and uncompressed size still come from this item, not the earlier one.
        if (it.sameDataAs) {
            offset = offsets[*it.sameDataAs];
            comp = compSizes[*it.sameDataAs];
        } else {
            out += "PK\x03\x04";
            put16(out, 20);
            put16(out, 0);
            put16(out, method);
            put32(out, 0);
            // The checksum covers the uncompressed data, even when body is deflated.
            put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(it.data.data()),
                                                   static_cast<uInt>(it.data.size()))));
            put32(out, comp);
            put32(out, static_cast<uint32_t>(it.data.size()));
            put16(out, static_cast<uint32_t>(it.name.size()));
            put16(out, 0);
            out += it.name;
            out += body;
        }
        // Recorded for sharing items too, so a later item may point at one of them and reach the
        // same header.
        offsets.push_back(offset);
        compSizes.push_back(comp);
        dir += "PK\x01\x02";
        put16(dir, 20);
        put16(dir, 20);
        put16(dir, 0);
        // The overrides touch the directory alone; the local header keeps the real method and
        // size, so the two can disagree.
        put16(dir, it.method.value_or(method));
        put32(dir, 0);
        put32(dir, 0);
        put32(dir, comp);
        put32(dir, it.declaredSize.value_or(static_cast<uint32_t>(it.data.size())));
        put16(dir, static_cast<uint32_t>(it.name.size()));
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, 0);
        put32(dir, offset);
        dir += it.name;
    }
    // Taken before dir is appended, since the end record must hold where the directory starts.
    const uint32_t dirOffset = static_cast<uint32_t>(out.size());
    out += dir;
    out += "PK\x05\x06";
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(items.size()));
    put16(out, static_cast<uint32_t>(items.size()));
    put32(out, static_cast<uint32_t>(dir.size()));
    put32(out, dirOffset);
    put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}

// Iterators don't convert to uint8_t, so the braces choose the range constructor and copy the
// characters.
inline std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Has no space at either end, so users put one before it inside the start tag.
inline constexpr std::string_view kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// A slide part around the given shape-tree content.
inline std::string slideXml(std::string_view tree) {
    return "<?xml version=\"1.0\"?><p:sld " + std::string(kNs) + "><p:cSld><p:spTree>" + std::string(tree) +
           "</p:spTree></p:cSld></p:sld>";
}

// Each tuple is id, last segment of the relationship type, and target, in that order.
inline std::string relsXml(const std::vector<std::tuple<std::string, std::string, std::string>>& rels) {
    std::string s = "<?xml version=\"1.0\"?><Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& [id, type, target] : rels)
        s += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                          "relationships/" +
             type + "\" Target=\"" + target + "\"/>";
    return s + "</Relationships>";
}

// A package with a presentation listing the slides in the given order.
inline std::vector<ZipItem> deck(const std::vector<std::string>& slides, bool deflate = false) {
    std::vector<ZipItem> items;
    std::string list, rels;
    std::vector<std::tuple<std::string, std::string, std::string>> relList;
    for (size_t i = 0; i < slides.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // The number ties three places together: slide 1 gets id 256 and rId1 here, rId1 leads to
        // slides/slide1.xml in the relationships, and the part is stored as ppt/slides/slide1.xml.
        // Targets are relative to ppt/, hence the shorter path.
        list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + n + "\"/>";
        relList.emplace_back("rId" + n, "slide", "slides/slide" + n + ".xml");
    }
    items.push_back({"ppt/presentation.xml",
                     "<?xml version=\"1.0\"?><p:presentation " + std::string(kNs) + "><p:sldIdLst>" + list +
                         "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/></p:presentation>",
                     deflate});
    items.push_back({"ppt/_rels/presentation.xml.rels", relsXml(relList), deflate});
    for (size_t i = 0; i < slides.size(); ++i)
        items.push_back({"ppt/slides/slide" + std::to_string(i + 1) + ".xml", slides[i], deflate});
    return items;
}

// One element parsed from text, with the DrawingML namespaces declared.
struct Element {
    // Keeps the tree alive: node is a non-owning handle into it, so it must not be used after the
    // Element is gone.
    PPTXXml::Document doc;
    pugi::xml_node node;
};
inline Element element(std::string_view xml) {
    // The wrapper declares the prefixes, so the fragment need not; the node returned is its first
    // child.
    const std::string wrapped = "<w " + std::string(kNs) + ">" + std::string(xml) + "</w>";
    Element e;
    e.doc = PPTXXml::parse(std::span(reinterpret_cast<const uint8_t*>(wrapped.data()), wrapped.size()), true);
    // A failed parse leaves an empty node instead of reading the root.
    e.node = e.doc ? PPTXXml::root(e.doc).first_child() : pugi::xml_node();
    return e;
}

}  // namespace pptxtest
