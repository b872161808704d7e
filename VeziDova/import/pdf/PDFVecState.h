#pragma once
// The interpretation state of one content stream on its way to layout
// objects: page geometry, the graphics state and its save stack, the stacks of
// enclosing transparency groups, the resource tables in force, the path under
// construction, the pending clip and the produced annotation dictionaries.
//
// Geometry is held in page space (user space after the CTM); it becomes
// layout coordinates (top-left origin, y down) only when an object is emitted.

#include <cstdint>
#include <deque>
#include <map>
#include <array>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/ImportedGradient.h"
#include "VeziDova/import/pdf/PDFColorSpace.h"
#include "VeziDova/import/pdf/PDFContentLimits.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFFunctions.h"
#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/import/pdf/PDFPredefinedCMap.h"
#include "VeziDova/import/pdf/PDFTextInk.h"
#include "VeziDova/model/JSONValue.h"
#include "geometry2d/CoreGraphics.h"

struct PathCommand {
    enum class Kind { move, line, curve };
    Kind kind = Kind::move;
    CGPoint control1, control2;  // curve only
    CGPoint point;               // the move or line point, the curve's end
    static PathCommand move(CGPoint p) { return {Kind::move, {}, {}, p}; }
    static PathCommand line(CGPoint p) { return {Kind::line, {}, {}, p}; }
    static PathCommand curve(CGPoint c1, CGPoint c2, CGPoint end) { return {Kind::curve, c1, c2, end}; }
    friend bool operator==(const PathCommand&, const PathCommand&) = default;
};

struct PDFSoftMaskGroup;
struct PDFTilingTile;

// A luminosity soft mask sampled on a grid, row-major (0 hides, 255 shows).
struct LumMask {
    std::vector<uint8_t> samples;
    int64_t w = 0;
    int64_t h = 0;
};

// A resource dictionary in force. Forms put theirs in place and back by
// sharing, never copying; a change (tests, probes) makes a copy of its own.
class PDFResourceDict {
public:
    PDFResourceDict();
    PDFResourceDict(PDFDict dict);  // implicit: a plain dictionary stands in anywhere
    // Shares the dictionary a resolved value holds; empty when it holds none.
    static PDFResourceDict sharing(const PDFObj& resolved);

    operator const PDFDict&() const { return *dict_; }
    const PDFDict& dict() const { return *dict_; }
    const PDFObj* find(std::string_view key) const { return dict_->find(key); }
    bool empty() const { return dict_->empty(); }
    void set(std::string key, PDFObj value);
    // The same dictionary, not merely an equal one.
    bool shares(const PDFResourceDict& other) const { return dict_ == other.dict_; }

private:
    std::shared_ptr<const PDFDict> dict_;
};

// What a Form XObject brings to each of its runs, read once per page.
struct PDFFormResources {
    PDFObj stream;
    std::optional<PDFBytes> content;  // decoded; none when it does not decode
    std::string failedFilter;         // the filter that failed, when it does not
    // When its data broke off: the filter and how far the content reads, of
    // which the operators that came out whole are run.
    std::string cutShort;
    CGAffineTransform matrix = CGAffineTransform::identity;
    // The form's BBox in its own space (x0, y0, x1, y1); none for a glyph
    // procedure or a box that is not four numbers.
    std::optional<std::array<double, 4>> bbox;
    bool group = false;
    // Present only when the form's resources hold them as dictionaries.
    std::optional<PDFResourceDict> xObjects, extGStates, colorSpaces, patterns, shadings;
    // The tables of the form's Font resources; null when it has none.
    std::shared_ptr<const PDFFontTables> fonts;
};

