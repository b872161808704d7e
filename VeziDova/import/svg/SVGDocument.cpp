/*
 * Reads SVG bytes into a tree of elements and answers style questions about it. Expat's callbacks
 * go through ExpatEvents to SVGDOMBuilder, which keeps the open elements on a stack and appends
 * text and children to the innermost one in document order. A parent owns its children through
 * parts, while the link back up has to be locked before use, so the caller must hold the root for
 * as long as ancestors matter. The style functions work on the finished tree: they look at an
 * element, then climb towards the root, and fall back to a default.
 */
#include "VeziDova/import/svg/SVGDocument.h"

#include <expat.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "VeziDova/import/svg/SVGColor.h"
#include "base/Utf.h"

// ---- element -----------------------------------------------------------------------

std::vector<SVGElementRef> SVGElement::children() const {
    // Text parts are skipped; the order of the child elements is that of the document.
    std::vector<SVGElementRef> out;
    for (const Part& part : parts)
        if (const auto* child = std::get_if<SVGElementRef>(&part)) out.push_back(*child);
    return out;
}

// Joins the text of the whole subtree by recursion, in reading order, so "a<b>c</b>d" gives "acd".
// The recursion goes as deep as the tree, which the builder limits with kMaxDepth.
std::string SVGElement::textContent() const {
    std::string out;
    for (const Part& part : parts) {
        if (const auto* text = std::get_if<std::string>(&part)) {
            out += *text;
        } else {
            out += std::get<SVGElementRef>(part)->textContent();
        }
    }
    return out;
}

