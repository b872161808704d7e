/*
 * Rewrites the selected annotations in three passes over a working copy: closed polygons first,
 * then pairs of candidates, then solid black outlines. Session holds the current version of each
 * selected object by id, so a later pass sees what an earlier one left. Folded objects stay in
 * that map and are merely listed as removed, which is why lookups go together with a check of the
 * removed set. The output is built last by walking the input list again, which keeps its order and
 * passes unselected objects through untouched.
 */
#include "VeziDova/geometry/PdfShapeRepair.h"

#include <algorithm>

#include "VeziDova/text/TextScalars.h"

namespace PdfShapeRepair {

namespace {

bool blank(const std::optional<std::string>& c) { return isTransparentColor(c) || isWhiteColor(c); }
// The exact complement of blank: a colour that is neither transparent nor white.
bool real(const std::optional<std::string>& c) { return !isTransparentColor(c) && !isWhiteColor(c); }

// The stroke may be absent, transparent or white, but the fill has to be white; a shape without
// fill is no mask.
bool whiteMask(const Annotation& a) { return isWhiteColor(a.fillColor) && blank(a.color); }

std::string normalized(const std::optional<std::string>& color) {
    // An absent colour becomes "transparent", so it can never equal a hex fill in the comparisons
    // below.
    return TextScalars::lower(TextScalars::trimWhiteSpace(color.value_or("transparent")));
}

// The state of one repair: the current version of every selected object and
// what has been folded away so far.
struct Session {
    std::unordered_map<std::string, Annotation> objects;
    std::set<std::string> removed;
    int changed = 0;

    // Also returns objects already folded away, since removal leaves the map entry in place. The
    // pointer shows later changes to that entry.
    const Annotation* find(const std::string& id) const {
        const auto it = objects.find(id);
        return it == objects.end() ? nullptr : &it->second;
    }

    // Folds `source` into `target`: the target, restyled from both, stays.
    void merge(const std::string& targetId, const std::string& sourceId) {
        // Both are copied because the merge reads the two old styles while it writes the new one.
        const Annotation target = objects.at(targetId);
        const Annotation source = objects.at(sourceId);
        Annotation merged = target;
        mergeStyles(merged, target, source);
        objects[targetId] = std::move(merged);
        removed.insert(sourceId);
        ++changed;
    }

    void applyPair(const NestedPair& pair) {
        if (const Annotation* outer = find(pair.outerId)) {
            Annotation a = *outer;
            applyNestedPair(pair, a);
            objects[pair.outerId] = std::move(a);
        }
        removed.insert(pair.innerId);
        ++changed;
    }