// What a page resolves once and every run of it shares, by object number:
// colour spaces and ICC profiles, function objects with their decoded data
// and parsed programs, and the luminosity images of soft masks.
struct PDFPageCache {
    OrvPDFColorSpace::SpaceCache colorSpaces;
    PDFFunctionCache functions;
    // A form's Font resources by the dictionary they resolve to (kept alive
    // beside its tables), so each is read once however often forms use it.
    std::unordered_map<const PDFDict*, std::pair<PDFObj, std::shared_ptr<const PDFFontTables>>> formFonts;
    // Keyed by the soft mask's own object number times two, or the number of
    // the graphics-state dictionary holding it directly times two plus one.
    std::unordered_map<int64_t, std::shared_ptr<const LumMask>> luminosityMasks;
    uint64_t luminosityMaskResolutions = 0;
    // Glyph outlines stroked for text in a stroking render mode so far.
    uint64_t strokedTextOutlines = 0;
    // Form XObjects by object number; a self-calling form that runs
    // thousands of times reads its dictionaries and data once.
    std::unordered_map<int64_t, std::shared_ptr<const PDFFormResources>> forms;
    uint64_t formResolutions = 0;
    // The faces a form's text asks for (a line narrowed by its matrix, letters
    // spaced by their arrays), read from the form's own content: by the
    // tables they were made from and the form. And the tables each set of
    // such tables (and the page's own) was made from, which a form's text
    // starts from whatever faces the content around it asked for.
    std::map<std::pair<const PDFFontTables*, const PDFFormResources*>, std::shared_ptr<const PDFFontTables>>
        formTextFaces;
    std::unordered_map<const PDFFontTables*, std::shared_ptr<const PDFFontTables>> facedFrom;
    // Soft mask groups drawn as they are, keyed as luminosityMasks, with
    // the space each was drawn in.
    std::unordered_map<int64_t, std::vector<std::pair<CGAffineTransform, std::shared_ptr<const PDFSoftMaskGroup>>>>
        softMaskGroups;
    // Type 3 glyph procedures read as forms, by font and code; the fonts
    // are held so that the keys stay theirs.
    std::map<std::pair<const void*, uint32_t>, std::shared_ptr<const PDFFormResources>> type3Glyphs;
    std::set<std::shared_ptr<const PDFType3Font>> type3Fonts;
    // What the page's runs met and could not bring over.
    ImportReport report;
};

// A ring of the clip as painting tests it: flattened, with its box and its
// kind, worked out once when the clip is set rather than for every path
// painted under it.
struct PDFClipRing {
    std::vector<CGPoint> points;  // at least 3
    CGRect box;
    bool axisAlignedRect = false;
    bool convex = false;
};
using PDFClipRings = std::shared_ptr<const std::vector<PDFClipRing>>;

// Arabic drawn in faces the PDF embeds, gathered while a page is read: the
// joined forms its letters were drawn in, by the face its text names, and
// the letters of the word being drawn (PDFArabicForms.h).
inline constexpr const char* kClusterGlyphsKey = "clusterGlyphs";
// The strings of its text array, first and last, that drew an object of a
// line parted into its words: it is drawn with the glyphs those drew alone.
inline constexpr const char* kClusterFirstStringKey = "clusterFirstString";
inline constexpr const char* kClusterLastStringKey = "clusterLastString";

