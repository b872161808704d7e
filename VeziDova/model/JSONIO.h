#pragma once
// Reading and writing JSON text.
//
// The reader is strict (RFC 8259: no comments, no trailing commas, no NaN or
// Infinity words), rejects ill-formed UTF-8, turns every number into a double
// and refuses numbers that overflow a double, and stops at a nesting depth
// instead of exhausting the stack. A key that occurs twice keeps its later value.
//
// The writer produces the workspace file's form: compact, UTF-8, "/" escaped as
// "\/", doubles in their shortest round-trip form with whole numbers written
// without a fraction. A NaN or infinite number anywhere fails the whole write.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "VeziDova/model/JSONValue.h"
#include "base/LocalizedError.h"

class JSONParseError : public base::LocalizedError {
public:
    JSONParseError(std::string message, size_t offset, std::string path)
        : base::LocalizedError(std::move(message)), offset(offset), path(std::move(path)) {}
    size_t offset;     // byte offset of the fault in the input
    std::string path;  // key path of the value being read, e.g. "layouts[0].annots[3].x"
};

class JSONEncodeError : public base::LocalizedError {
public:
    JSONEncodeError(std::string message, std::string path)
        : base::LocalizedError(std::move(message)), path(std::move(path)) {}
    std::string path;
};

struct JSONParseOptions {
    size_t maxDepth = 512;
};

struct JSONWriteOptions {
    bool sortedKeys = false;  // members of every object in byte order of their keys
    bool pretty = false;      // two-space indentation, "key" : value, one member per line
};

// Parses one JSON text; any JSON value may stand at the top level.
JSONValue parseJSON(std::string_view text, const JSONParseOptions& options = {});

// Writes a value; throws JSONEncodeError (naming the key path) on a non-finite number.
std::string writeJSON(const JSONValue& value, const JSONWriteOptions& options = {});
void appendJSON(std::string& out, const JSONValue& value, const JSONWriteOptions& options = {});

// Appends a JSON string literal for text (quotes included) in the writer's escaping.
void appendJSONString(std::string& out, std::string_view text);

// Compact JSON text handed on in pieces as it is written, so that a document
// far larger than what should be held at once (a workspace with its
// pictures) reaches its file without ever being whole in memory. The caller
// writes the punctuation between members; strings and values are written
// in the writer's form. An exception thrown by the sink or by a value passes
// out; what was handed on before stays handed on.
class JSONStream {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit JSONStream(Sink sink, size_t pieceBytes = size_t{1} << 20);

    void put(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= pieceBytes_) flush();
    }
    // "key":
    void putKey(std::string_view key);
    // A string literal; a long one goes out a piece at a time.
    void putString(std::string_view text);
    // Throws JSONEncodeError (the path inside the value) on a non-finite number.
    void putValue(const JSONValue& value);
    // Hands on what is buffered.
    void flush();

private:
    Sink sink_;
    size_t pieceBytes_;
    std::string buffer_;
};

// A tree that can be written as a document: top level an object or an array and
// every number finite.
bool isValidJSONDocument(const JSONValue& value);
