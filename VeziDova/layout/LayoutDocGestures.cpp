// Selection frames and their classification, group resize and the two
// rotation gestures. The gestures keep snapshots of their members taken when
// the drag began and recompute every update from them, so moving the mouse
// back to where it started gives back the objects as they were. None of them
// records an undo step: the layout window records one before the first move.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocGestureSupport.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/shapes/ShapeCenters.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/text/TextLayoutCore.h"

using LayoutDocGestures::carryBaseline;
using LayoutDocGestures::forEachHeldMember;
using LayoutDocGestures::pairIds;
using LayoutDocGestures::pairMembers;
using LayoutDocSlots::holds;

namespace {

// Room between a group's content and the frame its handles sit on.
constexpr double kFrameMargin = 6;
// The smallest frame a resize leaves.
constexpr double kMinFrame = 8;

using Box = LayoutDoc::Box;

// An empty accumulator takes the first box whole, so there is no start value that could leak into
// a frame. After that each edge only moves outward: 0..10 united with 5..20 gives 0..20.
void unite(std::optional<Box>& acc, const Box& b) {
    if (!acc) {
        acc = b;
        return;
    }
    acc->minX = std::min(acc->minX, b.minX);
    acc->minY = std::min(acc->minY, b.minY);
    acc->maxX = std::max(acc->maxX, b.maxX);
    acc->maxY = std::max(acc->maxY, b.maxY);
}

// The geometric box of an object, its rotation applied, as the group and
// selection frames draw it. Nothing for kinds without one.
std::optional<Box> designBox(const Annotation& a) {
    const auto b = AnnotBBoxGeneral::designBounds(a);
    if (!b) return std::nullopt;
    return Box{b->minX, b->minY, b->maxX, b->maxY};
}

// The box of a plot item's drawn frame.
Box plotFrameBox(const PlotItem& p) {
    const SelectionExportGeometry::Bounds b = SelectionExportGeometry::plotFrameBounds(p);
    return {b.L, b.T, b.R, b.B};
}

// A group's frame and its members' ids: from the group index's slots when
// it has them, else in one walk over the page. Either way the members are
// visited in page order, plot items first, so the frame comes out the same.
struct GroupScan {
    // Stays empty when no member yields a box; beginGroupResize then starts nothing.
    std::optional<Box> bounds;
    std::unordered_set<std::string> ids;
};

void scanItem(GroupScan& out, const PlotItem& p) {
    unite(out.bounds, plotFrameBox(p));
    if (p.id) out.ids.insert(*p.id);
}

// The two tests are independent: an annotation without a box still has its id collected and so
// takes part in the resize, and one without an id still widens the frame.
void scanAnnot(GroupScan& out, const Annotation& a) {
    if (const auto b = designBox(a)) unite(out.bounds, *b);
    if (a.id) out.ids.insert(*a.id);
}

// The slots are used as indexes without a check, so they must come from groupSlots on this same
// page with no change to its lists in between. Both callers fetch them right before the call.
GroupScan scanGroup(const Layout& page, const std::string& groupId,
                    const std::optional<LayoutDoc::GroupSlots>& slots) {
    GroupScan out;
    if (slots) {
        for (size_t s : slots->items) scanItem(out, page.itemsList()[s]);
        for (size_t s : slots->annots) scanAnnot(out, page.annotsList()[s]);
        return out;
    }
    for (const PlotItem& p : page.itemsList())
        if (p.groupId == groupId) scanItem(out, p);
    for (const Annotation& a : page.annotsList())
        if (a.groupId == groupId) scanAnnot(out, a);
    return out;
}

// The rotation gestures turn annotations only, so plot items among the ids are dropped here. The
// order of the rest is kept.
std::vector<LayoutDoc::GroupResizeMemberSnapshot> annotMembers(std::vector<LayoutDoc::GroupResizeMemberSnapshot> all) {
    std::erase_if(all, [](const auto& m) { return m.kind != LayoutDoc::ObjectKind::annotation; });
    return all;
}

}  // namespace

// ----- Selection frames -----

