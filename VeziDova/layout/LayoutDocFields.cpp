// The toolbar's field controls (X, Y, W, H, rotation), its mirror buttons and
// vertical text alignment, the primary selection that single-value fields
// show, in-place text commits and the plot label and number operations. Each
// change records at most one undo step, before its first write.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocGestureSupport.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/layout/SelectionFieldOps.h"
#include "VeziDova/plot/PlotFormat.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"

using LayoutDocGestures::carryBaseline;
using LayoutDocGestures::pairIds;
using LayoutDocGestures::pairMembers;

namespace {

// The smallest box side the fields show and set.
constexpr double kMinSide = 0.01;
// Typed values closer than this to the shown ones change nothing.
constexpr double kUnchanged = 1e-9;
// The font size a text without one is laid out with.
constexpr double kDefaultTextSize = 16;
// The file-name label's font when it must be fixed before the axis font moves.
constexpr double kDefaultFileNameFont = 11;

// The kinds whose text setShapeTextVAlign aligns. A text box is not among them.
bool isShapeTextKind(const Annotation& a) {
    return a.type == "rect" || a.type == "ellipse" || a.type == "polygon" || a.type == "bezier";
}

// Leading and trailing white space and line breaks of every convention.
std::string trimmedText(const std::string& s) {
    // Separators are compared as whole strings because the last three take more than one byte in
    // UTF-8.
    static constexpr std::string_view seps[] = {" ", "\t", "\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"};
    size_t a = 0, b = s.size();
    // Removing one separator can expose another, so passes repeat until one removes nothing. For "
    // \n x\t" the first pass leaves " x" and the second leaves "x".
    for (bool again = true; again;) {
        again = false;
        for (std::string_view sep : seps) {
            // The length test keeps a from passing b, so a string of nothing but white space ends
            // as an empty one.
            if (b - a >= sep.size() && std::string_view(s).substr(a, sep.size()) == sep) a += sep.size(), again = true;
            if (b - a >= sep.size() && std::string_view(s).substr(b - sep.size(), sep.size()) == sep)
                b -= sep.size(), again = true;
        }
    }
    return s.substr(a, b - a);
}

}  // namespace

// ----- Object steps -----

std::optional<LayoutRender::Bounds> annotationGeometricBounds(const Annotation& annotation) {
    // For a rect or ellipse, size is the line width. Setting it to 0 on a copy gives the box of
    // the shape itself, without the stroke around it.
    if (annotation.type != "rect" && annotation.type != "ellipse") return LayoutRender::annotationBounds(annotation);
    Annotation copy = annotation;
    copy.size = 0;
    return LayoutRender::annotationBounds(copy);
}

