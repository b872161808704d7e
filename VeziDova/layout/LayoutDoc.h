#pragma once
// The layout half of an open document: its pages, which one is active, the
// fonts embedded in it, undo and redo, the change journal the annotation hit
// index reads, the counters new identifiers come from, and the state of the
// layout window's editing sessions. It is the only way pages change.
//
// How a change reaches the pages. `layouts`, `activeLayout` and
// `embeddedFonts` are written only through their setters, which run the
// observers (revision counters, journal, index caches, font registration).
// Objects change through commitCurrentLayout (a whole page copy written back)
// or through the write brackets (writeAnnotations, writeItems and the
// single-object writers built on them), which declare beforehand what they
// change. Pages and object lists are copy-on-write (SharedList): an undo step,
// a page copy handed to a worker and the live document share storage, and a
// write copies only its path: the page list, the page, its object list and
// the objects it changes. Nothing is ever written through storage another
// holder can still see, so workers may read their page copies while the UI
// thread edits.
//
// UI thread only; nothing is locked. Operations of other parts of the layout
// window live in files of their own as members of this class and write only
// through the paths above.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VeziDova/layout/ClipboardBlob.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/layout/ObjectFinder.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/BoundedStack.h"
#include "VeziDova/model/Layout.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/SharedList.h"
#include "base/SharedBytes.h"
#include "VeziDova/text/TextLayout.h"

struct DropPlotConfig;
struct FlowWorkspace;
struct FCSChannel;
namespace LayoutPasteGeom {
struct TextPlacement;
}
struct PlotFormat;

class LayoutDoc {
public:
    // ----- Records -----

    // One undo or redo step: the whole page list and the active index. Taking
    // one copies a handle, not the pages.
    struct Snapshot {
        SharedList<Layout> layouts;
        int64_t activeLayout = 0;
    };

    // What a write of the page list may have changed in the annotations.
    struct AnnotationWriteEffect {
        enum class Kind { ids, none, full };
        Kind kind = Kind::full;
        std::vector<std::string> ids;  // for Kind::ids

        static AnnotationWriteEffect changed(std::vector<std::string> ids) { return {Kind::ids, std::move(ids)}; }
        static AnnotationWriteEffect nothing() { return {Kind::none, {}}; }
        static AnnotationWriteEffect everything() { return {Kind::full, {}}; }
        bool operator==(const AnnotationWriteEffect&) const = default;
    };

    struct ModelWriteEffect {
        AnnotationWriteEffect annotations;
        bool itemsChanged = false;
        bool operator==(const ModelWriteEffect&) const = default;
    };

    struct AnnotationJournalEvent {
        int64_t revision = 0;  // the annotationRevision the change produced
        // Absent: every annotation of the active page may have changed.
        std::optional<std::unordered_set<std::string>> changedIds;
    };

    // The answer of annotationChanges(since:). changedIds is empty whenever a
    // full scan is required; it may name annotations that no longer exist.
    struct AnnotationChanges {
        bool requiresFullScan = false;
        std::unordered_set<std::string> changedIds;
        bool operator==(const AnnotationChanges&) const = default;
    };

    enum class ObjectKind { annotation, plotItem };
    struct ResolvedSlot {
        int64_t slot = 0;
        ObjectKind kind = ObjectKind::annotation;
        bool operator==(const ResolvedSlot&) const = default;
    };

    // The answer of the group-aware click; raw values 0 to 4 in this order.
    enum class GroupClickOutcome { selectedWholeGroup, focusPending, additiveFocusPending, expandedSelection, normal };

    // The box of a group when a group resize began.
    struct GroupResizeDragBox {
        double bx = 0, by = 0, bw = 0, bh = 0;
        bool operator==(const GroupResizeDragBox&) const = default;
    };

    // One object of a group resize or rotation as it was when the gesture began.
    struct GroupResizeMemberSnapshot {
        ObjectKind kind = ObjectKind::annotation;
        std::string id;
        int64_t slot = 0;
        std::optional<std::string> type;
        std::optional<double> x, y, w, h, x2, y2, size;
        std::optional<std::vector<std::vector<double>>> points;
        std::optional<std::vector<BezierCmd2>> commands;
        std::optional<std::vector<BezierNode>> nodes;
        std::optional<double> imgPxW, imgPxH;
        std::optional<bool> dpiLocked;
        std::optional<double> lockedDpiX, lockedDpiY, rotation;
        std::optional<std::string> shapeKind;
    };

    // What the line spacing panel works on: a range of paragraphs of one
    // text object, or whole text objects.
    struct LineSpacingTarget {
        bool isLine = false;
        std::string lineAnnotId;
        int64_t paraStart = 0;
        int64_t paraEnd = 0;  // inclusive
        std::vector<std::string> boxIds;
        bool operator==(const LineSpacingTarget&) const = default;
    };