LayoutDoc::SelectionHandleClassification LayoutDoc::selectionHandleClassification() {
    // The list keeps the order of selection and may name an id twice, so the counts below use the
    // set while the loops that build ordered output use the list.
    const std::vector<std::string> sel = activePage().selSetList();
    const std::unordered_set<std::string> distinct(sel.begin(), sel.end());
    if (distinct.empty()) return {};
    // The answer for a selection too large to classify object by object: it names no group and no
    // single object.
    const SelectionHandleClassification bulk{{}, false, true, std::nullopt, {}};
    auto groupOfId = [&](const std::string& id) -> std::optional<std::string> {
        const auto r = resolveSlot(id, true);
        return r ? groupIdAt(*r) : std::nullopt;
    };
    // Past the limit, the page is walked only if the selection is exactly one whole group and no
    // group has the focus. The first id names the candidate; equal counts plus every member being
    // selected then mean the two sets match. Anything else gets the bulk answer.
    if (distinct.size() > maxClassifiedSelection) {
        if (activePage().groupFocusId) return bulk;
        const std::optional<std::string> g = groupOfId(sel.front());
        if (!g) return bulk;
        const std::vector<std::string> members = memberIds(*g);
        if (members.size() != distinct.size()) return bulk;
        for (const std::string& m : members)
            if (!distinct.contains(m)) return bulk;
    }

    std::unordered_map<std::string, std::string> groupOf;
    std::unordered_set<std::string> touched;
    for (const std::string& id : sel) {
        // Spares a second lookup for a repeated id that has a group. Ids without a group are not
        // entered here, which is how the last loop recognises them.
        if (groupOf.contains(id)) continue;
        if (auto g = groupOfId(id)) {
            touched.insert(*g);
            groupOf.emplace(id, std::move(*g));
        }
    }
    SelectionHandleClassification out;
    if (!touched.empty()) {
        std::vector<std::string> order;
        std::unordered_map<std::string, std::pair<int64_t, int64_t>> counts;  // total, selected
        // The total counts each object of a touched group, the second number those whose id is
        // selected. An object without an id raises only the total, so its group cannot count as
        // fully selected. The order list records groups as they first appear on the page, because
        // the map has no order of its own.
        auto count = [&](const std::optional<std::string>& gid, const std::optional<std::string>& id) {
            if (!gid || !touched.contains(*gid)) return;
            auto [it, fresh] = counts.try_emplace(*gid, 0, 0);
            if (fresh) order.push_back(*gid);
            ++it->second.first;
            if (id && distinct.contains(*id)) ++it->second.second;
        };
        for (const PlotItem& p : activePage().itemsList()) count(p.groupId, p.id);
        for (const Annotation& a : activePage().annotsList()) count(a.groupId, a.id);
        for (const std::string& g : order) {
            // Both numbers must agree: a group of three with two selected gives 3 and 2, and its
            // two objects keep handles of their own.
            const auto [total, selected] = counts[g];
            if (total >= 1 && selected == total) out.fullySelectedGroupIds.push_back(g);
        }
    }
    const std::unordered_set<std::string> full(out.fullySelectedGroupIds.begin(), out.fullySelectedGroupIds.end());
    // What is left after the whole groups: loose objects, members of partly selected groups, and
    // ids that resolve to nothing. A repeated id is repeated here as well.
    for (const std::string& id : sel) {
        const auto g = groupOf.find(id);
        if (g == groupOf.end() || !full.contains(g->second)) out.individualHandleIds.push_back(id);
    }
    // Needs two different ids, and then either a focused group or no whole group in the selection.
    // Two loose objects give true; a whole group plus one loose object gives false unless a group
    // has the focus.
    out.multiFocusedSelection =
        distinct.size() >= 2 && (activePage().groupFocusId.has_value() || out.fullySelectedGroupIds.empty());
    // A focused group whose members are all selected is already listed as fully selected, so it is
    // not reported a second time as the focus.
    out.focusedGroupId = focusedGroup();
    if (out.focusedGroupId && full.contains(*out.focusedGroupId)) out.focusedGroupId.reset();
    return out;
}

std::optional<LayoutDoc::Box> LayoutDoc::groupBounds(const std::string& groupId) {
    // The box is the bare content. The margin for the handles is added only in beginGroupResize.
    const auto slots = groupSlots(groupId);
    return scanGroup(activePage(), groupId, slots).bounds;
}

std::optional<LayoutDoc::Box> LayoutDoc::selectionFrameBounds() {
    std::optional<Box> acc;
    // Runs over a copy of the selection, so the lookups inside the loop cannot disturb the
    // iteration. Ids that no longer resolve are skipped.
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        const auto r = resolveSlot(id, true);
        if (!r) continue;
        const size_t slot = static_cast<size_t>(r->slot);
        if (r->kind == ObjectKind::plotItem) {
            const PlotItem& p = activePage().itemsList()[slot];
            // A plot item counts with its stored rectangle here, not with the drawn frame that
            // groupBounds uses, so the two frames can differ for the same item. Absent values
            // count as 0.
            const double x = p.x.value_or(0), y = p.y.value_or(0);
            unite(acc, {x, y, x + p.w.value_or(0), y + p.h.value_or(0)});
        } else if (const auto b = designBox(activePage().annotsList()[slot])) {
            unite(acc, *b);
        }
    }
    // A NaN left edge in the first box survives unite, since std::min returns its first argument
    // when the comparison fails. Such a frame is treated like an empty selection.
    if (!acc || !std::isfinite(acc->minX)) return std::nullopt;
    return acc;
}

