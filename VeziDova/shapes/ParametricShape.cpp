/*
 * Serves the toolbar's lists and texts for the parametric kinds and rebuilds a shape's outline
 * after a resize. The refit picks the kind's geometry functions by the stored kind string,
 * measures the parameters from the old outline, scales those that are lengths and writes a new
 * outline. Measuring comes before writing, because the old outline is the source of the parameters
 * and a failed reading must leave the object as it was.
 */
#include "VeziDova/shapes/ParametricShape.h"

#include <algorithm>

#include "base/AppLocalization.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/ShapeMath.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"

namespace ParametricShape {

const std::vector<std::string>& allKinds() {
    // Built once on the first call; the returned reference stays valid until the program's static
    // objects are destroyed.
    static const std::vector<std::string> kinds{
        std::string(blockArrowKind), std::string(doubleArrowKind), std::string(bentArrowKind),
        std::string(elbowArrowKind), std::string(uTurnArrowKind),  std::string(BracketGeometry::roundRectKind),
        std::string(BracketGeometry::bracketKind), std::string(BracketGeometry::braceKind)};
    return kinds;
}

const std::set<std::string, std::less<>>& polygonKinds() {
    // The transparent comparator std::less<> lets callers look up a string_view without building a
    // string.
    static const std::set<std::string, std::less<>> kinds{std::string(blockArrowKind), std::string(doubleArrowKind),
                                                          std::string(elbowArrowKind)};
    return kinds;
}

// The block arrow has no test of its own: it takes the final return, as an unknown kind does. A
// new kind without a branch here would therefore be shown as a block arrow.
std::string displayName(std::string_view kind) {
    if (kind == doubleArrowKind) return AppLocalization::lookup("両側ブロック矢印");
    if (kind == bentArrowKind) return AppLocalization::lookup("曲がった矢印");
    if (kind == elbowArrowKind) return AppLocalization::lookup("直角の曲がった矢印");
    if (kind == uTurnArrowKind) return AppLocalization::lookup("Uターン矢印");
    if (kind == BracketGeometry::roundRectKind) return AppLocalization::lookup("角丸四角形");
    if (kind == BracketGeometry::bracketKind) return AppLocalization::lookup("大括弧 [");
    if (kind == BracketGeometry::braceKind) return AppLocalization::lookup("中括弧 {");
    return AppLocalization::lookup("ブロック矢印");
}

// Follows the same fallback as displayName, so a new kind needs a branch in both.
std::string toolTip(std::string_view kind) {
    if (kind == doubleArrowKind)
        return AppLocalization::lookup("両側ブロック矢印（ドラッグで描く／黄色ハンドルで棒の太さ・矢じりの長さを調整）");
    if (kind == bentArrowKind)
        return AppLocalization::lookup("曲がった矢印（ドラッグで描く／黄色ハンドルで太さ・曲がりの半径・矢じりを調整）");
    if (kind == elbowArrowKind)
        return AppLocalization::lookup("直角の曲がった矢印（ドラッグで描く／黄色ハンドルで棒の太さ・矢じりの縦横を調整）");
    if (kind == uTurnArrowKind)
        return AppLocalization::lookup(
            "Uターン矢印（ドラッグで描く／黄色ハンドルで太さ・曲がりの半径・矢じりの縦横と上下位置を調整）");
    if (kind == BracketGeometry::roundRectKind)
        return AppLocalization::lookup("角丸四角形（ドラッグで描く／黄色ハンドルで角の半径を調整）");
    if (kind == BracketGeometry::bracketKind)
        return AppLocalization::lookup("大括弧 [（ドラッグで描く／黄色ハンドルで曲線を調整）");
    if (kind == BracketGeometry::braceKind)
        return AppLocalization::lookup("中括弧 {（ドラッグで描く／黄色ハンドルで曲線と中央の位置を調整）");
    return AppLocalization::lookup("ブロック矢印（ドラッグで描く／黄色ハンドルで太さ・矢じりを調整）");
}

namespace {

// Replaces commands and nodes together, since both describe the same path and must agree.
void setOutline(Annotation& a, BezierOutline outline) {
    a.commands = std::move(outline.commands);
    a.nodes = std::move(outline.nodes);
}

}  // namespace

bool refit(Annotation& a, double x, double y, double oldW, double oldH, double newW, double newH) {
    if (!a.shapeKind) return false;
    // A reference into the object itself; it stays valid because the branches below replace only
    // the outline, never shapeKind.
    const std::string& kind = *a.shapeKind;
    const double W = ShapeMath::atLeast(newW, 1), H = ShapeMath::atLeast(newH, 1);
    // The old sides are divisors below, so they are kept above zero.
    const double oW = ShapeMath::atLeast(oldW, 0.01), oH = ShapeMath::atLeast(oldH, 0.01);

    if (kind == blockArrowKind) {
        const auto p = BlockArrowGeometry::params(a);
        if (!p) return false;
        // Fractions need no scaling: a shaft of fraction 0.5 goes from 20 to 40 units when the
        // height goes from 40 to 80. The position comes from the arguments, not from the measured
        // frame, so a resize that moves the top-left corner works too.
        a.points = BlockArrowGeometry::outline(x, y, W, H, p->thicknessFraction, p->headLengthFraction);
        return true;
    }
    if (kind == doubleArrowKind) {
        const auto p = DoubleArrowGeometry::params(a);
        if (!p) return false;
        a.points = DoubleArrowGeometry::outline(x, y, W, H, p->thicknessFraction, p->headLengthFraction);
        return true;
    }
    if (kind == elbowArrowKind) {
        const auto p = ElbowArrowGeometry::params(a);
        if (!p) return false;
        // Thickness and head width follow the height, head length the width. Going from 100 × 50
        // to 150 × 100 turns thickness 10 into 20 and head length 20 into 30.
        a.points = ElbowArrowGeometry::outline(x, y, W, H, p->thickness * H / oH, p->headWidth * H / oH,
                                               p->headLength * W / oW);
        return true;
    }
    if (kind == bentArrowKind) {
        const auto p = BentArrowGeometry::params(a);
        if (!p) return false;
        // The radius belongs to both axes, so it follows the shorter side: radius 12 in 100 × 60
        // becomes 12 · 90 / 60 = 18 in 200 × 90. The divisor is at least 1, which keeps a very
        // thin old frame from blowing the radius up.
        setOutline(a, BentArrowGeometry::outline(x, y, W, H, p->thickness * H / oH,
                                                 p->radius * std::min(W, H) / std::max(std::min(oW, oH), 1.0),
                                                 p->headWidth * H / oH, p->headLength * W / oW));
        return true;
    }
    if (kind == uTurnArrowKind) {
        const auto p = UTurnArrowGeometry::params(a);
        if (!p) return false;
        // The head width follows the frame's width here, while the thickness and the head's length
        // and position follow its height.
        const double t = p->thickness * H / oH, hw = p->headWidth * W / oW;
        // The radius scales with the body width rather than the frame. The old body is measured
        // with the old lengths and the new one with the scaled lengths, so t and hw have to be
        // computed first.
        const double oldBody = std::max(UTurnArrowGeometry::bodyWidth(p->w, p->thickness, p->headWidth), 1.0);
        const double newBody = UTurnArrowGeometry::bodyWidth(W, t, hw);
        setOutline(a, UTurnArrowGeometry::outline(x, y, W, H, t, p->radius * newBody / oldBody, hw,
                                                  p->headLength * H / oH, p->headPosition * H / oH));
        return true;
    }
    if (kind == BracketGeometry::roundRectKind) {
        const auto p = BracketGeometry::roundRectParams(a);
        if (!p) return false;
        const double r = p->radius * std::min(W, H) / std::max(std::min(oW, oH), 1.0);
        // The scaled radius is clamped against the new sides before the outline is built.
        setOutline(a, BracketGeometry::roundRectOutline(x, y, W, H, BracketGeometry::clampRoundRectRadius(r, W, H)));
        return true;
    }
    if (kind == BracketGeometry::bracketKind) {
        const auto p = BracketGeometry::bracketParams(a);
        if (!p) return false;
        // The radius scales with the smaller of the width and half the height: radius 8 in 20 ×
        // 100 becomes 8 · 40 / 20 = 16 in 40 × 100.
        setOutline(a, BracketGeometry::bracketOutline(
                          x, y, W, H, p->radius * std::min(W, H / 2) / std::max(std::min(oW, oH / 2), 1.0)));
        return true;
    }
    if (kind == BracketGeometry::braceKind) {
        const auto p = BracketGeometry::braceParams(a);
        if (!p) return false;
        // The curve scales with the smaller of half the width and a quarter of the height: curve 5
        // in 20 × 100 becomes 5 · 20 / 10 = 10 in 40 × 80. The middle is passed on unscaled.
        setOutline(a, BracketGeometry::braceOutline(
                          x, y, W, H, p->curve * std::min(W / 2, H / 4) / std::max(std::min(oW / 2, oH / 4), 1.0),
                          p->middle));
        return true;
    }
    return false;
}

}  // namespace ParametricShape