struct PDFArabicDrawing {
    struct Face {
        std::shared_ptr<const PDFArabicGlyphs> glyphs;
        std::map<char32_t, uint16_t> forms;  // joined form → the glyph the PDF drew
        // Characters whose form replaces the glyph the face reached for them
        // as handed on: the page draws them mostly with another.
        std::set<char32_t> replacing;
        // Glyphs the page moves on after by another advance than their
        // width, in thousandths of the size.
        std::map<uint16_t, double> advances;
        // Characters the page draws with the face's .notdef glyph, told by
        // the spans that show it: each drawn with a copy of that glyph at
        // the advance given (thousandths of an em).
        std::map<char32_t, double> notdefs{};
        // Lam-alef ligatures the page draws from two glyphs: the alef's and
        // the lam's, from the left, and where the lam starts from the alef's
        // start (thousandths of an em; NaN where the page does not tell).
        struct Ligature {
            uint16_t alef = 0, lam = 0;
            double lamAt = 0;
        };
        std::map<char32_t, Ligature> ligatures{};
    };
    std::map<std::string, Face> faces;  // by face content id
    // By face content id, how often the page draws each character with each
    // glyph: in strings of one character per code, and in the spans that
    // say what their glyphs read as.
    std::map<std::string, std::map<char32_t, std::map<uint16_t, size_t>>> drawnGlyphs;
    // The codes shown outside such spans, by font and the face drawing them,
    // counted as shown and told as characters once the page is read.
    struct CodeUses {
        std::shared_ptr<const PDFArabicGlyphs> font;
        std::shared_ptr<const PDFCodeTextMap> text;
        // Only summed, so in no order: every code shown counts here.
        std::unordered_map<uint32_t, size_t> uses;
    };
    // Found for each string shown by the face's name as it stands, not by a
    // copy of it.
    struct CodeUsesOrder {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            if (a.first != b.first) return std::less<const PDFArabicGlyphs*>()(a.first, b.first);
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };
    std::map<std::pair<const PDFArabicGlyphs*, std::string>, CodeUses, CodeUsesOrder> codeUses;
    // A writer that places every glyph of a cluster itself shows each on its
    // own: how far the page moves on after a glyph shown alone is where the
    // next string starts. The glyph of the text operator being shown (when it
    // shows one code of a font with an embedded face), the last one shown
    // alone with where it started, and by face and glyph the advances seen.
    struct Placed {
        std::string face;
        uint16_t glyph = 0;
        double width = 0;  // the PDF's, in thousandths of the size
        CGAffineTransform start;
        double fontSize = 0, horizontalScale = 1;
    };
    // Text objects of spans whose characters the PDF drew with the glyphs
    // named here, by the index their object holds under kClusterGlyphsKey
    // until the faces are rebuilt.
    struct ClusterGlyphs {
        std::string face;
        std::shared_ptr<const PDFArabicGlyphs> font;
        std::map<char32_t, uint16_t> glyphs;
        // Marks the PDF set back over their letter by moves of their own
        // (thousandths of an em), drawn with copies of their glyphs moved so;
        // set-backs within kSetBackStep of each other draw the same copy.
        std::map<char32_t, double> setBacks;
        static constexpr double kSetBackStep = 8;
        bool mixed = false;  // one character drawn with two glyphs: the object stays in the face
        // Clusters drawn with glyphs of their own, by a run (pdfClusterRuns)
        // or by a span that says what its glyphs read as: a page of such
        // text needs more copies.
        bool drawsClusters = false;
        // The face at the advances the page sets (PDFSetAdvances.h) the
        // object is drawn in, whose advances and kerning its copy keeps;
        // null for the font's own face.
        std::shared_ptr<const EmbeddedFontImport::Extracted> setFace{};
        std::shared_ptr<const std::map<uint16_t, double>> setAdvances{};
        // Joined forms the object's strings drew with several glyphs (a face
        // that picks a form's glyph by the letters around it): the object's
        // copy draws them as the face does, its other forms as the PDF did.
        std::set<char32_t> contestedForms{};
        // The joined forms each string of the text array drew, by the
        // string's place among the array's strings: the objects of a line
        // parted into its words take those of their own strings.
        std::map<size_t, std::map<char32_t, uint16_t>> glyphsOfString{};
        std::map<size_t, std::set<char32_t>> contestedOfString{};
    };
    std::vector<ClusterGlyphs> clusters;
    size_t codesShown = 0;  // by every text operator so far
    std::optional<Placed> lastShownCode, lastPlaced;
    // The move from the glyph last shown alone to the string now shown,
    // counted once that string's first glyph is known (settlePlacedGlyph).
    struct PlacedMove {
        std::string face;
        uint16_t glyph = 0;
        double advance = 0, width = 0;  // thousandths of the size
    };
    std::optional<PlacedMove> pendingPlaced;
    std::map<std::string, std::map<uint16_t, std::vector<std::pair<double, double>>>> placedAdvances;  // (advance, width)
    std::string face;                   // the face of the letters being gathered
    std::vector<std::pair<char32_t, uint16_t>> letters;  // left to right, as drawn
    // For each of `letters`, the entry of `clusters` of the string that drew
    // it: the text objects that string shows are drawn with the glyphs of
    // their letters' forms. The objects a string shows are those the page
    // gained from `stringFirstObject` on, until the next string.
    std::vector<size_t> letterStrings;
    // And the place of that string among the strings of its text array.
    std::vector<size_t> letterArrayStrings;
    // For each of `letters`, where the page starts its glyph along the
    // line, in ems of the size it is drawn at; NaN where it does not tell.
    std::vector<double> letterStarts;
    std::optional<size_t> stringCluster;
    size_t stringFirstObject = 0;
    // The strings of the text array being shown shown so far: the array's
    // objects come once its last string is shown, so the glyphs its strings
    // drew are gathered for them (tagShownObjects).
    size_t arrayStringsShown = 0;
    double pen = 0;                     // where the last string started, along the text's x axis
    // What a text array moves before its first string shown, in text space:
    // the text position takes it on only once that string is shown, though
    // its glyphs start there.
    double leadingMove = 0;
    // What a text array moves on between the string shown before and the
    // one being shown, in text space: a move the text reads as a word space
    // ends the word being gathered.
    double moveBefore = 0;
    double across = 0;                  // and across it
    // The strings being shown are set from right to left (a text array whose
    // glyphs each stand left of the one before): each string's letters come
    // before those gathered, as they are seen.
    bool shownBackwards = false;
    // What the text arrays set from right to left move each joined form on
    // by (a writer that shapes the line sets every glyph at an advance of its
    // own, rounded to its device's pixels, and moves back over the next one
    // by that much): by face and glyph, every such move with the size shown at.
    struct SetAdvance {
        double size = 0, advance = 0, width = 0;  // advance and width in thousandths of the size
    };
    std::map<std::string, std::map<uint16_t, std::vector<SetAdvance>>> backwardAdvances;
    // What the text arrays shown under a character spacing move each glyph
    // on by where they take the spacing back after most glyphs of a word
    // (notePDFArabicSpacedArray), kept as those above are.
    std::map<std::string, std::map<uint16_t, std::vector<SetAdvance>>> spacedAdvances;
    // A word given to the glyph that starts it, in reading order, and the
    // glyphs drawn for it so far.
    std::u32string word;
    std::vector<uint16_t> wordGlyphs;
    size_t wordString = 0;  // the entry of `clusters` of the string that started the word
    size_t wordArrayString = 0;  // and its place among the strings of its text array
};

