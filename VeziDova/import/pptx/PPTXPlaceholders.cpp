// What a slide's placeholder inherits from the placeholder of its layout and
// from the master's: the box, the body properties, the paragraph levels.
#include <algorithm>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

// Title and centred title share the master's title; every text-holding kind
// without a name of its own takes the master's body.
std::string masterKind(std::string_view type) {
    if (type == "title" || type == "ctrTitle") return "title";
    if (type == "body" || type == "obj" || type == "subTitle" || type == "tbl" || type == "chart" ||
        type == "pic" || type == "media" || type == "clipArt" || type == "dgm")
        return "body";
    return std::string(type);
}

struct PlaceholderKey {
    std::string type;
    std::optional<std::string> idx;
};

std::optional<PlaceholderKey> keyOf(pugi::xml_node ph) {
    if (!ph) return std::nullopt;
    return PlaceholderKey{X::attribute(ph, "type").value_or("body"), X::attribute(ph, "idx")};
}

}  // namespace

pugi::xml_node OrvPPTXImport::placeholderOf(pugi::xml_node shape) {
    for (const pugi::xml_node child : X::elementChildren(shape)) {
        const std::string_view name = X::localName(child.name());
        if (name.starts_with("nv") && name.ends_with("Pr")) return X::firstChild(X::firstChild(child, "nvPr"), "ph");
    }
    return {};
}

void OrvPPTXImport::setPlaceholderSources(pugi::xml_node layoutTree, pugi::xml_node masterTree,
                                          pugi::xml_node textStyles) {
    slideLayoutTree = layoutTree;
    slideMasterTree = masterTree;
    masterTextStyles = textStyles;
    layoutByIndex_.clear();
    layoutByType_.clear();
    masterByKind_.clear();
    // The first placeholder of each index and kind wins, as a lookup that
    // scans the tree would find it; one pass keeps a slide of many
    // placeholders from rescanning a layout of many shapes.
    for (const pugi::xml_node s : X::elementChildren(layoutTree))
        if (const auto k = keyOf(placeholderOf(s))) {
            if (k->idx) layoutByIndex_.emplace(*k->idx, s);
            layoutByType_.emplace(k->type, s);
        }
    for (const pugi::xml_node s : X::elementChildren(masterTree))
        if (const auto k = keyOf(placeholderOf(s))) masterByKind_.emplace(masterKind(k->type), s);
}

OrvPPTXImport::PlaceholderChain OrvPPTXImport::placeholderChain(pugi::xml_node shape) const {
    PlaceholderChain chain;
    const std::optional<PlaceholderKey> key = keyOf(placeholderOf(shape));
    if (!key) return chain;
    auto find = [](const std::map<std::string, pugi::xml_node, std::less<>>& table, const std::string& k) {
        const auto found = table.find(k);
        return found == table.end() ? pugi::xml_node() : found->second;
    };
    // The layout's placeholder of the same index, else of the same kind.
    if (key->idx) chain.layout = find(layoutByIndex_, *key->idx);
    if (!chain.layout) chain.layout = find(layoutByType_, key->type);
    const std::optional<PlaceholderKey> layoutKey = keyOf(placeholderOf(chain.layout));
    const std::string kind = masterKind(layoutKey ? layoutKey->type : key->type);
    chain.master = find(masterByKind_, kind);
    chain.textStyle = X::firstChild(masterTextStyles, kind == "title"  ? "titleStyle"
                                                      : kind == "body" ? "bodyStyle"
                                                                       : "otherStyle");
    return chain;
}

std::optional<ShapeXfrm> OrvPPTXImport::inheritedXfrm(pugi::xml_node shape) const {
    if (auto own = readShapeXfrm(X::firstChild(shape, "spPr"))) return own;
    if (!placeholderOf(shape)) return std::nullopt;
    const PlaceholderChain chain = placeholderChain(shape);
    for (const pugi::xml_node from : {chain.layout, chain.master})
        if (auto box = readShapeXfrm(X::firstChild(from, "spPr"))) return box;
    return std::nullopt;
}

std::optional<std::string> OrvPPTXImport::inheritedBodyAttribute(pugi::xml_node shape, std::string_view name) const {
    if (auto own = X::attribute(X::firstChild(X::firstChild(shape, "txBody"), "bodyPr"), name)) return own;
    if (!placeholderOf(shape)) return std::nullopt;
    const PlaceholderChain chain = placeholderChain(shape);
    for (const pugi::xml_node from : {chain.layout, chain.master})
        if (auto v = X::attribute(X::firstChild(X::firstChild(from, "txBody"), "bodyPr"), name)) return v;
    return std::nullopt;
}

std::vector<pugi::xml_node> OrvPPTXImport::inheritedLevels(pugi::xml_node shape, int64_t level) const {
    const std::string name = "lvl" + std::to_string(std::clamp<int64_t>(level, 0, 8) + 1) + "pPr";
    std::vector<pugi::xml_node> out;
    auto add = [&](pugi::xml_node listHolder) {
        if (const pugi::xml_node lvl = X::firstChild(listHolder, name)) out.push_back(lvl);
    };
    add(X::firstChild(X::firstChild(shape, "txBody"), "lstStyle"));
    if (!placeholderOf(shape)) return out;
    const PlaceholderChain chain = placeholderChain(shape);
    for (const pugi::xml_node from : {chain.layout, chain.master})
        add(X::firstChild(X::firstChild(from, "txBody"), "lstStyle"));
    add(chain.textStyle);
    return out;
}
