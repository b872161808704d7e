#pragma once
// The error of the .jo import and of the workspace import entry. Its texts are
// fixed Japanese texts, not looked up in the string table.

#include <string>

#include "base/LocalizedError.h"

class JoImportError : public base::LocalizedError {
public:
    enum class Kind {
        truncated,    // payload: what was being read and where
        unsupported,  // payload: the structure or encoding that is not supported
        notJoFile,
    };

    static JoImportError truncated(std::string payload);
    static JoImportError unsupported(std::string payload);
    static JoImportError notJoFile();

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    bool operator==(const JoImportError& o) const { return kind_ == o.kind_ && payload_ == o.payload_; }

private:
    JoImportError(Kind kind, std::string payload);

    Kind kind_;
    std::string payload_;
};
