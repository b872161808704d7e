#pragma once
// The annotation store keeps the render records of layout objects by id,
// composes each record once, when it is stored, into drawable data
// (flat-coloured triangles, textured quads, laid-out text, gradient rings),
// and hands out draw lists assembled from that composed data: for any list of
// ids relative to an origin, or as a resident layout of keyed, revisioned
// chunks for a whole draw order that callers can keep on the GPU and update
// only where a revision moved. The hit model can take its shapes from a
// store's records and text sizes.
//
// Not safe for concurrent use: callers serialise every call. Only the
// composition of large batches (512 records or more) runs on up to four
// threads, the calling one among them; they read nothing of the store but its
// tessellation zoom, and only the calling thread writes to the store.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "VeziDova/annot/AnnotStoreRecord.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/text/TextLayout.h"

class AnnotStore {
public:
    using GlossInput = AnnotStoreRecord::GlossInput;
    using Shape = AnnotStoreRecord::Shape;
    using GradPayload = AnnotStoreRecord::GradPayload;
    using TextBody = AnnotStoreRecord::TextBody;
    using ImageBody = AnnotStoreRecord::ImageBody;
    using RasterBody = AnnotStoreRecord::RasterBody;
    using GradientBody = AnnotStoreRecord::GradientBody;
    using Body = AnnotStoreRecord::Body;
    using Record = AnnotStoreRecord::Record;

    // The composed form of a record: shape (glow drawn first, then the body),
    // text, textured quad (with its glow) or gradient ring.
    struct CachedShape {
        std::vector<GeomVertexGPU> gloss;
        std::vector<GeomVertexGPU> body;
        bool operator==(const CachedShape&) const = default;
    };
    struct CachedText {
        std::optional<TextLayout::Result> layout;
        float ox = 0;
        float oy = 0;
        float rotDeg = 0;
        bool flipH = false;
        bool flipV = false;
        bool operator==(const CachedText&) const = default;
    };
    struct CachedTex {
        std::vector<Float2> quad;  // four corners in order
        std::vector<GeomVertexGPU> gloss;
        bool operator==(const CachedTex&) const = default;
    };
    struct CachedPath {
        std::vector<Float2> pts;
        bool closed = false;
        Float4 stroke;
        float strokeW = 0;
        GradPayload grad;
        bool operator==(const CachedPath&) const = default;
    };
    using Cached = std::variant<CachedShape, CachedText, CachedTex, CachedPath>;

    struct ShapeTextCached {
        TextLayout::Result layout;
        float ox = 0;
        float oy = 0;
        float rotDeg = 0;
        bool operator==(const ShapeTextCached&) const = default;
    };

    // One item of a draw list.
    struct ComposedGeom {
        std::vector<GeomVertexGPU> vertices;  // possibly of several objects
        bool operator==(const ComposedGeom&) const = default;
    };
    struct ComposedTex {
        std::string id;
        std::vector<Float2> quad;
        bool operator==(const ComposedTex&) const = default;
    };
    struct ComposedText {
        std::string id;
        TextLayout::Result layout;
        float ox = 0;
        float oy = 0;
        float rotDeg = 0;
        bool flipH = false;
        bool flipV = false;
        bool operator==(const ComposedText&) const = default;
    };
    struct ComposedPath {
        std::string id;
        std::vector<Float2> pts;
        bool closed = false;
        Float4 stroke;
        float strokeW = 0;
        GradPayload grad;
        bool operator==(const ComposedPath&) const = default;
    };
    using ComposedItem = std::variant<ComposedGeom, ComposedTex, ComposedText, ComposedPath>;

    // One entry of a resident draw list: a run of shape ids whose triangles go
    // together (read them with geometry()), or the items of one object.
    struct ResidentGeom {
        std::string key;
        uint64_t revision = 0;
        std::vector<std::string> ids;
        bool operator==(const ResidentGeom&) const = default;
    };
    struct ResidentItem {
        std::string key;
        uint64_t revision = 0;
        std::vector<ComposedItem> values;
        bool operator==(const ResidentItem&) const = default;
    };
    using ResidentComposedItem = std::variant<ResidentGeom, ResidentItem>;

    // Above this many ellipse records a zoom change recomposes nothing.
    static constexpr int64_t zoomRetessellationLimit = 4000;
    // Upserts from this many records on are composed in parallel.
    static constexpr size_t kParallelThreshold = 512;
    static constexpr size_t kMaxWorkers = 4;

    AnnotStore() = default;

    std::optional<Record> record(const std::string& id) const;
    // The stored record and its composed form, without copying; nullptr for
    // an id that is not stored.
    const Record* findRecord(const std::string& id) const;
    const Cached* cached(const std::string& id) const;
    // (w, bh) of the laid-out text of a text record.
    std::optional<std::pair<double, double>> textBoxSize(const std::string& id) const;
    struct TextBoxMetrics {
        double w = 0;
        double bh = 0;
        double topInset = 0;
        bool operator==(const TextBoxMetrics&) const = default;
    };
    std::optional<TextBoxMetrics> textBoxMetrics(const std::string& id) const;
    int64_t cachedItemCount() const { return static_cast<int64_t>(entries_.size()); }

