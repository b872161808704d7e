/*
 * Turns an opened presentation package into one page dictionary per slide. create() indexes the
 * zip and reads the package-wide data; importSlide then goes through the slides in deck order. For
 * each slide it follows relationships from slide to layout to master to theme, and refills the
 * member state the converters read: theme, colour map, placeholder sources, group fills and the
 * slide's report. That state belongs to one slide at a time, so it has to be set before the
 * background is read or a shape tree is walked. XML parts come through part(), whose cache also
 * keeps alive the nodes held in members.
 */
#include "VeziDova/import/pptx/OrvPPTXImport.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace X = PPTXXml;

namespace {

// A point is 1/72 inch and an inch is 914400 EMU, hence 12700. A slide 9144000 EMU wide comes out
// as 720 points.
constexpr double kEmuPerPoint = 12700;

// Empty pieces are dropped, so leading, trailing and doubled slashes vanish: "/ppt//slides/" gives
// "ppt" and "slides". An empty path gives no pieces at all.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) pieces.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return pieces;
}

// Joins the first `count` pieces, or all of them when there are fewer. relationshipPartOf passes
// one less than the size to cut off the file name.
std::string joinPath(const std::vector<std::string>& pieces, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < pieces.size(); ++i) {
        if (i) out += '/';
        out += pieces[i];
    }
    return out;
}

// Every number of an object: sizes from the file can be finite one by one and
// still overflow once scaled and placed.
bool allFinite(const JSONValue& v, int depth = 0) {
    // The depth cap bounds the recursion. A value nested deeper counts as not finite, so
    // walkShapeTree drops the whole object that holds it.
    if (depth > 16) return false;
    if (const double* n = v.ifNumber()) return std::isfinite(*n);
    if (const JSONValue::Array* a = v.ifArray())
        return std::all_of(a->begin(), a->end(), [&](const JSONValue& e) { return allFinite(e, depth + 1); });
    if (const JSONObject* o = v.ifObject())
        return std::all_of(o->begin(), o->end(), [&](const auto& m) { return allFinite(m.second, depth + 1); });
    // Strings, booleans and null hold no number and pass.
    return true;
}

}  // namespace