std::optional<std::string> SVGElement::attribute(std::string_view name) const {
    const auto it = attributes.find(name);
    // An empty attribute counts as absent, so inheritedValue goes on to the parent for it.
    if (it == attributes.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// The element itself counts as inside its own tag. Each step up holds a locked reference, and the
// walk ends at the root, whose parent does not lock.
bool SVGElement::isInside(const TagSet& tags) const {
    if (tags.contains(tag)) return true;
    for (auto up = parent.lock(); up; up = up->parent.lock())
        if (tags.contains(up->tag)) return true;
    return false;
}

void SVGElement::collect(const TagSet& tags, std::vector<SVGElementRef>& out) const {
    // shared_from_this needs the element to be owned by a shared_ptr already, as those from the
    // builder are; on a plain local object it throws. An element is added before its descendants,
    // and a match does not stop the descent, so nested matches are listed too.
    if (tags.contains(tag)) out.push_back(shared_from_this());
    for (const Part& part : parts)
        if (const auto* child = std::get_if<SVGElementRef>(&part)) (*child)->collect(tags, out);
}

std::vector<SVGElementRef> SVGElement::elements(const TagSet& tags) const {
    std::vector<SVGElementRef> out;
    collect(tags, out);
    return out;
}

// ---- builder -----------------------------------------------------------------------

bool SVGDOMBuilder::startElement(std::string_view qualifiedName,
                                 std::map<std::string, std::string, std::less<>> attributes) {
    // Checked before anything is created, so neither limit is exceeded. The depth limit also
    // bounds the recursion of textContent and collect.
    if (stack.size() >= kMaxDepth || elementCount >= kMaxElements) {
        failed = true;
        return false;
    }
    ++elementCount;
    auto element = std::make_shared<SVGElement>();
    element->tag = SVGDOMParser::localName(qualifiedName);
    element->attributes = std::move(attributes);
    // An empty stack means this is the document's outermost element, which has no parent to be
    // attached to.
    if (stack.empty()) {
        root = element;
    } else {
        element->parent = stack.back();
        stack.back()->parts.emplace_back(SVGElementRef(element));
    }
    // The move comes last, after root or the parent's parts has taken its own reference.
    stack.push_back(std::move(element));
    return true;
}

void SVGDOMBuilder::endElement() {
    if (!stack.empty()) stack.pop_back();
}

// Adds a new part per call and does not merge. Expat may deliver one run of text in several calls,
// so neighbouring text parts can belong together. Text that arrives with no element open is
// dropped.
void SVGDOMBuilder::characters(std::string_view text) {
    if (!stack.empty()) stack.back()->parts.emplace_back(std::string(text));
}

// ---- parse -------------------------------------------------------------------------

namespace {

// Expat takes a buffer's length as an int.
constexpr size_t kParseChunk = size_t{1} << 28;

// Bridges expat's C callbacks to the builder: the static functions get this object back through
// the user pointer. It refers to the builder without owning it, so the builder must outlive the
// run.
class ExpatEvents {
public:
    explicit ExpatEvents(SVGDOMBuilder& builder) : builder_(builder) {}

    // True when expat read the whole document without an error.
    bool run(std::string_view bytes) {
        // Created without namespace processing, so names arrive with their prefix. The builder
        // strips it from tags; attribute keys keep it, as in "xlink:href".
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (!parser) return false;
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &ExpatEvents::onStart, &ExpatEvents::onEnd);
        XML_SetCharacterDataHandler(parser, &ExpatEvents::onText);
        XML_SetCdataSectionHandler(parser, &ExpatEvents::onCdataStart, &ExpatEvents::onCdataEnd);
        XML_SetEntityDeclHandler(parser, &ExpatEvents::onEntityDecl);
        XML_SetExternalEntityRefHandler(parser, &ExpatEvents::onExternalEntity);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        bool ok = true;
        size_t done = 0;
        // The body runs at least once, so empty input still reaches expat as a final chunk and is
        // reported as an error. An input of 300,000,000 bytes takes two rounds: 268,435,456 bytes
        // with last false, then 31,564,544 with last true.
        do {
            const size_t n = std::min(bytes.size() - done, kParseChunk);
            const bool last = done + n == bytes.size();
            if (XML_Parse(parser, bytes.data() + done, static_cast<int>(n), last) != XML_STATUS_OK) {
                ok = false;
                break;
            }
            done += n;
        } while (done < bytes.size());
        XML_ParserFree(parser);
        return ok;
    }

private:
    static ExpatEvents& self(void* user) { return *static_cast<ExpatEvents*>(user); }

    // Marks the result as unusable and aborts for good: XML_FALSE means the parse cannot be
    // resumed, and XML_Parse then returns an error, which ends the loop in run. May be called only
    // from a callback, while parser_ is live.
    void fail() {
        builder_.failed = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    static void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts) {
        ExpatEvents& e = self(user);
        // Expat can still deliver some callbacks after XML_StopParser, so a failed build must not
        // grow further.
        if (e.builder_.failed) return;
        std::map<std::string, std::string, std::less<>> attributes;
        // atts alternates names and values and ends with a null pointer, hence the step of two.
        for (size_t k = 0; atts[k]; k += 2) attributes.insert_or_assign(atts[k], atts[k + 1]);
        if (!e.builder_.startElement(name, std::move(attributes))) e.fail();
    }

    static void XMLCALL onEnd(void* user, const XML_Char*) { self(user).builder_.endElement(); }

    static void XMLCALL onText(void* user, const XML_Char* s, int len) {
        ExpatEvents& e = self(user);
        // CDATA blocks (style sheets, scripts) are not text of the drawing.
        if (e.inCdata_ || len <= 0) return;
        // The text has no terminating null, so its length must go along with it.
        e.builder_.characters(std::string_view(s, static_cast<size_t>(len)));
    }

    static void XMLCALL onCdataStart(void* user) { self(user).inCdata_ = true; }
    static void XMLCALL onCdataEnd(void* user) { self(user).inCdata_ = false; }

    // Declared entities are how a few hundred bytes expand to gigabytes, and
    // how external files get pulled in: a document that declares any is
    // refused as a whole.
    static void XMLCALL onEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*) {
        // Predefined entities such as "&amp;" need no declaration and therefore do not end up
        // here.
        self(user).fail();
    }

    // Nothing is ever fetched: an external entity reads as empty.
    static int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                        const XML_Char*) {
        // Any non-zero result lets expat continue; zero would make it stop with an error.
        return XML_STATUS_OK;
    }

    SVGDOMBuilder& builder_;
    // Set by run so that fail can reach the parser; it is freed when run ends.
    XML_Parser parser_ = nullptr;
    bool inCdata_ = false;
};

