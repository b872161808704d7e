/*
 * Evaluates PDF functions of one input and returns their outputs, or nothing when a function
 * cannot be read. evaluatePDFFunctions takes one function or an array and goes through
 * readPDFFunction to readFunction, which resolves the object, clamps the input to the domain and
 * branches on the type. Stitching functions come back into readFunction with a depth count, while
 * sampled and calculator functions have evaluators of their own. An optional cache, passed down
 * through all of these, supplies decoded data and parsed programs for functions given by
 * reference.
 */
#include "VeziDova/import/pdf/PDFFunctions.h"

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "base/Checked.h"
#include "base/Utf.h"

#include <algorithm>
#include <cmath>

namespace {

// A function object together with its cache entry, if it came from one. The pointer is borrowed
// from the cache and is valid as long as the cache lives.
struct Resolved {
    PDFObj value;
    const PDFFunctionCache::Entry* cached = nullptr;
};

// Only references can be cached, since the object number is the key; a function written in place
// is used as it stands.
Resolved resolveFunction(const PDFDocument2& doc, const PDFObj& value, PDFFunctionCache* cache) {
    if (const auto ref = value.asRef()) {
        if (cache) {
            const auto& e = cache->entry(doc, ref->num);
            return {e.value, &e};
        }
        return {doc.object(ref->num), nullptr};
    }
    return {value, nullptr};
}

std::optional<PDFBytes> streamData(const PDFDocument2& doc, const Resolved& r) {
    // An entry whose data could not be decoded answers with nothing here, and decoding is not
    // tried again.
    if (r.cached) return r.cached->data;
    return doc.decodeStreamData(r.value);
}

std::optional<std::vector<double>> readFunction(const PDFDocument2& doc, const PDFObj& function, double x,
                                                PDFFunctionCache* cache, int depth);

// Runs a calculator function on the clamped input xc. Range is required, because it alone tells
// how many outputs to take from the stack.
std::optional<std::vector<double>> readCalculator(const PDFDocument2& doc, const Resolved& r, const PDFDict& dict,
                                                  double xc) {
    std::shared_ptr<const PDFFunction4::Program> program;
    if (r.cached) {
        program = r.cached->program;
    } else if (const auto data = doc.decodeStreamData(r.value)) {
        program = std::make_shared<const PDFFunction4::Program>(PDFFunction4::parse(base::repairUtf8(data->view())));
    }
    if (!program) return std::nullopt;
    const auto range = pdfNumberArray(dict, "Range", doc).value_or(std::vector<double>{});
    if (range.size() < 2) return std::nullopt;
    // Two numbers per output, an odd last one being dropped: five numbers mean two outputs. More
    // outputs than the stack can hold could never be delivered, hence the cap.
    const int n = int(std::min<size_t>(range.size() / 2, PDFFunction4::kMaxStack));
    auto out = PDFFunction4::run(*program, {xc}, n);
    if (!out) return std::nullopt;
    for (int j = 0; j < n; ++j) {
        // std::clamp requires its lower limit not to exceed the upper one, so a pair written in
        // reverse is put in order first.
        const double r0 = range[2 * size_t(j)], r1 = range[2 * size_t(j) + 1];
        (*out)[size_t(j)] = std::clamp((*out)[size_t(j)], std::min(r0, r1), std::max(r0, r1));
    }
    return out;
}

std::optional<std::vector<double>> readFunction(const PDFDocument2& doc, const PDFObj& function, double x,
                                                PDFFunctionCache* cache, int depth) {
    // Ends functions that lead back to themselves. Depth starts at 0, so the outermost function
    // may have 16 levels below it.
    if (depth > kMaxPDFFunctionNesting) return std::nullopt;
    const Resolved r = resolveFunction(doc, function, cache);
    const PDFDict* dict = r.value.dictionary();
    if (!dict) return std::nullopt;
    const auto typeNumber = doc.resolve(dict->get("FunctionType")).asNumber();
    if (!typeNumber) return std::nullopt;
    const auto type = base::checkedToInt64(*typeNumber);
    if (!type) return std::nullopt;
    // The domain is 0 to 1 unless the dictionary gives at least two numbers.
    double d0 = 0, d1 = 1;
    if (const auto domain = pdfNumberArray(*dict, "Domain", doc); domain && domain->size() >= 2) {
        d0 = (*domain)[0];
        d1 = (*domain)[1];
    }
    // Written as two tests because std::clamp is undefined for a reversed domain. Here such a
    // domain simply yields d1.
    double xc = x <= d0 ? d0 : x;
    if (xc > d1) xc = d1;
    switch (*type) {
    case 0:
        return evaluateSampledPDFFunction(doc, function, *dict, xc, d0, d1, cache);
    case 2: {
        const auto c0 = pdfNumberArray(*dict, "C0", doc).value_or(std::vector<double>{0});
        const auto c1 = pdfNumberArray(*dict, "C1", doc).value_or(std::vector<double>{1});
        const double n = doc.resolve(dict->get("N")).asNumber().value_or(1);
        // The exponent acts on the input as given: a Domain only bounds it.
        const double e = std::pow(xc, n);
        // Zero to a negative power is infinite, for example; the function then gives no result
        // rather than infinite outputs.
        if (!std::isfinite(e)) return std::nullopt;
        // The longer of the two arrays sets the number of outputs, and values missing from the
        // shorter one count as 0. With C0 0.2, C1 1, N 2 and input 0.5, e is 0.25 and the output
        // 0.4.
        std::vector<double> out(std::max(c0.size(), c1.size()));
        for (size_t j = 0; j < out.size(); ++j) {
            const double a = j < c0.size() ? c0[j] : 0, b = j < c1.size() ? c1[j] : 0;
            out[j] = a + e * (b - a);
        }
        return out;
    }
    case 3: {
        const PDFObj functions = doc.resolve(dict->get("Functions"));
        const PDFArray* list = functions.asArray();
        if (!list || list->empty()) return std::nullopt;
        const auto bounds = pdfNumberArray(*dict, "Bounds", doc).value_or(std::vector<double>{});
        const auto encode = pdfNumberArray(*dict, "Encode", doc).value_or(std::vector<double>{});
        // Counts the bounds not above xc, so an input equal to a bound belongs to the function
        // after it: with the single bound 0.5, input 0.5 selects the second one.
        size_t i = 0;
        while (i < bounds.size() && !(bounds[i] > xc)) ++i;
        // Surplus bounds lead to the last function. As v is never more than the number of bounds,
        // bounds[v - 1] below exists whenever v is not 0.
        const size_t v = std::min(i, list->size() - 1);
        const double lo = v == 0 ? d0 : bounds[v - 1];
        const double hi = v < bounds.size() ? bounds[v] : d1;
        const double e0 = 2 * v < encode.size() ? encode[2 * v] : 0;
        const double e1 = 2 * v + 1 < encode.size() ? encode[2 * v + 1] : 1;
        // The position within the interval, or 0 when the interval is empty. Between 0.5 and 1,
        // input 0.6 gives u = 0.2; an Encode pair of 1 and 0 turns that into 0.8 for the inner
        // function.
        const double u = hi > lo ? (xc - lo) / (hi - lo) : 0;
        return readFunction(doc, (*list)[v], e0 + u * (e1 - e0), cache, depth + 1);
    }
    case 4:
        return readCalculator(doc, r, *dict, xc);
    default:
        return std::nullopt;
    }
}

}  // namespace