// ----- Group resize -----

namespace {

// The id must be set, as it is read without a test. Id and slot are stored together so that
// pairMembers can tell later whether the slot still holds the same object.
LayoutDoc::GroupResizeMemberSnapshot itemSnapshot(const PlotItem& p, int64_t slot) {
    LayoutDoc::GroupResizeMemberSnapshot m;
    m.kind = LayoutDoc::ObjectKind::plotItem;
    m.id = *p.id;
    m.slot = slot;
    m.x = p.x, m.y = p.y, m.w = p.w, m.h = p.h;
    return m;
}

// The id must be set here too. Outlines are copied only for the types that are drawn from them. A
// text's baseline is not recorded, because carryBaseline works it out again from the box after
// each update.
LayoutDoc::GroupResizeMemberSnapshot annotSnapshot(const Annotation& a, int64_t slot) {
    LayoutDoc::GroupResizeMemberSnapshot m;
    m.kind = LayoutDoc::ObjectKind::annotation;
    m.id = *a.id;
    m.slot = slot;
    m.type = a.type;
    m.x = a.x, m.y = a.y, m.w = a.w, m.h = a.h, m.x2 = a.x2, m.y2 = a.y2, m.size = a.size;
    if (a.type == "polygon") m.points = a.points;
    if (a.type == "bezier") {
        m.commands = a.commands;
        m.nodes = a.nodes;
    }
    m.imgPxW = a.imgPxW, m.imgPxH = a.imgPxH, m.dpiLocked = a.dpiLocked;
    m.lockedDpiX = a.lockedDpiX, m.lockedDpiY = a.lockedDpiY;
    m.rotation = a.rotation;
    m.shapeKind = a.shapeKind;
    return m;
}

}  // namespace

std::vector<LayoutDoc::GroupResizeMemberSnapshot> LayoutDoc::groupResizeMemberSnapshots(
    const std::unordered_set<std::string>& ids) {
    // Both paths below give the same order: plot items first, then annotations, each by rising
    // slot.
    std::vector<GroupResizeMemberSnapshot> out;
    const Layout& page = activePage();
    const auto& items = page.itemsList();
    const auto& annots = page.annotsList();
    // A gesture on a few objects of a large page finds them through the slot
    // caches instead of walking the page, as the selection queries do.
    if (ids.size() * 4 <= items.size() + annots.size()) {
        // With 40 objects on the page, up to 10 ids take this path (10 * 4 <= 40) and 11 ids take
        // the walk. Each id is looked up among both kinds.
        std::vector<int64_t> itemSlots, annotSlots;
        for (const std::string& id : ids) {
            if (const auto s = plotItemSlot(id)) itemSlots.push_back(*s);
            if (const auto s = annotationSlot(id)) annotSlots.push_back(*s);
        }
        // The ids come from an unordered set, so sorting the slots is what restores page order.
        std::sort(itemSlots.begin(), itemSlots.end());
        std::sort(annotSlots.begin(), annotSlots.end());
        out.reserve(itemSlots.size() + annotSlots.size());
        for (int64_t s : itemSlots) out.push_back(itemSnapshot(items[static_cast<size_t>(s)], s));
        for (int64_t s : annotSlots) out.push_back(annotSnapshot(annots[static_cast<size_t>(s)], s));
        return out;
    }
    int64_t slot = 0;
    for (const PlotItem& p : items) {
        if (p.id && ids.contains(*p.id)) out.push_back(itemSnapshot(p, slot));
        ++slot;
    }
    slot = 0;
    for (const Annotation& a : annots) {
        if (a.id && ids.contains(*a.id)) out.push_back(annotSnapshot(a, slot));
        ++slot;
    }
    return out;
}

// Records all that updateGroupResize works from; neither the box nor the snapshots change until
// the gesture ends. A group without any box leaves the state untouched.
void LayoutDoc::beginGroupResize(const std::string& groupId) {
    const auto slots = groupSlots(groupId);
    const GroupScan group = scanGroup(activePage(), groupId, slots);
    if (!group.bounds) return;
    const Box* b = &*group.bounds;
    groupResizeMembers = groupResizeMemberSnapshots(group.ids);
    // The frame is the content widened by the margin on each side: content from 100 to 200 gives x
    // = 94 and a width of 112.
    groupResizeBox = GroupResizeDragBox{b->minX - kFrameMargin, b->minY - kFrameMargin,
                                        (b->maxX - b->minX) + 2 * kFrameMargin, (b->maxY - b->minY) + 2 * kFrameMargin};
    groupResizeGid = groupId;
}