    bool live(const Annotation& a) const { return a.id && !removed.count(*a.id) && objects.count(*a.id); }
};

}  // namespace

bool hasRepairablePolygon(const std::vector<Annotation>& annots, const std::set<std::string>& ids) {
    return std::any_of(annots.begin(), annots.end(), [&](const Annotation& a) {
        return a.id && ids.count(*a.id) && a.type == "polygon" && a.closed == true && a.points.has_value();
    });
}

RepairResult repair(const std::vector<Annotation>& annots, const std::set<std::string>& selectedIds) {
    std::vector<const Annotation*> selection;
    Session s;
    std::vector<std::string> polygons, rects, curves;
    for (const Annotation& a : annots) {
        if (!a.id || !selectedIds.count(*a.id)) continue;
        selection.push_back(&a);
        // For a repeated id the last copy in the list is the version kept here.
        s.objects[*a.id] = a;
        if (isClosedPolygon(a)) polygons.push_back(*a.id);
        if (a.type == "rect") rects.push_back(*a.id);
        if (isCurveShape(a)) curves.push_back(*a.id);
    }
    // Without a closed polygon the later passes do not run either, even if they would find pairs.
    if (polygons.empty()) return {annots, {}, 0};

    for (const std::string& pid : polygons) {
        if (s.removed.count(pid) || !s.find(pid)) continue;
        const Annotation P = *s.find(pid);
        // A rectangle is tried before a curve, and a successful merge ends the work on this
        // polygon. If all four colours are blank there is nothing to combine, and the polygon goes
        // on to the curve step.
        if (const auto rid = bestPartner(pid, rects, s.objects, s.removed); rid && s.find(*rid)) {
            const Annotation& R = *s.find(*rid);
            if (!(blank(R.fillColor) && blank(R.color) && blank(P.color) && blank(P.fillColor))) {
                s.merge(*rid, pid);
                continue;
            }
        }
        if (const auto cid = bestPartner(pid, curves, s.objects, s.removed); cid && s.find(*cid)) {
            const Annotation& C = *s.find(*cid);
            // A curve with a visible stroke and no white fill gains nothing from a wholly blank
            // polygon, so that pair is left alone.
            if (!(!isWhiteColor(C.fillColor) && real(C.color) && blank(P.color) && blank(P.fillColor))) {
                if (const std::optional<NestedPair> pair = nestedPair(P, C)) {
                    s.applyPair(*pair);
                } else {
                    s.merge(*cid, pid);
                }
                continue;
            }
        }
        // Reached by polygons that found no partner to merge with. Bounds from (10, 5) to (30, 15)
        // become x 10, y 5, w 20, h 10. The id stays, and the points go because the box now
        // carries the geometry.
        if (const std::optional<Bounds> b = recognizedRect(P); b && !blank(P.fillColor)) {
            Annotation r = P;
            r.type = "rect";
            r.x = b->minX;
            r.y = b->minY;
            r.w = b->maxX - b->minX;
            r.h = b->maxY - b->minY;
            r.points.reset();
            r.closed.reset();
            s.objects[pid] = std::move(r);
            ++s.changed;
        }
    }

    std::vector<std::string> candidates;
    for (const Annotation* a : selection) {
        // The selection points at the input objects, so just the id is taken from it; the test
        // runs on the version the first pass left.
        if (s.live(*a) && isRepairCandidate(*s.find(*a->id))) candidates.push_back(*a->id);
    }
    if (candidates.size() >= 2) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            for (size_t j = i + 1; j < candidates.size(); ++j) {
                const std::string &ai = candidates[i], &bj = candidates[j];
                // Objects that share an identifier are one object here; folding
                // it into itself would drop every copy.
                if (ai == bj) continue;
                // Checked for each pair, because an earlier pair of this same loop may have folded
                // away either side.
                if (s.removed.count(ai) || s.removed.count(bj) || !s.find(ai) || !s.find(bj)) continue;
                const Annotation &A = *s.find(ai), &B = *s.find(bj);
                if (const std::optional<NestedPair> pair = nestedPair(A, B)) {
                    s.applyPair(*pair);
                    continue;
                }
                const auto ba = VectorBoolean::shapeBounds(A), bb = VectorBoolean::shapeBounds(B);
                // A mask counts as belonging to a shape when the overlap ratio reaches 0.9 or the
                // bounds nearly match; objects without bounds are skipped.
                if (!ba || !bb || !(overlapRatio(*ba, *bb) >= 0.9 || boundsNearlyEqual(*ba, *bb))) continue;
                const bool aMask = whiteMask(A), bMask = whiteMask(B);
                // Exactly one side must be a mask, and the other one survives. Two masks, or two
                // coloured shapes, both stay.
                if (aMask && !bMask) {
                    s.merge(bj, ai);
                } else if (bMask && !aMask) {
                    s.merge(ai, bj);
                }
            }
        }
    }

    for (const Annotation* a : selection) {
        if (!s.live(*a)) continue;
        const Annotation& X = *s.find(*a->id);
        // Rectangles are left out, including those the first pass made from polygons, so a black
        // box stays filled.
        if (!isRepairCandidate(X) || X.type == "rect" || blank(X.fillColor)) continue;
        const std::string fill = normalized(X.fillColor);
        if (fill != "#000000" || !(blank(X.color) || normalized(X.color) == fill)) continue;
        Annotation y = X;
        y.color = X.fillColor;
        y.fillColor = "#ffffff";
        // An absent width gives 1.2, a width of 0.5 rises to 1.2, and 3 stays 3, so the new black
        // outline has a visible thickness.
        y.size = std::max(1.2, X.size.value_or(0));
        if (y.type == "bezier") y.closed = true;
        s.objects[*a->id] = std::move(y);
        ++s.changed;
    }

    RepairResult result;
    result.annots.reserve(annots.size());
    for (const Annotation& a : annots) {
        // Tested before the lookup, which would still find the folded object.
        if (a.id && s.removed.count(*a.id)) continue;
        if (a.id) {
            if (const Annotation* current = s.find(*a.id)) {
                result.annots.push_back(*current);
                continue;
            }
        }
        result.annots.push_back(a);
    }
    result.removedIds = std::move(s.removed);
    result.changed = s.changed;
    return result;
}

}  // namespace PdfShapeRepair
