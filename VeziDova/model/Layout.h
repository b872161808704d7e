#pragma once
// One page of the layout document: its plot items and drawing objects, the
// saved selection, paper size and print scale, ruler guides and gloss. Every
// field is optional and the record fills in no defaults (the page's users
// decide what absence means: no items, no selection, paper "794x1123");
// `extra` keeps every key of the page object that is not coded.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/SharedList.h"
#include "VeziDova/model/TextRecords.h"

struct Layout {
    std::optional<std::string> id;    // "lay" and a counter
    std::optional<std::string> name;  // tab name
    // Shared with copies of the page (undo steps, workers) until written.
    std::optional<SharedList<PlotItem>> items;
    std::optional<SharedList<Annotation>> annots;
    std::optional<std::string> sel;
    std::optional<std::vector<std::string>> selSet;
    std::optional<std::string> paper;  // "<width>x<height>" in design pixels, or "auto"
    std::optional<double> printScale;  // percent
    std::optional<std::string> groupFocusId;
    std::optional<LayoutGuides> guides;
    std::optional<Gloss> gloss;
    JSONObject extra;

    // The three lists as plain lists: absent reads as empty; setting one, or
    // taking it for modification, makes the field present (even when empty).
    const SharedList<PlotItem>& itemsList() const;
    const SharedList<Annotation>& annotsList() const;
    const std::vector<std::string>& selSetList() const;
    void setItemsList(SharedList<PlotItem> list) { items = std::move(list); }
    void setAnnotsList(SharedList<Annotation> list) { annots = std::move(list); }
    void setSelSetList(std::vector<std::string> list) { selSet = std::move(list); }
    SharedList<PlotItem>& mutableItemsList();
    SharedList<Annotation>& mutableAnnotsList();
    std::vector<std::string>& mutableSelSetList();

    // A stored selection is not restored: when a page is loaded into the
    // document or made active, sel and groupFocusId go and selSet is emptied.
    void clearSavedSelection();

    // Reads one page object; may move strings out of the tree. Throws
    // coding::DecodingError naming the key path.
    static Layout decode(JSONValue& value, coding::Path& path);
    JSONValue encode() const;
    bool equals(const Layout& other) const;
};

template <>
struct coding::Fields<Layout> {
    static constexpr auto list = std::make_tuple(
        coding::field("id", &Layout::id), coding::field("name", &Layout::name), coding::field("items", &Layout::items),
        coding::field("annots", &Layout::annots), coding::field("sel", &Layout::sel),
        coding::field("selSet", &Layout::selSet), coding::field("paper", &Layout::paper),
        coding::field("printScale", &Layout::printScale), coding::field("groupFocusId", &Layout::groupFocusId),
        coding::field("guides", &Layout::guides), coding::field("gloss", &Layout::gloss));
};

// Instantiated once, in Layout.cpp.
template <>
struct coding::Codec<Layout> {
    static void decode(JSONValue& v, Layout& out, Path& path);
    static JSONValue encode(const Layout& layout);
    static void stream(JSONStream& out, const Layout& layout);
    static bool equal(const Layout& a, const Layout& b);
};

inline bool operator==(const Layout& a, const Layout& b) { return a.equals(b); }