void resizeAnnotationFromFields(Annotation& a, double x0, double y0, double oldW, double oldH, double newW,
                                double newH) {
    // Shapes that refit can handle are finished here. The rest are scaled below, by type.
    if (ParametricShape::refit(a, x0, y0, oldW, oldH, newW, newH)) return;
    // The divisor is held at kMinSide or above, so a flat object does not cause a division by
    // zero.
    const double sx = newW / std::max(oldW, kMinSide), sy = newH / std::max(oldH, kMinSide);
    // The left edge x0 stays put. With x0 = 10 and sx = 2, a point at 15 goes to 20.
    auto aboutX = [&](double v) { return x0 + (v - x0) * sx; };
    auto aboutY = [&](double v) { return y0 + (v - y0) * sy; };
    const std::string type = a.type.value_or("");
    if (type == "line" || type == "arrow") {
        a.x = aboutX(a.x.value_or(0));
        a.x2 = aboutX(a.x2.value_or(0));
        a.y = aboutY(a.y.value_or(0));
        a.y2 = aboutY(a.y2.value_or(0));
    } else if (type == "polygon") {
        if (a.points)
            for (auto& p : *a.points) p = ObjectMutations::mapPoint(p, aboutX, aboutY);
    } else if (type == "bezier") {
        if (a.commands) ObjectMutations::mapCommands(*a.commands, aboutX, aboutY);
        if (a.nodes) ObjectMutations::mapNodes(*a.nodes, aboutX, aboutY, true);
    } else if (type == "text") {
        // A set width ends automatic sizing, because the text then has to wrap at that width.
        if (newW > 0) {
            a.autoWidth = false;
            a.w = newW;
        }
        // Both fields are always passed; only a height that differs from the
        // one shown asks for a new font size.
        if (newH > 0 && std::fabs(newH - oldH) > kUnchanged) {
            // The layout runs after the new width is stored, so the measured height already
            // reflects the new line breaks.
            const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
            double textH = std::ceil(r.bh - r.topInset);
            // Written as a negated test so that NaN is also replaced by 2.
            if (!(textH >= 2)) textH = 2;
            // The font grows in proportion to the height. Text measured at 40 with size 16 and a
            // typed height of 80 gets size 32. The result is never below 1.
            a.size = std::max(newH / textH * a.size.value_or(kDefaultTextSize), 1.0);
        }
        carryBaseline(a);
    } else {
        // The fields show the box around the turned object: its width is |c|w + |s|h and its
        // height |s|w + |c|h. These two equations are solved for w and h, with D as the
        // determinant. At 90 degrees D is -1, so w becomes newH and h becomes newW.
        const double t = a.rotation.value_or(0) * std::numbers::pi / 180.0;
        const double c = std::cos(t), s = std::sin(t), D = c * c - s * s;
        // Near 45 degrees D approaches 0 and the equations no longer have a single solution, so
        // the sides are simply scaled.
        if (std::fabs(D) > 1e-6) {
            // Some typed boxes fit no turned rectangle. At 30 degrees, 10 by 100 gives a negative
            // w, which becomes kMinSide.
            a.w = std::max((std::fabs(c) * newW - std::fabs(s) * newH) / D, kMinSide);
            a.h = std::max((std::fabs(c) * newH - std::fabs(s) * newW) / D, kMinSide);
        } else {
            a.w = std::max(sx * a.w.value_or(0), kMinSide);
            a.h = std::max(sy * a.h.value_or(0), kMinSide);
        }
    }
}

void flipAnnotationsAboutCenter(SharedList<Annotation>& annots,
                                const std::vector<std::pair<int64_t, std::string>>& targets, bool horizontal,
                                double cx, double cy) {
    // One axis mirrored, the other kept.
    auto fx = [&](double v) { return horizontal ? 2 * cx - v : v; };
    // With cy = 50 a vertical flip sends 20 to 80, and a horizontal one leaves it at 20.
    auto fy = [&](double v) { return horizontal ? v : 2 * cy - v; };
    // A mirror image turns the other way, so 30 degrees becomes -30. An unset rotation stays
    // unset.
    auto negate = [](Annotation& a) {
        if (a.rotation) a.rotation = -*a.rotation;
    };
    // Toggling instead of setting lets a second flip about the same axis undo the first.
    auto toggleFlip = [&](Annotation& a) {
        std::optional<bool>& f = horizontal ? a.flipH : a.flipV;
        f = !f.value_or(false);
    };
    for (const auto& [slot, id] : targets) {
        // Slots outside the list are skipped.
        if (slot < 0 || slot >= static_cast<int64_t>(annots.size())) continue;
        Annotation& a = annots.mutableAt(static_cast<size_t>(slot));
        const std::string type = a.type.value_or("");
        if (type == "text") {
            // The extent of a text comes from its rendered bounds and not from w. With x = 10, a
            // width of 30 and cx = 50, the new x is 60: the text covered 10 to 40 and now covers
            // 60 to 90.
            const auto box = LayoutRender::annotationBounds(a);
            if (horizontal)
                a.x = 2 * cx - (a.x.value_or(0) + (box ? double(box->maxX) - double(box->minX) : 0));
            else
                a.y = 2 * cy - (a.y.value_or(0) + (box ? double(box->maxY) - double(box->minY) : 0));
            negate(a);
            toggleFlip(a);
            carryBaseline(a);
        } else if (type == "line" || type == "arrow") {
            if (horizontal) {
                a.x = fx(a.x.value_or(0));
                a.x2 = fx(a.x2.value_or(0));
            } else {
                a.y = fy(a.y.value_or(0));
                a.y2 = fy(a.y2.value_or(0));
            }
            negate(a);
        } else if (type == "polygon") {
            if (a.points)
                for (auto& p : *a.points) p = ObjectMutations::mapPoint(p, fx, fy);
            negate(a);
        } else if (type == "bezier") {
            // Commands and nodes go through the same two functions, so the two descriptions of the
            // path still agree afterwards.
            if (a.commands) ObjectMutations::mapCommands(*a.commands, fx, fy);
            if (a.nodes) {
                for (BezierNode& n : *a.nodes) {
                    // A node lacking either coordinate keeps what it has.
                    if (n.x && n.y) {
                        n.x = fx(*n.x);
                        n.y = fy(*n.y);
                    }
                    for (auto* h : {&n.inCtrl, &n.outCtrl})
                        if (*h) **h = ObjectMutations::mapPoint(**h, fx, fy);
                }
            }
            negate(a);
        } else {
            // x is the left edge, so the new left edge is the mirror of the old right one, x + w.
            // Mirroring x alone would put the box one width too far over.
            if (horizontal)
                a.x = 2 * cx - (a.x.value_or(0) + a.w.value_or(0));
            else
                a.y = 2 * cy - (a.y.value_or(0) + a.h.value_or(0));
            negate(a);
            // A picture must also have its content mirrored, which the flag records. For a rect or
            // ellipse the moved box and the negated rotation are enough.
            if (type == "image" || type == "pdf") toggleFlip(a);
        }
    }
}

