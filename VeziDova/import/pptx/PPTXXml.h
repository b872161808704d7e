#pragma once
// XML access of the PowerPoint import: parts parsed whole into pugixml
// documents, and every element and attribute test made by local name, so
// that "p:sp", "a:sp" and "sp" are one name.
//
// Parsing never expands a DTD or an external entity (pugixml knows neither;
// a document type declaration is refused). A part larger than its cap, or a
// tree with more nodes or deeper nesting than the caps allow, counts as
// unparsable. Walks over descendants run on an explicit stack.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace PPTXXml {

struct Limits {
    uint64_t maxPartBytes = uint64_t{64} << 20;
    uint64_t maxNodes = 4'000'000;
    uint64_t maxDepth = 512;
};

using Document = std::shared_ptr<const pugi::xml_document>;

// Nothing when the bytes are not well-formed XML or break a cap. With
// keepSpace, text nodes of white space alone are kept (slide text runs).
Document parse(std::span<const uint8_t> bytes, bool keepSpace, const Limits& limits = {});

// The root element of a document, or a null node.
pugi::xml_node root(const Document& doc);

std::string_view localName(std::string_view qualified);

std::vector<pugi::xml_node> children(pugi::xml_node node, std::string_view name);
std::vector<pugi::xml_node> elementChildren(pugi::xml_node node);
pugi::xml_node firstChild(pugi::xml_node node, std::string_view name);
// The attribute of exactly that name, else the first whose local name is it.
std::optional<std::string> attribute(pugi::xml_node node, std::string_view name);
// Descendant elements of that local name, depth-first in document order, a
// match before the matches inside it.
std::vector<pugi::xml_node> descendants(pugi::xml_node node, std::string_view name);
pugi::xml_node firstDescendant(pugi::xml_node node, std::string_view name);

// The concatenated text of all text nodes below the element.
std::string textValue(pugi::xml_node node);

// A decimal number (optional sign, fraction and exponent) that is the whole
// text and finite; nothing for anything else.
std::optional<double> number(std::string_view text);
std::optional<double> numberAttribute(pugi::xml_node node, std::string_view name);
// An optional sign and decimal digits that fit 64 bits.
std::optional<int64_t> integer(std::string_view text);

}  // namespace PPTXXml