// Returns the entry for an object number, reading the object on first use. The key holds no
// document, so one cache must serve one document only. References stay valid while further entries
// are added, because unordered_map does not move its elements; a stitching function relies on this
// while its parts are read.
const PDFFunctionCache::Entry& PDFFunctionCache::entry(const PDFDocument2& doc, int64_t number) {
    if (const auto it = entries_.find(number); it != entries_.end()) return it->second;
    Entry e;
    e.value = doc.object(number);
    if (e.value.isStream()) {
        e.data = doc.decodeStreamData(e.value);
        const auto type = doc.resolve(e.value.dictionary()->get("FunctionType")).asNumber();
        // Only calculator programs are parsed ahead; for other types program stays null.
        if (e.data && type && std::trunc(*type) == 4)
            e.program =
                std::make_shared<const PDFFunction4::Program>(PDFFunction4::parse(base::repairUtf8(e.data->view())));
    }
    return entries_.emplace(number, std::move(e)).first->second;
}

// Nothing when the key holds no array. Items that are not numbers become 0 instead of being left
// out, so later values keep their index and pairs stay together.
std::optional<std::vector<double>> pdfNumberArray(const PDFDict& dict, std::string_view key, const PDFDocument2& doc) {
    const PDFObj value = doc.resolve(dict.get(key));
    const PDFArray* array = value.asArray();
    if (!array) return std::nullopt;
    std::vector<double> out;
    out.reserve(array->size());
    for (const PDFObj& item : *array) out.push_back(doc.resolve(item).asNumber().value_or(0.0));
    return out;
}

std::optional<std::vector<int64_t>> pdfIntegerArray(const PDFDict& dict, std::string_view key,
                                                    const PDFDocument2& doc) {
    const auto numbers = pdfNumberArray(dict, key, doc);
    if (!numbers) return std::nullopt;
    std::vector<int64_t> out;
    out.reserve(numbers->size());
    for (double v : *numbers) {
        // A count beyond 64 bits is no usable size; it reads as 0, which every caller rejects.
        out.push_back(base::checkedToInt64(v).value_or(0));
    }
    return out;
}