void flipPlotItemsAboutCenter(SharedList<PlotItem>& items, const std::vector<int64_t>& slots, bool horizontal,
                              double cx, double cy) {
    for (int64_t slot : slots) {
        if (slot < 0 || slot >= static_cast<int64_t>(items.size())) continue;
        // A plot changes place but its content is not mirrored: no flip flag or rotation is
        // written.
        PlotItem& p = items.mutableAt(static_cast<size_t>(slot));
        if (horizontal)
            p.x = 2 * cx - (p.x.value_or(0) + p.w.value_or(0));
        else
            p.y = 2 * cy - (p.y.value_or(0) + p.h.value_or(0));
    }
}

// ----- Field controls and mirroring -----

std::optional<LayoutDoc::Rect> LayoutDoc::selectionBounds() {
    const std::vector<std::string> ids = activePage().selSetList();
    if (ids.empty()) return std::nullopt;
    // Infinite start values let the first joined box set all four edges. If nothing is joined they
    // stay infinite, and the finite test below returns no bounds.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    auto join = [&](double l, double t, double r, double b) {
        minX = std::min(minX, l);
        minY = std::min(minY, t);
        maxX = std::max(maxX, r);
        maxY = std::max(maxY, b);
    };
    for (const std::string& id : ids) {
        const auto r = resolveSlot(id, true);
        // Ids that no longer resolve are left out, so the box covers the objects still found.
        if (!r) continue;
        const size_t slot = static_cast<size_t>(r->slot);
        if (r->kind == ObjectKind::plotItem) {
            const PlotItem& p = activePage().itemsList()[slot];
            const double left = p.x.value_or(0), top = p.y.value_or(0);
            join(left, top, left + std::max(p.w.value_or(kMinSide), kMinSide),
                 top + std::max(p.h.value_or(kMinSide), kMinSide));
            continue;
        }
        // Line width is excluded for rects and ellipses, so the numbers match what
        // resizeAnnotationFromFields sets.
        const auto b = annotationGeometricBounds(activePage().annotsList()[slot]);
        if (!b) continue;
        join(b->minX, b->minY, std::max<double>(b->maxX, double(b->minX) + kMinSide),
             std::max<double>(b->maxY, double(b->minY) + kMinSide));
    }
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return std::nullopt;
    // Both sides are at least kMinSide, which lets resizeSelectionFromFields divide by them.
    return Rect{minX, minY, std::max(maxX - minX, kMinSide), std::max(maxY - minY, kMinSide)};
}