// hx and hy say which handle is dragged: 0 is the left or top side, 1 the right or bottom, and any
// other value leaves that axis as it is. px and py are the pointer now; sx0 and sy0, the pointer
// at the start, matter only when the aspect is kept at a corner.
void LayoutDoc::updateGroupResize(double hx, double hy, double px, double py, double sx0, double sy0,
                                  bool keepAspect) {
    if (!groupResizeGid || !groupResizeBox) return;
    const auto [bx, by, bw, bh] = *groupResizeBox;
    double x = bx, y = by, W = bw, H = bh;
    const bool cornerX = hx == 0 || hx == 1, cornerY = hy == 0 || hy == 1;
    if (keepAspect && cornerX && cornerY) {
        // The corner moves by the pointer's travel since the start, so no travel leaves the frame
        // exactly as it was.
        const double dx = px - sx0, dy = py - sy0;
        const double W1 = std::max(hx == 1 ? bw + dx : bw - dx, kMinFrame);
        double H1 = hy == 1 ? bh + dy : bh - dy;
        if (H1 < kMinFrame) H1 = kMinFrame;
        if (bw > 0 && bh > 0) {
            const double a = bw / bh;
            // The side with the larger relative change leads and the other follows the ratio. A
            // 200 by 100 frame pulled by 40 and 10 would be 240 by 110; 0.2 beats 0.1, so the
            // width leads and the result is 240 by 120.
            const double rx = std::fabs(W1 - bw) / bw, ry = std::fabs(H1 - bh) / bh;
            if (ry <= rx) {
                W = W1;
                H = W1 / a;
            } else {
                W = a * H1;
                H = H1;
            }
            // Raising one side to the minimum has to raise the other with it, or the ratio is
            // lost. A 2:1 frame shrunk to 8 by 4 becomes 16 by 8.
            if (W < kMinFrame) {
                W = kMinFrame;
                H = kMinFrame / a;
                if (H < kMinFrame) {
                    H = kMinFrame;
                    W = kMinFrame * a;
                }
            } else if (H < kMinFrame) {
                H = kMinFrame;
                W = kMinFrame * a;
            }
        } else {
            W = W1;
            H = H1;
        }
        // The corner opposite the handle stays put: when the left side is dragged, x is counted
        // back from the fixed right edge.
        x = hx == 1 ? bx : bx + bw - W;
        y = hy == 1 ? by : by + bh - H;
    } else {
        // Here the pointer leads the content's edge and the frame lies one margin outside it. With
        // x = 94 and the right side dragged to 250, W is 162, so the frame ends at 256 and its
        // content edge at 250.
        if (hx == 0) {
            x = px - kFrameMargin;
            W = bx + bw - px + kFrameMargin;
        } else if (hx == 1) {
            W = px - bx + kFrameMargin;
        }
        if (hy == 0) {
            y = py - kFrameMargin;
            H = by + bh - py + kFrameMargin;
        } else if (hy == 1) {
            H = py - by + kFrameMargin;
        }
        // When the left side is dragged, x must be set again along with the width, or the frame
        // would slide past its fixed right edge. The same holds for the top side below.
        if (W < kMinFrame) {
            W = kMinFrame;
            if (hx == 0) x = bx + bw - kMinFrame;
        }
        if (H < kMinFrame) {
            H = kMinFrame;
            if (hy == 0) y = by + bh - kMinFrame;
        }
    }
    // The factors compare whole frames, margins included, so content without width, such as a
    // vertical line, still divides by 12 and not by 0. Positions scale from the content's corner:
    // with the frame at 94 grown from 112 to 224, sx is 2 and a member at 130 goes to 100 + 2 * 30
    // = 160.
    const double sx = W / bw, sy = H / bh;
    const double oldX0 = bx + kFrameMargin, oldY0 = by + kFrameMargin;
    const double newX0 = x + kFrameMargin, newY0 = y + kFrameMargin;

    // Slots are looked up afresh on each update, since objects may have moved in the lists or gone
    // since the drag began.
    const auto items = pairMembers(*this, groupResizeMembers, ObjectKind::plotItem);
    const auto annots = pairMembers(*this, groupResizeMembers, ObjectKind::annotation);
    if (!items.empty()) applyGroupResizeToItem(items, newX0, oldX0, sx, newY0, oldY0, sy);
    if (!annots.empty()) {
        // Fonts take the factor nearer to 1, strokes the mean of both: sx = 1.5 and sy = 1.1 give
        // 1.1 for text and 1.3 for strokes. On a tie sx is used.
        const double uniform = std::fabs(sx - 1) <= std::fabs(sy - 1) ? sx : sy;
        const double mean = (std::fabs(sx) + std::fabs(sy)) / 2;
        writeAnnotations(pairIds(annots), [&](SharedList<Annotation>& list) {
            applyGroupResizeToAnnotations(list, newX0, oldX0, sx, newY0, oldY0, sy, annots, uniform, true, mean);
        });
    }
}

