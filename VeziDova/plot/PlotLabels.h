#pragma once
// The text labels of a plot item: axis names, the sample's file name, gate
// names and statistic blocks. They are drawn and exported apart from the
// plot's geometry, and the user can drag each one; the role of a label is the
// key of its position override and of its selection on the layout.
//
// Positions are in plot-item pixels (design pixels, origin at the item's
// top-left corner, y downward) and are estimated from character counts:
// building labels never measures text. Drawing and hit testing lay a label
// out through textModel.
//
// This header holds the record, the styles of each role, the plot area, the
// axis and file-name labels and the hit-test geometry. The gate labels come
// from GateLabelInputs.h (what to label) and GateLabelPlacement.h (where).

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/text/TextLayout.h"
#include "geometry2d/CoreGraphics.h"

namespace PlotLabels {

inline constexpr std::string_view boxFill = "rgba(255,255,255,0.82)";
inline constexpr double defaultAxisFontPt = 11;
inline constexpr double defaultStatFontPt = 9;

// Role names and prefixes; a gate's key follows the prefix.
inline constexpr std::string_view roleXLabel = "xlab";
inline constexpr std::string_view roleYLabel = "ylab";
inline constexpr std::string_view roleFileName = "fname";
inline constexpr std::string_view roleAllStats = "gstat_all";
inline constexpr std::string_view gateNamePrefix = "gname_";
inline constexpr std::string_view gateStatPrefix = "gstat_";

// Text colours of the fixed styles.
inline constexpr std::string_view axisColor = "#111111";
inline constexpr std::string_view fileNameColor = "#333333";
inline constexpr std::string_view statColor = "#111111";

struct Label {
    std::string role;
    std::string text;  // statistic blocks hold one line per "\n"
    double x = 0;      // top-left of the text box before rotation
    double y = 0;
    double rotate = 0;  // degrees about (x, y); -90 for the y axis name
    double fontPt = 0;
    std::string color;  // #rrggbb
    bool bold = false;
    bool box = false;  // drawn on a filled box
    bool halo = false;  // one of the white copies under a label (withHaloRings), not text of its own
    bool operator==(const Label&) const = default;
};

// The item's font sizes in points. A size that is unset or not a finite
// number takes its default: axis 11, file name the axis size, statistics 9.
double axisFontPt(const PlotItem& item);
double fileNameFontPt(const PlotItem& item);
double statFontPt(const PlotItem& item);
// The axis size for "xlab" and "ylab", the file-name size for "fname", the
// statistic size for every other role.
double fontSizeForRole(const PlotItem& item, std::string_view role);

// The rectangle of the item that holds the data, the one the plot payload
// draws into for a tile of the item's size. A width or height that is unset
// or not finite counts as 0.
CGRect plotArea(const PlotItem& item);

// Moves the label to the item's `lp` entry for its role when that entry has
// both coordinates (finite ones); otherwise leaves it where it is.
void applyPositionOverride(const PlotItem& item, Label& label);
// applyPositionOverride, then a guard for everything drawn from the label: a
// position that came out infinite or NaN (sizes at the limits of the doubles)
// becomes (fallbackX, fallbackY), or (0, 0) when that is not finite either.
void settlePosition(const PlotItem& item, Label& label, double fallbackX, double fallbackY);

// A gate's label key: its linkId when set, else its identifier.
std::string gateKey(std::string_view gateId, const std::optional<std::string>& linkId);

// Length in user-perceived characters, the unit of every position estimate.
double characterCount(std::string_view text);

// The file-name label's text: the name without a ".fcs" or ".lmd" suffix (any
// letter case) and, when shortening, only the part after the last underscore.
std::string fileNameLabelText(std::string_view fileName, bool shorten);

// "xlab", "ylab" and "fname", in that order and as far as the item shows them;
// none when the item's x channel is not in the channel list.
std::vector<Label> axisAndFileLabels(const PlotItem& item, std::span<const FCSChannel> channels,
                                     std::string_view fileName);

// The model with which a label is measured, laid out and drawn: unwrapped
// plain text, or for boxed labels wrapping text on the translucent white box.
TextLayout::Model textModel(const Label& label);

// ---- halo --------------------------------------------------------------------

// The ring of white copies a label stands on, so that a frame or gate line
// it crosses does not run through its text, as (dx, dy) in pixels: left,
// right, up, down, then the four diagonals.
const std::array<std::pair<double, double>, 8>& haloOffsets();
inline constexpr std::string_view haloColor = "#ffffff";

// The labels as the page draws them: every label without a box of its own
// (and with text) gets its ring of copies in the halo colour, all rings
// before all labels, so that no ring covers a neighbouring label's text;
// then the labels themselves in their order. The copies are marked `halo`:
// they draw the label's look, and an output with a text layer keeps them out
// of it, so that each label reads once.
std::vector<Label> withHaloRings(std::span<const Label> labels);

// ---- hit-test geometry -------------------------------------------------------

// The corners of the box (x, y, w, h) rotated by angle degrees about (x, y):
// top-left, top-right, bottom-right, bottom-left of the unrotated box.
std::vector<CGPoint> rotatedRectCorners(double x, double y, double w, double h, double angleDegrees);
// The even-odd rule; an empty polygon contains nothing.
bool pointInPolygon(double px, double py, std::span<const CGPoint> polygon);
// Whether the point lies at or after the origin along both axes of a label's
// rotated frame: the cheap test that rules out most points before any text
// is measured.
bool pointBeyondOrigin(double px, double py, double originX, double originY, double angleDegrees);

}  // namespace PlotLabels