bool LayoutDoc::moveSelectionFromFields(std::optional<double> x, std::optional<double> y) {
    const auto b = selectionBounds();
    if (!b) return false;
    // An empty field keeps its axis. With the box at x = 10 and 30 typed, the whole selection
    // moves by 20.
    const double dx = x.value_or(b->x) - b->x, dy = y.value_or(b->y) - b->y;
    // Confirming a field without changing it returns here, before an undo step is taken.
    if (std::fabs(dx) <= kUnchanged && std::fabs(dy) <= kUnchanged) return false;
    pushUndo();
    translateSelection(dx, dy);
    return true;
}

bool LayoutDoc::resizeSelectionFromFields(std::optional<double> w, std::optional<double> h) {
    const auto b = selectionBounds();
    if (!b) return false;
    // Zero and negative entries become kMinSide, so the scale factors below stay positive.
    const double W = std::max(w.value_or(b->w), kMinSide), H = std::max(h.value_or(b->h), kMinSide);
    if (std::fabs(W - b->w) <= kUnchanged && std::fabs(H - b->h) <= kUnchanged) return false;
    const std::vector<std::string> ids = activePage().selSetList();
    if (ids.empty()) return false;
    pushUndo();
    if (ids.size() == 1) {
        const std::string& id = ids.front();
        if (const auto slot = plotItemSlot(id)) {
            // The edit is made on a copy of the page, which is then committed whole.
            Layout page = currentLayout();
            PlotItem& p = page.mutableItemsList().mutableAt(static_cast<size_t>(*slot));
            p.w = W;
            p.h = H;
            commitCurrentLayout(std::move(page));
        } else if (const auto slot = annotationSlot(id)) {
            Layout page = currentLayout();
            // The bounds measured before the change are passed along, since scaling starts from
            // the box the fields showed.
            resizeAnnotationFromFields(page.mutableAnnotsList().mutableAt(static_cast<size_t>(*slot)), b->x, b->y,
                                       b->w, b->h, W, H);
            commitCurrentLayout(std::move(page));
        }
        return true;
    }
    const std::unordered_set<std::string> selected(ids.begin(), ids.end());
    // The members' geometry is captured before either write, so plots and annotations are both
    // scaled from their state before the resize.
    const std::vector<GroupResizeMemberSnapshot> members = groupResizeMemberSnapshots(selected);
    // A box of 100 by 50 with 200 typed as its width gives sx = 2 and sy = 1.
    const double sx = W / b->w, sy = H / b->h;
    const auto items = pairMembers(*this, members, ObjectKind::plotItem);
    const auto annots = pairMembers(*this, members, ObjectKind::annotation);
    if (!items.empty()) applyGroupResizeToItem(items, b->x, b->x, sx, b->y, b->y, sy);
    if (!annots.empty()) {
        // Picks the factor nearer to 1, and sx on a tie. For sx = 2 and sy = 1.1 it is 1.1, while
        // mean is 1.55.
        const double uniform = std::fabs(sx - 1) <= std::fabs(sy - 1) ? sx : sy;
        const double mean = (std::fabs(sx) + std::fabs(sy)) / 2;
        writeAnnotations(pairIds(annots), [&](SharedList<Annotation>& list) {
            applyGroupResizeToAnnotations(list, b->x, b->x, sx, b->y, b->y, sy, annots, uniform, false, mean);
        });
    }
    return true;
}

