// Creating and deleting gates, the gate tables, and the per-gate settings
// that linked gates share.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "base/AppLocalization.h"
#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/model/GateKind.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace {

// Validates incoming coordinates, turns them into gate records in a sample's gate map and order
// list, and carries later changes to the linked copies in other samples. The creators check their
// numbers, take an undo snapshot, draw an id from the shared counter nextGid_, insert the gate and
// only then copy it to the samples of the active group. Edits to shape work on one sample, and
// propagateGateGeometry must follow if linked gates are to take the new shape. Colour, name and
// last axes go through setLinkedField, which writes the gate and its linked gates in one pass.
// Callbacks come after the data has changed, so listeners read the new state.
constexpr double kOpen = 1e12;  // a quadrant's open side

// std::isfinite is overloaded and cannot be handed to an algorithm by name; this plain function
// can.
bool isFinite(double v) { return std::isfinite(v); }

// An empty list passes, as all_of is true for it, so a caller that needs a minimum number of
// points must check that itself.
bool pointsFinite(const std::vector<std::vector<double>>& points) {
    return std::all_of(points.begin(), points.end(), [](const std::vector<double>& p) {
        return std::all_of(p.begin(), p.end(), isFinite);
    });
}

// Whether every number of the geometry that a gate keeps is finite; the
// channel-space fields do not count, as setGateGeometry drops them.
bool displayGeometryFinite(const GateGeom& g) {
    // Unset fields are skipped rather than refused: a range gate without y0 and y1 passes, while a
    // single infinite or NaN value among the set ones rejects the whole geometry.
    for (const std::optional<double>* v : {&g.x0, &g.x1, &g.y0, &g.y1, &g.cx, &g.cy, &g.rx, &g.ry, &g.angle, &g.c})
        if (*v && !isFinite(**v)) return false;
    return !g.poly || pointsFinite(*g.poly);
}

}  // namespace

// ---- common steps -----------------------------------------------------------------------

std::optional<std::string> OrvantaApp::drawGateId(const GateMap& taken) {
    // Stored numbers only raise the counter to 2^53, so it cannot run out in
    // practice; should it, creation stops rather than wrap.
    while (nextGid_ < std::numeric_limits<int64_t>::max()) {
        // The counter moves on even when the id turns out to be taken. With nextGid_ at 7 and "g7"
        // in the map, the first round fails, the second returns "g8", and the counter stands at 9.
        std::string id = "g" + std::to_string(nextGid_++);
        if (!taken.contains(id)) return id;
    }
    return std::nullopt;
}

// The remainder of a negative number is negative in C++, so 360 is added before the second modulo.
// A hue of -30 becomes 330 and 725 becomes 5, which keeps the argument within 0 to 359.
std::string OrvantaApp::randomGateColor() {
    const int hue = services_.randomHue();
    return GateModelOps::gateColorForHue(((hue % 360) + 360) % 360);
}

// An empty result means that a new gate carries no group. That holds for the group flagged as all
// and also for an index outside the list, so a returned value can be used to index groups_
// directly.
std::optional<int64_t> OrvantaApp::activeGroupForScope() const {
    if (activeGroup_ < 0 || activeGroup_ >= static_cast<int64_t>(groups_.size())) return std::nullopt;
    if (groups_[static_cast<size_t>(activeGroup_)].all) return std::nullopt;
    return activeGroup_;
}

// Only builds the record; nothing is stored until insertGate. An empty yChan makes a gate on one
// channel, and groupScoped ties it to the active group when that is an ordinary one.
GateObj OrvantaApp::newGate(std::string id, const std::optional<std::string>& parentId, int64_t xChan,
                            std::optional<int64_t> yChan, std::string type, GateGeom geom, std::string name,
                            bool groupScoped) {
    GateObj gate;
    gate.id = std::move(id);
    gate.parentId = parentId;
    gate.xChan = xChan;
    gate.yChan = yChan;
    gate.type = std::move(type);
    gate.geom = std::move(geom);
    gate.color = randomGateColor();
    gate.name = std::move(name);
    if (groupScoped) gate.groupId = activeGroupForScope();
    return gate;
}

