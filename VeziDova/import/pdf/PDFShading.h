#pragma once
// Shadings and patterns reduced to what the layout holds: axial, radial,
// function-based and mesh shadings become a gradient with a few stops; a
// tiling pattern becomes the average colour its cell paints.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/ImportedGradient.h"
#include "VeziDova/import/pdf/PDFColorSpace.h"
#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFVecState.h"

class PDFDocument2;

// Stitching functions with more pieces than this are sampled instead.
inline constexpr size_t kMaxPDFStitchingBreakpoints = 256;
inline constexpr int kMaxPDFTilingDepth = 3;

std::optional<ImportedGradient> readPDFShading(const PDFDocument2& doc, const PDFDict& shading,
                                               const CGAffineTransform& matrix, const PDFDict& colorSpaceResources,
                                               bool uniformStops, PDFPageCache* caches = nullptr);
// The same for a shading object as it stands (a stream for types 4 to 7):
// a mesh's gradient also carries its patches read from the data.
std::optional<ImportedGradient> readPDFShadingObject(const PDFDocument2& doc, const PDFObj& shading,
                                                     const CGAffineTransform& matrix, const PDFDict& colorSpaceResources,
                                                     bool uniformStops, PDFPageCache* caches = nullptr);
std::optional<ImportedGradient> readPDFShadingPattern(const PDFDocument2& doc, const std::string& name,
                                                      const PDFDict& patternResources,
                                                      const PDFDict& colorSpaceResources,
                                                      PDFPageCache* caches = nullptr);
void paintNamedPDFShading(const PDFDocument2& doc, const std::string& name, VecState& state);
// The caller passes its state so that the cell's run shares the page's budget.
std::optional<RGBAColor> readPDFTilingPattern(const PDFDocument2& doc, const std::string& name,
                                              const PDFDict& patternResources, const CGRect& pageBounds, int depth,
                                              const VecState* caller = nullptr);
int64_t shadingComponentCount(const PDFDocument2& doc, const PDFDict& shading);
RGBAColor componentsToRGBFallback(const std::vector<double>& components, int64_t componentCount);
std::optional<std::vector<double>> stitchingBreakpoints(const PDFDocument2& doc, const PDFObj& function, double d0,
                                                        double d1);
std::vector<ImportedGradient::Stop> simplifyGradientStops(const std::vector<ImportedGradient::Stop>& stops,
                                                          double tolerance);
// The gradient carried into another space; radii scale by the mean of the
// matrix's axis lengths, as for a shading read under that matrix.
ImportedGradient transformedPDFGradient(const ImportedGradient& gradient, const CGAffineTransform& matrix);
// A shading seen through a soft mask that is a gradient along the same axis
// (or the same circles): the colours of `colour` with their alpha times the
// mask's at every position. None when the two gradients do not line up.
std::optional<ImportedGradient> maskedPDFGradient(const ImportedGradient& colour, const ImportedGradient& mask);
std::optional<CGAffineTransform> pdfMatrix(const PDFDocument2& doc, const PDFDict& dict, std::string_view key);
