#pragma once
// The text recognition engine's entry points (Tesseract and its image
// library). They live in a library of their own, which the native layer
// loads the first time something is recognised: the engine pulls in some
// forty libraries that every program would otherwise map and relocate at
// start-up, recognising or not.
//
// Flat C functions: nothing is thrown across them, and the words they hand
// out are freed with orvOcrEngineFreeWords.

#include <cstdint>

extern "C" {

// One word as the engine read it: UTF-8 text as the engine gives it (not
// repaired), its box in image pixels, and whether it begins a line.
struct OrvOcrWord {
    char* text;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t beginsLine;
};

// Recognises the words of a width × height RGB image (rows of width × 3
// bytes) with the engine's data for `languages` ("jpn+eng") in
// `dataDirectory`. 1 on success with the words in reading order (null and
// 0 when there are none); 0 when the engine cannot start or recognition
// fails. Any number of threads may call it; each keeps its own engine.
int32_t orvOcrEngineRecognize(const uint8_t* rgb, uint32_t width, uint32_t height, const char* languages,
                              const char* dataDirectory, OrvOcrWord** words, int32_t* count) noexcept;
using OrvOcrEngineRecognizeFn = decltype(&orvOcrEngineRecognize);

void orvOcrEngineFreeWords(OrvOcrWord* words, int32_t count) noexcept;
using OrvOcrEngineFreeWordsFn = decltype(&orvOcrEngineFreeWords);

}  // extern "C"
