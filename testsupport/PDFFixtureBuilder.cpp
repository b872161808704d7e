#include "testsupport/PDFFixtureBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

std::string zlibCompress(std::string_view data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    out.resize(size);
    return out;
}

std::string pngUpRows(std::string_view data, size_t columns) {
    std::string out;
    std::string previous(columns, '\0');
    for (size_t at = 0; at < data.size(); at += columns) {
        std::string row(data.substr(at, columns));
        row.resize(columns, '\0');
        out.push_back('\x02');
        for (size_t k = 0; k < columns; ++k) out.push_back(char(uint8_t(row[k]) - uint8_t(previous[k])));
        previous = row;
    }
    return out;
}

std::map<int64_t, std::string> minimalPageTree(const std::vector<std::string>& pageEntries) {
    std::map<int64_t, std::string> objects;
    std::string kids;
    for (size_t k = 0; k < pageEntries.size(); ++k) {
        const int64_t n = int64_t(k) + 3;
        kids += std::to_string(n) + " 0 R ";
        objects[n] = "<< /Type /Page /Parent 2 0 R " + pageEntries[k] + " >>";
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageEntries.size()) + " >>";
    return objects;
}

PDFFixtureBuilder::PDFFixtureBuilder(std::string header) : out_(std::move(header)) {}

int64_t PDFFixtureBuilder::next() {
    const int64_t n = nextNumber_++;
    maxNumber_ = std::max(maxNumber_, n);
    return n;
}

void PDFFixtureBuilder::writeObject(int64_t number, std::string_view body) {
    maxNumber_ = std::max(maxNumber_, number);
    nextNumber_ = std::max(nextNumber_, number + 1);
    offsets_[number] = out_.size();
    revision_[number] = Entry{1, int64_t(out_.size()), 0};
    out_ += std::to_string(number) + " 0 obj\n";
    out_ += body;
    out_ += "\nendobj\n";
}

void PDFFixtureBuilder::object(int64_t number, std::string_view body) { writeObject(number, body); }

void PDFFixtureBuilder::stream(int64_t number, std::string_view entries, std::string_view data) {
    std::string body = "<< " + std::string(entries) + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    body += data;
    body += "\nendstream";
    writeObject(number, body);
}

void PDFFixtureBuilder::member(int64_t number, std::string_view body) {
    maxNumber_ = std::max(maxNumber_, number);
    nextNumber_ = std::max(nextNumber_, number + 1);
    pendingMembers_.emplace_back(number, std::string(body));
}

void PDFFixtureBuilder::listInObjectStream(int64_t number, int64_t stream, int64_t index) {
    maxNumber_ = std::max(maxNumber_, number);
    nextNumber_ = std::max(nextNumber_, number + 1);
    revision_[number] = Entry{2, stream, index};
}

void PDFFixtureBuilder::trailerEntries(std::string_view entries) {
    trailerExtra_ += " ";
    trailerExtra_ += entries;
}

void PDFFixtureBuilder::raw(std::string_view bytes) { out_ += bytes; }

void PDFFixtureBuilder::misplace(int64_t number, int64_t offset) { misplaced_[number] = offset; }

void PDFFixtureBuilder::misplaceStartxref(int64_t offset) { misplacedStartxref_ = offset; }

std::optional<size_t> PDFFixtureBuilder::offsetOf(int64_t number) const {
    auto it = offsets_.find(number);
    if (it == offsets_.end()) return std::nullopt;
    return it->second;
}

std::string PDFFixtureBuilder::trailerText(const std::string& extra, std::optional<size_t> prev) const {
    std::string t = "<< /Size " + std::to_string(maxNumber_ + 1) + extra;
    if (prev) t += " /Prev " + std::to_string(*prev);
    t += " >>";
    return t;
}

void PDFFixtureBuilder::writeTable(const std::map<int64_t, Entry>& entries, const std::string& trailerExtra) {
    const std::optional<size_t> prev = haveXref_ ? std::optional<size_t>(lastXref_) : std::nullopt;
    lastXref_ = out_.size();
    out_ += "xref\n";
    auto it = entries.begin();
    while (it != entries.end()) {
        auto run = it;
        int64_t expect = it->first;
        while (run != entries.end() && run->first == expect) ++run, ++expect;
        out_ += std::to_string(it->first) + " " + std::to_string(expect - it->first) + "\n";
        for (; it != run; ++it) {
            char line[32];
            const bool free = it->second.type == 0;
            auto wrong = misplaced_.find(it->first);
            const long long offset = wrong != misplaced_.end() ? wrong->second : it->second.field2;
            std::snprintf(line, sizeof line, "%010lld %05d %c\r\n", free ? 0LL : offset, free ? 65535 : 0,
                          free ? 'f' : 'n');
            out_ += line;
        }
    }
    out_ += "trailer\n" + trailerText(trailerExtra, prev) + "\n";
}

