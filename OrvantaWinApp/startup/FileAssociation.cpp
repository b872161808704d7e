/*
 * Keeps the user's desktop entry and MIME package for workspace files in step with the running
 * program. A run first decides from where the executable lies and which data folders the system
 * searches whether to leave things alone, remove the per-user files or register. Registering
 * parses the stored files back into plain values, compares them with the wanted ones and rewrites
 * a file only when one of its values differs. The desktop's database tools run only after
 * something was written or removed. Reading and writing must stay inverse to each other, or every
 * start would see a difference and write again.
 */
#include "OrvantaWinApp/startup/FileAssociation.h"

#include <expat.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>

#include "base/AppLocalization.h"
#include "base/FileIO.h"
#include "base/SystemFacts.h"
#include "base/Unicode.h"
#include "base/UserFolder.h"
#include "base/Utf.h"

// POSIX leaves this declaration to the program. It is passed on so that the spawned tools inherit
// the current environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Registration and removal both find the files by these names alone, so a renamed constant would
// leave a file written under the former name behind.
constexpr const char* kDesktopFile = "orvanta-workspace.desktop";
constexpr const char* kMimeFile = "orvanta-workspace.xml";
// Both files are a few hundred bytes; a huge one is not ours and is replaced.
constexpr uint64_t kMaxAssociationFileBytes = 1 << 20;
// Counted in open elements: with 64 open, the next start tag stops the parse.
constexpr int kMaxXmlDepth = 64;

// Both sides are normalised to NFC, so a composed and a decomposed spelling of the same text count
// as equal. A missing value differs even from an empty wanted one, while a stored "Icon=" reads
// back as a present empty string and matches an empty icon.
bool sameText(const std::optional<std::string>& stored, const std::string& wanted) {
    return stored && base::toNFC(*stored) == base::toNFC(wanted);
}

// The string escapes of desktop entry values.
std::string escapeDesktopValue(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    // A leading blank would be taken for the space around "=".
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// Undoes escapeDesktopValue. A lone backslash at the end is kept, and an unknown escape keeps both
// of its characters, so "\q" stays "\q".
std::string unescapeDesktopValue(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += s[i];
        }
    }
    return out;
}

