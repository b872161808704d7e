/*
 * Reads XML text with Expat into a tree of nodes and answers lookups by tag and attribute. The
 * document owns the nodes, attributes and texts in blocks that are never resized, so the plain
 * pointers between them stay valid as long as it lives. During a parse, a start tag creates a node
 * in a stack frame, and the end tag stores its text and links it to its parent. The root is set
 * only when the outermost element closes, so a parse that breaks off earlier yields a document
 * without one.
 */
#include "VeziDova/import/flowjo/WXNode.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "VeziDova/import/flowjo/FlowJoText.h"

namespace {

constexpr size_t kTextBlock = size_t{1} << 20;
constexpr size_t kAttributeBlock = 4096;
constexpr size_t kNodeBlock = 4096;
// Expat takes the length of a buffer as an int.
constexpr size_t kParseChunk = size_t{1} << 28;

}  // namespace

// ---- queries ---------------------------------------------------------------------

const WXNode* WXNode::firstDescendant(std::string_view tag) const {
    // The node itself counts as a match. The search is depth first, in document order: in
    // <a><b><c/></b><c/></a> the nested c is found before the outer one.
    if (*tag_ == tag) return this;
    for (const WXNode* c = firstChild_; c; c = c->next_)
        if (const WXNode* hit = c->firstDescendant(tag)) return hit;
    return nullptr;
}

const WXNode* WXNode::firstChild(std::string_view tag) const {
    for (const WXNode* c = firstChild_; c; c = c->next_)
        if (*c->tag_ == tag) return c;
    return nullptr;
}

std::vector<const WXNode*> WXNode::descendants(std::string_view tag) const {
    std::vector<const WXNode*> out;
    collectDescendants(tag, out);
    return out;
}

// Same order as firstDescendant, but it goes on below a match, so nested elements with the same
// tag are all collected.
void WXNode::collectDescendants(std::string_view tag, std::vector<const WXNode*>& out) const {
    if (*tag_ == tag) out.push_back(this);
    for (const WXNode* c = firstChild_; c; c = c->next_) c->collectDescendants(tag, out);
}

// A linear search; XML allows an attribute name once per element, so the first match is the only
// one.
std::optional<std::string_view> WXNode::attr(std::string_view key) const {
    for (const WXAttribute& a : attrs())
        if (a.name() == key) return a.value();
    return std::nullopt;
}

std::optional<double> WXNode::attrNumber(std::string_view key) const {
    const std::optional<std::string_view> v = attr(key);
    return v ? FlowJoText::parseFiniteNumber(*v) : std::nullopt;
}

// A missing attribute, an unreadable one and a real 0 all give 0; attrNumber tells the first two
// from the last.
double WXNode::attrDouble(std::string_view key) const { return attrNumber(key).value_or(0.0); }

int64_t WXNode::attrInt(std::string_view key) const {
    const std::optional<std::string_view> v = attr(key);
    return v ? FlowJoText::parseInteger(*v).value_or(0) : 0;
}

// ---- storage ---------------------------------------------------------------------

std::string_view WXDocument::store(std::string_view s) {
    // Empty text takes no storage: the result has a null pointer and length 0, so it must be read
    // by its length.
    if (s.empty()) return {};
    // Texts over 262144 bytes get an allocation of their own. What a full block leaves unused at
    // its end is therefore always less than a quarter of it.
    if (s.size() > kTextBlock / 4) {
        largeTexts_.push_back(std::make_unique<char[]>(s.size()));
        std::memcpy(largeTexts_.back().get(), s.data(), s.size());
        return {largeTexts_.back().get(), s.size()};
    }
    if (textBlocks_.empty() || textCapacity_ - textUsed_ < s.size()) {
        textBlocks_.push_back(std::make_unique<char[]>(kTextBlock));
        textUsed_ = 0;
        textCapacity_ = kTextBlock;
    }
    char* at = textBlocks_.back().get() + textUsed_;
    std::memcpy(at, s.data(), s.size());
    textUsed_ += s.size();
    return {at, s.size()};
}

const std::string_view* WXDocument::intern(std::string_view s) {
    auto it = names_.find(s);
    // The set must hold the stored copy, not s, whose bytes belong to Expat. Looking up first
    // means a repeated name is stored once.
    if (it == names_.end()) it = names_.insert(store(s)).first;
    // Elements of the set keep their address.
    return &*it;
}

WXNode* WXDocument::allocateNode() {
    if (nodeBlocks_.empty() || nodesUsed_ == kNodeBlock) {
        nodeBlocks_.push_back(std::make_unique<WXNode[]>(kNodeBlock));
        nodesUsed_ = 0;
    }
    return &nodeBlocks_.back()[nodesUsed_++];
}

WXAttribute* WXDocument::allocateAttributes(size_t n) {
    if (n == 0) return nullptr;
    if (attributeBlocks_.empty() || attributesCapacity_ - attributesUsed_ < n) {
        // The attributes of one element lie side by side, so a request that does not fit starts a
        // new block, and one above 4096 gets a block of exactly its size.
        const size_t capacity = std::max(n, kAttributeBlock);
        attributeBlocks_.push_back(std::make_unique<WXAttribute[]>(capacity));
        attributesUsed_ = 0;
        attributesCapacity_ = capacity;
    }
    WXAttribute* at = attributeBlocks_.back().get() + attributesUsed_;
    attributesUsed_ += n;
    return at;
}

// ---- parse -------------------------------------------------------------------------

class WXSAXParser {
public:
    explicit WXSAXParser(WXDocument& doc) : doc_(doc) {}

