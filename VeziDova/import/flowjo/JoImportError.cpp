/*
 * Builds the errors of the .jo import: a named factory passes kind and payload to the private
 * constructor, which turns them into the message given to the base class.
 */
#include "VeziDova/import/flowjo/JoImportError.h"

#include <utility>

namespace {

std::string describe(JoImportError::Kind kind, const std::string& payload) {
    switch (kind) {
        case JoImportError::Kind::truncated:
            return "ファイルが途中で終わっています: " + payload;
        case JoImportError::Kind::unsupported:
            return "未対応の構造です: " + payload;
        case JoImportError::Kind::notJoFile:
            break;
    }
    return "FlowJo の .jo ファイルではありません(先頭が \"FlowJo\" ではない)";
}

}  // namespace

// The base class is initialised before the members, so describe reads the payload before it is
// moved into payload_.
JoImportError::JoImportError(Kind kind, std::string payload)
    : base::LocalizedError(describe(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

JoImportError JoImportError::truncated(std::string payload) { return {Kind::truncated, std::move(payload)}; }
JoImportError JoImportError::unsupported(std::string payload) { return {Kind::unsupported, std::move(payload)}; }
JoImportError JoImportError::notJoFile() { return {Kind::notJoFile, {}}; }