// Works in a single pass, so the ampersands it produces are not escaped again. The apostrophe
// stays as it is, which is valid in element text and in double-quoted attributes.
std::string xmlEscaped(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Nothing is returned for invalid UTF-8 as well as for a failed read. The caller then has no
// stored values to compare, which makes the wanted ones differ and the file get rewritten.
std::optional<std::string> readSmallFile(const fs::path& path) {
    auto bytes = base::readFile(path, kMaxAssociationFileBytes);
    if (!bytes || !base::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

// State shared by the expat callbacks through the user data pointer. The stack holds the names of
// the open elements, and its size is the current depth. ourTypeDepth means something only while
// inOurType is true.
struct MimeReader {
    MimePackageValues values;
    std::vector<std::string> stack;
    bool inOurType = false;
    int ourTypeDepth = -1;
    bool inPlainComment = false;
    std::string commentText;
    bool failed = false;
    XML_Parser parser = nullptr;

    void stop() {
        failed = true;
        // XML_FALSE makes the stop final rather than resumable. Expat may still deliver a callback
        // or two afterwards, so the failed flag, not the collected values, decides the result.
        XML_StopParser(parser, XML_FALSE);
    }
};

// Collects only direct children of our mime-type element. With mime-info at depth 1 and mime-type
// at depth 2, comment and glob count at depth 3 and anything nested deeper is ignored. The parser
// does no namespace processing, so names, including "xml:lang", are compared exactly as written in
// the file.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& r = *static_cast<MimeReader*>(data);
    if (static_cast<int>(r.stack.size()) >= kMaxXmlDepth) return r.stop();
    r.stack.emplace_back(name);
    const std::string_view n = name;
    const auto attr = [&](std::string_view key) -> const char* {
        for (size_t i = 0; attrs[i]; i += 2)
            if (key == attrs[i]) return attrs[i + 1];
        return nullptr;
    };
    if (n == "mime-type" && !r.inOurType) {
        const char* type = attr("type");
        if (type && std::string_view(type) == kWorkspaceMimeType) {
            r.inOurType = true;
            r.ourTypeDepth = static_cast<int>(r.stack.size());
        }
    } else if (r.inOurType && static_cast<int>(r.stack.size()) == r.ourTypeDepth + 1) {
        // A comment with a language is a translation; only the one without is compared with the
        // description.
        if (n == "comment" && !attr("xml:lang")) {
            r.inPlainComment = true;
            r.commentText.clear();
        } else if (n == "glob") {
            if (const char* pattern = attr("pattern")) r.values.globs.emplace_back(pattern);
        }
    }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto& r = *static_cast<MimeReader*>(data);
    if (r.inPlainComment) {
        r.values.comment = r.commentText;
        r.inPlainComment = false;
    }
    // Must run before the pop: the depth recorded at the start tag included the element itself.
    if (r.inOurType && static_cast<int>(r.stack.size()) == r.ourTypeDepth) r.inOurType = false;
    if (!r.stack.empty()) r.stack.pop_back();
}

// Expat may hand over one text in several pieces, for example around "&amp;", so they are appended
// and stored only at the end tag.
void XMLCALL onText(void* data, const XML_Char* s, int len) {
    auto& r = *static_cast<MimeReader*>(data);
    if (r.inPlainComment && len > 0) r.commentText.append(s, static_cast<size_t>(len));
}

// No document type: it is the door to entity expansion, and our files have none.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<MimeReader*>(data)->stop();
}

// Runs a desktop database tool when it is installed; its output is not ours to show.
void runQuietly(const std::vector<std::string>& argv) {
    // The pointers borrow from argv, which must outlive the spawn. The closing null ends the list
    // as the exec family requires.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Looked up through PATH. When the spawn fails there is no child to wait for, and registration
    // does not depend on the tool.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        // Blocks until the tool ends, so no zombie remains. A wait interrupted by a signal is
        // repeated, and the exit status is ignored.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void notifyDesktop(const fs::path& dataHome) {
    runQuietly({"update-mime-database", (dataHome / "mime").string()});
    runQuietly({"update-desktop-database", (dataHome / "applications").string()});
}

}  // namespace

// Returns the pairs of the [Desktop Entry] group in file order, duplicates included; other groups,
// comments and lines without "=" are skipped. Each line is split at its first "=", so an Exec
// value may contain more of them.
std::vector<std::pair<std::string, std::string>> readDesktopEntryValues(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    bool inEntry = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inEntry || eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (key.empty()) continue;
        // Unescaping comes after the blanks around "=" are trimmed. That way a value written as
        // "\sA" comes back as " A" with its leading blank intact.
        out.emplace_back(std::string(key), unescapeDesktopValue(value));
    }
    return out;
}

// Yields nothing for malformed, too deep or oversized text and for a document type; values
// gathered before the failure are dropped.
std::optional<MimePackageValues> readMimePackage(std::string_view text) {
    if (text.size() > kMaxAssociationFileBytes) return std::nullopt;
    MimeReader reader;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) return std::nullopt;
    reader.parser = parser;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // The size check above keeps the length well within int. XML_TRUE marks this as the whole
    // document, so an unclosed element is an error.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!ok || reader.failed) return std::nullopt;
    return reader.values;
}

// Quotes the path for the Exec key: /opt/a$b/50%/x becomes "/opt/a\$b/50%%/x" %f. The field code
// stays outside the quotes, where the launcher replaces it with the opened file. This is the value
// before escapeDesktopValue, which doubles the backslashes once more in the file.
std::string desktopExecValue(const std::string& executable) {
    std::string quoted = "\"";
    for (const char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';  // a literal percent sign is doubled
    }
    return quoted + "\" %f";
}

