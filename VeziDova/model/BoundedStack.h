#pragma once
// Undo and redo of whole-state snapshots with a fixed capacity. The caller owns
// the current state: it pushes a copy before each change and, on undo or redo,
// hands in the current state and installs what comes back.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

template <typename Snapshot>
class BoundedSnapshotStack {
public:
    // Oldest first, most recent last. Readable and writable like plain fields;
    // the operations below keep each list to at most cap() snapshots.
    std::vector<Snapshot> undoStack;
    std::vector<Snapshot> redoStack;

    // Stored as given; 0 or less keeps nothing.
    explicit BoundedSnapshotStack(int64_t cap) : cap_(cap) {}

    int64_t cap() const { return cap_; }

    void push(Snapshot snapshot) {
        appendBounded(undoStack, std::move(snapshot));
        redoStack.clear();
    }

    // Forgets the most recent snapshot, for a gesture that pushed one and then
    // changed nothing.
    void dropLastUndo() {
        if (!undoStack.empty()) undoStack.pop_back();
    }

    std::optional<Snapshot> undo(Snapshot current) { return step(undoStack, redoStack, std::move(current)); }

    // Unlike push, keeps the rest of the redo list.
    std::optional<Snapshot> redo(Snapshot current) { return step(redoStack, undoStack, std::move(current)); }

    bool operator==(const BoundedSnapshotStack&) const = default;

private:
    // Appends and drops the oldest entry when that takes the list past cap_.
    void appendBounded(std::vector<Snapshot>& list, Snapshot snapshot) {
        list.push_back(std::move(snapshot));
        if (static_cast<int64_t>(list.size()) > cap_) list.erase(list.begin());
    }

    std::optional<Snapshot> step(std::vector<Snapshot>& from, std::vector<Snapshot>& to, Snapshot current) {
        if (from.empty()) return std::nullopt;
        std::optional<Snapshot> result(std::move(from.back()));
        from.pop_back();
        appendBounded(to, std::move(current));
        return result;
    }

    int64_t cap_;
};