// The comparison is exact: "pptx" matches, while "PPTX" and ".pptx" do not, so the caller lowers
// the case and strips the dot first.
bool isPresentationExtension(std::string_view lowerExtension) {
    return std::find(std::begin(kPresentationExtensions), std::end(kPresentationExtensions), lowerExtension) !=
           std::end(kPresentationExtensions);
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. create() copies it, since each import changes its own colours.
const std::map<std::string, std::string, std::less<>>& pptxDefaultThemeColors() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "44546A"},     {"lt2", "E7E6E6"},
        {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
        {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"}};
    return table;
}

// The members set here are ones the later steps lean on: the slide size, the table styles and a
// first theme all go through part(), which needs the zip in place.
std::shared_ptr<OrvPPTXImport> OrvPPTXImport::create(std::vector<uint8_t> data, ImageDecode imageDecode,
                                                     PDFTextRecogniser ocr, PPTXImportLimits limits,
                                                     MetafileImport metafileImport) {
    std::optional<PPTXMiniZip> zip = PPTXMiniZip::init(std::move(data), limits.zip);
    if (!zip) return nullptr;
    // The constructor is private, so std::make_shared could not reach it; hence the plain new.
    std::shared_ptr<OrvPPTXImport> importer(new OrvPPTXImport(std::move(*zip), limits));
    importer->themeColors = pptxDefaultThemeColors();
    importer->imageDecode_ = std::move(imageDecode);
    importer->ocr_ = std::move(ocr);
    importer->metafileImport_ = std::move(metafileImport);
    importer->readSlideSize();
    const std::optional<std::string> tableStyles = importer->relationships("ppt/presentation.xml", "tableStyles");
    // Only a node is stored, not the document. It stays usable because part() keeps the parsed
    // document in parsed_ for as long as the importer lives.
    importer->tableStyleList = X::root(importer->part(tableStyles.value_or("ppt/tableStyles.xml")));
    importer->readTheme(std::nullopt);
    return importer;
}

// Parses a part on first use and answers from the cache afterwards. There is one cache for each
// keepSpace setting, because the same part parsed both ways gives two different trees.
PPTXXml::Document OrvPPTXImport::part(const std::string& name, bool keepSpace) {
    auto& cache = parsed_[keepSpace ? 1 : 0];
    if (const auto found = cache.find(name); found != cache.end()) return found->second;
    PPTXXml::Document doc;
    if (const PPTXMiniZip::Bytes bytes = zip_.entryData(name)) {
        doc = X::parse(*bytes, keepSpace, limits_.xml);
        ++partsParsed_;
    }
    // A part the package lacks is cached too, as an empty document, so asking for it again does
    // not search the zip again. Such a part does not count in partsParsed_.
    cache.emplace(name, doc);
    return doc;
}

// Whatever the presentation part leaves out keeps its default from the class: 720 by 540 points,
// first number 1. Width and height are taken independently of each other.
void OrvPPTXImport::readSlideSize() {
    const pugi::xml_node presentation = X::root(part("ppt/presentation.xml"));
    // The clamp keeps the later sum of first number and slide index far from the limits of
    // int64_t, whatever the file says.
    if (const auto first = X::integer(X::attribute(presentation, "firstSlideNum").value_or("")))
        firstSlideNumber = std::clamp<int64_t>(*first, -1'000'000'000, 1'000'000'000);
    const pugi::xml_node sldSz = X::firstChild(presentation, "sldSz");
    if (!sldSz) return;
    if (const auto cx = X::numberAttribute(sldSz, "cx")) slideWidthPt = *cx / kEmuPerPoint;
    if (const auto cy = X::numberAttribute(sldSz, "cy")) slideHeightPt = *cy / kEmuPerPoint;
}

// Takes the first run of digits anywhere in the name, so "ppt/slides/slide12.xml" gives 12. A name
// without digits, or with a run that cannot be read as an integer, gives 0.
int64_t OrvPPTXImport::slideNumber(std::string_view name) {
    const size_t start = name.find_first_of("0123456789");
    if (start == std::string_view::npos) return 0;
    size_t end = start;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    return X::integer(name.substr(start, end - start)).value_or(0);
}

// The fallback order when the presentation part gives no usable list. Numbers are compared as
// integers, so slide10 follows slide2, which a sort by name would reverse.
std::vector<std::string> OrvPPTXImport::slidePathsByName() const {
    std::vector<std::pair<int64_t, std::string>> found;
    for (const auto& [name, entry] : zip_.entries()) {
        const std::string_view n = name;
        // The prefix includes the start of the file name, which keeps out
        // "ppt/slides/_rels/slide1.xml.rels" and its like.
        if (n.starts_with("ppt/slides/slide") && n.ends_with(".xml")) found.emplace_back(slideNumber(n), name);
    }
    // Names with equal numbers keep the order in which the package lists them.
    std::stable_sort(found.begin(), found.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& [number, name] : found) out.push_back(std::move(name));
    return out;
}

// Follows the slide list of the presentation part, which alone knows the deck order; file numbers
// need not agree with it. Entries whose relationship is missing are skipped, and if none is left
// the slides are found by name.
std::vector<std::string> OrvPPTXImport::slidePaths() {
    const pugi::xml_node presentation = X::root(part("ppt/presentation.xml"));
    if (!presentation) return slidePathsByName();
    const std::map<std::string, std::string> rels = parseRelationshipsXml("ppt/_rels/presentation.xml.rels", "ppt/");
    std::vector<std::string> out;
    for (const pugi::xml_node sldId : X::children(X::firstChild(presentation, "sldIdLst"), "sldId")) {
        // The relationship id is r:id; the plain id is the slide's number.
        std::optional<std::string> rid;
        for (pugi::xml_attribute a = sldId.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            // The prefix bound to the relationships namespace is the file's choice, so any
            // prefixed "id" is accepted rather than "r:id" alone.
            if (name != "id" && X::localName(name) == "id") {
                rid = a.value();
                break;
            }
        }
        if (!rid) continue;
        if (const auto found = rels.find(*rid); found != rels.end()) out.push_back(found->second);
    }
    return out.empty() ? slidePathsByName() : out;
}

// Relative targets start from the folder of the part that names them: "ppt/slides/" with
// "../media/image1.png" gives "ppt/media/image1.png". A leading slash means the package root, and
// zip entry names carry no such slash, so it is cut off.
std::string OrvPPTXImport::resolveTarget(std::string_view baseFolder, std::string_view target) {
    if (target.starts_with("/")) return std::string(target.substr(1));
    std::vector<std::string> pieces = splitPath(baseFolder);
    for (std::string& piece : splitPath(target)) {
        if (piece == "..") {
            // A ".." above the package root is ignored, so the result cannot climb out of the
            // package's own names.
            if (!pieces.empty()) pieces.pop_back();
        } else if (piece != ".") {
            pieces.push_back(std::move(piece));
        }
    }
    return joinPath(pieces, pieces.size());
}

// Maps relationship ids to full part names. When an id occurs twice, the later entry wins.
std::map<std::string, std::string> OrvPPTXImport::parseRelationshipsXml(const std::string& relsPart,
                                                                         std::string_view baseFolder) {
    std::map<std::string, std::string> table;
    for (const pugi::xml_node rel : X::children(X::root(part(relsPart)), "Relationship")) {
        const std::optional<std::string> id = X::attribute(rel, "Id");
        const std::optional<std::string> target = X::attribute(rel, "Target");
        if (!id || !target) continue;
        // An external target is an address outside the package; resolved as a path it would give a
        // meaningless part name.
        if (X::attribute(rel, "TargetMode").value_or("Internal") == "External") continue;
        table[*id] = resolveTarget(baseFolder, *target);
    }
    return table;
}

namespace {

// The relationships part of a part and the folder its targets resolve in.
std::optional<std::pair<std::string, std::string>> relationshipPartOf(std::string_view partName) {
    const std::vector<std::string> pieces = splitPath(partName);
    if (pieces.empty()) return std::nullopt;
    const std::string folder = joinPath(pieces, pieces.size() - 1);
    // "ppt/slides/slide3.xml" gives "ppt/slides/_rels/slide3.xml.rels" and the folder
    // "ppt/slides/".
    return std::pair{folder + "/_rels/" + pieces.back() + ".rels", folder + "/"};
}

}  // namespace

std::map<std::string, std::string> OrvPPTXImport::partRelationships(std::string_view partName) {
    const auto rels = relationshipPartOf(partName);
    if (!rels) return {};
    return parseRelationshipsXml(rels->first, rels->second);
}

// Finds a related part by what it is rather than by id. The Type is a long URI, so a fragment such
// as "slideLayout" is searched for inside it, and the first match in file order is returned.
std::optional<std::string> OrvPPTXImport::relationships(std::string_view partName, std::string_view typeFragment) {
    const auto rels = relationshipPartOf(partName);
    if (!rels) return std::nullopt;
    for (const pugi::xml_node rel : X::children(X::root(part(rels->first)), "Relationship")) {
        const std::optional<std::string> type = X::attribute(rel, "Type");
        const std::optional<std::string> target = X::attribute(rel, "Target");
        if (type && target && type->find(typeFragment) != std::string::npos)
            return resolveTarget(rels->second, *target);
    }
    return std::nullopt;
}

OrvPPTXImport::DictList OrvPPTXImport::importSlide(double dropX, double dropY, bool ocr) {
    ocrEnabled = ocr;
    DictList result;
    const std::vector<std::string> slides = slidePaths();
    for (size_t slideIndex = 0; slideIndex < slides.size(); ++slideIndex) {
        const std::string& slide = slides[slideIndex];
        // The cap counts pages produced, so slides skipped for want of a shape tree do not use it
        // up.
        if (result.size() >= limits_.maxSlides) break;
        slideReport_ = ImportReport{};
        // The index counts every listed slide, also those skipped below, so the numbers shown
        // match the deck. With a first number of 5, the third slide shows 7.
        shownSlideNumber = firstSlideNumber + static_cast<int64_t>(slideIndex);
        // The slide is parsed with spaces kept, while its layout and master come from the other
        // cache, which is the one shared from slide to slide.
        const pugi::xml_node root = X::root(part(slide, true));
        const pugi::xml_node tree = X::firstChild(X::firstChild(root, "cSld"), "spTree");
        if (!tree) continue;
        // Each part is found through the one before it, so a missing link leaves all that follow
        // empty. The code below therefore has to cope with a null layout, master or theme.
        const std::optional<std::string> layout = relationships(slide, "slideLayout");
        const std::optional<std::string> master = layout ? relationships(*layout, "slideMaster") : std::nullopt;
        const std::optional<std::string> theme = master ? relationships(*master, "theme") : std::nullopt;
        readTheme(theme);
        readColorMap(master ? X::root(part(*master)) : pugi::xml_node(),
                     layout ? X::root(part(*layout)) : pugi::xml_node(), root);
        // Without this the placeholder defaults of the previous slide would leak into this one.
        phDefaults.clear();
        auto treeOf = [&](const std::optional<std::string>& name) {
            return name ? X::firstChild(X::firstChild(X::root(part(*name)), "cSld"), "spTree") : pugi::xml_node();
        };
        setPlaceholderSources(treeOf(layout), treeOf(master),
                              master ? X::firstChild(X::root(part(*master)), "txStyles") : pugi::xml_node());
        if (layout) {
            readPlaceholderDefaults(*layout, phDefaults);
            if (master) {
                readPlaceholderDefaults(*master, phDefaults);
                readTextStyles(*master, phDefaults);
            }
        }
        const std::map<std::string, std::string> rels = partRelationships(slide);
        DictList objects;
        groupFillStack.clear();
        // The background goes in first because the order of the list is the drawing order, back to
        // front. It needs the theme and colour map read above.
        if (std::optional<Dict> background = slideBackground(root, slide, layout, master))
            objects.push_back(std::move(*background));
        // What the master and the layout draw themselves (logos, bars,
        // watermarks) lies behind the slide's own shapes; their placeholders
        // only give the slide's placeholders their place and style. A slide or
        // layout may hide what lies behind it.
        auto shows = [](pugi::xml_node partRoot) { return X::attribute(partRoot, "showMasterSp") != "0"; };
        // A missing attribute counts as shown. A slide that hides drops the shapes of both layout
        // and master; a layout that hides drops only the master's.
        if (shows(root)) {
            const pugi::xml_node layoutRoot = layout ? X::root(part(*layout)) : pugi::xml_node();
            // The flag is a member, so it also holds for shapes inside groups. It must be off
            // again before the slide's own tree is walked, or the slide would lose its title and
            // body text.
            skipPlaceholders_ = true;
            if (master && shows(layoutRoot))
                walkShapeTree(treeOf(master), CGAffineTransform::identity, partRelationships(*master), objects);
            if (layout) walkShapeTree(treeOf(layout), CGAffineTransform::identity, partRelationships(*layout), objects);
            skipPlaceholders_ = false;
        }
        walkShapeTree(tree, CGAffineTransform::identity, rels, objects);
        objects = markTextOverPictures(std::move(objects));
        // A slide whose every object was left out keeps its page, so that it
        // stays a slide of the deck (and a slide of an export) while its
        // report names what is missing.
        if (objects.empty() && !slideReport_.empty()) objects.push_back(plainPage());

        JSONValue::Array annots;
        annots.reserve(objects.size());
        for (Dict& o : objects) annots.emplace_back(std::move(o));
        Dict page;
        page.set("dropX", dropX);
        page.set("dropY", dropY);
        page.set("width", slideWidthPt);
        page.set("height", slideHeightPt);
        page.set("unitScale", 4.0 / 3.0);
        page.set("annots", std::move(annots));
        if (!slideReport_.empty()) {
            // Slides that cannot be read are dropped, so each slide names its
            // own number in the deck.
            ImportReport numbered;
            // The report gives the slide's position counted from 1, not the number it displays,
            // which may start elsewhere.
            numbered.append(slideReport_, static_cast<int64_t>(slideIndex + 1));
            page.set(std::string(kImportReportKey), numbered.toJSON());
        }
        result.push_back(std::move(page));
    }
    return result;
}

// Appends the objects of one tree to `out` in file order, which is the stacking order. Groups and
// alternate content recurse with the same `out`, so the object budget holds for the whole slide,
// including what the background, master and layout have added.
void OrvPPTXImport::walkShapeTree(pugi::xml_node tree, const CGAffineTransform& t,
                                  const std::map<std::string, std::string>& rels, DictList& out, int depth) {
    auto append = [&](std::optional<DictList> objects) {
        if (!objects) return;
        for (size_t i = 0; i < objects->size(); ++i) {
            Dict& o = (*objects)[i];
            if (out.size() >= limits_.maxObjectsPerSlide) {
                // The slide is cut: say so, counting every object left out.
                leaveOut(ImportOmissionKind::objectBudget, "objects past " + std::to_string(limits_.maxObjectsPerSlide),
                         static_cast<int64_t>(objects->size() - i));
                return;
            }
            if (!std::all_of(o.begin(), o.end(), [](const auto& m) { return allFinite(m.second); })) continue;
            out.push_back(std::move(o));
        }
    };
    // The converters read the current part's relationships from this member. The outer value is
    // put back at the end, so the loop must not return early; a pointer to a finished call's map
    // would dangle.
    const std::map<std::string, std::string>* outerRels = std::exchange(shapeRels_, &rels);
    for (const pugi::xml_node child : X::elementChildren(tree)) {
        const std::string_view name = X::localName(child.name());
        if (skipPlaceholders_ && placeholderOf(child)) continue;
        if (name == "sp") {
            append(convertShape(child, t));
        } else if (name == "cxnSp") {
            append(convertConnector(child, t));
        } else if (name == "pic") {
            append(convertPicture(child, t, rels));
        } else if (name == "graphicFrame") {
            append(convertGraphicFrame(child, t, rels));
        } else if (name == "grpSp") {
            // Groups nest as deep as the file says; past the cap the members
            // are left out rather than walked on an ever deeper stack.
            if (depth >= limits_.maxGroupDepth) continue;
            // Members of a group are placed in the group's own coordinates, so its transform is
            // combined with the one handed down before they are walked.
            const CGAffineTransform inner = groupTransform(child, t);
            const FillReading fill = readFill(X::firstChild(child, "grpSpPr"));
            // The group's colour is on the stack only while its members are walked; members may
            // ask for it with grpFill. Push and pop hang on the same condition, which keeps the
            // stack balanced for the siblings that follow.
            if (fill.color) groupFillStack.push_back(*fill.color);
            walkShapeTree(child, inner, rels, out, depth + 1);
            if (fill.color) groupFillStack.pop_back();
        } else if (name == "AlternateContent") {
            if (depth >= limits_.maxGroupDepth) continue;
            // The fallback is preferred because it is meant for readers that lack the newer
            // features a choice calls for. The element is a mere wrapper without coordinates, so
            // the transform passes through unchanged.
            pugi::xml_node branch = X::firstChild(child, "Fallback");
            if (!branch) branch = X::firstChild(child, "Choice");
            if (branch) walkShapeTree(branch, t, rels, out, depth + 1);
        }
    }
    shapeRels_ = outerRels;
}

// Cuts a window out of an RGBA picture, with l, t, r and b as the fractions taken off each side.
// The result has at least one pixel each way and never reaches past the source. Returns the
// pixels, width and height, or nothing when the size is not positive, too large or more than the
// buffer holds.
std::optional<std::tuple<std::vector<uint8_t>, int64_t, int64_t>> OrvPPTXImport::cropRGBA(
    std::span<const uint8_t> rgba, int64_t w, int64_t h, double l, double t, double r, double b) {
    // Dividing instead of multiplying avoids overflow in the test itself. At most 2^30 pixels
    // pass, so the byte counts below fit easily.
    if (w <= 0 || h <= 0 || w > (int64_t{1} << 30) / h) return std::nullopt;
    if (static_cast<uint64_t>(rgba.size()) / 4 < static_cast<uint64_t>(w) * static_cast<uint64_t>(h))
        return std::nullopt;
    for (double* v : {&l, &t, &r, &b})
        if (!std::isfinite(*v)) *v = 0;
    // Clamps while the value is still a double, since casting one outside the range of int64_t is
    // undefined. The negated comparison sends NaN to the lower bound.
    auto roundClamp = [](double v, int64_t lo, int64_t hi) {
        const double rv = std::round(v);
        if (!(rv >= static_cast<double>(lo))) return lo;
        if (rv >= static_cast<double>(hi)) return hi;
        return static_cast<int64_t>(rv);
    };
    int64_t x0 = roundClamp(l * static_cast<double>(w), 0, w - 1);
    int64_t y0 = roundClamp(t * static_cast<double>(h), 0, h - 1);
    // With w = 200 and l = r = 0.25, x0 is 50 and cw is 100. Crops that add up to 1 or more would
    // leave nothing or a negative width; the floor of 0.001 and the lower bound of 1 keep one
    // pixel.
    int64_t cw = roundClamp(std::max(1 - l - r, 0.001) * static_cast<double>(w), 1, w);
    int64_t ch = roundClamp(std::max(1 - t - b, 0.001) * static_cast<double>(h), 1, h);
    // A negative crop on one side can ask for more than is left: w = 200, l = 0.9 and r = -0.5
    // give x0 = 180 and cw = 120, cut here to 20.
    cw = std::max<int64_t>(1, std::min(cw, w - x0));
    ch = std::max<int64_t>(1, std::min(ch, h - y0));
    std::vector<uint8_t> out(static_cast<size_t>(cw * ch * 4));
    for (int64_t row = 0; row < ch; ++row) {
        const size_t from = static_cast<size_t>(((y0 + row) * w + x0) * 4);
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(from), cw * 4,
                    out.begin() + static_cast<std::ptrdiff_t>(row * cw * 4));
    }
    return std::tuple{std::move(out), cw, ch};
}