// The strings a page shows, kept as the PDF places their glyphs, for where
// the glyphs put their ink to be worked out once a shape under the page's
// text asks (PDFTextInk).
struct PDFShownGlyphs {
    // The state strings are shown in: one for the strings of a text array,
    // another where the font, its size or a matrix changes.
    struct Run {
        std::shared_ptr<const PDFGlyphInk> ink;
        std::shared_ptr<const PDFCodeWidthMap> widths;
        CGAffineTransform place;  // text space (x not yet scaled horizontally) → layout
        double size = 0, charSpacing = 0, wordSpacing = 0;
        double room = 0;  // around each glyph's box, in layout units
        bool twoByte = false;
        // What it was worked out from.
        CGAffineTransform textMatrix, ctm;
        double horizontalScale = 1, rise = 0;
    };
    struct String {
        uint32_t run = 0;
        uint32_t from = 0, to = 0;  // its codes' bytes in `bytes`
        double pen = 0;             // where it starts along the run's x axis
    };
    std::vector<Run> runs;
    std::vector<String> strings;
    std::string bytes;
    // Each text object made: its box, and the strings of the text operator
    // that made it (none: its glyphs' ink is not known).
    struct Object {
        CGRect box;
        uint32_t from = 0, to = 0;
    };
    std::vector<Object> objects;
    // The outlines the import strokes over text in a stroking render mode,
    // drawn from the face the text is drawn in: the ink of that text's
    // glyphs as it draws them (boxes in layout coordinates).
    std::vector<CGRect> strokedOutlines;
    // The text operator being run: the first of its strings, and whether
    // it showed one whose glyphs' ink is not known.
    bool inOperator = false, operatorUntold = false;
    uint32_t operatorFirst = 0;