// Reads up to 64 bits as one number, highest bit first, and stops at the end of the data. From the
// byte 0xAB, four bits at offset 4 give 11.
uint64_t readSampleBits(std::span<const uint8_t> bytes, uint64_t bitOffset, int bitCount) {
    uint64_t value = 0;
    for (int k = 0; k < bitCount; ++k) {
        const uint64_t bit = bitOffset + uint64_t(k);
        if (bit / 8 >= bytes.size()) break;
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// Evaluates a table of samples along its first dimension. xc is expected inside d0 to d1 already,
// as readFunction passes it.
std::optional<std::vector<double>> evaluateSampledPDFFunction(const PDFDocument2& doc, const PDFObj& stream,
                                                              const PDFDict& dict, double xc, double d0, double d1,
                                                              PDFFunctionCache* cache) {
    const Resolved r = resolveFunction(doc, stream, cache);
    const auto data = streamData(doc, r);
    if (!data) return std::nullopt;
    const auto size = pdfIntegerArray(dict, "Size", doc);
    // Fewer than two samples leave nothing to read between.
    if (!size || size->empty() || (*size)[0] < 2) return std::nullopt;
    const int64_t m = (*size)[0];
    int64_t bps = 8;
    if (const auto b = doc.resolve(dict.get("BitsPerSample")).asNumber()) {
        const auto ib = base::checkedToInt64(*b);
        if (!ib || *ib < 0) return std::nullopt;
        // readSampleBits collects a sample in 64 bits, so wider ones are capped.
        bps = std::min<int64_t>(*ib, 64);
    }
    const auto range = pdfNumberArray(dict, "Range", doc);
    if (!range || range->size() < 2) return std::nullopt;
    const size_t n = range->size() / 2;
    auto encode = pdfNumberArray(dict, "Encode", doc).value_or(std::vector<double>{0, double(m - 1)});
    if (encode.empty()) return std::nullopt;
    const double e0 = encode[0];
    const double span = encode.size() >= 2 ? encode[1] - e0 : double(m - 1);
    const double t = d0 < d1 ? (xc - d0) / (d1 - d0) : 0;
    const double e = e0 + span * t;
    // The order of arguments matters: with NaN first, std::max and std::min both return it, so the
    // test below sees it before the cast to an integer, which is undefined for NaN.
    double clamped = std::max(e, 0.0);
    clamped = std::min(clamped, double(m - 1));
    if (std::isnan(clamped)) return std::nullopt;
    // The table is read between its samples, not at the nearest one: a
    // gradient of two samples runs from one colour to the other instead of
    // stepping from the first to the second halfway.
    const uint64_t below = uint64_t(std::floor(clamped));
    // At the last sample there is no next one, so both indices are the same.
    const uint64_t above = std::min(below + 1, uint64_t(m - 1));
    const double fraction = clamped - double(below);
    const double maxval = std::ldexp(1.0, int(std::min<int64_t>(bps, 63))) - 1;
    // Bit offsets of absurd tables lie beyond any data: read them as past the end.
    const uint64_t dataBits = uint64_t(data->size()) * 8;
    auto sample = [&](uint64_t index, size_t j) {
        // The outputs of one sample lie side by side: with 8 bits and three outputs, output 1 of
        // sample 2 starts at bit 8 * (2 * 3 + 1) = 56. The product is formed in 128 bits so that
        // huge sizes cannot wrap back into the data.
        const unsigned __int128 bit = (unsigned __int128)(uint64_t(bps)) * ((unsigned __int128)index * n + j);
        const uint64_t raw = bit < dataBits ? readSampleBits(data->span(), uint64_t(bit), int(bps)) : 0;
        return bps > 0 ? double(raw) / maxval : 0;
    };
    std::vector<double> out(n);
    for (size_t j = 0; j < n; ++j) {
        const double s0 = sample(below, j);
        const double s = fraction > 0 ? s0 + fraction * (sample(above, j) - s0) : s0;
        // Spreads the sample over its Range pair: 0.25 in a range of -1 to 1 gives -0.5.
        out[j] = (*range)[2 * j] + s * ((*range)[2 * j + 1] - (*range)[2 * j]);
    }
    return out;
}

std::optional<std::vector<double>> readPDFFunction(const PDFDocument2& doc, const PDFObj& function, double x,
                                                   PDFFunctionCache* cache) {
    return readFunction(doc, function, x, cache, 0);
}

std::optional<std::vector<double>> evaluatePDFFunctions(const PDFDocument2& doc, const PDFObj& functions, double x,
                                                        PDFFunctionCache* cache) {
    const PDFObj value = doc.resolve(functions);
    const PDFArray* list = value.asArray();
    // Passes the original object, not the resolved one, so that a reference still reaches the
    // cache.
    if (!list) return readPDFFunction(doc, functions, x, cache);
    std::vector<double> out;
    // Outputs are joined in array order: three functions of one output each give three values. A
    // function without a result adds nothing.
    for (const PDFObj& f : *list)
        if (const auto r = readPDFFunction(doc, f, x, cache)) out.insert(out.end(), r->begin(), r->end());
    if (out.empty()) return std::nullopt;
    return out;
}