void PDFFixtureBuilder::writeXrefStream(int64_t number, const std::map<int64_t, Entry>& entries,
                                        const std::string& trailerExtra, const XrefOptions& options) {
    std::map<int64_t, Entry> all = entries;
    all[number] = Entry{1, int64_t(out_.size()), 0};
    std::string rows, index;
    auto it = all.begin();
    while (it != all.end()) {
        auto run = it;
        int64_t expect = it->first;
        while (run != all.end() && run->first == expect) ++run, ++expect;
        index += std::to_string(it->first) + " " + std::to_string(expect - it->first) + " ";
        for (; it != run; ++it) {
            auto wrong = misplaced_.find(it->first);
            const int64_t f2 = wrong != misplaced_.end() && it->second.type == 1 ? wrong->second : it->second.field2;
            rows.push_back(char(it->second.type));
            for (int s = 24; s >= 0; s -= 8) rows.push_back(char((f2 >> s) & 0xFF));
            rows.push_back(char((it->second.field3 >> 8) & 0xFF));
            rows.push_back(char(it->second.field3 & 0xFF));
        }
    }
    std::string dict = "/Type /XRef /W [1 4 2] /Index [" + index + "] /Size " + std::to_string(maxNumber_ + 1) + trailerExtra;
    if (haveXref_) dict += " /Prev " + std::to_string(lastXref_);
    std::string data = rows;
    if (options.compress) {
        if (options.predictor) {
            data = pngUpRows(rows, 7);
            dict += " /DecodeParms << /Predictor 12 /Columns 7 >>";
        }
        data = zlibCompress(data);
        dict += " /Filter /FlateDecode";
    }
    lastXref_ = out_.size();
    stream(number, dict, data);
}

void PDFFixtureBuilder::finishRevision(Xref kind, XrefOptions options) {
    if (!pendingMembers_.empty()) {
        const int64_t stm = next();
        std::string header, bodies;
        for (const auto& [number, body] : pendingMembers_) {
            header += std::to_string(number) + " " + std::to_string(bodies.size()) + " ";
            bodies += body;
            bodies += "\n";
        }
        const std::string data = header + bodies;
        std::string entries = "/Type /ObjStm /N " + std::to_string(pendingMembers_.size()) + " /First " +
                              std::to_string(header.size());
        if (options.compressObjStm) entries += " /Filter /FlateDecode";
        stream(stm, entries, options.compressObjStm ? zlibCompress(data) : data);
        for (size_t k = 0; k < pendingMembers_.size(); ++k)
            revision_[pendingMembers_[k].first] = Entry{2, stm, int64_t(k)};
        pendingMembers_.clear();
    }
    if (firstRevision_) revision_[0] = Entry{0, 0, 65535};

    size_t startxref = 0;
    if (kind == Xref::table) {
        std::map<int64_t, Entry> direct;
        for (const auto& [n, e] : revision_)
            if (e.type != 2) direct[n] = e;
        writeTable(direct, trailerExtra_);
        startxref = lastXref_;
    } else if (kind == Xref::stream) {
        writeXrefStream(next(), revision_, trailerExtra_, options);
        startxref = lastXref_;
    } else {
        // The cross-reference stream lists what a classic table cannot: the
        // members of object streams. Readers that know both take the union.
        std::map<int64_t, Entry> packed, direct;
        for (const auto& [n, e] : revision_) (e.type == 2 ? packed : direct)[n] = e;
        const int64_t xs = next();
        const size_t previousXref = lastXref_;
        const bool hadXref = haveXref_;
        haveXref_ = false;  // the side stream carries no /Prev of its own
        writeXrefStream(xs, packed, "", options);
        const size_t sideStream = lastXref_;
        haveXref_ = hadXref;
        lastXref_ = previousXref;
        writeTable(direct, trailerExtra_ + " /XRefStm " + std::to_string(sideStream));
        startxref = lastXref_;
    }
    out_ += "startxref\n" + std::to_string(misplacedStartxref_ ? *misplacedStartxref_ : int64_t(startxref)) + "\n%%EOF\n";
    haveXref_ = true;
    firstRevision_ = false;
    revision_.clear();
    misplaced_.clear();
    misplacedStartxref_.reset();
    trailerExtra_.clear();
}

}  // namespace testsupport