std::vector<std::string> LayoutDoc::endGroupResize() {
    // The image ids have to be read before the snapshots are cleared. They come from the snapshots
    // alone, so an image deleted during the drag is still listed.
    std::vector<std::string> images;
    for (const GroupResizeMemberSnapshot& m : groupResizeMembers)
        if (m.kind == ObjectKind::annotation && m.type == "image") images.push_back(m.id);
    groupResizeGid.reset();
    groupResizeBox.reset();
    groupResizeMembers.clear();
    return images;
}

// Computes from the snapshot, never from the item's present values, so repeated updates do not add
// up. An absent value counts as 0 and is written back as a number.
void LayoutDoc::applyGroupResizeToItem(const std::vector<MemberPair>& pairs, double newX0, double oldX0, double sx,
                                       double newY0, double oldY0, double sy) {
    writeItems([&](SharedList<PlotItem>& items) {
        for (const auto& [m, slot] : pairs) {
            if (!holds(items, slot, m->id)) continue;
            PlotItem& p = items.mutableAt(static_cast<size_t>(slot));
            p.x = newX0 + sx * (m->x.value_or(0) - oldX0);
            p.y = newY0 + sy * (m->y.value_or(0) - oldY0);
            p.w = m->w.value_or(0) * sx;
            p.h = m->h.value_or(0) * sy;
        }
    });
}

double LayoutDoc::snappedStrokeWidth(double s) {
    // 1.75 lies midway between the last step, 1.5, and 2; from there on widths are whole numbers,
    // so 1.75 gives 2 and 2.5 gives 3.
    if (s >= 1.75) return std::round(s);
    // Negative widths and NaN become 0 and so end at the thinnest step, 0.1.
    const double v = s >= 0 ? s : 0;  // NaN fails the test too
    static constexpr double steps[] = {0.1, 0.2, 0.5, 1.0, 1.5};
    double best = steps[0];
    // The <= lets the later, larger step win a tie: 0.75 is as far from 0.5 as from 1.0 and gives
    // 1.0.
    for (double step : steps)
        if (std::fabs(v - step) <= std::fabs(v - best)) best = step;
    return best;
}

