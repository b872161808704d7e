#pragma once
// The front door of every workspace file: its kind decided by content (never
// by name), and FlowJo workspaces turned into the program's own workspace JSON
// text, which the ordinary workspace decoder then reads like a saved file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/flowjo/FlowJoText.h"
#include "VeziDova/model/Workspace.h"

class WorkspaceFileKind {
public:
    enum Value : uint8_t {
        ridu,  // the program's own JSON workspace: anything not one of the two below
        wsp,   // FlowJo XML workspace
        jo,    // FlowJo binary workspace of the classic Mac version
    };

    constexpr WorkspaceFileKind(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // "FlowJo" at the start is jo; otherwise the first byte that is not a tab,
    // line break, space or byte-order-mark byte among the first eight decides:
    // "<" is wsp, anything else (or no such byte) ridu.
    static WorkspaceFileKind detect(std::string_view bytes);
    const char* name() const;

private:
    Value value_;
};

// The workspace JSON text of a file's bytes. An own workspace is returned as
// its text (JoImportError::unsupported when it is not UTF-8); FlowJo files
// are converted, their errors (JoImportError, WspConverterError,
// JSONEncodeError) passing through. Every error's what() is the text to show.
std::string workspaceJSONFromFileData(std::string_view bytes, const ImportProgress& progress = {});

// A workspace file's bytes decoded into the layout part of the model, the
// whole way from any kind: what opening a workspace file does after reading
// it. Never throws; a failure keeps its text for the user.
struct WorkspaceFileDecoding {
    std::optional<Workspace> workspace;
    bool importFailed = false;  // the FlowJo conversion failed (error holds its text)
    std::string error;          // the import's or the decoder's message
    std::string keyPath;        // where the decoder stopped, when it did
};
WorkspaceFileDecoding decodeWorkspaceData(std::string_view bytes);