bool LayoutDoc::flipSelection(bool horizontal) {
    const auto b = selectionBounds();
    if (!b) return false;
    const std::vector<std::string> ids = activePage().selSetList();
    if (ids.empty()) return false;
    pushUndo();
    std::vector<int64_t> itemSlots;
    std::vector<std::pair<int64_t, std::string>> annotTargets;
    // Targets are sorted by kind because plot items and annotations live in separate lists with
    // separate write calls.
    for (const std::string& id : ids) {
        if (const auto slot = plotItemSlot(id))
            itemSlots.push_back(*slot);
        else if (const auto slot = annotationSlot(id))
            annotTargets.emplace_back(*slot, id);
    }
    // Everything is mirrored about the centre of the common box, so members trade places within
    // it. Plots covering 0 to 10 and 90 to 100 have cx = 50 and move to x = 90 and x = 0.
    const double cx = b->x + b->w / 2, cy = b->y + b->h / 2;
    if (!itemSlots.empty()) flipPlotItemSlots(itemSlots, horizontal, cx, cy);
    if (!annotTargets.empty()) {
        std::vector<std::string> changed;
        for (const auto& t : annotTargets) changed.push_back(t.second);
        writeAnnotations(std::move(changed), [&](SharedList<Annotation>& annots) {
            flipAnnotationsAboutCenter(annots, annotTargets, horizontal, cx, cy);
        });
    }
    return true;
}

void LayoutDoc::flipPlotItemSlots(const std::vector<int64_t>& slots, bool horizontal, double cx, double cy) {
    writeItems([&](SharedList<PlotItem>& items) { flipPlotItemsAboutCenter(items, slots, horizontal, cx, cy); });
}

// ----- Primary selection and the rotation field -----

std::optional<Annotation> LayoutDoc::primarySelectedAnnot() {
    // Returns a copy, so changing the result does not change the page. The page's sel wins when it
    // names an annotation; otherwise the selected set is searched.
    const Layout& page = activePage();
    if (page.sel) {
        const auto r = resolveSlot(*page.sel, false);
        if (r && r->kind == ObjectKind::annotation) return page.annotsList()[static_cast<size_t>(r->slot)];
    }
    std::optional<int64_t> best;
    for (const std::string& id : std::vector<std::string>(page.selSetList())) {
        const auto r = resolveSlot(id, false);
        // The lowest slot is taken, so the answer does not depend on the order of the selected
        // ids.
        if (r && r->kind == ObjectKind::annotation && (!best || r->slot < *best)) best = r->slot;
    }
    if (!best) return std::nullopt;
    return activePage().annotsList()[static_cast<size_t>(*best)];
}

bool LayoutDoc::updatePrimarySelectedAnnot(const std::function<void(Annotation&)>& mutation) {
    const auto a = primarySelectedAnnot();
    // An annotation without an id cannot be found again for the update, so it counts as no target
    // and takes no undo step.
    if (!a || !a->id) return false;
    pushUndo();
    if (const auto slot = annotationSlot(*a->id))
        updateAnnotation(*slot, *a->id, std::vector<std::string>{*a->id}, mutation);
    return true;
}

// Follows the same choice as primarySelectedAnnot, but for plot items, and gives back the id
// instead of a copy.
std::optional<std::string> LayoutDoc::primarySelectedPlotItemId() {
    const Layout& page = activePage();
    if (page.sel) {
        const auto r = resolveSlot(*page.sel, true);
        if (r && r->kind == ObjectKind::plotItem) return page.sel;
    }
    // The slot is kept beside the id because it is what candidates are compared by.
    std::optional<std::pair<int64_t, std::string>> best;
    for (const std::string& id : std::vector<std::string>(page.selSetList())) {
        const auto r = resolveSlot(id, true);
        if (r && r->kind == ObjectKind::plotItem && (!best || r->slot < best->first)) best.emplace(r->slot, id);
    }
    if (!best) return std::nullopt;
    return best->second;
}