    // The boxes of the glyphs shown, and of the objects whose glyphs' ink
    // is not known.
    void resolveInto(PDFTextInk& out) const;
};

// What the font tables in force hold for one font, found by its name once:
// the text operators ask for the tables of the same font for every string
// they show. Each pointer is to the table's entry for the font, null where
// the table has none.
struct PDFFontEntry {
    std::shared_ptr<const PDFFontTables> tables;  // the tables pointed into, kept alive
    std::string name;
    const std::shared_ptr<const PDFCodeTextMap>* unicodeMap = nullptr;
    const std::shared_ptr<const PDFCodeWidthMap>* widths = nullptr;
    const std::shared_ptr<const EmbeddedFontImport::Extracted>* embedded = nullptr;
    const std::shared_ptr<const PDFType3Font>* type3 = nullptr;
    const std::shared_ptr<const PDFArabicGlyphs>* codeGlyphs = nullptr;
    const std::shared_ptr<const PDFGlyphInk>* glyphInk = nullptr;
    const std::string* baseFontName = nullptr;
    const PDFFontStyle* style = nullptr;
    const bool* isMono = nullptr;
    const std::string* damage = nullptr;
    bool twoByte = false;
    bool widthsOfAnotherFace = false;
    bool programUnread = false;
    // Whether the widths look monospaced, worked out the first time a
    // string asks (the widths stay the same for the entry's life).
    mutable std::optional<bool> widthsLookMonospaced{};
};

class VecState {
public:
    struct Subpath {
        std::vector<CGPoint> points;  // on-curve points; control points live in commands
        std::vector<PathCommand> commands;
        bool closed = false;
        friend bool operator==(const Subpath&, const Subpath&) = default;
    };
    // Clips are shared between saved states and replaced, never changed in place.
    using Clip = std::shared_ptr<const std::vector<Subpath>>;

    struct GraphicsState {
        CGAffineTransform ctm = CGAffineTransform::identity;
        RGBAColor strokeColor{0, 0, 0, 1};
        RGBAColor fillColor{0, 0, 0, 0};
        double lineWidth = 1.0;
        int lineCap = 0;  // 0 butt, 1 round, 2 projecting square
        std::optional<std::vector<double>> dashPattern;
        std::string strokeColorSpace = "DeviceRGB";
        std::string fillColorSpace = "DeviceRGB";
        // The spaces the names above resolve to, saved and restored with
        // the rest of the state as q and Q do.
        std::optional<OrvPDFColorSpace::Resolved> strokeCS;
        std::optional<OrvPDFColorSpace::Resolved> fillCS;
        std::optional<ImportedGradient> fillShading;
        Clip clip;  // null: unclipped; empty list: nothing visible
        // The rings of `clip` as painting tests them, and the clip they were
        // worked out for.
        PDFClipRings clipRings;
        const void* clipRingsOf = nullptr;
        double fillAlpha = 1.0;
        double strokeAlpha = 1.0;
        std::shared_ptr<const LumMask> softMask;
        std::string blendMode = "Normal";
        std::optional<double> softMaskConstant;
        std::optional<ImportedGradient> softMaskGradient;
        // A soft mask drawn as it is: what is painted through it becomes a
        // picture with the mask applied.
        std::shared_ptr<const PDFSoftMaskGroup> softMaskGroup;
        // The tiles a tiling pattern fills with (fillColor stays their average).
        std::shared_ptr<const PDFTilingTile> fillTile;
        CGAffineTransform textMatrix = CGAffineTransform::identity;
        CGAffineTransform textLineMatrix = CGAffineTransform::identity;
        double textFontSize = 12.0;
        std::string textFontName;
        std::string textFontResource;
        double textHorizontalScale = 1.0;
        double textCharSpacing = 0;
        double textWordSpacing = 0;
        double textLeading = 0;
        int64_t textRenderMode = 0;
        double textRise = 0;
    };

