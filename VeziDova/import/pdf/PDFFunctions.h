#pragma once
// PDF functions of one input: sampled (type 0), exponential (2), stitching (3)
// and PostScript calculator (4), and arrays of them as the concatenation of
// their outputs. Shadings and Separation/DeviceN tints call them a few dozen
// times per object; a page's cache keeps each function object's decoded data
// and parsed program so that neither is redone per call.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VeziDova/import/pdf/PDFFunction4.h"
#include "VeziDova/import/pdf/PDFObj.h"

class PDFDocument2;

// Stitching functions may refer back to themselves; deeper nesting gives no result.
inline constexpr int kMaxPDFFunctionNesting = 16;

// Function objects read once per page, by object number.
class PDFFunctionCache {
public:
    struct Entry {
        PDFObj value;                       // resolved
        std::optional<PDFBytes> data;       // decoded stream data, types 0 and 4
        std::shared_ptr<const PDFFunction4::Program> program;
    };
    const Entry& entry(const PDFDocument2& doc, int64_t number);
    // Function objects read so far, each once.
    size_t size() const { return entries_.size(); }

private:
    std::unordered_map<int64_t, Entry> entries_;
};

std::optional<std::vector<double>> readPDFFunction(const PDFDocument2& doc, const PDFObj& function, double x,
                                                   PDFFunctionCache* cache = nullptr);
std::optional<std::vector<double>> evaluatePDFFunctions(const PDFDocument2& doc, const PDFObj& functions, double x,
                                                        PDFFunctionCache* cache = nullptr);
std::optional<std::vector<double>> evaluateSampledPDFFunction(const PDFDocument2& doc, const PDFObj& stream,
                                                              const PDFDict& dict, double x, double d0, double d1,
                                                              PDFFunctionCache* cache = nullptr);
std::optional<std::vector<double>> pdfNumberArray(const PDFDict& dict, std::string_view key, const PDFDocument2& doc);
std::optional<std::vector<int64_t>> pdfIntegerArray(const PDFDict& dict, std::string_view key,
                                                    const PDFDocument2& doc);
uint64_t readSampleBits(std::span<const uint8_t> bytes, uint64_t bitOffset, int bitCount);
