/*
 * Parses package parts into pugixml trees and answers lookups on them by local name. Bytes pass a
 * size cap, the parser, a document type check and a node and depth cap before a document is handed
 * out, and a failure at any of these gives a null document. That null carries on through root()
 * and the lookups as null nodes, empty lists or empty optionals, so callers can chain calls and
 * test only the last result. Nodes are handles into the tree, so the Document must be held for as
 * long as they are used.
 */
#include "VeziDova/import/pptx/PPTXXml.h"

#include <charconv>
#include <cmath>

namespace PPTXXml {

namespace {

// Counts nodes of every type, text included, starting with the document node at depth 0, which
// puts the root element at depth 1. An explicit stack keeps deep nesting in the file from using up
// the call stack.
bool withinCaps(const pugi::xml_document& doc, const Limits& limits) {
    uint64_t nodes = 0;
    struct Frame {
        pugi::xml_node node;
        uint64_t depth;
    };
    std::vector<Frame> stack{{doc, 0}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        if (++nodes > limits.maxNodes || f.depth > limits.maxDepth) return false;
        for (pugi::xml_node c = f.node.last_child(); c; c = c.previous_sibling()) stack.push_back({c, f.depth + 1});
    }
    return true;
}

}  // namespace

// The size is checked before the parser sees the bytes, because the node and depth caps can only
// be tested once the whole tree is built. load_buffer works on its own copy, so the caller may
// release the bytes afterwards.
Document parse(std::span<const uint8_t> bytes, bool keepSpace, const Limits& limits) {
    if (bytes.size() > limits.maxPartBytes) return nullptr;
    auto doc = std::make_shared<pugi::xml_document>();
    // By default pugixml drops a document type declaration silently; parse_doctype keeps it as a
    // node so that the loop below can find it. With parse_wconv_attribute off, tabs and line
    // breaks in attribute values are not turned into spaces.
    unsigned options = (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_wconv_attribute;
    if (keepSpace) options |= pugi::parse_ws_pcdata;
    const pugi::xml_parse_result result = doc->load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    if (!result) return nullptr;
    // A document type declaration is where entity definitions would live; a
    // package part has no reason to carry one.
    for (pugi::xml_node c = doc->first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_doctype) return nullptr;
    if (!withinCaps(*doc, limits)) return nullptr;
    return doc;
}

pugi::xml_node root(const Document& doc) { return doc ? doc->document_element() : pugi::xml_node(); }

// "a:srgbClr" gives "srgbClr", and a name without a prefix comes back whole. The result is a view
// into the argument and lives no longer than it.
std::string_view localName(std::string_view qualified) {
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::vector<pugi::xml_node> children(pugi::xml_node node, std::string_view name) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == name) out.push_back(c);
    return out;
}

std::vector<pugi::xml_node> elementChildren(pugi::xml_node node) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(c);
    return out;
}

pugi::xml_node firstChild(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
    return {};
}

// Two passes let an exact name win whatever the order: in r:id="rId2" id="256", asking for "id"
// gives "256". An attribute that is present but empty gives an empty string, not nullopt.
std::optional<std::string> attribute(pugi::xml_node node, std::string_view name) {
    if (!node) return std::nullopt;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::string_view(a.name()) == name) return std::string(a.value());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == name) return std::string(a.value());
    return std::nullopt;
}

namespace {

// Visits the elements below node, but not node itself, until visit returns false. Children are
// pushed last to first so that the first is popped first, which gives document order.
template <typename Visit>
void walkDescendants(pugi::xml_node node, Visit&& visit) {
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element) continue;
        if (!visit(n)) return;
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    }
}

}  // namespace

std::vector<pugi::xml_node> descendants(pugi::xml_node node, std::string_view name) {
    std::vector<pugi::xml_node> out;
    walkDescendants(node, [&](pugi::xml_node n) {
        if (localName(n.name()) == name) out.push_back(n);
        return true;
    });
    return out;
}

pugi::xml_node firstDescendant(pugi::xml_node node, std::string_view name) {
    pugi::xml_node found;
    walkDescendants(node, [&](pugi::xml_node n) {
        if (localName(n.name()) != name) return true;
        found = n;
        return false;
    });
    return found;
}

// Pieces are joined in document order with nothing between them, so runs "Hel" and "lo" give
// "Hello". CDATA counts as text.
std::string textValue(pugi::xml_node node) {
    std::string out;
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    }
    return out;
}

std::optional<double> number(std::string_view text) {
    // from_chars does not accept a leading plus, so one is removed here; the next line then turns
    // down "++5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The end test refuses trailing text such as "12pt". isfinite is needed because from_chars
    // also reads "inf" and "nan".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A missing attribute and one that is not a number give the same empty result.
std::optional<double> numberAttribute(pugi::xml_node node, std::string_view name) {
    const std::optional<std::string> text = attribute(node, name);
    return text ? number(*text) : std::nullopt;
}

// "12.0" is refused because parsing stops at the point. A value beyond 64 bits gives nothing
// rather than a clamped number.
std::optional<int64_t> integer(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace PPTXXml