    struct FormAlpha {
        double fill = 1, stroke = 1;
    };

    VecState(CGRect pageBounds, int64_t rotation, std::shared_ptr<PDFContentBudget> budget = nullptr,
             std::shared_ptr<PDFPageCache> caches = nullptr);

    const CGRect pageBounds;
    const int64_t pageRotation;
    // Shared with every nested run of the same page.
    std::shared_ptr<PDFContentBudget> budget;
    std::shared_ptr<PDFPageCache> caches;

    GraphicsState gstate;
    std::vector<GraphicsState> stack;
    std::vector<std::shared_ptr<const LumMask>> groupSoftMaskStack;
    std::vector<std::string> groupBlendStack;
    bool softMaskProbe = false;
    // Set while what is painted goes into a picture rather than onto the
    // page: the page's own background and the shapes read as lines are not
    // picked out then.
    bool drawsForRaster = false;
    // Set for content drawn only into a picture (a soft mask's group, a
    // pattern's cell): its text is filled and stroked as the outlines of its
    // glyphs, which the picture can hold, instead of becoming text records.
    // Glyphs that had no outline are counted.
    bool textAsOutlines = false;
    uint64_t textGlyphsWithoutOutline = 0;
    // The space the patterns in force are defined in: the page's, or the
    // form's whose resources hold them.
    CGAffineTransform patternSpace = CGAffineTransform::identity;
    std::vector<ImportedGradient> groupSoftMaskGradientStack;
    std::vector<double> groupSoftMaskConstantStack;
    PDFResourceDict patternResources;
    PDFResourceDict shadingResources;
    PDFResourceDict colorSpaceResources;
    std::unordered_map<std::string, std::optional<RGBAColor>> tilingColorCache;
    // Tiles of tiling patterns by name, with the pattern space each was made in.
    std::unordered_map<std::string, std::vector<std::pair<CGAffineTransform, std::shared_ptr<const PDFTilingTile>>>>
        tilingTileCache;
    std::vector<Subpath> path;
    bool clipPending = false;
    bool clipPendingEvenOdd = false;
    std::vector<JSONObject> annots;
    // While a text array runs: its letter spacing (pdfArrayLetterSpacing),
    // which picks the face its glyphs are drawn in.
    double textArraySpacing = 0;
    // While a string or array runs whose codes the face narrowed for its
    // share lacks glyphs for (a form showing the page's fonts): it is drawn
    // in the font's own face.
    bool textBeyondNarrowedFace = false;
    // While a string runs that its face draws past its advance by the
    // character spacing after its last glyph: that spacing, in text space.
    double textDrawnPast = 0;
    // The gradient a soft-mask probe painted into annots[k], kept beside the
    // dictionaries so that they stay plain JSON.
    std::unordered_map<size_t, ImportedGradient> annotGradients;
    std::optional<std::vector<std::vector<CGPoint>>> lastShadingClipPoints;
    std::vector<size_t> lastShadingAnnotIndices;
    // The font tables in force, by font resource name: the page's, or while
    // a form with Font resources of its own runs, the form's.
    std::shared_ptr<const PDFFontTables> fonts;
    // Embedded font programs of every font table this state has used, first
    // use first (the page's own fonts, then those forms brought).
    std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>> embeddedFonts;
    PDFArabicDrawing arabicDrawing;
    // The innermost open marked-content span whose /ActualText gives the
    // text of the glyphs shown inside it (see PDFActualText.h), and how deep
    // marked content is nested.
    struct ActualTextSpan {
        int depth = 0;
        std::string text;
        // Each string shown inside it: the state at its first glyph, how far
        // its glyphs reach from there (in text space), and its codes.
        struct Shown {
            GraphicsState start;
            double end = 0;
            std::vector<uint32_t> codes;
            // Of each code, how far the moves of its array set it back from
            // where the letter before it ends, when it is a mark of no
            // advance (thousandths of the size; less is further left). Empty
            // when no code of the string is set back so.
            std::vector<double> setBacks;
            // How far the string starts back from where the one before it in
            // the span ends, when it starts with marks (as setBacks).
            double startSetBack = 0;
            size_t firstObject = 0, endObject = 0;  // the page's objects it gave
        };
        std::vector<Shown> shown;
        size_t firstObject = 0;  // the first of the page's objects its strings gave
        std::string decoded;     // what its strings read as without it
    };
    std::optional<ActualTextSpan> actualText;
    // Outside a span: where the string last shown ends, in text space as
    // its text matrix stands then, at its size and under its CTM, when its
    // last glyph is a letter (wider than a mark) of that width, in
    // thousandths of the size. A string that starts with marks set back
    // from there draws them over that letter.
    struct ShownEnd {
        CGAffineTransform textMatrix, ctm;
        double fontSize = 0, horizontalScale = 1, rise = 0;
        double letterWidth = 0;
    };
    std::optional<ShownEnd> lastShownEnd;
    // What the spans of the page showed: the faces learn from them, once the
    // page is read, the characters their glyphs stand for.
    struct ActualTextGlyph {
        std::string face;                              // content id; empty when the glyph is not known
        std::shared_ptr<const PDFArabicGlyphs> font;   // the font's codes and characters as handed on
        uint16_t glyph = 0;
        // The character the font's own table gives the glyph's code, when
        // that is one character of text and not one of the span's: the glyph
        // is then something the span draws beside its text (the dotted
        // circle a mark is shown on), not part of it.
        bool besideText = false;
        double setBack = 0;  // as Shown::setBacks
        std::optional<uint32_t> code;  // the code it was shown by
    };
    struct ActualTextLesson {
        std::vector<ActualTextGlyph> glyphs;
        std::vector<char32_t> scalars;  // its text, white space left out
    };
    std::vector<ActualTextLesson> actualTextLessons;
    int markedContentDepth = 0;
    std::vector<FormAlpha> formAlphaStack;
    // Outlines of the glyphs shown since BT in a clipping render mode, in
    // page space; ET adds them to the clip when such text was shown.
    std::vector<Subpath> textClip;
    bool textClipShown = false;
    // What the strings shown so far need for where their glyphs put their
    // ink to be worked out, and the text objects they make.
    PDFShownGlyphs shownGlyphs;
    // Where the last string shown was white space only (a blank glyph read
    // as a space), in page space, with its text size; none once a string
    // with text makes an object. That text reads after a space when it
    // starts on the same baseline close after it.
    struct ShownBlank {
        CGPoint origin;
        double ux = 1, uy = 0;
        double size = 0;
    };
    std::optional<ShownBlank> shownBlank;
    // Inside a Type 3 glyph procedure; after its d1 the glyph is a shape in
    // the text's colour, and colour operators do nothing.
    int type3GlyphDepth = 0;
    bool uncolouredGlyph = false;