bool LayoutDoc::setSelectionRotation(double degrees) {
    const auto p = primarySelectedAnnot();
    if (!p || !p->id) return false;
    const std::vector<std::string> sel = activePage().selSetList();
    std::vector<GroupResizeMemberSnapshot> members =
        groupResizeMemberSnapshots(std::unordered_set<std::string>(sel.begin(), sel.end()));
    // Plot items are taken out, so a mixed selection turns its annotations and leaves its plots
    // alone.
    std::erase_if(members, [](const auto& m) { return m.kind != ObjectKind::annotation; });
    if (members.empty()) return false;
    // The typed angle applies to the primary object, so its present angle is needed to find the
    // turn. An unset rotation counts as 0.
    double current = 0;
    for (const auto& m : members)
        if (m.id == *p->id) {
            current = m.rotation.value_or(0);
            break;
        }
    pushUndo();
    std::unordered_map<std::string, double> start;
    std::vector<std::string> ids;
    for (const auto& m : members) {
        // The starting angles are stored by id, because the write below goes through the list by
        // position and matches on id.
        start.try_emplace(m.id, m.rotation.value_or(0));
        ids.push_back(m.id);
    }
    // The others turn by the same amount as the primary. With angles of 10 and 40 and 30 typed,
    // the turn is 20 and the results are 30 and 60.
    const double delta = degrees - current;
    writeAnnotations(std::move(ids), [&](SharedList<Annotation>& annots) {
        for (size_t i = 0; i < annots.size(); ++i) {
            if (!annots[i].id) continue;
            const auto it = start.find(*annots[i].id);
            if (it == start.end()) continue;
            // Reached only for matching annotations, so the rest are not opened for writing.
            Annotation& a = annots.mutableAt(i);
            a.rotation = it->second + delta;
            carryBaseline(a);
        }
    });
    return true;
}

// ----- Text in shapes and text boxes -----

void LayoutDoc::setShapeTextVAlign(const std::string& alignment) {
    std::vector<std::string> targets;
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        const auto r = resolveSlot(id, false);
        if (r && r->kind == ObjectKind::annotation &&
            isShapeTextKind(activePage().annotsList()[static_cast<size_t>(r->slot)]))
            targets.push_back(id);
    }
    // Targets are collected first, so a selection without such shapes takes no undo step.
    if (targets.empty()) return;
    pushUndo();
    updateAnnotations(targets, isShapeTextKind, [&](Annotation& a) { a.vAlign = alignment; });
}

// Uses the same test as setShapeTextVAlign, and so is true exactly when that method would find a
// target.
bool LayoutDoc::selectionHasShapeTextTarget() {
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        const auto r = resolveSlot(id, false);
        if (r && r->kind == ObjectKind::annotation &&
            isShapeTextKind(activePage().annotsList()[static_cast<size_t>(r->slot)]))
            return true;
    }
    return false;
}

void LayoutDoc::commitTextBoxEdit(const std::string& id, const std::vector<TextLayout::FlatRun>& runs) {
    const auto slot = annotationSlot(id);
    // An id that no longer resolves is ignored. This method does not call pushUndo itself, and
    // neither does commitShapeTextEdit.
    if (!slot) return;
    updateAnnotation(*slot, id, std::vector<std::string>{id},
                     [&](Annotation& a) { AnnotTextEdit::applyRuns(a, runs); });
}

void LayoutDoc::commitShapeTextEdit(const std::string& id, const std::vector<TextLayout::FlatRun>& runs) {
    const auto slot = annotationSlot(id);
    if (!slot) return;
    // Runs holding nothing but white space count as no text, so the shape is left without text
    // instead of with invisible characters.
    const bool hasText = !trimmedText(RichTextCodec::plainText(runs)).empty();
    updateAnnotation(*slot, id, std::vector<std::string>{id}, [&](Annotation& a) {
        if (hasText) {
            ShapeText::applyRuns(a, runs);
        } else {
            // Both forms are cleared together; keeping either would leave the old text in the
            // shape.
            a.text.reset();
            a.html.reset();
        }
    });
}

// ----- Plot labels and numbers -----

