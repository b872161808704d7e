// Metafiles come from other programs through the clipboard: arbitrary bytes
// behind a valid header walked through every record handler, and the same
// bytes as a whole file when they carry a header of their own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "platform/EmfFormat.h"
#include "platform/HeadlessDriver.h"

namespace {

HENHMETAFILE metafileOf(std::vector<uint8_t> bytes) {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    std::memcpy(bytes.data() + emf::header::kBytes, &size, 4);
    return SetEnhMetaFileBits(size, bytes.data());
}

// A header of 960 device units over 254 mm, the input as its records.
std::vector<uint8_t> withHeader(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(emf::header::kSize, 0);
    const uint32_t fields[][2] = {{0, emf::EMR_HEADER}, {4, emf::header::kSize}, {16, 960},   {20, 960},
                                  {32, 25400},           {36, 25400},              {40, emf::kSignature}};
    for (const auto& [at, v] : fields) std::memcpy(out.data() + at, &v, 4);
    out.insert(out.end(), data, data + size);
    while (out.size() % 4) out.push_back(0);
    const uint32_t eof[] = {emf::EMR_EOF, emf::kEofRecordSize, 0, 16, emf::kEofRecordSize};
    const auto* e = reinterpret_cast<const uint8_t*>(eof);
    out.insert(out.end(), e, e + sizeof eof);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::HeadlessDriver driver;
    if (size > (1u << 20)) return 0;
    if (const HENHMETAFILE h = metafileOf(withHeader(data, size))) {
        emfAnnotationsOfMetafileWin(h);
        DeleteEnhMetaFile(h);
    }
    if (size >= emf::header::kSize + emf::kEofRecordSize) {
        if (const HENHMETAFILE h = metafileOf(std::vector<uint8_t>(data, data + size))) {
            emfAnnotationsOfMetafileWin(h);
            DeleteEnhMetaFile(h);
        }
    }
    return 0;
}
