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

// The first placeholder of the tree with that index, else the first of that
// kind; the layout's placeholders are found by index as the slide's are
// numbered after them.
pugi::xml_node findPlaceholder(pugi::xml_node tree, const PlaceholderKey& key, bool byIndex) {
    if (!tree) return {};
    const std::vector<pugi::xml_node> shapes = X::elementChildren(tree);
    if (byIndex && key.idx)
        for (const pugi::xml_node s : shapes)
            if (const auto k = keyOf(OrvPPTXImport::placeholderOf(s)); k && k->idx == key.idx) return s;
    const std::string kind = byIndex ? key.type : masterKind(key.type);
    for (const pugi::xml_node s : shapes)
        if (const auto k = keyOf(OrvPPTXImport::placeholderOf(s)))
            if ((byIndex ? k->type : masterKind(k->type)) == kind) return s;
    return {};
}

}  // namespace

pugi::xml_node OrvPPTXImport::placeholderOf(pugi::xml_node shape) {
    for (const pugi::xml_node child : X::elementChildren(shape)) {
        const std::string_view name = X::localName(child.name());
        if (name.starts_with("nv") && name.ends_with("Pr")) return X::firstChild(X::firstChild(child, "nvPr"), "ph");
    }
    return {};
}

OrvPPTXImport::PlaceholderChain OrvPPTXImport::placeholderChain(pugi::xml_node shape) const {
    PlaceholderChain chain;
    const std::optional<PlaceholderKey> key = keyOf(placeholderOf(shape));
    if (!key) return chain;
    chain.layout = findPlaceholder(slideLayoutTree, *key, true);
    const std::optional<PlaceholderKey> layoutKey = keyOf(placeholderOf(chain.layout));
    const PlaceholderKey& toMaster = layoutKey ? *layoutKey : *key;
    chain.master = findPlaceholder(slideMasterTree, toMaster, false);
    const std::string kind = masterKind(toMaster.type);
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
