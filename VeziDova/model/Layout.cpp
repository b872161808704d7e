/*
 * Reads, writes and compares page records by passing them to the generic record functions, which
 * work from the field table in the header.
 */
#include "VeziDova/model/Layout.h"

// Counts table entries, not struct members: the 12 members less `extra` give 11, so a field added
// to the struct alone still passes.
static_assert(std::tuple_size_v<decltype(coding::Fields<Layout>::list)> == 11, "a page object has 11 coded keys");

namespace {

template <class L>
const L& listOrEmpty(const std::optional<L>& field) {
    // Lives until exit, so the reference returned for an absent field stays valid.
    static const L empty;
    return field ? *field : empty;
}

template <class L>
L& presentList(std::optional<L>& field) {
    // Only an absent field is filled; emplacing over a present one would discard its entries.
    if (!field) field.emplace();
    return *field;
}

}  // namespace

const SharedList<PlotItem>& Layout::itemsList() const { return listOrEmpty(items); }
const SharedList<Annotation>& Layout::annotsList() const { return listOrEmpty(annots); }
const std::vector<std::string>& Layout::selSetList() const { return listOrEmpty(selSet); }
SharedList<PlotItem>& Layout::mutableItemsList() { return presentList(items); }
SharedList<Annotation>& Layout::mutableAnnotsList() { return presentList(annots); }
std::vector<std::string>& Layout::mutableSelSetList() { return presentList(selSet); }

void Layout::clearSavedSelection() {
    sel.reset();
    groupFocusId.reset();
    // Ends up present and empty, even on a page that had no selSet.
    selSet.emplace();
}

Layout Layout::decode(JSONValue& value, coding::Path& path) {
    Layout layout;
    coding::decodeRecord(value, layout, path);
    return layout;
}

JSONValue Layout::encode() const { return coding::encodeRecord(*this); }

bool Layout::equals(const Layout& other) const { return coding::recordEquals(*this, other); }

namespace coding {

// Needs no reset first, unlike PlotItem's codec: a default Layout has every coded field absent.
void Codec<Layout>::decode(JSONValue& v, Layout& out, Path& path) { decodeRecord(v, out, path); }
JSONValue Codec<Layout>::encode(const Layout& layout) { return encodeRecord(layout); }
void Codec<Layout>::stream(JSONStream& out, const Layout& layout) { streamRecord(out, layout); }
bool Codec<Layout>::equal(const Layout& a, const Layout& b) { return recordEquals(a, b); }

}  // namespace coding