// The id must be new to the sample. The map would merely overwrite an existing entry, but the
// order list would then name the same gate twice.
void OrvantaApp::insertGate(LoadedFile& file, GateObj gate) {
    file.mutableGateOrder().push_back(gate.id);
    // The key is copied out first because the gate itself is moved in the same call, which would
    // leave gate.id without its text.
    std::string id = gate.id;
    file.mutableGates().insert_or_assign(std::move(id), std::move(gate));
}

std::string OrvantaApp::defaultGateName(const std::string& sampleId, std::string_view kind) const {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return "Gate";
    return GateModelOps::defaultGateName(file->gateMap(), file->gateIds(), kind);
}

// These are the samples that creation copies to and deletion reaches. The group flagged as all
// gives every id in order_, an ordinary group gives its members that are loaded, in member order,
// and an index outside the list gives none.
std::vector<std::string> OrvantaApp::gateContextSampleIds() const {
    if (activeGroup_ >= 0 && activeGroup_ < static_cast<int64_t>(groups_.size()) &&
        groups_[static_cast<size_t>(activeGroup_)].all)
        return order_;
    std::vector<std::string> ids;
    if (activeGroup_ < 0 || activeGroup_ >= static_cast<int64_t>(groups_.size())) return ids;
    for (const std::string& id : groups_[static_cast<size_t>(activeGroup_)].fileIds)
        if (files_.contains(id)) ids.push_back(id);
    return ids;
}

// Copies one gate from its source sample into the other samples of the current context. A sample
// that is not loaded, or a gate no longer in the source, is passed over silently; a failed clone
// is collected instead, so that all failures are reported together at the end.
void OrvantaApp::propagateGate(const std::string& sourceId, const std::string& gateId) {
    std::vector<std::string> leftOut;
    for (const std::string& targetId : gateContextSampleIds()) {
        if (targetId == sourceId) continue;
        const LoadedFile* source = loadedFile(sourceId);
        LoadedFile* target = mutableFile(targetId);
        if (!source || !target) continue;
        auto gate = source->gateMap().find(gateId);
        if (gate == source->gateMap().end()) continue;
        // Gate ids belong to one sample, so the parent has to be found again in the target before
        // the clone can hang below it.
        const std::optional<std::string> parent = parentInSample(sourceId, gate->second.parentId, targetId);
        // Holding these handles by value keeps the source's tables in existence for as long as the
        // clone reads them, independent of what happens to the file records meanwhile.
        const CowPtr<GateMap> sourceGates = source->gates;
        const CowPtr<GateOrder> sourceOrder = source->gateOrder;
        const CowPtr<ChannelList> sourceChannels = source->channels;
        if (!cloneIntoSample(*sourceChannels, *sourceGates, *sourceOrder, gateId, *target, parent,
                             GateModelOps::GroupOverride::keep(), false))
            leftOut.push_back(targetId);
    }
    reportLeftOut(leftOut);
}

// ---- creating -------------------------------------------------------------------------------

std::optional<std::string> OrvantaApp::createGate(const std::string& sampleId, int64_t xChan,
                                                  std::optional<int64_t> yChan, const std::string& type, GateGeom geom,
                                                  const RectGateOptions& options) {
    // Checked ahead of the snapshot so that an unknown sample does not leave an undo step in which
    // nothing changed.
    if (!loadedFile(sampleId)) return std::nullopt;
    if (options.recordUndo) pushGateSnapshot();
    LoadedFile* file = mutableFile(sampleId);
    const std::optional<std::string> id = drawGateId(file->gateMap());
    if (!id) return std::nullopt;
    // The name is cleaned with the new id at hand, which is why the id has to be drawn before the
    // gate can be built.
    GateObj gate = newGate(*id, options.parentId, xChan, yChan, type, std::move(geom),
                           GateModelOps::cleanGateName(options.name, *id), options.groupScoped);
    gate.quadId = options.quadId;
    insertGate(*file, std::move(gate));
    if (options.propagate) propagateGate(sampleId, *id);
    call(onFilesChanged);
    // Without propagation only the file listeners are told; refreshing the plot windows and the
    // layout is then left to the caller.
    if (options.propagate) {
        call(onRefreshAllPlotWindows);
        call(onLayoutChanged);
    }
    return id;
}