    void parse(std::string_view text) {
        // The encoding given here overrides the one in the XML declaration, so UTF-8 text that
        // still declares another encoding is read as UTF-8.
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (!parser) return;
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &WXSAXParser::onStart, &WXSAXParser::onEnd);
        XML_SetCharacterDataHandler(parser, &WXSAXParser::onText);
        XML_SetCdataSectionHandler(parser, &WXSAXParser::onCdataStart, &WXSAXParser::onCdataEnd);
        XML_SetStartDoctypeDeclHandler(parser, &WXSAXParser::onDoctype);
        XML_SetEntityDeclHandler(parser, &WXSAXParser::onEntity);
        size_t done = 0;
        // Runs once even for empty text; Expat then reports an error and no root is set.
        do {
            const size_t n = std::min(text.size() - done, kParseChunk);
            const bool last = done + n == text.size();
            if (XML_Parse(parser, text.data() + done, static_cast<int>(n), last) != XML_STATUS_OK) break;
            done += n;
        } while (done < text.size() && !stopped_);
        XML_ParserFree(parser);
    }

private:
    struct Frame {
        WXNode* node = nullptr;
        WXNode* lastChild = nullptr;
        std::string text;
    };

    static WXSAXParser& self(void* user) { return *static_cast<WXSAXParser*>(user); }

    // Makes XML_Parse return an error. Expat may still call some handlers after a stop, which is
    // why those that change the tree check stopped_ first.
    void stop() {
        if (!stopped_) XML_StopParser(parser_, XML_FALSE);
        stopped_ = true;
    }

    static void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts) {
        WXSAXParser& p = self(user);
        if (p.stopped_) return;
        // The limit also bounds the recursion of firstDescendant and collectDescendants, which go
        // one call deeper per level.
        if (p.depth_ >= WXDocument::kMaxDepth) {
            p.stop();
            return;
        }
        // Expat passes names and values in turn, ended by a null: for two attributes atts[4] is
        // null and count is 2.
        size_t count = 0;
        while (atts[2 * count]) ++count;
        if (count > UINT32_MAX) {
            p.stop();
            return;
        }
        WXNode& node = *p.doc_.allocateNode();
        node.tag_ = p.doc_.intern(name);
        WXAttribute* attrs = p.doc_.allocateAttributes(count);
        for (size_t k = 0; k < count; ++k) {
            // Expat's strings last only for the duration of the handler, so names and values are
            // copied.
            const std::string_view value = p.doc_.store(atts[2 * k + 1]);
            attrs[k].name_ = p.doc_.intern(atts[2 * k]);
            attrs[k].value_ = value.data();
            attrs[k].valueLength_ = value.size();
        }
        node.attrs_ = attrs;
        node.attrCount_ = static_cast<uint32_t>(count);
        // Frames are reused: depth_ counts the open elements while frames_ keeps its size, and
        // with it the capacity of the text buffers. Growing may move the frames, so the reference
        // is taken afterwards.
        if (p.frames_.size() <= p.depth_) p.frames_.emplace_back();
        Frame& f = p.frames_[p.depth_++];
        f.node = &node;
        f.lastChild = nullptr;
        f.text.clear();
    }

    static void XMLCALL onEnd(void* user, const XML_Char*) {
        WXSAXParser& p = self(user);
        // After a stop in onStart no frame was pushed, so popping here would close the parent too
        // early.
        if (p.stopped_ || p.depth_ == 0) return;
        Frame& f = p.frames_[--p.depth_];
        WXNode* node = f.node;
        // Expat may deliver text in several pieces, so it is stored once, when complete. It holds
        // only the element's own text: a<b>x</b>c inside an element gives it "ac".
        const std::string_view text = p.doc_.store(f.text);
        node->text_ = text.data();
        node->textLength_ = text.size();
        if (p.depth_ == 0) {
            p.doc_.root_ = node;
            return;
        }
        // lastChild lets a node be appended without walking its siblings, and keeps the children
        // in document order.
        Frame& parent = p.frames_[p.depth_ - 1];
        if (parent.lastChild) {
            parent.lastChild->next_ = node;
        } else {
            parent.node->firstChild_ = node;
        }
        parent.lastChild = node;
    }

    static void XMLCALL onText(void* user, const XML_Char* s, int len) {
        WXSAXParser& p = self(user);
        // CDATA content arrives through this same handler; the flag leaves it out of the text.
        if (p.stopped_ || p.inCdata_ || p.depth_ == 0 || len <= 0) return;
        p.frames_[p.depth_ - 1].text.append(s, static_cast<size_t>(len));
    }

    static void XMLCALL onCdataStart(void* user) { self(user).inCdata_ = true; }
    static void XMLCALL onCdataEnd(void* user) { self(user).inCdata_ = false; }

    // A DOCTYPE ends the parse before the root element, so such a document has no root and its own
    // entities are never expanded. Built-in ones such as &amp; need no declaration and still work.
    static void XMLCALL onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        self(user).stop();
    }

    static void XMLCALL onEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
        self(user).stop();
    }

    WXDocument& doc_;
    XML_Parser parser_ = nullptr;
    std::vector<Frame> frames_;
    size_t depth_ = 0;
    bool stopped_ = false;
    bool inCdata_ = false;
};

// Never returns null: a failed parse shows only in the missing root. An error after the root's end
// tag leaves the finished tree in place.
std::unique_ptr<WXDocument> WXDocument::parse(std::string_view utf8) {
    auto doc = std::make_unique<WXDocument>();
    WXSAXParser(*doc).parse(utf8);
    return doc;
}
