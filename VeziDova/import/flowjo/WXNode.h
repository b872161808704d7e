#pragma once
// The element tree of a FlowJo .wsp document and the SAX parse that builds it.
//
// Names are not resolved against namespaces: tags and attribute names are the
// qualified names exactly as written ("gating:PolygonGate", "data-type:name"),
// and every lookup compares them exactly.
//
// A node is attached to its parent when it closes, so a damaged document keeps
// everything that closed before the fault: a truncated file whose top-level
// element never closed has no root. The parse stops, as at a syntax error, at a
// document type declaration (FlowJo writes none, and it is the door to entity
// expansion) and at nesting deeper than kMaxDepth, which also bounds every
// recursive walk of the tree.
//
// The tree is immutable once parsed and may be read from many threads. All
// nodes and texts live in the document's own storage, released at once.

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class WXAttribute {
public:
    std::string_view name() const { return *name_; }
    std::string_view value() const { return {value_, valueLength_}; }

private:
    friend class WXSAXParser;
    const std::string_view* name_ = nullptr;  // interned
    const char* value_ = nullptr;
    size_t valueLength_ = 0;
};

class WXNode {
public:
    std::string_view tag() const { return *tag_; }
    std::span<const WXAttribute> attrs() const { return {attrs_, attrCount_}; }
    // Every run of character data directly inside this element, in order and
    // untrimmed; CDATA sections are left out.
    std::string_view text() const { return {text_, textLength_}; }

    class ChildIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = const WXNode*;
        using difference_type = std::ptrdiff_t;
        using pointer = const WXNode* const*;
        using reference = const WXNode*;
        ChildIterator() = default;
        explicit ChildIterator(const WXNode* n) : n_(n) {}
        const WXNode* operator*() const { return n_; }
        ChildIterator& operator++() {
            n_ = n_->next_;
            return *this;
        }
        ChildIterator operator++(int) {
            ChildIterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const ChildIterator&) const = default;

    private:
        const WXNode* n_ = nullptr;
    };
    struct Children {
        const WXNode* first;
        ChildIterator begin() const { return ChildIterator(first); }
        ChildIterator end() const { return ChildIterator(); }
    };
    // The child elements in document order.
    Children children() const { return {firstChild_}; }

    // This node when its tag matches, else the first match depth-first among
    // its children in document order; null when none.
    const WXNode* firstDescendant(std::string_view tag) const;
    const WXNode* firstChild(std::string_view tag) const;
    // Every node with the tag in pre-order, this node first when it matches.
    std::vector<const WXNode*> descendants(std::string_view tag) const;
    void collectDescendants(std::string_view tag, std::vector<const WXNode*>& out) const;

    std::optional<std::string_view> attr(std::string_view key) const;
    // The attribute as a finite number; nothing when absent, empty or not one.
    std::optional<double> attrNumber(std::string_view key) const;
    // The attribute as a finite number; 0 when absent, empty or not a number.
    double attrDouble(std::string_view key) const;
    // The attribute as a base-10 integer with an optional sign; 0 when absent,
    // empty, not an integer or beyond the 64-bit range.
    int64_t attrInt(std::string_view key) const;

private:
    friend class WXSAXParser;

    // A large workspace has millions of elements: names are interned and the
    // node keeps only what the queries read.
    const std::string_view* tag_ = nullptr;
    const WXAttribute* attrs_ = nullptr;
    const char* text_ = nullptr;
    size_t textLength_ = 0;
    uint32_t attrCount_ = 0;
    WXNode* firstChild_ = nullptr;
    WXNode* next_ = nullptr;
};

class WXDocument {
public:
    static constexpr size_t kMaxDepth = 1024;

    // Parses UTF-8 text (a declared encoding is ignored). Never fails; root()
    // is null when no top-level element closed.
    static std::unique_ptr<WXDocument> parse(std::string_view utf8);

    const WXNode* root() const { return root_; }

    WXDocument() = default;
    WXDocument(const WXDocument&) = delete;
    WXDocument& operator=(const WXDocument&) = delete;

private:
    friend class WXSAXParser;

    std::string_view store(std::string_view s);
    const std::string_view* intern(std::string_view s);
    WXAttribute* allocateAttributes(size_t n);
    WXNode* allocateNode();

    const WXNode* root_ = nullptr;
    std::vector<std::unique_ptr<WXNode[]>> nodeBlocks_;
    size_t nodesUsed_ = 0;
    std::vector<std::unique_ptr<char[]>> textBlocks_;
    size_t textUsed_ = 0;
    size_t textCapacity_ = 0;
    std::vector<std::unique_ptr<char[]>> largeTexts_;
    std::vector<std::unique_ptr<WXAttribute[]>> attributeBlocks_;
    size_t attributesUsed_ = 0;
    size_t attributesCapacity_ = 0;
    std::unordered_set<std::string_view> names_;
};