// Rewrites each member from its snapshot according to its type: texts move and change font size,
// lines and outlines have their points mapped, and all other types are treated as boxes with a
// possible rotation.
void LayoutDoc::applyGroupResizeToAnnotations(SharedList<Annotation>& annots, double newX0, double oldX0, double sx,
                                              double newY0, double oldY0, double sy,
                                              const std::vector<MemberPair>& pairs, double uniformFactor,
                                              bool scaleStrokes, double meanFactor) {
    auto mapX = [&](double v) { return newX0 + sx * (v - oldX0); };
    auto mapY = [&](double v) { return newY0 + sy * (v - oldY0); };
    // A factor of exactly 1 leaves the recorded width or font size alone, so a
    // drag back to its start gives back what was there before.
    auto stroke = [&](Annotation& a, const GroupResizeMemberSnapshot& m) {
        if (!scaleStrokes || !m.size) return;
        // A width of 1 under a mean factor of 1.3 gives 1.3, which snaps to 1.5.
        a.size = meanFactor == 1 ? *m.size : snappedStrokeWidth(*m.size * meanFactor);
    };
    // The parametric outline for the shape's new frame, when it is one.
    auto refitted = [&](const GroupResizeMemberSnapshot& m) -> std::optional<Annotation> {
        // Works on a probe built from the snapshot, so each update refits the starting outline and
        // not the last result. When there is no shape kind, no box or no fit, the result is empty
        // and the callers map the points one by one instead.
        if (!m.shapeKind) return std::nullopt;
        Annotation probe;
        probe.type = m.type;
        probe.shapeKind = m.shapeKind;
        probe.points = m.points;
        probe.commands = m.commands;
        probe.nodes = m.nodes;
        const auto b = LayoutRender::annotationBounds(probe);
        if (!b) return std::nullopt;
        const double x0 = b->minX, y0 = b->minY, x1 = b->maxX, y1 = b->maxY;
        // The min and fabs keep the target box upright with positive sides, even if a factor is
        // negative.
        if (!ParametricShape::refit(probe, std::min(mapX(x0), mapX(x1)), std::min(mapY(y0), mapY(y1)), x1 - x0,
                                    y1 - y0, std::fabs(mapX(x1) - mapX(x0)), std::fabs(mapY(y1) - mapY(y0))))
            return std::nullopt;
        return probe;
    };
    forEachHeldMember(annots, pairs, [&](const GroupResizeMemberSnapshot& m, Annotation& a) {
        const std::string type = m.type.value_or("");
        const double x = m.x.value_or(0), y = m.y.value_or(0);
        if (type == "text") {
            a.x = mapX(x);
            a.y = mapY(y);
            // Font sizes are whole and at least 1: 12 at a factor of 1.1 is 13.2 and becomes 13.
            if (m.size) a.size = uniformFactor == 1 ? *m.size : std::max(std::round(*m.size * uniformFactor), 1.0);
            // Must come after position and size are set, because the baseline is measured from the
            // text as it now stands. The return that follows keeps the stroke rule away from the
            // text's size, which is a font size.
            carryBaseline(a);
            return;
        }
        if (type == "line" || type == "arrow") {
            a.x = mapX(x);
            a.y = mapY(y);
            a.x2 = mapX(m.x2.value_or(0));
            a.y2 = mapY(m.y2.value_or(0));
        } else if (type == "polygon") {
            if (auto r = refitted(m)) {
                a.points = std::move(r->points);
            } else if (m.points) {
                // Maps a copy, since the snapshot is needed unchanged for the next update.
                std::vector<std::vector<double>> pts = *m.points;
                for (auto& p : pts) p = ObjectMutations::mapPoint(p, mapX, mapY);
                a.points = std::move(pts);
            } else {
                a.points.reset();
            }
        } else if (type == "bezier") {
            if (auto r = refitted(m)) {
                a.commands = std::move(r->commands);
                a.nodes = std::move(r->nodes);
            } else {
                // Both are reset from the snapshot before mapping; mapping what the last update
                // left would scale the curve again on every mouse move.
                a.commands = m.commands;
                a.nodes = m.nodes;
                if (a.commands) ObjectMutations::mapCommands(*a.commands, mapX, mapY);
                if (a.nodes) {
                    for (BezierNode& n : *a.nodes) {
                        // An anchor is mapped only when both coordinates are present. The control
                        // points below are mapped as positions of their own, not as offsets from
                        // the anchor.
                        if (n.x && n.y) {
                            n.x = mapX(*n.x);
                            n.y = mapY(*n.y);
                        }
                        for (auto* c : {&n.inCtrl, &n.outCtrl})
                            if (*c) **c = ObjectMutations::mapPoint(**c, mapX, mapY);
                    }
                }
            }
        } else {
            const double w = m.w.value_or(0), h = m.h.value_or(0);
            const double r = m.rotation.value_or(0);
            if (r == 0) {
                a.x = mapX(x);
                a.y = mapY(y);
                a.w = w * sx;
                a.h = h * sy;
            } else {
                // A rotated box cannot take sx and sy on its own sides, as these do not lie along
                // the page axes. A new width and height are sought instead whose rotated extent is
                // the old extent scaled by sx and sy; the rotation itself stays.
                double w2 = 0, h2 = 0;
                if (sx == 1 && sy == 1) {
                    w2 = w, h2 = h;  // the start frame: the size as it was, bit for bit
                } else if (w > 0 && h > 0) {
                    const double t = r * std::numbers::pi / 180.0;
                    const double c = std::fabs(std::cos(t)), s = std::fabs(std::sin(t));
                    const double D = std::cos(t) * std::cos(t) - std::sin(t) * std::sin(t);
                    bool solved = false;
                    // Solves c*w2 + s*h2 = Tx and s*w2 + c*h2 = Ty, with D as the determinant. At
                    // 90 degrees, 100 by 40 with sx = 2 and sy = 1 gives Tx = 80 and Ty = 100, so
                    // the box becomes 100 by 80: page width goes into its height. Within about 1.4
                    // degrees of 45, D is close to 0 and the division would blow up.
                    if (std::fabs(D) > 0.05) {
                        const double Tx = sx * (c * w + s * h), Ty = sy * (s * w + c * h);
                        w2 = (c * Tx - s * Ty) / D;
                        h2 = (c * Ty - s * Tx) / D;
                        solved = w2 > 0 && h2 > 0 && std::isfinite(w2) && std::isfinite(h2);
                    }
                    if (!solved) {
                        // Without a usable solution, both sides grow by the geometric mean: sx = 4
                        // and sy = 1 double each side. The floors keep the box from collapsing to
                        // nothing.
                        const double q = std::sqrt(std::fabs(sx * sy));
                        const double f = q >= 0.01 ? q : 0.01;
                        w2 = std::max(w * f, 0.01);
                        h2 = std::max(h * f, 0.01);
                    }
                } else {
                    // With a side of zero or less there is no extent to solve for, so each side is
                    // scaled directly and kept at 0.01 or more.
                    w2 = std::max(sx * w, 0.01);
                    h2 = std::max(sy * h, 0.01);
                }
                // The centre is mapped and the corner derived from it, since the box turns about
                // its centre; mapping the corner would shift the drawn object.
                a.x = mapX(x + w / 2) - w2 / 2;
                a.y = mapY(y + h / 2) - h2 / 2;
                a.w = w2;
                a.h = h2;
            }
        }
        stroke(a, m);
    });
}