// Returns how many of five values were renewed: description, icon, command and the two patterns.
// With no files stored and both patterns wanted that is 5; if only the icon changed, the desktop
// entry alone is rewritten and the result is 1.
int registerFileAssociationAt(const fs::path& dataHome, const AssociationValues& values,
                              const std::function<void(const fs::path&)>& notify) {
    const fs::path desktopPath = dataHome / "applications" / kDesktopFile;
    const fs::path mimePath = dataHome / "mime" / "packages" / kMimeFile;

    StoredAssociation stored;
    if (const auto text = readSmallFile(desktopPath)) {
        // The last of duplicate keys wins.
        for (auto& [key, value] : readDesktopEntryValues(*text)) {
            if (key == "Name") stored.name = value;
            else if (key == "Name[ja]") stored.nameJa = value;
            else if (key == "Icon") stored.icon = value;
            else if (key == "Exec") stored.exec = value;
        }
    }
    if (const auto text = readSmallFile(mimePath)) {
        if (const auto mime = readMimePackage(*text)) {
            stored.comment = mime->comment;
            for (const auto& g : mime->globs) {
                stored.orvPattern = stored.orvPattern || g == "*.orv";
                stored.riduPattern = stored.riduPattern || g == "*.ridu";
            }
        }
    }

    // A stored Japanese name that is no longer wanted is a difference too, so the rewrite drops
    // it.
    const bool nameDiffers = !sameText(stored.name, values.description) ||
                             (values.descriptionJa.empty() ? stored.nameJa.has_value()
                                                           : !sameText(stored.nameJa, values.descriptionJa));
    const bool commentDiffers = !sameText(stored.comment, values.description);
    const bool iconDiffers = !sameText(stored.icon, values.icon);
    const bool execDiffers = !sameText(stored.exec, values.command);
    // Differs in both directions: a stored pattern that is not wanted also causes a rewrite, which
    // leaves it out.
    const bool orvDiffers = values.orvPattern != stored.orvPattern;
    const bool riduDiffers = values.riduPattern != stored.riduPattern;

    bool desktopWritten = false, mimeWritten = false;
    std::error_code ec;
    // The file is built anew from the wanted values, so keys added by hand are lost. A failure to
    // create the folder is not checked here; it shows as a failed write, which keeps the values
    // out of the count.
    if (nameDiffers || iconDiffers || execDiffers) {
        fs::create_directories(desktopPath.parent_path(), ec);
        const std::string text = "[Desktop Entry]\nType=Application\nName=" + escapeDesktopValue(values.description) +
                                 (values.descriptionJa.empty()
                                      ? std::string()
                                      : "\nName[ja]=" + escapeDesktopValue(values.descriptionJa)) +
                                 "\nIcon=" + escapeDesktopValue(values.icon) +
                                 "\nExec=" + escapeDesktopValue(values.command) +
                                 "\nMimeType=" + kWorkspaceMimeType + ";\nNoDisplay=true\nTerminal=false\n";
        desktopWritten = base::writeFileAtomically(desktopPath, text);
    }
    if (commentDiffers || orvDiffers || riduDiffers) {
        fs::create_directories(mimePath.parent_path(), ec);
        std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"" + std::string(kWorkspaceMimeType) + "\">\n"
            "    <comment>" + xmlEscaped(values.description) + "</comment>\n";
        if (!values.descriptionJa.empty())
            text += "    <comment xml:lang=\"ja\">" + xmlEscaped(values.descriptionJa) + "</comment>\n";
        if (values.orvPattern) text += "    <glob pattern=\"*.orv\"/>\n";
        if (values.riduPattern) text += "    <glob pattern=\"*.ridu\"/>\n";
        text += "  </mime-type>\n</mime-info>\n";
        mimeWritten = base::writeFileAtomically(mimePath, text);
    }
    // The description lives in both files; it counts once.
    int written = 0;
    if ((nameDiffers && desktopWritten) || (commentDiffers && mimeWritten)) ++written;
    if (iconDiffers && desktopWritten) ++written;
    if (execDiffers && desktopWritten) ++written;
    if (orvDiffers && mimeWritten) ++written;
    if (riduDiffers && mimeWritten) ++written;
    // Comes after both writes, so the tools run once and see both files.
    if (written > 0 && notify) notify(dataHome);
    return written;
}