    // Removals first, then the upserts in input order (a later record of the
    // same id wins); batches of 512 or more are composed in parallel.
    void apply(const std::vector<Record>& upserts, const std::vector<std::string>& removals);
    // The same, taking the records over instead of copying them.
    void apply(std::vector<Record>&& upserts, const std::vector<std::string>& removals);
    // Recomposes the ellipse records for a zoom that moved by more than 1 %;
    // true when it recomposed. A zoom that is not finite changes nothing.
    bool setTessellationZoom(float zoom);
    void clear();
    static bool zoomChanged(float newZoom, float oldZoom, float tolerance);

    // Composition of one record, as apply does it at the current zoom.
    Cached composeRecord(const Record& record) const;
    // The triangles of a shape body and of its glow.
    std::vector<GeomVertexGPU> shapeGeometry(const Shape& shape) const;
    std::vector<GeomVertexGPU> glossGeometry(const Shape& shape, const std::optional<GlossInput>& gloss) const;

    // Draw lists from the composed cache; positions relative to (dx, dy).
    std::vector<ComposedItem> compose(const std::vector<std::string>& ids, float dx, float dy) const;
    std::vector<ComposedItem> itemsForId(const std::string& id) const;
    std::optional<ComposedItem> shapeTextItem(const std::string& id, float dx, float dy) const;
    std::vector<GeomVertexGPU> geometry(const std::vector<std::string>& ids) const;

    // The resident layout of a draw order (see the header comment).
    std::vector<ResidentComposedItem> residentItems(const std::vector<std::string>& order, int64_t chunkSize,
                                                    int64_t vertexBudget);
    std::vector<ResidentComposedItem> residentItemsExcluding(const std::vector<std::string>& order,
                                                             const std::unordered_set<std::string>& excluded,
                                                             int64_t chunkSize, int64_t vertexBudget);

    // What the operations above maintain, for inspection.
    float tessellationZoom() const { return tessellationZoom_; }
    bool residentLayoutInvalidated() const { return residentLayoutInvalidated_; }
    uint64_t residentLayoutGeneration() const { return residentLayoutGeneration_; }
    uint64_t residentExclusionGeneration() const { return residentExclusionGeneration_; }
    const std::unordered_set<std::string>& residentDirtyIds() const { return residentDirtyIds_; }
    const std::unordered_map<std::string, ShapeTextCached>& shapeTextCache() const { return shapeTextCache_; }

    // A record with its composed form and, for a shape with text inside, its
    // laid-out text: what the store keeps per id. The text moves on to the
    // shape-text cache when the record is stored; few records have one, so
    // it is held apart rather than taking room in every entry.
    struct ComposedRecord {
        Record record;
        Cached cached;
        std::unique_ptr<ShapeTextCached> shapeText;
    };
    // Chunks composed in parallel, sorted by start: the composed records of
    // records[start], records[start + 1], … The workers copy (or take over)
    // the records, compose them, lay out shape text and allocate what the
    // store will keep, so that the calling thread only links them in.
    using ComposedChunk = std::vector<std::unique_ptr<ComposedRecord>>;
    std::vector<std::pair<size_t, ComposedChunk>> composeInParallel(const std::vector<Record>& records) const;
    std::vector<std::pair<size_t, ComposedChunk>> composeInParallel(std::vector<Record>&& records) const;

    // The processor count parallel composition splits by; 0 restores the
    // machine's.
    static void setProcessorCountForTesting(size_t n);

private:
    struct ResidentLayoutEntry {
        bool isGeom = false;
        std::vector<std::string> ids;  // geom: the run; item: the one object
    };

    std::unique_ptr<ComposedRecord> composeOne(Record record) const;
    // How many chunks n records are composed in (1: on the calling thread).
    static size_t chunkCount(size_t n);
    // Composes record i (handed over by take(i)) into slots[i] for every i
    // below n. link(end) runs on the calling thread, with end growing, each
    // time every slot below end is filled: during the composition, whenever
    // the calling thread takes part in it, and once at the end.
    template <class Take, class Link>
    void composeInto(size_t n, const Take& take, ComposedChunk& slots, const Link& link) const;
    template <class Take>
    std::vector<std::pair<size_t, ComposedChunk>> composeChunks(size_t n, const Take& take) const;
    template <class Take>
    void composeAndStore(size_t n, const Take& take);
    // Removes, then makes room for the upserts to come.
    void removeAll(const std::vector<std::string>& removals, size_t upserts);
    void storeComposed(std::unique_ptr<ComposedRecord> composed);
    void rebuildResidentLayout(const std::vector<std::string>& order, int64_t chunk, int64_t budget);
    std::string residentKey(size_t index) const;

    std::unordered_map<std::string, ShapeTextCached> shapeTextCache_;
    // A record and its composed form live in one entry: both are always
    // stored and removed together. Entries are built by the composing
    // threads; the map only holds them.
    std::unordered_map<std::string, std::unique_ptr<ComposedRecord>> entries_;
    std::vector<std::string> residentOrder_;
    std::vector<ResidentLayoutEntry> residentEntries_;
    std::vector<uint64_t> residentEntryRevisions_;
    std::unordered_map<std::string, int64_t> residentIdToEntry_;
    std::unordered_set<std::string> residentDirtyIds_;
    bool residentLayoutInvalidated_ = true;
    uint64_t residentLayoutGeneration_ = 0;
    uint64_t residentExclusionGeneration_ = 0;
    int64_t residentGeomChunkSize_ = 0;
    int64_t residentGeomVertexBudget_ = 0;
    float tessellationZoom_ = 1.0f;
};