// ----- Rotation -----

void LayoutDoc::beginGroupRotate(const std::unordered_set<std::string>& ids, double cx, double cy) {
    // The centre marks the gesture as running, and updateGroupRotate does nothing without it.
    groupRotateCenter = Point{cx, cy};
    groupRotateMembers = annotMembers(groupResizeMemberSnapshots(ids));
    groupRotateWrote = false;
}

void LayoutDoc::updateGroupRotate(double degrees) {
    if (!groupRotateCenter) return;
    // The window rounds angles to steps, so a drag back to the start arrives
    // as exactly 0; after earlier writes that must put the objects back.
    if (degrees == 0 && groupRotateWrote) {
        // applyGroupRotation returns at once for 0 degrees, so the restore calls the writer
        // directly. A cosine of 1 and a sine of 0 make each shift zero, which writes the snapshot
        // positions back.
        const auto pairs = pairMembers(*this, groupRotateMembers, ObjectKind::annotation);
        if (pairs.empty()) return;
        writeAnnotations(pairIds(pairs), [&](SharedList<Annotation>& annots) {
            rotateAnnotationMembers(annots, pairs, groupRotateCenter->x, groupRotateCenter->y, 1, 0, 0);
        });
        // Further updates at 0 then write nothing until another turn has been applied.
        groupRotateWrote = false;
        return;
    }
    // The revision shows whether anything was really written; a turn of 0, or one whose members
    // are all gone, leaves the flag as it was.
    const int64_t before = annotationRevision();
    applyGroupRotation(groupRotateMembers, groupRotateCenter->x, groupRotateCenter->y, degrees);
    if (annotationRevision() != before) groupRotateWrote = true;
}

void LayoutDoc::endGroupRotate() {
    groupRotateCenter.reset();
    groupRotateMembers.clear();
    groupRotateWrote = false;
}

// The angle is the whole turn since the snapshots were taken, not a step from the last update.
void LayoutDoc::applyGroupRotation(const std::vector<GroupResizeMemberSnapshot>& members, double cx, double cy,
                                   double degrees) {
    if (degrees == 0) return;
    const double t = degrees * std::numbers::pi / 180.0;
    const auto pairs = pairMembers(*this, members, ObjectKind::annotation);
    if (pairs.empty()) return;
    writeAnnotations(pairIds(pairs), [&](SharedList<Annotation>& annots) {
        rotateAnnotationMembers(annots, pairs, cx, cy, std::cos(t), std::sin(t), degrees);
    });
}