    // q and Q. Saves beyond the budget's depth and the restores that match
    // them do nothing.
    void save();
    void restore();
    void concatenate(const CGAffineTransform& m);
    void clip(bool evenOdd);
    void endPath();
    void applyPendingClip();
    // The current clip's rings of at least 3 points, classified; null when
    // unclipped. Kept with the clip when it is set; a clip put in place
    // directly is classified on each call.
    PDFClipRings clipRings() const;
    // ET: the clip becomes its intersection with the text clip's outlines
    // (non-zero rule), and the text clip starts anew.
    void applyTextClip();
    // Puts the tables in force and records their embedded programs.
    void useFonts(std::shared_ptr<const PDFFontTables> tables);
    // The entries of the tables in force for the text state's font.
    const PDFFontEntry& textFont() const;

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void curveV(double x2, double y2, double x3, double y3);
    void curveY(double x1, double y1, double x3, double y3);
    void closePath();
    void rect(double x, double y, double w, double h);
    // Narrows the clip to a rectangle in user space, leaving the path being
    // built and a pending clip as they were. Nothing changes when the
    // rectangle holds the whole page and the clip in force.
    void clipToRect(double x0, double y0, double x1, double y1);
    uint64_t pathPointCount() const { return pathPoints_; }
    // Empties the path (painting operators and n).
    void clearPath();
    // Keeps the room of a painted path's subpaths for the subpaths to come:
    // a page paints thousands of paths of small subpaths, each of which
    // would otherwise take its memory afresh and give it back.
    void recycleSubpaths(std::vector<Subpath>&& used);

