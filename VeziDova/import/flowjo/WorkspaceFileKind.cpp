/*
 * Tells the kind of a workspace file from its leading bytes and turns it into JSON text or a
 * decoded workspace. Both functions below start from that kind: one picks the converter by it, the
 * other runs the conversion just for the two FlowJo kinds and hands the resulting text to the JSON
 * decoder.
 */
#include "VeziDova/import/flowjo/WorkspaceFileKind.h"

#include <exception>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/model/JSONCoding.h"
#include "base/Utf.h"

WorkspaceFileKind WorkspaceFileKind::detect(std::string_view bytes) {
    if (JoWorkspace::hasMagic(bytes)) return jo;
    // The bytes EF BB BF 20 3C give wsp: four are skipped and the fifth is "<".
    for (size_t i = 0; i < bytes.size() && i < 8; ++i) {
        switch (static_cast<uint8_t>(bytes[i])) {
            case '\t':
            case '\n':
            case '\r':
            case ' ':
            case 0xEF:
            case 0xBB:
            case 0xBF:
                continue;
            case '<':
                return wsp;
            default:
                return ridu;
        }
    }
    return ridu;
}

const char* WorkspaceFileKind::name() const {
    switch (value_) {
        case wsp:
            return "wsp";
        case jo:
            return "jo";
        case ridu:
            break;
    }
    return "ridu";
}

std::string workspaceJSONFromFileData(std::string_view bytes, const ImportProgress& progress) {
    switch (WorkspaceFileKind::detect(bytes)) {
        case WorkspaceFileKind::jo:
            return JoWorkspace::convert(bytes, progress);
        case WorkspaceFileKind::wsp:
            // The XML parser takes UTF-8 and ignores a declared encoding, so other bytes are read
            // as Latin-1, where each byte is a character.
            if (base::isValidUtf8(bytes)) return WspConverter::convert(bytes, progress);
            return WspConverter::convert(base::latin1ToUtf8(bytes), progress);
        case WorkspaceFileKind::ridu:
            break;
    }
    if (!base::isValidUtf8(bytes)) throw JoImportError::unsupported("UTF-8 として読めないワークスペースファイル");
    return std::string(bytes);
}

WorkspaceFileDecoding decodeWorkspaceData(std::string_view bytes) {
    WorkspaceFileDecoding result;
    std::string converted;
    if (WorkspaceFileKind::detect(bytes) != WorkspaceFileKind::ridu) {
        try {
            converted = workspaceJSONFromFileData(bytes);
        } catch (const std::exception& e) {
            result.importFailed = true;
            result.error = e.what();
            return result;
        }
        // The view now points into converted, which is declared outside this block so that it
        // outlives the decoding below.
        bytes = converted;
    }
    try {
        result.workspace = RiduCodec::decode(bytes);
    } catch (const coding::DecodingError& e) {
        result.error = e.what();
        result.keyPath = e.path;
    }
    return result;
}