OrvPPTXImport::Dict OrvPPTXImport::plainPage() const {
    Dict d;
    d.set("type", "rect");
    d.set("x", 0.0);
    d.set("y", 0.0);
    d.set("w", slideWidthPt);
    d.set("h", slideHeightPt);
    d.set("color", "transparent");
    d.set("size", 0);
    d.set("fillColor", "#FFFFFF");
    return d;
}

// The nearest part with a bg element decides alone: if that element gives no fill, the parts
// behind it are not asked.
std::optional<OrvPPTXImport::Dict> OrvPPTXImport::slideBackground(pugi::xml_node slideRoot,
                                                                  const std::string& slidePart,
                                                                  const std::optional<std::string>& layout,
                                                                  const std::optional<std::string>& master) {
    pugi::xml_node bg = X::firstChild(X::firstChild(slideRoot, "cSld"), "bg");
    std::string bgPart = slidePart;
    for (const std::optional<std::string>& from : {layout, master})
        if (!bg && from) {
            bg = X::firstChild(X::firstChild(X::root(part(*from)), "cSld"), "bg");
            // Remembered because relationship ids are only valid within their own part; a layout's
            // picture looked up in the slide's table could be missing or a different one.
            bgPart = *from;
        }
    if (!bg) return std::nullopt;
    FillReading fill;
    std::optional<Dict> gradient;
    if (const pugi::xml_node blipFill = X::firstChild(X::firstChild(bg, "bgPr"), "blipFill")) {
        // A picture background, stretched or tiled over the slide; its
        // picture is a relationship of the part that holds it.
        const ShapeXfrm slideBox{0, 0, slideWidthPt, slideHeightPt};
        return pictureFill(blipFill, slideBox, CGAffineTransform::identity, partRelationships(bgPart), nullptr);
    }
    if (const pugi::xml_node bgPr = X::firstChild(bg, "bgPr")) {
        fill = readFill(bgPr);
        gradient = readGradientFill(bgPr);
    } else if (const auto style = styleFill(X::firstChild(bg, "bgRef"))) {
        fill = style->fill;
        gradient = style->gradient;
    }
    if (fill.noFill || (!fill.color && !gradient)) return std::nullopt;
    // A plain white background is the page itself: no object for it.
    if (!gradient && fill.color == "#FFFFFF" && fill.opacity >= 0.999) return std::nullopt;
    Dict d = plainPage();
    d.set("fillColor", fill.color.value_or("transparent"));
    if (gradient) {
        // The first stop's colour stands in where gradients are not drawn, replacing the
        // "transparent" set above when the fill has no plain colour.
        if (const auto color = gradientFirstColor(*gradient)) d.set("fillColor", *color);
        d.set("fillGradient", std::move(*gradient));
    } else if (fill.opacity < 0.999) {
        d.set("fillOpacity", fill.opacity);
    }
    return d;
}