std::string lowercasedASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Takes in the Unicode digits, letter numbers and other numbers, so "½" and Roman numeral
// characters count as well as 0 to 9.
bool isNumberCharacter(char32_t c) {
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

namespace SVGDOMParser {

// Takes the part after the last colon, ignoring colons at the very end: "svg:rect" gives "rect"
// and "a:b:" gives "b". A name made of colons alone, or an empty one, comes back as it is.
std::string localName(std::string_view qualifiedName) {
    const size_t end = qualifiedName.find_last_not_of(':');
    if (end == std::string_view::npos) return std::string(qualifiedName);
    const size_t colon = qualifiedName.rfind(':', end);
    const size_t start = colon == std::string_view::npos ? 0 : colon + 1;
    return std::string(qualifiedName.substr(start, end + 1 - start));
}

SVGElementRef parse(std::string_view bytes) {
    SVGDOMBuilder builder;
    const bool ok = ExpatEvents(builder).run(bytes);
    // root is tested before its tag is read, as a failed parse may leave none. The letter case of
    // the outermost tag does not matter, and a prefix is already gone. The returned reference
    // keeps the tree alive after the builder is destroyed.
    if (!ok || builder.failed || !builder.root || lowercasedASCII(builder.root->tag) != "svg") return nullptr;
    return builder.root;
}

}  // namespace SVGDOMParser

// ---- style -------------------------------------------------------------------------

namespace SVGStyleResolver {

std::optional<std::string> styleValue(const SVGElement& element, std::string_view name) {
    const std::optional<std::string> style = element.attribute("style");
    if (!style) return std::nullopt;
    const std::string_view text = *style;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view declaration = text.substr(start, end - start);
        // Moved on before the checks below, so that skipping a declaration still advances. In
        // "fill:red; stroke: blue" the first ends at 8 and the next starts at 9; its name is
        // trimmed to "stroke" and its value to "blue".
        start = end + 1;
        const size_t colon = declaration.find(':');
        // Skips pieces without a colon, without a name or with nothing after the colon. The first
        // colon divides, so later ones stay in the value.
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == declaration.size()) continue;
        if (SVGColor::trimSpacesAndTabs(declaration.substr(0, colon)) != name) continue;
        const std::string_view value = SVGColor::trimSpacesAndTabs(declaration.substr(colon + 1));
        if (value.empty()) return std::nullopt;
        // Copied because the view points into the local style string.
        return std::string(value);
    }
    return std::nullopt;
}

// The style declaration wins over the attribute of the same element, and a nearer element wins
// over one further up.
std::optional<std::string> inheritedValue(const SVGElement& element, std::string_view name) {
    for (const SVGElement* at = &element; at;) {
        if (auto v = styleValue(*at, name)) return v;
        if (auto v = at->attribute(name)) return v;
        // The ancestors are alive as long as the caller holds the tree.
        const auto up = at->parent.lock();
        at = up.get();
    }
    return std::nullopt;
}

std::string fill(const SVGElement& element) {
    return SVGColor::resolve(inheritedValue(element, "fill").value_or("#000000"));
}

std::string stroke(const SVGElement& element) {
    // With nothing set anywhere the stroke resolves to "transparent", whereas an unset fill is
    // black.
    return SVGColor::resolve(inheritedValue(element, "stroke").value_or("none"));
}

double strokeWidth(const SVGElement& element) {
    const auto v = inheritedValue(element, "stroke-width");
    // The default covers both a missing width and one that does not start with a number; "2px"
    // gives 2.
    return v ? parseNumber(*v).value_or(1.0) : 1.0;
}

double fontSize(const SVGElement& element) {
    const auto v = inheritedValue(element, "font-size");
    return v ? parseNumber(*v).value_or(12.0) : 12.0;
}

// display is read from the element alone, so "none" on an ancestor is not noticed here; visibility
// is inherited, and a nearer "visible" overrides an outer "hidden".
bool isHidden(const SVGElement& element) {
    std::optional<std::string> display = styleValue(element, "display");
    if (!display) display = element.attribute("display");
    if (display == "none") return true;
    const auto visibility = inheritedValue(element, "visibility");
    return visibility == "hidden" || visibility == "collapse";
}

// Reads the leading run of number characters and ignores what follows: "12.5px" stops at "p" with
// end at 4 and gives 12.5. Text that starts with something else leaves an empty run, which gives
// nothing.
std::optional<double> parseNumber(std::string_view text) {
    text = SVGColor::trimSpacesAndTabs(text);
    size_t end = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        if (c != '.' && c != '-' && c != '+' && !isNumberCharacter(c)) break;
        // decodeUtf8 has moved i past the character, so end falls on a character boundary. Keeping
        // "½" in the run makes "5½" fail as a whole instead of being read as 5.
        end = i;
    }
    // Numbers of other scripts are part of the run but do not convert.
    return SVGColor::decimalNumber(text.substr(0, end));
}

}  // namespace SVGStyleResolver