void LayoutDoc::rotateAnnotationMembers(SharedList<Annotation>& annots, const std::vector<MemberPair>& pairs,
                                        double cx, double cy, double cosT, double sinT, double degrees) {
    // The offset a point moves by, written so that no turn moves nothing.
    auto shift = [&](double x, double y) {
        // Gives the difference between the turned point and the point itself. About (0, 0), the
        // point (10, 0) turned by 90 degrees shifts by (-10, 10) and lands on (0, 10). Adding the
        // centre back instead could change the last digits even with no turn.
        const double dx = x - cx, dy = y - cy;
        return CGPoint{dx * (cosT - 1) - dy * sinT, dx * sinT + dy * (cosT - 1)};
    };
    auto plus = [](double d) { return [d](double v) { return v + d; }; };
    // Each object keeps its outline: one reference point circles the centre, the rest moves along
    // with it, and the turn is added to the object's own rotation. The sum is not wrapped, so 350
    // plus 20 is stored as 370.
    forEachHeldMember(annots, pairs, [&](const GroupResizeMemberSnapshot& m, Annotation& a) {
        const std::string type = m.type.value_or("");
        const double x = m.x.value_or(0), y = m.y.value_or(0);
        if (type == "text") {
            // A text circles by its stored position, not by the middle of its box.
            const CGPoint d = shift(x, y);
            a.x = x + d.x;
            a.y = y + d.y;
        } else if (type == "line" || type == "arrow") {
            // Both ends get the midpoint's shift, so the stored line keeps its direction and
            // length and the turn lies in the rotation alone. Turning the ends as well would count
            // it twice.
            const double x2 = m.x2.value_or(0), y2 = m.y2.value_or(0);
            const CGPoint d = shift((x + x2) / 2, (y + y2) / 2);
            a.x = x + d.x;
            a.y = y + d.y;
            a.x2 = x2 + d.x;
            a.y2 = y2 + d.y;
        } else if (type == "polygon") {
            // Restored from the snapshot first, so shifts do not pile up. If no centre can be
            // found, the outline stays in place and only the rotation changes.
            a.points = m.points;
            if (const auto c0 = m.points ? polygonPointsCenter(*m.points) : std::nullopt) {
                const CGPoint d = shift(c0->x, c0->y);
                for (auto& p : *a.points) p = ObjectMutations::mapPoint(p, plus(d.x), plus(d.y));
            }
        } else if (type == "bezier") {
            a.commands = m.commands;
            a.nodes = m.nodes;
            // A centre exists only when there are commands, which is why they can be dereferenced
            // inside; the nodes may be absent and are tested on their own.
            if (const auto c0 = m.commands ? bezierCommandsCenter(*m.commands) : std::nullopt) {
                const CGPoint d = shift(c0->x, c0->y);
                ObjectMutations::mapCommands(*a.commands, plus(d.x), plus(d.y));
                if (a.nodes) ObjectMutations::mapNodes(*a.nodes, plus(d.x), plus(d.y), false);
            }
        } else {
            const double w = m.w.value_or(0), h = m.h.value_or(0);
            const CGPoint d = shift(x + w / 2, y + h / 2);
            a.x = x + d.x;
            a.y = y + d.y;
        }
        // An absent rotation stays absent when nothing turns (the restore).
        a.rotation = degrees == 0 && !m.rotation ? std::nullopt : std::optional<double>(m.rotation.value_or(0) + degrees);
        // Has to follow both the new position and the new rotation. It returns at once for
        // anything but a text with a recorded baseline.
        carryBaseline(a);
    });
}

void LayoutDoc::beginMultiRotate(const std::unordered_set<std::string>& ids) {
    // No centre is stored, because in this gesture each annotation turns in place.
    multiRotateMembers = annotMembers(groupResizeMemberSnapshots(ids));
}

void LayoutDoc::updateMultiRotate(double degrees) {
    // Also covers an update before the gesture has begun or after it has ended.
    if (multiRotateMembers.empty()) return;
    // Two annotations sharing an id both take the first member's rotation.
    std::unordered_map<std::string, const GroupResizeMemberSnapshot*> base;
    // The map points into the member list, which must not change while the write below runs.
    for (const GroupResizeMemberSnapshot& m : multiRotateMembers) base.try_emplace(m.id, &m);
    std::vector<std::string> ids;
    ids.reserve(multiRotateMembers.size());
    for (const GroupResizeMemberSnapshot& m : multiRotateMembers) ids.push_back(m.id);
    writeAnnotations(std::move(ids),
                     [&](SharedList<Annotation>& annots) {
                         // Goes over the whole list by id and not by recorded slot, so each
                         // annotation that shares an id is reached, wherever it now lies.
                         for (size_t i = 0; i < annots.size(); ++i) {
                             if (!annots[i].id) continue;
                             const auto it = base.find(*annots[i].id);
                             if (it == base.end()) continue;
                             // Write access is asked for only after a match; the other annotations
                             // are merely read. Only the rotation and a text's baseline change,
                             // never the position.
                             Annotation& a = annots.mutableAt(i);
                             const auto& start = it->second->rotation;
                             a.rotation = degrees == 0 && !start ? std::nullopt
                                                                 : std::optional<double>(degrees + start.value_or(0));
                             carryBaseline(a);
                         }
                     });
}

// With the list empty, later updates do nothing until the next begin.
void LayoutDoc::endMultiRotate() { multiRotateMembers.clear(); }
