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

// A tree that can be written as a document: top level an object or an array and
// every number finite.
bool isValidJSONDocument(const JSONValue& value);