// The corners may come in any order: x0 = 8 and x1 = 3 are stored as 3 to 8. Without a y channel
// y0 and y1 are neither checked nor stored, so a caller may pass anything for them.
std::optional<std::string> OrvantaApp::addRectGate(const std::string& sampleId, int64_t xChan,
                                                   std::optional<int64_t> yChan, double x0, double x1, double y0,
                                                   double y1, const RectGateOptions& options) {
    if (!isFinite(x0) || !isFinite(x1) || (yChan && (!isFinite(y0) || !isFinite(y1)))) return std::nullopt;
    GateGeom geom;
    geom.x0 = std::min(x0, x1);
    geom.x1 = std::max(x0, x1);
    if (yChan) {
        geom.y0 = std::min(y0, y1);
        geom.y1 = std::max(y0, y1);
    }
    // This type is only the default; a type in the options replaces it, whatever the number of
    // channels.
    const std::string_view defaultType = toString(yChan ? GateKind::rect : GateKind::range);
    return createGate(sampleId, xChan, yChan, options.type.value_or(std::string(defaultType)), std::move(geom),
                      options);
}

std::optional<std::string> OrvantaApp::addEllipseGate(const std::string& sampleId, int64_t xChan, int64_t yChan,
                                                      double cx, double cy, double rx, double ry, double angle,
                                                      const std::optional<std::string>& parentId,
                                                      const std::optional<std::string>& name) {
    // The angle is checked along with centre and radii, because one value that is not finite would
    // spoil the whole shape.
    if (!isFinite(cx) || !isFinite(cy) || !isFinite(rx) || !isFinite(ry) || !isFinite(angle)) return std::nullopt;
    GateGeom geom;
    geom.cx = cx;
    geom.cy = cy;
    geom.rx = rx;
    geom.ry = ry;
    geom.angle = angle;
    geom.space = "disp";
    return createGate(sampleId, xChan, yChan, std::string(toString(GateKind::ellipse)), std::move(geom),
                      {.parentId = parentId, .name = name});
}

std::optional<std::string> OrvantaApp::addPolygonGate(const std::string& sampleId, int64_t xChan, int64_t yChan,
                                                      const std::vector<std::vector<double>>& points,
                                                      const std::optional<std::string>& parentId,
                                                      const std::optional<std::string>& name, const std::string& type) {
    // Fewer than three points enclose no area, so they are refused before an undo step is taken.
    if (points.size() <= 2 || !pointsFinite(points)) return std::nullopt;
    GateGeom geom;
    geom.poly = points;
    return createGate(sampleId, xChan, yChan, type, std::move(geom), {.parentId = parentId, .name = name});
}

