#pragma once
// One page's conversion and the operators that reach into its resources:
// graphics-state dictionaries (gs, soft masks included) and XObjects (Do:
// forms and images), with the helpers they need.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFVecState.h"
#include "VeziDova/model/JSONValue.h"
#include "base/SharedBytes.h"

class PDFDocument2;

// Forms are not entered this deep; soft-mask groups are not analysed this deep.
inline constexpr int kMaxPDFFormDepth = 24;
inline constexpr int kMaxPDFSoftMaskDepth = 6;

struct PDFPageContentResult {
    std::vector<JSONObject> annots;
    // What the page's budget counted (operators run, objects made, pixels).
    PDFContentBudget budget;
    // Font content id → font file, for the embedded fonts its text uses (the
    // bytes the page's fonts hold, shared).
    std::map<std::string, base::SharedBytes> embeddedFonts;
    // What the page resolved once for all its runs.
    std::shared_ptr<const PDFPageCache> caches;
    // What the page left out.
    ImportReport report;
    // Where the glyphs of its text put their ink.
    PDFTextInk textInk{};
};

PDFPageContentResult convertPDFPageContent(const PDFDocument2& doc, const PDFDict& page,
                                           const PDFContentLimits& limits = {});

// The tables of the fonts content's own resources declare (their Font
// dictionary, read once per dictionary for the page); null when the
// resources hold no Font dictionary.
std::shared_ptr<const PDFFontTables> pdfOwnFontTables(const PDFDocument2& doc, const PDFDict& resources,
                                                      PDFPageCache& caches);
// Puts in force on a state of its own (a soft mask's group) the fonts its
// content's resources declare, or, where they declare none, those in force
// where the content is painted (the caller's; none without a caller).
void usePDFFontsOfResources(const PDFDocument2& doc, const PDFDict& resources, VecState& state, const VecState* caller);

void applyPDFExtGState(const PDFRun& run, const std::string& name);
void paintPDFXObject(const PDFRun& run, const std::string& name);
// Runs a Form XObject's stream as Do does; the object number, when the form
// has one, keys the page's cache of forms.
void runPDFFormXObject(const PDFRun& run, const PDFObj& stream, std::optional<int64_t> objectNumber);
// Draws the glyph procedure of a Type 3 font's code at the current text
// position, in the current fill colour; nothing when the font has none.
void paintPDFType3Glyph(const PDFRun& run, const std::shared_ptr<const PDFType3Font>& font, uint32_t code);
void paintPDFImageXObject(const PDFDocument2& doc, const PDFObj& stream, const PDFDict& dict, VecState& state);

// The luminosity of the first image the soft mask's group names among its
// XObjects; none when it names no image that decodes. The budget pays for the
// decoded pixels; the caches serve the image's colour space and functions.
std::shared_ptr<const LumMask> softMaskLuminosityImage(const PDFDocument2& doc, const PDFDict& softMask,
                                                       PDFContentBudget* budget = nullptr,
                                                       PDFPageCache* caches = nullptr);

struct SoftMaskAnalysis {
    std::optional<double> constant;
    std::optional<ImportedGradient> gradient;
    // Whether the constant stands for the whole mask: false when the group
    // paints shapes of differing luminosity, shapes over a backdrop of
    // another, or what has no one colour (images, strokes alone).
    bool uniform = true;
};
SoftMaskAnalysis analyzeSoftMaskGroup(const PDFDocument2& doc, const PDFDict& softMask, const CGRect& pageBounds,
                                      int depth, const VecState* caller = nullptr);
double importedObjectArea(const JSONObject& dict);
// A tiling pattern's colour, worked out once per state and name.
std::optional<RGBAColor> tilingPatternFillColor(const PDFDocument2& doc, const std::string& name, VecState& state,
                                                int depth);
std::optional<std::vector<uint8_t>> rasterizeClipMask(const std::vector<VecState::Subpath>& clip,
                                                      const CGAffineTransform& matrix, int64_t width, int64_t height);
CGAffineTransform pdfMatrixFromObject(const PDFDocument2& doc, const std::optional<PDFObj>& object);
