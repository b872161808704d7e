#pragma once
// Writes small PDF files for tests and fuzzing seeds, one revision at a time:
// objects written directly or packed into an object stream, each revision's
// cross-reference data as a classic table, a cross-reference stream or both
// (a hybrid file), incremental updates that chain to the revision before, and
// deliberately wrong offsets.
//
//   testsupport::PDFFixtureBuilder b;
//   const int64_t catalog = b.next(), pages = b.next(), page = b.next();
//   b.object(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
//   b.object(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
//   b.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
//   b.trailerEntries("/Root 1 0 R");
//   b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
//   std::string file = b.bytes();

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// zlib-wrapped DEFLATE of the data (zlib's own compressor, level 9).
std::string zlibCompress(std::string_view data);

// The data cut into rows of `columns` bytes, each written with the PNG "Up"
// tag (2) as a predictor-12 encoder writes it; a short last row is padded
// with zeros.
std::string pngUpRows(std::string_view data, size_t columns);

// A minimal page tree in objects 1 (catalog), 2 (pages) and 3.. (one page
// each, with the given page dictionary entries), as object bodies by number.
std::map<int64_t, std::string> minimalPageTree(const std::vector<std::string>& pageEntries);

class PDFFixtureBuilder {
public:
    enum class Xref { table, stream, hybrid };

    struct XrefOptions {
        bool compress = true;     // FlateDecode on the cross-reference stream
        bool predictor = true;    // PNG Up rows under it
        bool compressObjStm = true;
    };

    explicit PDFFixtureBuilder(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");

    // A number no object of the file has yet.
    int64_t next();
    // An object written directly into the current revision; `body` is what
    // stands between "N 0 obj" and "endobj".
    void object(int64_t number, std::string_view body);
    // A stream object: `entries` go into its dictionary beside /Length.
    void stream(int64_t number, std::string_view entries, std::string_view data);
    // An object packed into the current revision's object stream.
    void member(int64_t number, std::string_view body);
    // Lists the object in this revision's cross-reference data as member
    // `index` of the object stream `stream`, for object streams a test writes
    // itself.
    void listInObjectStream(int64_t number, int64_t stream, int64_t index);
    // Dictionary entries of the current revision's trailer, for example
    // "/Root 1 0 R"; /Size and /Prev are written by the builder.
    void trailerEntries(std::string_view entries);
    // Bytes written into the file as they are (comments, junk, a second
    // header).
    void raw(std::string_view bytes);
    // Writes a wrong offset for the object in this revision's section.
    void misplace(int64_t number, int64_t offset);
    // Writes a wrong offset after this revision's "startxref".
    void misplaceStartxref(int64_t offset);

    // Writes the pending objects, the object stream, the cross-reference
    // section (with /Prev to the revision before), "startxref" and "%%EOF".
    void finishRevision(Xref kind, XrefOptions options);
    void finishRevision(Xref kind) { finishRevision(kind, XrefOptions{}); }

    const std::string& bytes() const { return out_; }
    // Where the latest header of the object starts.
    std::optional<size_t> offsetOf(int64_t number) const;
    // Where the latest cross-reference section starts.
    size_t lastXrefOffset() const { return lastXref_; }

private:
    struct Entry {
        int type;  // 0 free, 1 offset, 2 in object stream
        int64_t field2;
        int64_t field3;
    };
    void writeObject(int64_t number, std::string_view body);
    void writeTable(const std::map<int64_t, Entry>& entries, const std::string& trailerExtra);
    void writeXrefStream(int64_t number, const std::map<int64_t, Entry>& entries, const std::string& trailerExtra,
                         const XrefOptions& options);
    std::string trailerText(const std::string& extra, std::optional<size_t> prev) const;

    std::string out_;
    int64_t nextNumber_ = 1;
    int64_t maxNumber_ = 0;
    std::vector<std::pair<int64_t, std::string>> pendingMembers_;
    std::map<int64_t, Entry> revision_;
    std::map<int64_t, int64_t> misplaced_;
    std::optional<int64_t> misplacedStartxref_;
    std::map<int64_t, size_t> offsets_;
    std::string trailerExtra_;
    bool firstRevision_ = true;
    size_t lastXref_ = 0;
    bool haveXref_ = false;
};

}  // namespace testsupport
