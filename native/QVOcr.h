#pragma once
// Text recognition: the lines of text in an RGBA image, each with the
// rectangle it occupies. On this platform the engine is Tesseract with the
// English and Japanese data, one engine per calling thread.
//
// Flat functions in the manner of QVNative.h: no exceptions cross them, and
// the memory they hand out is freed with qvOcrFreeLines. Nothing is written to
// the console; failure shows only in the result.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// One recognised line. `text` is NUL-terminated UTF-8 and never empty; the
// rectangle, in image pixels with y downward, is the union of the boxes of the
// line's words.
struct QVOcrLine {
    char* text;
    double x;
    double y;
    double w;
    double h;
};

// Recognises the text of a width x height image of straight-alpha RGBA bytes
// (rows of width × 4 bytes, top row first). Both outputs are set to null and
// 0 first. Returns 1 on success, with the lines in reading order in one
// array (left null and 0 when no text was found); 0 on failure: a null image
// or output, a side of 0 or beyond the engine's range, an engine that cannot
// be started for the user's languages, or a failed recognition.
//
// Blocks until recognition ends, so it belongs on a worker thread. Any number
// of threads may call it at once; each keeps its own engine, made on its first
// call and reused.
int32_t qvOcrRecognize(const uint8_t* rgba, uint32_t width, uint32_t height, QVOcrLine** lines,
                       int32_t* count) noexcept;

// Frees each line's text, then the array. A null array is left alone.
void qvOcrFreeLines(QVOcrLine* lines, int32_t count) noexcept;

}  // extern "C"

// Inside the native layer, reachable for tests; the core does not use these.
namespace TextRecognition {

// Largest image side the engine accepts (its coordinates are 16-bit).
inline constexpr uint32_t kMaxSide = 32767;
// Largest pixel count the engine's image library allocates.
inline constexpr uint64_t kMaxPixels = 400000000;

// The engine's language list for the user's preferred languages (most
// preferred first, tags like "ja-JP"): Japanese first when the interface
// would be Japanese (the first language begins with "ja", or there is none),
// English first otherwise.
std::string languagesFor(const std::vector<std::string>& preferredLanguages);

// The folder of the engine's language data: TESSDATA_PREFIX (or its
// "tessdata" subfolder) when it holds the first language's data, else the
// first of the system's usual folders that does. `prefix` is the value of
// TESSDATA_PREFIX (null when unset). Empty when no folder has the data.
std::string dataDirectoryFor(const char* prefix, const std::string& languages);

// The text of a line from its words in order: words are joined by one space,
// except where both sides of the gap are ideographs, kana or full-width forms,
// which Japanese writes without spaces.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace TextRecognition
