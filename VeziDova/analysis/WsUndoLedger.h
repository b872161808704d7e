#pragma once
// The undo history of the analysis side of a workspace: gate steps and
// file-operation steps (samples, groups, axis settings) on stacks of their
// own, each with its own capacity, and one list per side that records which
// kind every step was, so that undo and redo take the newest step of either
// kind. The ledger stores what it is given and hands back what it stored;
// capturing the present state and restoring a returned one is its owner's.
//
// F is the owner's file-operation snapshot, G its gate snapshot (sample id →
// the sample's gates and gate order): the shell keeps plain FileWs values,
// the analysis model a form whose unchanged samples share storage with it.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/gating/GateModelOps.h"

enum class WsUndoKind { gate, fileOp };

template <class F, class G = GateModelOps::GateSnapshot>
class WsUndoLedger {
public:
    using Kind = WsUndoKind;
    using FileOpSnapshot = F;
    using GateSnapshot = G;

    WsUndoLedger(int64_t gateCap, int64_t fileCap) : gateCap_(gateCap), fileCap_(fileCap) {}

    // Records a step; a push of either kind empties the redo side of both.
    void pushGate(G snapshot) { push(undoG_, std::move(snapshot), Kind::gate, gateCap_); }
    void pushFileOp(F snapshot) { push(undoF_, std::move(snapshot), Kind::fileOp, fileCap_); }

    // Moves the newest step of the kind to the other side, putting the state
    // that current() captures there, and returns the step's snapshot to
    // restore. Nothing, without calling current, when the kind has no step.
    std::optional<G> undoGate(const std::function<G()>& current) {
        return step(undoG_, order_, redoG_, redoOrder_, Kind::gate, gateCap_, current);
    }
    std::optional<G> redoGate(const std::function<G()>& current) {
        return step(redoG_, redoOrder_, undoG_, order_, Kind::gate, gateCap_, current);
    }
    std::optional<F> undoFileOp(const std::function<F()>& current) {
        return step(undoF_, order_, redoF_, redoOrder_, Kind::fileOp, fileCap_, current);
    }
    std::optional<F> redoFileOp(const std::function<F()>& current) {
        return step(redoF_, redoOrder_, undoF_, order_, Kind::fileOp, fileCap_, current);
    }
    // The same with the present state already taken.
    std::optional<G> undoGate(G current) { return undoGate(holding(std::move(current))); }
    std::optional<G> redoGate(G current) { return redoGate(holding(std::move(current))); }

    // Empty the lists, keeping their storage.
    void clearAll() {
        undoG_.clear();
        undoF_.clear();
        order_.clear();
        clearRedo();
    }
    void clearRedo() {
        redoG_.clear();
        redoF_.clear();
        redoOrder_.clear();
    }

    std::optional<Kind> nextUndoKind() const { return order_.empty() ? std::nullopt : std::optional(order_.back()); }
    std::optional<Kind> nextRedoKind() const {
        return redoOrder_.empty() ? std::nullopt : std::optional(redoOrder_.back());
    }
    bool canUndo() const { return !order_.empty(); }
    bool canRedo() const { return !redoOrder_.empty(); }
    int64_t gateUndoCount() const { return static_cast<int64_t>(undoG_.size()); }
    int64_t fileUndoCount() const { return static_cast<int64_t>(undoF_.size()); }
    int64_t gateRedoCount() const { return static_cast<int64_t>(redoG_.size()); }
    int64_t fileRedoCount() const { return static_cast<int64_t>(redoF_.size()); }
    int64_t gateCap() const { return gateCap_; }
    int64_t fileCap() const { return fileCap_; }

    // Oldest first.
    const std::vector<G>& undoG() const { return undoG_; }
    const std::vector<F>& undoF() const { return undoF_; }
    const std::vector<G>& redoG() const { return redoG_; }
    const std::vector<F>& redoF() const { return redoF_; }
    const std::vector<Kind>& order() const { return order_; }
    const std::vector<Kind>& redoOrder() const { return redoOrder_; }

    // Whether a change under key opens a new run of changes that one undo
    // step covers: when no run is open (runKey absent), the key differs, or
    // the file-operation undo stack no longer has the depth the run recorded
    // after its step (another step was pushed or undone since).
    bool needsFileOpSnapshot(std::string_view key, const std::optional<std::string>& runKey, int64_t runDepth) const {
        return !runKey || *runKey != key || runDepth != fileUndoCount();
    }

    bool operator==(const WsUndoLedger&) const = default;

private:
    template <class S>
    static std::function<S()> holding(S value) {
        return [value = std::move(value)]() mutable { return std::move(value); };
    }

    static void removeFirst(std::vector<Kind>& order, Kind kind) {
        auto it = std::find(order.begin(), order.end(), kind);
        if (it != order.end()) order.erase(it);
    }
    static void removeLast(std::vector<Kind>& order, Kind kind) {
        auto it = std::find(order.rbegin(), order.rend(), kind);
        if (it != order.rend()) order.erase(std::next(it).base());
    }
    // Drops the oldest snapshot of the list and the first entry of its kind
    // once the list holds more than cap.
    template <class S>
    static void trim(std::vector<S>& list, std::vector<Kind>& order, Kind kind, int64_t cap) {
        if (static_cast<int64_t>(list.size()) <= cap || list.empty()) return;
        list.erase(list.begin());
        removeFirst(order, kind);
    }

    template <class S>
    void push(std::vector<S>& list, S snapshot, Kind kind, int64_t cap) {
        list.push_back(std::move(snapshot));
        order_.push_back(kind);
        trim(list, order_, kind, cap);
        clearRedo();
    }

    template <class S>
    static std::optional<S> step(std::vector<S>& from, std::vector<Kind>& fromOrder, std::vector<S>& to,
                                 std::vector<Kind>& toOrder, Kind kind, int64_t cap,
                                 const std::function<S()>& current) {
        if (from.empty()) return std::nullopt;
        // Captured before anything moves, so a capture that throws leaves the
        // ledger as it was.
        S present = current ? current() : S{};
        std::optional<S> result(std::move(from.back()));
        from.pop_back();
        removeLast(fromOrder, kind);
        to.push_back(std::move(present));
        toOrder.push_back(kind);
        trim(to, toOrder, kind, cap);
        return result;
    }

    std::vector<G> undoG_;
    std::vector<F> undoF_;
    std::vector<G> redoG_;
    std::vector<F> redoF_;
    std::vector<Kind> order_;
    std::vector<Kind> redoOrder_;
    int64_t gateCap_;
    int64_t fileCap_;
};