    struct DragSnapAnnot {
        int64_t slot = 0;
        std::string id;
        Annotation model;
    };
    struct DragSnapItem {
        int64_t slot = 0;
        std::string id;
        double x = 0;
        double y = 0;
    };
    struct BBoxDrag {
        std::string id;
        double l = 0, t = 0, r = 0, b = 0;
        Annotation src;
    };
    struct TextWidthDrag {
        double gx = 0, gy = 0, ox = 0, oy = 0, ow = 0;
    };
    struct FramePadDrag {
        std::string id;
        FramePad fp;
    };
    struct SelectionBackup {
        std::optional<std::string> sel;
        std::vector<std::string> selSet;
    };
    struct Rect {
        double x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Rect&) const = default;
    };
    struct FieldEditSession {
        std::set<std::string> selection;
        int64_t stackDepth = 0;
    };

    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    using Offsets = std::unordered_map<std::string, Point>;

    struct TextToolbarState {
        bool allBold = false;
        bool allItalic = false;
        bool allSuperscript = false;
        bool allSubscript = false;
        std::optional<std::string> commonAlign;
        bool operator==(const TextToolbarState&) const = default;
    };

    struct LineSpacingValue {
        std::string mode;  // "mult" or "pt"
        double value = 0;
        bool operator==(const LineSpacingValue&) const = default;
    };

    // ----- Creation -----

    // The page list (one default page when empty; unnamed pages are named
    // "Layout <position>"), the requested active index (clamped) and the
    // first identifier number: the analysis model's n-th document passes
    // n × 1,000,000, every other creator 0.
    LayoutDoc(std::vector<Layout> layouts, int64_t activeLayout, int64_t firstIdNumber = 0);
    static std::shared_ptr<LayoutDoc> make(std::vector<Layout> layouts, int64_t activeLayout,
                                           int64_t firstIdNumber = 0);
    LayoutDoc(const LayoutDoc&) = delete;
    LayoutDoc& operator=(const LayoutDoc&) = delete;

    // What the workspace loader does after reading a file into this
    // document: fonts and pages replaced (every page's selection cleared),
    // the active index clamped, both undo stacks emptied, the id counters
    // reconciled.
    void loadPages(std::vector<Layout> layouts, int64_t activeLayout,
                   std::map<std::string, base::SharedBytes> embeddedFonts);

    // ----- Observed fields -----

    const SharedList<Layout>& layouts() const { return layouts_; }
    void setLayouts(SharedList<Layout> layouts);
    int64_t activeLayout() const { return activeLayout_; }
    void setActiveLayout(int64_t index);
    const std::map<std::string, base::SharedBytes>& embeddedFonts() const { return embeddedFonts_; }
    void setEmbeddedFonts(std::map<std::string, base::SharedBytes> fonts);

    // ----- Bookkeeping (read only) -----

    const std::optional<ModelWriteEffect>& pendingModelWrite() const { return pendingModelWrite_; }
    const std::deque<AnnotationJournalEvent>& annotationJournal() const { return annotationJournal_; }
    int64_t revision() const { return revision_; }
    int64_t annotationRevision() const { return annotationRevision_; }
    int64_t itemRevision() const { return itemRevision_; }
    const std::unordered_map<std::string, int64_t>& annotIndexCache() const { return annotIndexCache_; }
    const std::unordered_map<std::string, int64_t>& itemIndexCache() const { return itemIndexCache_; }
    int64_t indexCacheLayout() const { return indexCacheLayout_; }
    const std::vector<Snapshot>& undoStack() const { return history_.undoStack; }
    const std::vector<Snapshot>& redoStack() const { return history_.redoStack; }

    static constexpr int64_t annotationJournalLimit = 512;
    static constexpr int64_t undoCap = 30;
    static constexpr double textAnnotMinW = 2.0;

    // ----- Plain fields (no side effects) -----

    int64_t aid = 0;  // last number used for an annotation id
    int64_t lid = 0;  // last number used for a plot item or page id
    int64_t gid = 0;  // last number used for a group id
    std::function<void()> onDirty;
    int64_t undoEpoch = 0;  // moved by every push, undo, redo and revert

    // Editing sessions of the layout window; each belongs to the operation
    // that uses it.
    std::vector<DragSnapAnnot> dragSnapAnnots;
    std::vector<DragSnapItem> dragSnapItems;
    std::optional<BBoxDrag> bboxDrag;
    std::optional<TextWidthDrag> textWDrag;
    std::optional<FramePadDrag> framePadDrag;
    std::optional<std::string> groupResizeGid;
    std::optional<GroupResizeDragBox> groupResizeBox;
    std::vector<GroupResizeMemberSnapshot> groupResizeMembers;
    std::optional<Point> groupRotateCenter;
    std::vector<GroupResizeMemberSnapshot> groupRotateMembers;
    double groupRotateStartAngle = 0;
    std::vector<GroupResizeMemberSnapshot> multiRotateMembers;
    bool lsUndoPushed = false;
    std::optional<LineSpacingTarget> lsTarget;
    std::optional<std::string> draftId;
    std::string draftKind;
    std::optional<std::string> polyEditId;
    std::optional<std::string> bezierEditId;
    std::optional<std::string> bezierPointEditId;
    std::optional<int64_t> bezierPointEditIndex;
    std::optional<Annotation> roundCornersSnapshot;
    std::optional<SelectionBackup> roundCornersOrigSel;
    std::optional<std::vector<Annotation>> polyFitSnapshot;
    // undoEpoch right after the open draft's own undo step.
    std::optional<int64_t> draftUndoEpoch;
    std::vector<std::string> opacityTargetIds;
    std::map<std::string, std::optional<double>> opacityOrig;
    std::vector<std::string> glossTargetAnnotIds;
    std::vector<std::string> glossTargetItemIds;
    std::map<std::string, std::optional<Gloss>> glossAnnotOrig;
    std::map<std::string, std::optional<Gloss>> glossItemOrig;
    std::string colorAdjustTarget;
    std::vector<std::string> colorAdjustIds;
    std::map<std::string, std::optional<std::string>> colorOrigColor;
    std::map<std::string, std::optional<Gradient>> colorOrigGrad;
    std::vector<Annotation> vecPngTargets;
    std::optional<std::string> vecPngPreviewId;
    std::vector<Annotation> vecPngOrigSnapshot;
    std::vector<std::string> vecPngOrigSel;
    Rect vecPngBBox;
    std::map<std::string, FieldEditSession> fieldEditSessions;
    bool gradientUndoPushed = false;
    std::optional<std::set<std::string>> glossSessionSelection;
    int64_t glossSessionStackDepth = -1;
    std::optional<int64_t> imageDpiUndoDepth;
    std::optional<int64_t> seriesStyleUndoStackDepth;

    // Registers a font's bytes with the process-wide font resolver when the
    // embedded fonts grow; replaceable for tests.
    std::function<void(const std::string& fontId, const base::SharedBytes& bytes)> fontRegistrar;

    void markDirty();

    // ----- Current page -----

    const Layout& activePage() const { return layouts_[static_cast<size_t>(activeLayout_)]; }
    // A copy of the active page; its object lists share storage until written.
    Layout currentLayout() const { return activePage(); }
    // Writes a changed copy back as the active page. Lists that are still the
    // page's own storage count as unchanged (an absent list and an empty one
    // as the same); a rebuilt list counts as changed even with equal content.
    // Records no undo step.
    void commitCurrentLayout(Layout layout);

    // ----- Lookup on the active page -----

    std::optional<ResolvedSlot> resolveSlot(const std::string& id, bool preferItems);
    std::optional<int64_t> annotationSlot(const std::string& id);
    std::optional<int64_t> plotItemSlot(const std::string& id);
    std::optional<Annotation> annotation(const std::string& id);
    std::optional<PlotItem> plotItem(const std::string& id);

    // ----- Identifiers -----

    std::string nextAnnotationId();
    std::string nextGroupId();
    std::string nextPlotItemId() { return nextLidId("L"); }
    std::string nextLayoutId() { return nextLidId("lay"); }
    std::string nextLidId(const std::string& prefix);
    // Raises the counters past every number in ids of their forms and gives
    // ids repeated on a page fresh ones.
    void reconcileIdCounters();

    // ----- Pages -----

    Layout addLayout(std::optional<std::string> name = std::nullopt);
    void selectLayout(int64_t index);
    bool removeLayout(int64_t index);
    void renameLayout(int64_t index, std::string name);
    void moveLayout(int64_t from, int64_t to);
    std::string defaultNewLayoutName() const;
    std::string nextLayoutName() const { return defaultNewLayoutName(); }

    // ----- Plot items and fonts -----

    std::string addPlotItem(PlotItem item);
    std::string addPlotItemWithUndo(PlotItem item);
    void mergeEmbeddedFonts(const std::map<std::string, base::SharedBytes>& fonts);

    struct CornerRadius {
        double pct = 0;
        double half = 0;
        double radius = 0;
        bool operator==(const CornerRadius&) const = default;
    };
    static CornerRadius imageCornerRadius(double w, double h, double pct);
    static std::string imageCornerRadiusLabel(double w, double h, double pct);

    // ----- Undo, redo and the change journal -----

    void pushUndo();
    bool undo();
    bool redo();
    bool revertToLastUndo();
    bool canUndo() const { return !history_.undoStack.empty(); }
    bool canRedo() const { return !history_.redoStack.empty(); }
    void clearUndoHistory();
    void restoreSnapshot(const Snapshot& snapshot);
    AnnotationChanges annotationChanges(int64_t since) const;
    // Appends the journal event an effect calls for.
    void journalAnnotationEffect(const AnnotationWriteEffect& effect);

    // ----- Write brackets (active page, in place, effect declared first) -----

    // Absent ids: any annotation may have changed.
    void writeAnnotations(std::optional<std::vector<std::string>> changedIds,
                          const std::function<void(SharedList<Annotation>&)>& mutation);
    void writeItems(const std::function<void(SharedList<PlotItem>&)>& mutation);
    void mutateCurrentAnnotations(std::vector<std::string> changedIds,
                                  const std::function<void(SharedList<Annotation>&)>& mutation) {
        writeAnnotations(std::move(changedIds), mutation);
    }
    void mutateCurrentItems(const std::function<void(SharedList<PlotItem>&)>& mutation) { writeItems(mutation); }
    // The mutation runs only when the slot still holds the id; the write is
    // recorded either way.
    void updateAnnotation(int64_t slot, const std::string& id, std::optional<std::vector<std::string>> changedIds,
                          const std::function<void(Annotation&)>& mutation);
    // Nothing is written unless some id names an annotation the predicate accepts.
    void updateAnnotations(const std::vector<std::string>& ids, const std::function<bool(const Annotation&)>& predicate,
                           const std::function<void(Annotation&)>& mutation);
    void updateItems(const std::vector<std::string>& ids, const std::function<void(PlotItem&)>& mutation);
    void updatePlotItem(int64_t slot, const std::string& id, const std::function<void(PlotItem&)>& mutation);
    void appendItemToActiveLayout(PlotItem item);
    void appendPlotItem(PlotItem item) { appendItemToActiveLayout(std::move(item)); }
    void replaceAnnotation(int64_t slot, const std::string& id, Annotation annotation);
    void replacePlotItem(int64_t slot, const std::string& id, PlotItem item);
    // Ids resolved to distinct annotation slots, in order; plot items and
    // unknown ids dropped.
    std::vector<std::pair<int64_t, std::string>> resolveAnnotationSlots(const std::vector<std::string>& ids);
    // The same for plot items.
    std::vector<std::pair<int64_t, std::string>> resolveItemSlots(const std::vector<std::string>& ids);
    void translateAnnotations(const std::vector<std::string>& ids, const Offsets& offsets);
    void moveAnnotations(const std::vector<std::string>& ids, const Offsets& offsets) {
        translateAnnotations(ids, offsets);
    }
    void updateAnnotationsFromMap(const std::vector<std::string>& ids,
                                  const std::unordered_map<std::string, Annotation>& values);
    void updateAnnotationSlots(
        const std::vector<std::string>& ids,
        const std::function<void(SharedList<Annotation>&, const std::vector<std::pair<int64_t, std::string>>&)>&
            mutation);

    // ----- Index caches -----

    std::optional<int64_t> cachedAnnotSlot(const std::string& id, const SharedList<Annotation>& annots) const;
    std::optional<int64_t> cachedItemSlot(const std::string& id, const SharedList<PlotItem>& items) const;
    std::optional<int64_t> cachedAnnotationSlot(const std::string& id, const SharedList<Annotation>& annots) const {
        return cachedAnnotSlot(id, annots);
    }
    void rebuildAnnotIndexCache(const SharedList<Annotation>& annots);
    void rebuildItemIndexCache(const SharedList<PlotItem>& items);

    // ----- Selection and groups -----

    std::vector<std::string> selectedIds() const;
    bool isSelected(const std::string& id) const;
    void setSel(const std::string& id, const std::optional<std::string>& mode = std::nullopt);
    void setSelection(const std::vector<std::string>& ids, bool additive);
    void selectAll();
    void clearSelection();
    void endPathEditing();
    GroupClickOutcome groupAwareClick(const std::string& id, const std::optional<std::string>& mode = std::nullopt);
    void selectWholeGroup(const std::string& groupId, const std::string& primary);
    void extendSelectionWithGroup(const std::string& groupId, const std::string& primary);
    bool selectGroup(const std::string& groupId);
    void focusGroupMember(const std::string& id);
    void addToSelection(const std::string& id);
    void groupSelection();
    std::vector<std::string> memberIds(const std::string& groupId) const;
    std::optional<std::string> groupId(const std::string& id);
    std::optional<std::string> selectionGroupId();
    bool selectionSpansSeveralUnits();
    bool selectionCanUngroup();
    std::vector<std::string> plotSettingsTargetIds(const std::string& id);
    std::optional<std::string> focusedGroup();
    // Memoised group queries for one operation; the caller owns the memos.
    using MemberMemo = std::unordered_map<std::string, std::vector<std::string>>;
    using AnswerMemo = std::unordered_map<std::string, bool>;
    const std::vector<std::string>& cachedGroupMembers(const std::string& groupId, MemberMemo& memo) const;
    bool isGroupFullySelected(const std::string& groupId, MemberMemo& members, AnswerMemo& answers,
                              const std::unordered_set<std::string>& selected) const;
    // Group-stack rules on annotation slots (out-of-range slots skipped).
    static void pushGroup(SharedList<Annotation>& annots, const std::vector<int64_t>& slots,
                          const std::string& groupId);
    static void popGroup(SharedList<Annotation>& annots, const std::vector<int64_t>& slots);
    void popGroupWrite(const std::vector<std::string>& changedIds, const std::vector<int64_t>& slots);
    void popAnnotationGroups(const std::vector<std::string>& changedIds, const std::vector<int64_t>& slots) {
        popGroupWrite(changedIds, slots);
    }

    // ----- Marquee, finder and ungrouping -----

    void selectInRect(double x, double y, double w, double h, bool additive);
    bool ungroupSelection();
    // The object finder's groups of the selection, or of every annotation
    // with an id when nothing is selected.
    std::vector<ObjectFinder::Group> findSimilarObjects();
    // Selects the objects of the groups whose key is ticked, in group order;
    // the number selected (0: nothing changes). No undo step.
    int64_t selectFinderGroups(const std::set<std::string>& keys, const std::vector<ObjectFinder::Group>& groups);

    // ----- Arranging -----

    double maxObjectZ() const;
    double minObjectZ() const;
    double maxZ() const { return maxObjectZ(); }
    double minZ() const { return minObjectZ(); }
    double maxAnnotationZ() const;
    std::optional<LayoutRender::Bounds> objectBounds(const std::string& id);
    // The line an alignment along the given axis snaps to: for a horizontal
    // alignment the vertical guide line's x, for a vertical one the
    // horizontal line's y; only while guides are shown and that line is active.
    std::optional<double> activeGuidePosition(bool horizontal) const;
    void alignSelection(const std::string& mode);
    void distributeSelection(const std::string& axis);
    void movePlotItems(const std::vector<std::string>& ids, const Offsets& offsets);
    void bringSelectionToFront();
    void sendSelectionToBack();
    std::vector<LayoutZOrder::Ref> drawingOrder() const;
    bool isAnnotationAbovePlotItem(const std::string& annotationId, const std::string& plotItemId);
    std::optional<LayoutGuides> currentGuides() const;
    void setGuides(bool on, double pageWidth, double pageHeight);
    void moveGuides(std::optional<double> x, std::optional<double> y, std::optional<double> limitX,
                    std::optional<double> limitY);
    void toggleGuide(const std::string& axis);
    void beginDragSnapshot();
    std::optional<Point> dragSnapshotOrigin() const;
    void dragSelection(double dx, double dy);
    void applyDragToAnnotations(const std::vector<std::string>& changedIds, const std::vector<DragSnapAnnot>& entries,
                                double dx, double dy);
    void placeDraggedAnnotations(const std::vector<std::string>& changedIds, const std::vector<DragSnapAnnot>& entries,
                                 double dx, double dy) {
        applyDragToAnnotations(changedIds, entries, dx, dy);
    }
    void applyDragToItems(const std::vector<DragSnapItem>& entries, double dx, double dy);
    void placeDraggedPlotItems(const std::vector<DragSnapItem>& entries, double dx, double dy) {
        applyDragToItems(entries, dx, dy);
    }
    void setItemPositionWrite(int64_t slot, const std::string& id, double x, double y);
    void setPlotItemPosition(int64_t slot, const std::string& id, double x, double y) {
        setItemPositionWrite(slot, id, x, y);
    }
    void translateItemsWrite(const std::vector<std::pair<int64_t, std::string>>& targets, double dx, double dy);
    void translatePlotItemSlots(const std::vector<std::pair<int64_t, std::string>>& targets, double dx, double dy) {
        translateItemsWrite(targets, dx, dy);
    }
    void translateAnnotationsWrite(const std::vector<std::string>& changedIds,
                                   const std::vector<std::pair<int64_t, std::string>>& targets, double dx, double dy);
    void translateAnnotationSlots(const std::vector<std::pair<int64_t, std::string>>& targets,
                                  const std::vector<std::string>& changedIds, double dx, double dy) {
        translateAnnotationsWrite(changedIds, targets, dx, dy);
    }

    // ----- Clipboard, insert, delete, move -----

    ClipboardBlob copySelection() const;
    std::vector<std::string> pasteClipboardBlob(const ClipboardBlob& blob, double dx, double dy);
    std::vector<std::string> insertAnnotations(std::vector<Annotation> annotations, bool group, bool select,
                                               bool pushUndoStep);
    // The same for objects the caller keeps: each is copied once, straight
    // into the page's storage.
    std::vector<std::string> insertAnnotationCopies(const std::vector<Annotation>& annotations, bool group,
                                                    bool select, bool pushUndoStep);
    // The same for objects that may be held elsewhere too: one nobody else
    // holds goes into the page as it is, the others are copied first. The
    // answer is the inserted objects as the page now holds them, in the same
    // storage, so that a caller keeping it holds no second copy.
    SharedList<Annotation> insertAnnotationList(SharedList<Annotation> annotations, bool group, bool pushUndoStep);
    std::string addAnnotation(Annotation annotation, bool select);
    std::vector<std::string> deleteSelection();
    void translateSelection(double dx, double dy);

    // ----- Style, line, arrow and text -----

    std::vector<std::string> selectedTextAnnotationIds();
    std::vector<std::string> selectedShapeAndTextIds();
    std::vector<Annotation> selectedAnnotations(const std::unordered_set<std::string>& kinds);
    std::vector<Annotation> selectedDrawableAnnotations();
    std::vector<Annotation> selectedAnnotationsInOrder();
    bool selectionHasTwoClosedShapes();
    bool selectionHasStrokeTarget();
    bool selectionHasFillTarget();
    std::optional<std::string> commonUnderlineStyle();
    bool selectedTextAllMono();
    bool selectionUsesEmbeddedFont();
    TextToolbarState textToolbarState();
    bool setLineWidth(double width);
    void setStrokeColor(const std::string& color);
    void setFillColor(const std::string& color);
    bool setLineKind(const std::string& kind, const std::string& arrowStyle, const std::string& arrowSize);
    void setArrowStyle(const std::string& arrowStyle, const std::string& arrowSize);
    void setLineDash(const std::optional<std::string>& dash);
    void setTextAlign(const std::string& align);
    void setFontSize(double sizePt);
    void toggleBold();
    void toggleItalic();
    void toggleScript(const std::string& script);
    void setUnderline(const std::string& style);
    void toggleUnderline(const std::string& style);
    void setMono(bool mono);
    void dropEmbeddedFonts();
    void setAnnotationGeometry(const std::string& id, const std::string& endPoint, double x, double y);

    // ----- Handle drags -----

    void dragResize(const std::string& id, bool isAnnotation, double x, double y, double w, double h, bool sideHandle);
    void resizeVertexShape(const std::string& id, double x, double y, double w, double h);
    void endBBoxDrag() { bboxDrag.reset(); }
    void dragTextWidth(const std::string& id, bool fromRight, double x, double y, bool begin);
    void endTextWidthDrag() { textWDrag.reset(); }
    void dragFramePad(const std::string& id, const std::string& handle, double dx, double dy, bool begin);
    void endFramePadDrag() { framePadDrag.reset(); }
    void setFramePad(const std::string& id, const Rect& rect);
    bool isDrafting() const { return draftId.has_value(); }

    // ----- Line spacing -----

    void beginLineSpacing(LineSpacingTarget target);
    bool lineSpacingTargetIsParagraphs() const { return lsTarget && lsTarget->isLine; }
    int64_t lineSpacingParagraphCount() const;
    std::optional<LineSpacingValue> currentLineSpacing();
    void applyLineSpacing(const std::string& mode, double value);

    // ----- Adjustment restore (opacity and gloss sessions) -----

    void restoreOpacities(SharedList<Annotation>& annots, const std::vector<std::pair<int64_t, std::string>>& targets);
    void restoreAnnotationGloss(SharedList<Annotation>& annots,
                                const std::vector<std::pair<int64_t, std::string>>& targets);

    // ----- Parametric shapes -----
    // Each creation appends one shape to the active page as a whole-page
    // write and returns its id; no undo step, the selection unchanged.
    using OptText = std::optional<std::string>;
    std::string addBlockArrow(double x, double y, double w, double h, double shaft, double head, OptText color,
                              std::optional<double> size, OptText fillColor);
    std::string addDoubleArrow(double x, double y, double w, double h, double shaft, double head, OptText color,
                               std::optional<double> size, OptText fillColor);
    std::string addElbowArrow(double x, double y, double w, double h, OptText color, std::optional<double> size,
                              OptText fillColor);
    std::string addBentArrow(double x, double y, double w, double h, OptText color, std::optional<double> size,
                             OptText fillColor);
    std::string addUTurnArrow(double x, double y, double w, double h, OptText color, std::optional<double> size,
                              OptText fillColor);
    std::string addRoundRect(double x, double y, double w, double h, OptText color, std::optional<double> size,
                             OptText fillColor);
    std::string addBracket(double x, double y, double w, double h, OptText color, std::optional<double> size);
    std::string addBrace(double x, double y, double w, double h, OptText color, std::optional<double> size);

    // New parameters (absent ones kept) for the shape read back from the
    // object; true when its outline was rewritten. No undo step.
    using OptNumber = std::optional<double>;
    bool setBlockArrowParams(const std::string& id, OptNumber shaft, OptNumber head);
    bool setDoubleArrowParams(const std::string& id, OptNumber shaft, OptNumber head);
    bool setElbowArrowParams(const std::string& id, OptNumber thickness, OptNumber headWidth, OptNumber headLength);
    bool setBentArrowParams(const std::string& id, OptNumber thickness, OptNumber radius, OptNumber headWidth,
                            OptNumber headLength);
    bool setUTurnArrowParams(const std::string& id, OptNumber thickness, OptNumber radius, OptNumber headWidth,
                             OptNumber headLength, OptNumber headPosition);
    bool setBracketShapeParams(const std::string& id, OptNumber radius, OptNumber middle);

    // A shape moved to a new frame keeping its proportions; always written
    // (only that object journalled), no undo step.
    using FrameChange = std::function<void(Annotation&, double x, double y, double w, double h)>;
    void refitAnnotation(const std::string& id, double x, double y, double w, double h, const FrameChange& change);
    void refitBlockArrow(const std::string& id, double x, double y, double w, double h);
    void refitDoubleArrow(const std::string& id, double x, double y, double w, double h);
    void refitElbowArrow(const std::string& id, double x, double y, double w, double h);
    void refitBentArrow(const std::string& id, double x, double y, double w, double h);
    void refitUTurnArrow(const std::string& id, double x, double y, double w, double h);
    void refitBracketShape(const std::string& id, const std::string& kind, double x, double y, double w, double h);

    // Releasing makes a shape an ordinary polygon or path (its outline kept).
    int64_t releaseSelectedPolygonArrows();
    int64_t releaseSelectedCurvedShapes();
    int64_t releaseSelectedBentArrows();
    // The object menu's conversions: the selected point-list shapes (block,
    // double and elbow arrows) or path shapes (bent and U-turn arrows, rounded
    // rectangles, brackets, braces) become plain polygons or paths, in one
    // undo step; the number converted (0: nothing changed, no undo step).
    int64_t convertParametricToPolygons();
    int64_t convertParametricToBeziers();
    bool releaseBlockArrow(const std::string& id);
    bool releaseBentArrow(const std::string& id);
    std::optional<std::string> selectedBlockArrowId();
    std::optional<std::string> selectedBentArrowId();
    void replaceAnnotations(const std::vector<std::string>& ids,
                            const std::unordered_map<std::string, Annotation>& values) {
        updateAnnotationsFromMap(ids, values);
    }
    void setAnnotationBox(const std::string& id, double x, double y, double w, double h);
    void setRotation(const std::string& id, double degrees);
    void setPlotItemFrame(const std::string& id, double x, double y, double w, double h,
                          std::optional<bool> freeAspect);
    void setPlotItemPosition(const std::string& id, double x, double y);

    // ----- Drafting polygons and paths click by click -----

    std::string beginDraft(const std::string& kind, double x, double y, OptText color, double width);
    void addDraftPoint(double x, double y);
    bool finishDraft(bool closed);
    void cancelDraft();
    int64_t draftBezierNodeCount();
    std::optional<Point> draftFirstPoint();
    std::optional<Point> draftLastPoint();
    std::optional<std::vector<BezierCmd2>> draftPreviewCommands(double x, double y);

    // ----- Node editing (no undo step: the drag records one) -----

    void selectBezierPoint(const std::string& id, int64_t index);
    void movePolygonPoint(const std::string& id, int64_t index, double x, double y);
    void moveBezierNode(const std::string& id, int64_t index, double x, double y);
    void moveBezierNodeHandle(const std::string& id, int64_t index, const std::string& which, double x, double y);
    void moveBezierCommandVertex(const std::string& id, int64_t index, double x, double y);
    void moveBezierCommandControl(const std::string& id, int64_t index, const std::string& which, double x, double y);

    // ----- Node operations (one undo step each) -----

    void setBezierNodeMode(const std::string& id, int64_t index, bool selectNode);
    void smoothBezierNode(const std::string& id, int64_t index);
    void makeBezierCommandCorner(const std::string& id, int64_t index);
    void smoothBezierCommandVertex(const std::string& id, int64_t index);
    bool addBezierNodeHandles(const std::string& id, int64_t index);
    void closeBezierPath(const std::string& id);
    void closeBezierCommandPath(const std::string& id);
    void deleteBezierPoint(const std::string& id, int64_t index);
    bool openBezierAt(const std::string& id, int64_t index);
    bool openClosedBezierAt(const std::string& id, int64_t index);
    void insertBezierNodeAt(const std::string& id, double x, double y);

    // ----- Conversions to paths, rectangles and lines -----

    // Selected annotations passing the test, in page order.
    std::vector<Annotation> selectedAnnotationsWhere(const std::function<bool(const Annotation&)>& accept);
    std::vector<Annotation> selectedRectAndEllipseAnnotations();
    std::vector<Annotation> selectedPolygonAnnotations();
    int64_t convertSelectedShapesToBezier();
    struct RoundCornersFrame {
        double x = 0, y = 0, w = 0, h = 0, pct = 0;
        bool operator==(const RoundCornersFrame&) const = default;
    };
    std::optional<RoundCornersFrame> beginRoundCornersAdjust(const std::string& id);
    void updateRoundCornersAdjust(const std::string& id, double x, double y, double w, double h, double pct);
    void cancelRoundCornersAdjust();
    void commitRoundCornersAdjust(const std::string& id, double x, double y, double w, double h, double pct);
    std::optional<std::vector<Annotation>> beginPolygonBezierAdjust();
    void updatePolygonBezierAdjust(double cornerAngle);
    void cancelPolygonBezierAdjust();
    void commitPolygonBezierAdjust();

    struct ConvertPolygonRectsOutcome {
        enum class Kind { converted, noPolygonsSelected, noneMatched };
        Kind kind = Kind::noPolygonsSelected;
        int64_t count = 0;
        bool operator==(const ConvertPolygonRectsOutcome&) const = default;
    };
    ConvertPolygonRectsOutcome convertPolygonsToRects();
    std::vector<Annotation> selectedTwoPointPolygons();
    int64_t convertTwoPointPolygonsToLines();

    // ----- Unions, decomposition and PDF shape repair -----

    struct VectorBooleanResult {
        enum class Kind { committed, bezierPairFailed, ineligible, noContourFound };
        Kind kind = Kind::ineligible;
        int64_t count = 0;
        bool operator==(const VectorBooleanResult&) const = default;
    };
    struct PdfRepairOutcome {
        enum class Kind { repaired, noSelection, noRepairablePolygons, nothingChanged };
        Kind kind = Kind::noSelection;
        int64_t count = 0;
        bool operator==(const PdfRepairOutcome&) const = default;
    };
    // engine, when given, receives the name of the method that answered
    // ("simple", "rectellipse", "raster"; empty when none did).
    VectorBooleanResult applyVectorBoolean(const std::string& mode, std::string* engine = nullptr);
    std::vector<Annotation> selectedBooleanShapes(const std::unordered_set<std::string>& kinds);
    int64_t commitVectorBooleanResult(const std::vector<Annotation>& sources, std::vector<Annotation> results);
    PdfRepairOutcome repairPdfShapes();

    // ----- Adjust sessions, images, plot items, recognised text, page paper -----
    // (LayoutDocSessions.cpp, LayoutDocImages.cpp, LayoutDocPlotItems.cpp,
    // LayoutDocPaper.cpp, LayoutDocStatus.cpp)

    std::vector<PlotItem> selectedPlotItemsInOrder();

    bool beginColorAdjust(const std::string& target);
    void updateColorAdjust(const std::string& color);
    void updateGradientAdjust(const Gradient& gradient);
    void cancelColorAdjust();
    void commitColorAdjust(const std::string& color);
    void commitGradientAdjust(const Gradient& gradient);
    void restoreColorAdjustOriginals(const std::vector<std::string>& ids, bool isFill);

    using GradientSnapshot = std::map<std::string, std::optional<Gradient>>;
    static const std::unordered_set<std::string>& gradientTargetKinds(const std::string& target);
    std::vector<Annotation> gradientTargets(const std::string& target);
    GradientSnapshot gradientSnapshot(const std::string& target);
    void restoreGradients(const GradientSnapshot& snapshot, const std::string& target);
    void applyGradientToSelection(const Gradient& gradient, const std::string& target);
    void resetGradientUndo() { gradientUndoPushed = false; }

    std::optional<std::vector<Annotation>> beginOpacityAdjust();
    double currentTransparencyPercent();
    void updateOpacityAdjust(double transparencyPercent);
    void cancelOpacityAdjust();
    void commitOpacityAdjust(double transparencyPercent);

    struct GlossValues {
        std::string color;
        double size = 0;
        double opacity = 0;
        bool operator==(const GlossValues&) const = default;
    };
    std::optional<int64_t> beginGlossAdjust();
    GlossValues currentGlossValues();
    void updateGlossAdjust(const std::string& color, double size, double opacity);
    void cancelGlossAdjust();
    void commitGlossAdjust(const std::string& color, double size, double opacity);
    void clearGlossSession();
    void setGlossOfSelectedAnnotations(const std::optional<Gloss>& gloss);
    void setGlossOfSelectedPlotItems(const std::optional<Gloss>& gloss);

    struct VectorPngSession {
        std::vector<Annotation> targets;
        Rect bounds;
    };
    std::optional<VectorPngSession> beginVectorPngPreview();
    void updateVectorPngPreview(const std::string& dataUrl, double pixelWidth, double pixelHeight);
    void cancelVectorPngPreview();
    void commitVectorPng(const std::string& dataUrl, double pixelWidth, double pixelHeight);
    // The page a vector-to-PNG session belongs to (its id, else its index);
    // absent while no session is open.
    struct VectorPngPage {
        std::optional<std::string> layoutId;
        int64_t index = 0;
    };
    std::optional<VectorPngPage> vecPngPage;

    void pushGlossUndoOnce();
    void pushUndoOncePerFieldSession(const std::string& key);
    void mutateSelectedAnnotations(bool pushUndoStep, const std::function<void(Annotation&)>& mutation);
    void mutateSelectedAnnotationsInFieldSession(const std::string& key,
                                                 const std::function<void(Annotation&)>& mutation);
    void pushImageDpiUndoOnce();
    void endImageDpiSession() { imageDpiUndoDepth.reset(); }
    void updatePlotItems(const std::vector<std::string>& ids, const std::function<void(PlotItem&)>& mutation) {
        updateItems(ids, mutation);
    }

    std::vector<std::string> selectedImageIds();
    std::optional<std::string> singleSelectedImageId();
    void setImageData(const std::string& id, const std::string& dataUrl, double pixelWidth, double pixelHeight);
    void replaceImageData(const std::string& id, const std::string& dataUrl, double pixelWidth, double pixelHeight);
    void replaceImage(const std::string& id, double x, double y, double w, double h, const std::string& dataUrl,
                      double pixelWidth, double pixelHeight);
    void setImageDpiLocked(const std::string& id, bool locked);
    void setLockedDpi(const std::string& id, double dpiX, double dpiY);
    struct ImagePixelSize {
        double dpiX = 0, dpiY = 0;
        int64_t pixelWidth = 0, pixelHeight = 0;
        bool operator==(const ImagePixelSize&) const = default;
    };
    std::optional<ImagePixelSize> imagePixelSize(const std::string& id, std::optional<Point> dpi = std::nullopt);

    static std::optional<std::string> overlayClass(const std::optional<std::string>& graphType);
    bool overlayDroppedPlotItems(bool keepSources, bool pushUndoStep);
    std::string dropPopulation(const DropPlotConfig& config, double px, double py, const std::optional<std::string>& onto,
                               std::span<const FCSChannel> channels, const FlowWorkspace& axes);
    bool addSeries(const std::string& itemId, const std::optional<std::string>& fileId,
                   const std::optional<std::string>& popId);
    bool moveSeriesDown(const std::string& itemId, int64_t index);
    bool moveSeriesUp(const std::string& itemId, int64_t index);
    bool removeSeries(const std::string& itemId, int64_t index);
    void pushUndoOncePerEpoch();
    void endSeriesStyleSession() { seriesStyleUndoStackDepth.reset(); }
    void setSeriesStyle(const std::string& itemId, int64_t index, const std::optional<std::string>& lineColor,
                        const std::optional<std::string>& fillColor, std::optional<double> lineWidth,
                        std::optional<double> fillAlpha);
    void setGateStyleOverride(const std::string& itemId, const std::string& gateId,
                              const std::optional<std::string>& color, std::optional<double> lineWidth);

    std::vector<std::string> addRecognizedTextLines(const std::vector<LayoutPasteGeom::TextPlacement>& lines);

    bool orientPaperToContent(double width, double height);
    bool fitPrintScaleToContent(double width, double height);

    struct SelectionInfoLines {
        std::string main;
        std::optional<std::string> stroke;
        std::optional<std::string> fill;
        bool operator==(const SelectionInfoLines&) const = default;
    };
    SelectionInfoLines selectionInfoLines();
    static std::string selectionKindLabel(const std::optional<std::string>& type);
    static std::pair<std::optional<std::string>, std::optional<std::string>> selectionStyleLines(const Annotation& a);
    static std::optional<std::string> colorComponentsText(const std::optional<std::string>& color);
    static std::optional<int64_t> hexPairValue(size_t index, std::string_view characters);
    static std::optional<std::pair<int64_t, int64_t>> selectionImagePixelSize(const Annotation& a);
    static std::optional<Point> selectionImageDpi(const Annotation& a);
    static std::string selectionImageInfo(const Annotation& a);
    // ----- Selection frames, group resize and rotation, field controls -----

    // Which frames and handles the window shows for the selection.
    struct SelectionHandleClassification {
        std::vector<std::string> fullySelectedGroupIds;
        bool multiFocusedSelection = false;
        bool bulkFrameOnly = false;
        std::optional<std::string> focusedGroupId;
        std::vector<std::string> individualHandleIds;
        bool operator==(const SelectionHandleClassification&) const = default;
    };
    // Left, top, right, bottom in design pixels.
    struct Box {
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool operator==(const Box&) const = default;
    };
    // The slots of a group's plot items and of its annotations on the active
    // page, each in page order.
    struct GroupSlots {
        std::vector<size_t> items, annots;
    };
    // A member snapshot and the slot its object holds now.
    using MemberPair = std::pair<const GroupResizeMemberSnapshot*, int64_t>;
    // Beyond this many selected objects only one frame around all is drawn.
    static constexpr size_t maxClassifiedSelection = 200;

    SelectionHandleClassification selectionHandleClassification();
    std::optional<Box> groupBounds(const std::string& groupId);
    std::optional<Box> selectionFrameBounds();

    std::vector<GroupResizeMemberSnapshot> groupResizeMemberSnapshots(const std::unordered_set<std::string>& ids);
    void beginGroupResize(const std::string& groupId);
    void updateGroupResize(double hx, double hy, double px, double py, double sx0, double sy0, bool keepAspect);
    std::vector<std::string> endGroupResize();
    void applyGroupResizeToItem(const std::vector<MemberPair>& pairs, double newX0, double oldX0, double sx,
                                double newY0, double oldY0, double sy);
    static void applyGroupResizeToAnnotations(SharedList<Annotation>& annots, double newX0, double oldX0, double sx,
                                              double newY0, double oldY0, double sy,
                                              const std::vector<MemberPair>& pairs, double uniformFactor,
                                              bool scaleStrokes, double meanFactor);
    static double snappedStrokeWidth(double s);

    void beginGroupRotate(const std::unordered_set<std::string>& ids, double cx, double cy);
    void updateGroupRotate(double degrees);
    void endGroupRotate();
    void applyGroupRotation(const std::vector<GroupResizeMemberSnapshot>& members, double cx, double cy,
                            double degrees);
    static void rotateAnnotationMembers(SharedList<Annotation>& annots, const std::vector<MemberPair>& pairs,
                                        double cx, double cy, double cosT, double sinT, double degrees);
    void beginMultiRotate(const std::unordered_set<std::string>& ids);
    void updateMultiRotate(double degrees);
    void endMultiRotate();
    // Whether an update of the gesture in progress has written: turning back
    // to the start angle then restores the snapshots.
    bool groupRotateWrote = false;

    std::optional<Rect> selectionBounds();
    bool moveSelectionFromFields(std::optional<double> x, std::optional<double> y);
    bool resizeSelectionFromFields(std::optional<double> w, std::optional<double> h);
    bool flipSelection(bool horizontal);
    void flipPlotItemSlots(const std::vector<int64_t>& slots, bool horizontal, double cx, double cy);

    std::optional<Annotation> primarySelectedAnnot();
    bool updatePrimarySelectedAnnot(const std::function<void(Annotation&)>& mutation);
    std::optional<std::string> primarySelectedPlotItemId();
    bool setSelectionRotation(double degrees);
    void setShapeTextVAlign(const std::string& alignment);
    bool selectionHasShapeTextTarget();
    void commitTextBoxEdit(const std::string& id, const std::vector<TextLayout::FlatRun>& runs);
    void commitShapeTextEdit(const std::string& id, const std::vector<TextLayout::FlatRun>& runs);
    void setAxisLabelText(const std::string& id, const std::string& role, const std::optional<std::string>& text);
    void setPlotLabelPosition(const std::string& id, const std::string& role, double x, double y);
    void setPlotLabelFontSize(const std::string& id, const std::string& role, double size);
    bool applyPlotFormat(const PlotFormat& format, const std::vector<std::string>& ids);
    std::vector<std::string> applyNumberToSelectedPlotItems(double value);
    std::vector<std::string> applyTickFontToSelectedPlotItems(double value);
    static std::optional<std::string> legendSeriesKind(const std::optional<std::string>& graphType);