    CGPoint pageToLayoutPoint(CGPoint p) const;
    // The same as a transform.
    CGAffineTransform pageToLayoutTransform() const;
    std::vector<CGPoint> pageToLayoutPoints(const std::vector<CGPoint>& points) const;
    // The same into a list the caller keeps, whose room serves again: a page
    // of thousands of small shapes converts each shape's points in turn.
    void pageToLayoutPoints(const std::vector<CGPoint>& points, std::vector<CGPoint>& out) const;

    double effectiveFillAlpha() const;
    // The blend mode other than "Normal" (or "Compatible") that the state or
    // a group around it paints with, innermost first; none when every one
    // is normal. The layout draws all paint normally.
    const std::string* blendOtherThanNormal() const;
    std::shared_ptr<const LumMask> effectiveSoftMask() const;
    std::optional<ImportedGradient> effectiveSoftMaskGradient() const;

private:
    CGPoint map(double x, double y) const { return CGPoint(x, y).applying(gstate.ctm); }
    bool roomForPoints(uint64_t n);
    void appendSubpath(Subpath s);
    // Intersects the clip with the outline (non-zero rule), keeping the
    // path under construction and its pending clip as they were.
    void clipToOutline(std::vector<Subpath> outline);

    std::unordered_set<const EmbeddedFontImport::Extracted*> embeddedSeen_;
    // The entries of the fonts the text state used under the tables in
    // force (a page of mathematics changes font every few glyphs), and the
    // one used last.
    mutable std::deque<PDFFontEntry> textFonts_;  // stays where it is as it grows
    mutable const PDFFontEntry* lastTextFont_ = nullptr;
    size_t ignoredSaves_ = 0;
    uint64_t pathPoints_ = 0;
    bool pathTruncated_ = false;
    // Emptied subpaths whose room serves again (recycleSubpaths).
    std::vector<Subpath> spareSubpaths_;
};

// The operands of a content stream and the read position in its bytes.
class ContentScanner {
public:
    explicit ContentScanner(PDFBytes data, size_t maxOperands = PDFContentLimits{}.maxOperands)
        : d(std::move(data)), maxOperands_(maxOperands) {}

    PDFBytes d;
    size_t i = 0;
    std::vector<PDFObj> stack;
    // Operands already parsed from d, taken by takeParsed.
    PDFParsedOperands parsedAhead;

    // Inline, as popNumber: the path operators' operands pass through here.
    void push(PDFObj value) {
        stack.push_back(std::move(value));
        // Dropped in batches so that a run of operands costs linear time.
        if (stack.size() >= 2 * maxOperands_ + 16) trim();
    }
    // Drops the operands beyond the bound, oldest first.
    void trim();
    std::optional<double> popNumber() {
        if (stack.empty()) return std::nullopt;
        const std::optional<double> v = stack.back().asNumber();
        stack.pop_back();
        return v;
    }
    std::optional<std::string> popName();
    std::optional<PDFArray> popArray();
    std::optional<std::string> popString();
    std::vector<double> popNumbers();
    // The operand parsed ahead that starts at `at` (moved out of
    // parsedAhead), with where it ends; nothing when none starts there.
    // Positions asked for must not go back.
    std::optional<PDFParsedOperands::Entry> takeParsed(size_t at);

private:
    size_t maxOperands_;
    size_t parsedNext_ = 0;
};

// The points of a subpath with each curve replaced by 12 points along it.
std::vector<CGPoint> flattenSubpath(const std::vector<CGPoint>& points, const std::vector<PathCommand>& commands);
bool isConvexRing(const std::vector<CGPoint>& ring);