// For /opt/x/bin/app the prefix is /opt/x, and without the installed entry under
// /opt/x/share/applications nothing is touched. If a system data folder holds that entry as well,
// the per-user one is redundant and is to be removed. Otherwise the program registers itself. A
// lookup error counts as an absent file.
AssociationPlanWin planFileAssociationWin(const fs::path& executable, const std::vector<fs::path>& systemDataDirs) {
    std::error_code ec;
    const fs::path prefix = executable.parent_path().parent_path();
    if (executable.empty() || !fs::is_regular_file(prefix / "share" / "applications" / kInstalledDesktopFile, ec))
        return AssociationPlanWin::leaveAlone;
    for (const fs::path& dir : systemDataDirs)
        if (fs::is_regular_file(dir / "applications" / kInstalledDesktopFile, ec))
            return AssociationPlanWin::removeRunTimeEntry;
    return AssociationPlanWin::registerHere;
}

// An unset and an empty variable both give the two default folders. Order is kept: "/a::b:/c"
// gives /a and /c.
std::vector<fs::path> systemDataDirsWin() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string_view rest = value && *value ? value : "/usr/local/share/:/usr/share/";
    std::vector<fs::path> dirs;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // Relative entries are invalid by the base directory rules.
        if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return dirs;
}

bool removeFileAssociationAt(const fs::path& dataHome) {
    std::error_code ec;
    // Both removals run before the results are combined; a short-circuit "or" over the calls would
    // leave the second file in place. A file that does not exist gives false without an error.
    const bool desktop = fs::remove(dataHome / "applications" / kDesktopFile, ec);
    const bool mime = fs::remove(dataHome / "mime" / "packages" / kMimeFile, ec);
    return desktop || mime;
}

void registerFileAssociationWin(const std::optional<std::string>& resourceDir) {
    const fs::path exe = base::executablePath();
    if (exe.empty()) {
        std::cout << "OrvantaWinApp: 関連付け登録スキップ(exeパス取得失敗)\n";
        return;
    }
    const AssociationPlanWin plan = planFileAssociationWin(exe, systemDataDirsWin());
    // Ends here before the per-user folder is even located, so such a run neither writes nor
    // removes anything.
    if (plan == AssociationPlanWin::leaveAlone) return;
    // A run whose settings live elsewhere (scenario runs) leaves the user's
    // desktop alone.
    if (base::perUserFolderOverride()) return;
    // Only a real data folder of the user holds an association; the private
    // fallback under the temporary folder is nothing the desktop reads.
    const base::PerUserFolder folder = base::locatePerUserFolder(
        [](const char* name) { return std::getenv(name); }, fs::path(), fs::path("/nonexistent"), 0);
    if (folder.inSharedTemp) return;
    if (plan == AssociationPlanWin::removeRunTimeEntry) {
        // The data home is the parent of the program's own per-user folder. The tools run only if
        // a file was really removed, so later starts do not launch them again.
        if (removeFileAssociationAt(folder.path.parent_path())) notifyDesktop(folder.path.parent_path());
        return;
    }
    AssociationValues values;
    // Both languages, whichever this run speaks: the desktop picks.
    values.description = "Orvanta workspace";
    values.descriptionJa = "Orvanta ワークスペース";
    const fs::path installedIcon =
        exe.parent_path().parent_path() / "share" / "icons" / "hicolor" / "64x64" / "apps" / "orvanta.png";
    std::error_code ec;
    // Prefers the icon installed under the executable's prefix, then the one among the resources.
    // With neither, the icon is empty and still compares equal on the next start.
    values.icon = fs::is_regular_file(installedIcon, ec) ? installedIcon.string()
                  : resourceDir ? (fs::path(*resourceDir) / "Resources" / "AppIcon.png").string()
                                : std::string();
    values.command = desktopExecValue(exe.string());
    values.orvPattern = values.riduPattern = true;
    // The message appears only when a value was renewed; an unchanged association stays silent.
    if (registerFileAssociationAt(folder.path.parent_path(), values, notifyDesktop) > 0)
        std::cout << "OrvantaWinApp: .orv/.ridu の関連付けを登録しました(HKCU) exe=" << exe.string() << "\n";
}