private:
    // insertAnnotations over objects already in storage of their own.
    std::vector<std::string> insertAnnotationHandles(SharedList<Annotation>::Slots annotations, bool group,
                                                     bool select, bool pushUndoStep);
    // Runs after every write of the page list.
    void layoutsDidChange();
    void activeLayoutDidChange(int64_t previous);
    void embeddedFontsDidChange(const std::set<std::string>& previousIds);
    // One write of a page with a declared effect (absent: anything may have
    // changed). The page list and the page are made private first; the
    // effect is taken by the observer and cleared afterwards even when the
    // mutation throws.
    void writePageAt(size_t index, std::optional<ModelWriteEffect> effect,
                     const std::function<void(Layout&)>& mutation);
    void writeActivePage(ModelWriteEffect effect, const std::function<void(Layout&)>& mutation) {
        writePageAt(static_cast<size_t>(activeLayout_), std::move(effect), mutation);
    }
    // A write of the page list itself (pages added, removed, moved): a full change.
    void writePageList(const std::function<void(SharedList<Layout>&)>& mutation);
    void dropCachesIfPageChanged();
    // Whether any object or page of the document carries the id.
    bool documentHasId(const std::string& id) const;
    bool pageHasId(const Layout& page, const std::string& id) const;
    // Raises the counter the id's form belongs to ("a", "L", "lay", "G").
    void raiseCounterFor(const std::string& id);
    std::string drawId(int64_t& counter, const std::string& prefix);
    void commitSelection(std::optional<std::vector<std::string>> selSet, bool setSel, std::optional<std::string> sel);
    // Ends the draft; its undo step is taken back and restored only while no
    // other undo push, undo or redo came after it.
    void abandonDraft();
    // The draft's slot on the active page, when a draft is open and its
    // object is still there.
    std::optional<int64_t> draftSlot();
    // Writes a copy of the annotation at the id's slot back, changed; only
    // that object is journalled.
    bool editAnnotation(const std::string& id, const std::function<bool(Annotation&)>& change);
    bool stepHistory(bool forward);
    void restackSelection(bool toFront);
    // The slots of a group's plot items and of its annotations on the active
    // page, each in page order; nothing when the group index cannot answer
    // for this page, and the page is to be walked.
    std::optional<GroupSlots> groupSlots(const std::string& groupId);
    void syncGroupIndex();
    void rebuildGroupIndexAnnots();
    bool catchUpGroupIndex();
    bool regroupAnnotation(const std::string& id);
    std::optional<std::string> groupIdAt(const ResolvedSlot& slot) const;

    std::optional<ModelWriteEffect> pendingModelWrite_;
    std::deque<AnnotationJournalEvent> annotationJournal_;
    int64_t revision_ = 0;
    int64_t annotationRevision_ = 0;
    int64_t itemRevision_ = 0;
    SharedList<Layout> layouts_;
    int64_t activeLayout_ = 0;
    std::map<std::string, base::SharedBytes> embeddedFonts_;
    std::unordered_map<std::string, int64_t> annotIndexCache_;
    std::unordered_map<std::string, int64_t> itemIndexCache_;
    int64_t indexCacheLayout_ = -1;
    BoundedSnapshotStack<Snapshot> history_{undoCap};
    // Which objects of the active page belong to which group. Starting a
    // group gesture on a crowded page would otherwise walk every object; the
    // annotation side follows the journal (an in-place edit regroups only the
    // objects it names), the plot item side is refilled when items change.
    struct GroupIndex {
        int64_t layout = -1;
        int64_t annotationRevision = -1;
        int64_t itemRevision = -1;
        // A page with a repeated annotation id is walked: the journal names
        // objects by id, and one id would stand for two slots.
        bool annotsUsable = false;
        std::vector<int32_t> annotGroup;  // by slot: the group's number, or -1
        std::unordered_map<std::string, int32_t> groupNumbers;
        std::vector<std::vector<size_t>> annotMembers;  // by group number, in no order
        std::unordered_map<std::string, std::vector<size_t>> itemMembers;  // in page order
    };
    GroupIndex groupIndex_;
    // Ids drawn while a counter stood at its largest value and so were not
    // taken from the counter (see drawId).
    std::unordered_set<std::string> drawnAtLimit_;
};
