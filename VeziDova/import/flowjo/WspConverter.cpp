// The .wsp import entry, its error, and the small list and URI operations the
// conversion shares.

#include "VeziDova/import/flowjo/WspConverter.h"

#include "base/AppLocalization.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Utf.h"

namespace {

std::string describe(WspConverterError::Code code) {
    if (code == WspConverterError::noElementTree) return AppLocalization::lookup("WSP XMLのパースに失敗しました");
    return AppLocalization::lookup("JSON変換に失敗しました");
}

// The URI without a leading "file:", percent-decoded; the URI as given when
// it does not decode.
std::string decodedPath(std::string_view uri) {
    std::string_view rest = uri;
    if (rest.substr(0, 5) == "file:") rest.remove_prefix(5);
    std::optional<std::string> decoded = FlowJoText::percentDecode(rest);
    return decoded ? std::move(*decoded) : std::string(uri);
}

// Splits at slashes and drops empty pieces, so "//a/b/" gives "a" and "b". The pieces are views
// into the path, which must outlive them.
std::vector<std::string_view> slashPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (from <= path.size()) {
        // With no slash left, min turns npos into the path's length; the last piece is taken and
        // the next start lies past the end, which stops the loop.
        const size_t slash = std::min(path.find('/', from), path.size());
        if (slash > from) pieces.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return pieces;
}

}  // namespace

WspConverterError::WspConverterError(Code code) : base::LocalizedError(describe(code)), code_(code) {}

namespace WspConverter {

std::string convert(std::string_view xmlText, const ImportProgress& progress) {
    auto report = [&](double f) {
        if (progress) progress(f);
    };
    report(0);
    std::unique_ptr<WXDocument> doc = WXDocument::parse(xmlText);
    // This must come before the conversion, which dereferences the root.
    if (!doc->root()) throw WspConverterError(WspConverterError::noElementTree);
    report(0.05);
    const JSONValue workspace = convertWorkspace(*doc->root(), progress);
    // The tree is as large as the document; it goes before the text is written.
    doc.reset();
    // Reported before the text is written, so an error can still follow a progress of 1.
    report(1);
    std::string text = writeJSON(workspace);
    if (!base::isValidUtf8(text)) throw WspConverterError(WspConverterError::notUtf8);
    return text;
}

// Keeps document order and duplicates. Nodes without a usable name leave no gap, so an index into
// the result need not be an index into the nodes.
std::vector<std::string> parameterNames(const Nodes& nodes) {
    std::vector<std::string> names;
    for (const WXNode* n : nodes) {
        const std::optional<std::string_view> name = n->attr("data-type:name");
        if (name && !name->empty()) names.emplace_back(*name);
    }
    return names;
}

const WXNode* axisNode(const Nodes& nodes, std::string_view dimension) {
    // A node lacking the attribute compares unequal to every dimension, even an empty one.
    for (const WXNode* n : nodes)
        if (n->attr("dimension") == dimension) return n;
    return nullptr;
}

const WXNode* layoutGatesNode(const Nodes& nodes) {
    for (const WXNode* n : nodes)
        if (n->attr("name") == "LayoutGates") return n;
    return nullptr;
}

const WXNode* windowPositionNode(const Nodes& nodes) {
    auto above10 = [](const WXNode* n, std::string_view key) {
        const std::optional<double> d = n->attrNumber(key);
        // Exactly 10 does not pass, nor does a missing or unreadable size.
        return d && *d > 10;
    };
    for (const WXNode* n : nodes)
        if (n->tag() == "WindowPosition" && above10(n, "width") && above10(n, "height")) return n;
    return nullptr;
}

std::optional<int64_t> channelIndexOfName(const WXNode* node, const std::vector<std::string>& channels) {
    if (!node) return std::nullopt;
    // A node without the attribute is looked up under the empty name instead of being turned away
    // here.
    return channelIndex(channels, node->attr("name").value_or(""));
}

std::string fileNameFromURI(std::string_view uri) {
    const std::string path = decodedPath(uri);
    const std::vector<std::string_view> pieces = slashPieces(path);
    // Nothing is left when the path is empty or all slashes; the caller then gets the URI
    // unchanged.
    if (pieces.empty()) return std::string(uri);
    return std::string(pieces.back());
}

std::optional<std::string> folderFromURI(std::string_view uri) {
    const std::string path = decodedPath(uri);
    const std::vector<std::string_view> pieces = slashPieces(path);
    if (pieces.size() < 2) return std::nullopt;
    std::string folder;
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        folder += '/';
        folder += pieces[k];
    }
    return folder;
}

}  // namespace WspConverter