void LayoutDoc::setAxisLabelText(const std::string& id, const std::string& role,
                                 const std::optional<std::string>& text) {
    const auto slot = plotItemSlot(id);
    // Other roles are ignored here, unlike in setPlotLabelFontSize, where an unknown role falls to
    // the last branch.
    if (!slot || (role != "xlab" && role != "ylab")) return;
    updatePlotItem(*slot, id, [&](PlotItem& p) { (role == "xlab" ? p.axisLabel_x : p.axisLabel_y) = text; });
}

void LayoutDoc::setPlotLabelPosition(const std::string& id, const std::string& role, double x, double y) {
    const auto slot = plotItemSlot(id);
    if (!slot) return;
    updatePlotItem(*slot, id, [&](PlotItem& p) {
        // The position table is created at the first placement. Entries for other roles keep their
        // values.
        if (!p.lp) p.lp.emplace();
        (*p.lp)[role] = LabelPos{x, y};
    });
}

void LayoutDoc::setPlotLabelFontSize(const std::string& id, const std::string& role, double size) {
    // The negated test turns away NaN as well as zero and negative sizes, before an undo step is
    // taken.
    if (!(size > 0)) return;
    const auto slot = plotItemSlot(id);
    if (!slot) return;
    pushUndo();
    updatePlotItem(*slot, id, [&](PlotItem& p) {
        // Both axis labels share one font, so setting either role changes both. With axisFont 12
        // and no fnameFont, a new size of 20 stores 12 for the file name and 20 for the axes.
        if (role == "xlab" || role == "ylab") {
            // The file-name label follows the axis font while it has none of
            // its own; fixing it first keeps it where it is.
            if (!p.fnameFont) p.fnameFont = p.axisFont.value_or(kDefaultFileNameFont);
            p.axisFont = size;
        } else if (role == "fname") {
            p.fnameFont = size;
        } else {
            // Every remaining role sets the font in statFont.
            p.statFont = size;
        }
    });
}

bool LayoutDoc::applyPlotFormat(const PlotFormat& format, const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    // Without ids there is nothing to match, so the item list is not written. The return value
    // tells whether at least one item took the format.
    if (wanted.empty()) return false;
    bool matched = false;
    writeItems([&](SharedList<PlotItem>& items) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].id || !wanted.contains(*items[i].id)) continue;
            format.apply(items.mutableAt(i));
            matched = true;
        }
    });
    return matched;
}

namespace {

// The selected plot items, in selection order, given one number: one undo
// step, one items write.
std::vector<std::string> setOnSelectedPlotItems(LayoutDoc& doc, std::optional<double> PlotItem::*field,
                                                double value) {
    // The ids are gathered before the undo step and the write, and they are also the result: an
    // empty list tells the caller that nothing changed.
    std::vector<std::string> ids;
    for (const std::string& id : std::vector<std::string>(doc.activePage().selSetList())) {
        const auto r = doc.resolveSlot(id, true);
        if (r && r->kind == LayoutDoc::ObjectKind::plotItem) ids.push_back(id);
    }
    if (ids.empty()) return ids;
    doc.pushUndo();
    // A set makes the membership test quick while ids keeps the selection order for the caller.
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    doc.writeItems([&](SharedList<PlotItem>& items) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id && wanted.contains(*items[i].id)) items.mutableAt(i).*field = value;
    });
    return ids;
}

}  // namespace

// The number is stored as the frame line width of the selected plots, and the ids of those plots
// are returned.
std::vector<std::string> LayoutDoc::applyNumberToSelectedPlotItems(double value) {
    return setOnSelectedPlotItems(*this, &PlotItem::frameLineWidth, value);
}

std::vector<std::string> LayoutDoc::applyTickFontToSelectedPlotItems(double value) {
    return setOnSelectedPlotItems(*this, &PlotItem::tickFont, value);
}

std::optional<std::string> LayoutDoc::legendSeriesKind(const std::optional<std::string>& graphType) {
    // An unset graph type is treated as "pseudo" and so gives "points". Types other than the three
    // named here have no series kind.
    const std::string g = graphType.value_or("pseudo");
    if (g == "hist") return "hist";
    if (g == "pseudo" || g == "dot") return "points";
    return std::nullopt;
}
