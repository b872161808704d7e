#pragma once
// The element tree an SVG document is read into, and the lookups of the
// presentation properties the importer needs (fill, stroke, stroke width,
// font size, visibility) with SVG's inheritance: a declaration in an
// element's `style` attribute beats its presentation attribute, and the
// nearest element on the way to the root that has the property decides.
// No style sheets, no "inherit" keyword, no importance.
//
// The tree is built from expat's events. Documents come from anywhere, so
// entity declarations are refused (no entity expansion, no external
// entities), nesting and element count are capped, and any parse error gives
// no tree at all.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class SVGElement;
// The tree is not edited once parsed, so it is handed out read-only.
using SVGElementRef = std::shared_ptr<const SVGElement>;

class SVGElement : public std::enable_shared_from_this<SVGElement> {
public:
    // Character data of the element itself, or a child element, in document
    // order.
    using Part = std::variant<std::string, SVGElementRef>;
    using TagSet = std::set<std::string, std::less<>>;

    // The local name: the qualified name cut after its last ":".
    std::string tag;
    // Every attribute under its name as written, prefix included.
    std::map<std::string, std::string, std::less<>> attributes;
    // The enclosing element; it never keeps that element alive.
    std::weak_ptr<const SVGElement> parent;
    std::vector<Part> parts;

    std::vector<SVGElementRef> children() const;
    // The element's own text and that of every descendant, in order.
    std::string textContent() const;
    // Nothing when the attribute is absent or empty.
    std::optional<std::string> attribute(std::string_view name) const;
    // The element's own tag or an ancestor's is in the set.
    bool isInside(const TagSet& tags) const;
    // Appends self (when its tag is in the set) and then, in document order,
    // every descendant whose tag is in the set.
    void collect(const TagSet& tags, std::vector<SVGElementRef>& out) const;
    std::vector<SVGElementRef> elements(const TagSet& tags) const;
};

// Receives the events of one parse and grows the tree.
class SVGDOMBuilder {
public:
    // Deeper nesting or more elements than these fail the parse: nothing that
    // draws needs them, and every lookup walks the ancestors.
    static constexpr size_t kMaxDepth = 256;
    static constexpr size_t kMaxElements = 500000;

    std::shared_ptr<SVGElement> root;
    std::vector<std::shared_ptr<SVGElement>> stack;
    bool failed = false;
    size_t elementCount = 0;

    // False when the element goes past a cap (the builder is then failed).
    bool startElement(std::string_view qualifiedName, std::map<std::string, std::string, std::less<>> attributes);
    void endElement();
    void characters(std::string_view text);
};

namespace SVGDOMParser {

// The root element, or nothing for malformed XML, a document with entity
// declarations, one past the caps, or a root other than "svg" (any case).
SVGElementRef parse(std::string_view bytes);

// The local name of a qualified element name: its last non-empty piece
// between colons; the whole name when it is made of colons only.
std::string localName(std::string_view qualifiedName);

}  // namespace SVGDOMParser

namespace SVGStyleResolver {

// The value of the first declaration named `name` in the element's own
// `style` attribute; nothing when that value is empty or there is none.
std::optional<std::string> styleValue(const SVGElement& element, std::string_view name);
// `style` before the attribute, on the element and then on each ancestor.
std::optional<std::string> inheritedValue(const SVGElement& element, std::string_view name);

std::string fill(const SVGElement& element);
std::string stroke(const SVGElement& element);
double strokeWidth(const SVGElement& element);
double fontSize(const SVGElement& element);
// Its own display is "none", or the inherited visibility "hidden" or
// "collapse".
bool isHidden(const SVGElement& element);

// The leading number of a length ("12px", "50%", " 3.5mm"); units and
// anything after are ignored, and so is an exponent ("1e3" reads as 1).
std::optional<double> parseNumber(std::string_view text);

}  // namespace SVGStyleResolver