// Makes four gates that meet at (cx, cy) and share one quadId, by which moveQuadCenter and
// propagateGateGeometry later find them again. The undo snapshot is taken once, so the four count
// as a single step.
void OrvantaApp::addQuadGates(const std::string& sampleId, int64_t xChan, int64_t yChan, double cx, double cy,
                              const std::optional<std::string>& parentId) {
    // The test on the counter protects the increment below: adding one to the largest int64_t
    // would overflow, which is undefined for signed numbers.
    if (!isFinite(cx) || !isFinite(cy) || nextGid_ == std::numeric_limits<int64_t>::max()) return;
    pushGateSnapshot();
    // The set's id comes from the same counter as the gate ids. With nextGid_ at 5 the set is "q5"
    // and its gates are "g6" to "g9", if none of those is taken.
    const std::string quadId = "q" + std::to_string(nextGid_++);
    struct Quarter {
        const char* name;
        double x0, x1, y0, y1;
    };
    // The names run clockwise from the upper left. For a centre of (100, 50), Q1 covers x up to
    // 100 and y from 50, Q2 x from 100 and y from 50, Q3 x from 100 and y up to 50, and Q4 x up to
    // 100 and y up to 50.
    const Quarter quarters[] = {{"Q1", -kOpen, cx, cy, kOpen},
                                {"Q2", cx, kOpen, cy, kOpen},
                                {"Q3", cx, kOpen, -kOpen, cy},
                                {"Q4", -kOpen, cx, -kOpen, cy}};
    std::vector<std::string> created;
    for (const Quarter& q : quarters) {
        LoadedFile* file = mutableFile(sampleId);
        if (!file) continue;
        const std::optional<std::string> id = drawGateId(file->gateMap());
        // Running out of ids ends the loop, but the quarters made so far stay and are still
        // propagated below.
        if (!id) break;
        GateGeom geom;
        geom.x0 = q.x0;
        geom.x1 = q.x1;
        geom.y0 = q.y0;
        geom.y1 = q.y1;
        GateObj gate = newGate(*id, parentId, xChan, yChan, std::string(toString(GateKind::quad)), std::move(geom),
                               GateModelOps::cleanGateName(std::string(q.name), *id), true);
        gate.quadId = quadId;
        insertGate(*file, std::move(gate));
        created.push_back(*id);
        call(onFilesChanged);
    }
    // Copies go out only after the source sample has its full set, and only for the ids that were
    // really created.
    for (const std::string& id : created) propagateGate(sampleId, id);
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

// Splits one channel at c into two gates with the same threshold, told apart only by their side.
// Like the quadrants they share a quadId, so later geometry changes treat them as a set.
void OrvantaApp::addBisectorGates(const std::string& sampleId, int64_t xChan, double c,
                                  const std::optional<std::string>& parentId) {
    if (!loadedFile(sampleId) || !isFinite(c) || nextGid_ == std::numeric_limits<int64_t>::max()) return;
    pushGateSnapshot();
    const std::string quadId = "q" + std::to_string(nextGid_++);
    const LoadedFile* source = loadedFile(sampleId);
    // The channel's name becomes the stem of both gate names: "CD4" gives "CD4 -" for the low side
    // and "CD4 +" for the high side. An index outside the channel list falls back to "X".
    const std::string channel = xChan >= 0 && xChan < static_cast<int64_t>(source->channelList().size())
                                    ? source->channelList()[static_cast<size_t>(xChan)].name
                                    : std::string("X");
    std::vector<std::string> created;
    for (const char* side : {"lo", "hi"}) {
        LoadedFile* file = mutableFile(sampleId);
        const std::optional<std::string> id = drawGateId(file->gateMap());
        if (!id) break;
        GateGeom geom;
        geom.c = c;
        geom.side = side;
        GateObj gate = newGate(*id, parentId, xChan, std::nullopt, std::string(toString(GateKind::bisector)),
                               std::move(geom), channel + (std::string_view(side) == "lo" ? " -" : " +"), true);
        gate.quadId = quadId;
        insertGate(*file, std::move(gate));
        created.push_back(*id);
    }
    for (const std::string& id : created) propagateGate(sampleId, id);
    call(onFilesChanged);
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

// ---- small edits ----------------------------------------------------------------------------

void OrvantaApp::moveQuadCenter(const std::string& sampleId, const std::string& quadId, double x, double y) {
    LoadedFile* file = mutableFile(sampleId);
    if (!file || !isFinite(x) || !isFinite(y)) return;
    // The order is held by its own handle because mutableGates() opens the same file for writing
    // in the call that also reads the ids.
    const CowPtr<GateOrder> ids = file->gateOrder;
    GateModelOps::setQuadCenter(file->mutableGates(), *ids, quadId, x, y);
}

void OrvantaApp::moveBisectorSplit(const std::string& sampleId, const std::string& quadId, double split) {
    LoadedFile* file = mutableFile(sampleId);
    if (!file || !isFinite(split)) return;
    const CowPtr<GateOrder> ids = file->gateOrder;
    GateModelOps::setBisectorSplit(file->mutableGates(), *ids, quadId, split);
}

// Replaces the whole geometry, so fields left unset in geom are lost from the gate and not merged
// with the old ones.
void OrvantaApp::setGateGeometry(const std::string& sampleId, const std::string& gateId, GateGeom geom) {
    // findGate also guards the at() below, which would throw for an id that is not in the map.
    if (!findGate(sampleId, gateId) || !displayGeometryFinite(geom)) return;
    LoadedFile* file = mutableFile(sampleId);
    geom.clearChannelSpace();
    file->mutableGates().at(gateId).geom = std::move(geom);
}

void OrvantaApp::normalizeGateBounds(const std::string& sampleId, const std::string& gateId) {
    if (!findGate(sampleId, gateId)) return;
    LoadedFile* file = mutableFile(sampleId);
    GateModelOps::normalizeBounds(file->mutableGates(), gateId);
}

// ---- deleting --------------------------------------------------------------------------------

std::optional<std::string> OrvantaApp::deleteGatePrompt(const std::string& sampleId, const std::string& gateId) const {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return std::nullopt;
    auto gate = file->gateMap().find(gateId);
    if (gate == file->gateMap().end()) return std::nullopt;
    const std::string name = gate->second.name.value_or("");
    if (gate->second.unique) return AppLocalization::format("ゲート「%@」をこのサンプルから削除？", name);
    if (!activeGroupForScope()) return AppLocalization::format("ゲート「%@」を全サンプルから削除？", name);
    // The index needs no further check here, since activeGroupForScope has just returned a value
    // for it.
    return AppLocalization::format("ゲート「%@」をグループ「%@」内の全サンプルから削除？", name,
                                   groups_[static_cast<size_t>(activeGroup_)].name);
}

// Removes a gate with everything below it. A unique gate goes from its own sample only; a linked
// one goes from each sample of the current context, so copies in samples outside an active
// ordinary group remain.
void OrvantaApp::deleteGate(const std::string& sampleId, const std::string& gateId, bool recordUndo) {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return;
    auto found = file->gateMap().find(gateId);
    if (found == file->gateMap().end()) return;
    // Both values are copied now, because the entry they come from is erased once removal starts.
    const std::optional<std::string> link = found->second.linkId;
    const bool unique = found->second.unique;
    if (recordUndo) pushGateSnapshot();

    auto removeIn = [this](const std::string& id, const std::string& rootId) {
        LoadedFile* target = mutableFile(id);
        // The subtree may hold many gates, so the full set of removed ids is passed on to close
        // the plot windows that show any of them.
        const std::set<std::string> removed =
            GateModelOps::removeSubtree(target->mutableGates(), target->mutableGateOrder(), rootId);
        if (onCloseMatchingPlotWindows) onCloseMatchingPlotWindows(id, removed);
    };
    if (unique) {
        removeIn(sampleId, gateId);
    } else {
        for (const std::string& id : gateContextSampleIds()) {
            const LoadedFile* target = loadedFile(id);
            if (!target) continue;
            if (link) {
                const GateOrder& ids = target->gateIds();
                // Ids differ between samples, so the counterpart is recognised by its link. Gates
                // marked unique are left alone even if they still carry the link.
                auto match = std::find_if(ids.begin(), ids.end(), [&](const std::string& candidate) {
                    auto g = target->gateMap().find(candidate);
                    return g != target->gateMap().end() && g->second.linkId == link && !g->second.unique;
                });
                // The id is copied because removeSubtree edits the very list that match points
                // into; a reference would be left hanging halfway through the removal.
                if (match != ids.end()) removeIn(id, std::string(*match));
            } else if (id == sampleId) {
                removeIn(id, gateId);
            }
        }
    }
    call(onFilesChanged);
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

// ---- tables ------------------------------------------------------------------------------------

std::vector<GateObj> OrvantaApp::gatesInOrder(const std::string& sampleId) const {
    std::vector<GateObj> list;
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return list;
    for (const std::string& id : file->gateIds()) {
        auto g = file->gateMap().find(id);
        if (g != file->gateMap().end()) list.push_back(g->second);
    }
    return list;
}

GateDescTable OrvantaApp::gateDescs(const std::string& sampleId) const {
    GateDescTable table;
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return table;
    // The walk follows the map and not the gate order; callers that need the order must take it
    // from gatesInOrder.
    for (const auto& [id, gate] : file->gateMap()) {
        JSONObject d = PlotPayloadBuilder::gateInPlotSpace(gate, file->channelList(), axisTrans_, biexParams_,
                                                           logParams_, linParams_);
        // Id and parent have to be on the object before makeGateDesc reads it, or the descriptor
        // could not be placed in the gate tree.
        d.set("id", JSONValue(id));
        if (gate.parentId) d.set("parentId", JSONValue(*gate.parentId));
        table.emplace(id, GatesSnapshotSync::makeGateDesc(d));
    }
    return table;
}

// ---- properties shared by linked gates ----------------------------------------------------------

void OrvantaApp::pushGeometryToLinked(const std::string& sampleId, const GateObj& gate) {
    if (gate.unique || !gate.linkId) return;
    for (const std::string& id : order_) {
        LoadedFile* file = mutableFile(id);
        if (!file) continue;
        std::vector<std::string> targets;
        for (const std::string& gid : file->gateIds()) {
            if (id == sampleId && gid == gate.id) continue;
            auto g = file->gateMap().find(gid);
            // Gates that already have this shape are left out, so a sample without differences is
            // never asked for its writable map.
            if (g != file->gateMap().end() && g->second.linkId == gate.linkId && !g->second.unique &&
                !(g->second.geom == gate.geom))
                targets.push_back(gid);
        }
        if (targets.empty()) continue;
        GateMap& gates = file->mutableGates();
        for (const std::string& gid : targets) gates.at(gid).geom = gate.geom;
    }
}

void OrvantaApp::propagateGateGeometry(const std::string& sampleId, const std::string& gateId) {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return;
    auto edited = file->gateMap().find(gateId);
    if (edited == file->gateMap().end()) return;
    // Changing one member of a set moves the others too, so for a gate with a quadId each member's
    // shape is sent to its own linked gates. After a quadrant centre moves, that means four passes
    // and not one.
    if (!edited->second.quadId) {
        const GateObj gate = edited->second;
        pushGeometryToLinked(sampleId, gate);
    } else {
        const std::string quadId = *edited->second.quadId;
        const GateOrder ids = file->gateIds();
        for (const std::string& id : ids) {
            const LoadedFile* now = loadedFile(sampleId);
            if (!now) break;
            auto g = now->gateMap().find(id);
            // A gate with no quadId compares unequal to the string and is skipped here as well.
            if (g == now->gateMap().end() || g->second.quadId != quadId) continue;
            // Copied because the pass writes to gate maps, possibly this one, while the values are
            // still needed.
            const GateObj member = g->second;
            pushGeometryToLinked(sampleId, member);
        }
    }
    call(onFilesChanged);
    call(onLayoutChanged);
}

// Sets one field of a gate and, unless it stands apart, of every gate linked
// to it; evenUnique reaches linked gates whatever their unique flags.
template <class Apply>
void OrvantaApp::setLinkedField(const std::string& sampleId, const std::string& gateId, bool evenUnique, Apply apply) {
    // Callers check with findGate first; without that, a missing sample or gate would fail on
    // these two lines.
    LoadedFile* own = mutableFile(sampleId);
    GateObj& gate = own->mutableGates().at(gateId);
    // A field that holds channel positions is given each sample's own.
    constexpr bool byChannels = std::is_invocable_v<Apply, GateObj&, const ChannelList&, const ChannelList&>;
    // The edited gate's positions already refer to its own sample, so the same list serves as
    // source and target.
    if constexpr (byChannels)
        apply(gate, own->channelList(), own->channelList());
    else
        apply(gate);
    // Link and channel list are kept apart from the gate, as the loop below opens the files for
    // writing, the edited sample among them. The edited gate can therefore be met a second time,
    // so apply must give the same result when repeated.
    const std::optional<std::string> link = gate.linkId;
    const CowPtr<ChannelList> ownChannels = own->channels;
    if (!link || (!evenUnique && gate.unique)) return;
    for (const std::string& id : order_) {
        LoadedFile* other = mutableFile(id);
        if (!other) continue;
        // Matches are gathered first and written afterwards, so the writable map is requested only
        // for samples that have something to change.
        std::vector<std::string> targets;
        for (const std::string& gid : other->gateIds()) {
            auto g = other->gateMap().find(gid);
            if (g != other->gateMap().end() && g->second.linkId == link && (evenUnique || !g->second.unique))
                targets.push_back(gid);
        }
        if (targets.empty()) continue;
        GateMap& gates = other->mutableGates();
        for (const std::string& gid : targets) {
            if constexpr (byChannels)
                apply(gates.at(gid), *ownChannels, other->channelList());
            else
                apply(gates.at(gid));
        }
    }
}

// An empty colour is passed on like any other value and clears the field in the linked gates too.
// A unique gate changes alone.
void OrvantaApp::setGateColor(const std::string& sampleId, const std::string& gateId,
                              const std::optional<std::string>& color) {
    if (!findGate(sampleId, gateId)) return;
    setLinkedField(sampleId, gateId, false, [&](GateObj& g) { g.color = color; });
    notifyGatesChanged();
}

void OrvantaApp::setGateName(const std::string& sampleId, const std::string& gateId,
                             const std::optional<std::string>& name) {
    if (!findGate(sampleId, gateId)) return;
    setLinkedField(sampleId, gateId, false, [&](GateObj& g) { g.name = name; });
    notifyGatesChanged();
}

// Unlike colour and name, the last axes also reach linked gates marked unique.
void OrvantaApp::setGateLastAxes(const std::string& sampleId, const std::string& gateId, int64_t x,
                                 std::optional<int64_t> y, const std::string& type) {
    if (!findGate(sampleId, gateId)) return;
    const GateObj::LastAxes axes(x, y, type);
    setLinkedField(sampleId, gateId, true, [&](GateObj& g, const ChannelList& from, const ChannelList& to) {
        // The positions in axes count in the edited sample's channel list. They are assigned first
        // and then matched from that list to the target's, since the same channel may sit at a
        // different position there.
        g.lastAxes = axes;
        GateChannels::matchLastAxes(g, from, to);
    });
}

// The number of events inside the gate, with its parents taken from the descriptor table. A
// missing sample and a population that cannot be worked out both give 0, so the caller cannot tell
// these from an empty gate.
int64_t OrvantaApp::populationCount(const std::string& sampleId, const std::string& gateId) const {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return 0;
    // The memo lives for this call only, so no result is carried over from gates that have since
    // changed.
    PopulationMemo memo;
    const PopulationIndices indices = GatesSnapshotSync::populationIndicesForBatch(
        gateDescs(sampleId), gateId, file->tot, memo, true, sampleId, file->cacheVersion(), *services_.fcsStore);
    return indices ? static_cast<int64_t>(indices->size()) : 0;
}
