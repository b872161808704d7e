/*
 * Moves the editor's matrix between the gComp globals, JSON files and the instrument's preset.
 * Export gathers the globals into a preset, encodes it and only then touches the store and the
 * disk. Import reads and checks the whole file before it takes an undo snapshot, copies the
 * coefficients and commits them through CompMatrixEdits. Outcome messages go through showStatus,
 * which stores the text and redraws the editor.
 */
#include "OrvantaWinApp/compensation/CompMatrixFile.h"

#include <chrono>
#include <system_error>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompMatrixEdits.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "base/AppLocalization.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "base/IsoTime.h"
#include "base/Unicode.h"

namespace {

void showStatus(const std::string& text) {
    gCompStatusText = text;
    rebuildCompEditorChromeWin();
    if (const HWND hwnd = gCompHwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// Only a regular file, and only up to the cap: the path came from a dialog
// and may name a pipe or a huge file.
std::optional<std::string> readMatrixFile(const std::string& path) {
    std::error_code ec;
    const auto file = base::ReadOnlyFile::openRegular(path, ec);
    if (!file) return std::nullopt;
    // Asking for one byte beyond the cap tells a file of exactly 16777216 bytes, which passes,
    // from a larger one, which is refused without being read to its end.
    auto bytes = file->read(0, kCompMatrixFileMaxBytes + 1, ec);
    if (!bytes || bytes->size() > kCompMatrixFileMaxBytes) return std::nullopt;
    return bytes;
}

// The first index whose upper-cased name equals the upper-cased name.
std::optional<size_t> indexOfName(const std::vector<std::string>& upperNames, const std::string& name) {
    // The caller passes upperNames already upper-cased; only the searched name is converted here.
    const std::string upper = base::toUpper(name);
    for (size_t i = 0; i < upperNames.size(); ++i)
        if (upperNames[i] == upper) return i;
    return std::nullopt;
}

// Copies every coefficient whose row and column channels the file has; the
// rest of the matrix, and entries outside either matrix, stay.
void copyByName(const CompMath::CompPreset::SpilloverJSON& file) {
    std::vector<std::string> upperNames;
    upperNames.reserve(file.names.size());
    for (const std::string& name : file.names) upperNames.push_back(base::toUpper(name));
    const docfield::Strings& names = gCompSpillNames;
    // mapped[i] is the file's index for the editor's channel i, or none. With editor names A, B, C
    // and file names C, A it holds 1, none, 0, so mat[0][2] is taken from file.mat[1][0], while
    // row and column B keep their values.
    std::vector<std::optional<size_t>> mapped;
    mapped.reserve(names.size());
    for (const std::string& name : names) mapped.push_back(indexOfName(upperNames, name));

    // This writes straight into gCompMat, so the caller must have pushed the undo snapshot before.
    docfield::Matrix& mat = gCompMat;
    // Both name count and matrix size bound the loops, since names and rows need not agree in
    // number on either side.
    for (size_t i = 0; i < names.size() && i < mat.size(); ++i) {
        if (!mapped[i] || *mapped[i] >= file.mat.size()) continue;
        const std::vector<double>& fileRow = file.mat[*mapped[i]];
        for (size_t k = 0; k < names.size() && k < mat[i].size(); ++k)
            if (mapped[k] && *mapped[k] < fileRow.size()) mat[i][k] = fileRow[*mapped[k]];
    }
}

}  // namespace

// The time is passed in rather than read here, so the same editor state and the same time give the
// same preset.
CompMath::CompPreset makeCompPresetFromEditorWin(const std::string& savedAt) {
    CompMath::CompPreset preset;
    preset.savedAt = savedAt;
    const docfield::Fingerprints& fingerprints = gFileFingerprint;
    if (const auto fp = fingerprints.find(gCompFileId.get()); fp != fingerprints.end()) {
        preset.cyt = fp->second.cytometer;
        preset.cytsn = fp->second.serial;
        // Keys count from 1 while the vector counts from 0, so entry 0 goes under "$P1V".
        for (size_t n = 0; n < fp->second.parameterNames.size(); ++n)
            preset.pnvs["$P" + std::to_string(n + 1) + "V"] = fp->second.parameterNames[n];
    }
    preset.spillover = {gCompSpillNames, gCompMat};
    return preset;
}

std::optional<std::string> encodeCompMatrixFileWin(const CompMath::CompPreset& preset) {
    try {
        return writeJSON(preset.toJSON(), JSONWriteOptions{.sortedKeys = true, .pretty = true});
    } catch (const JSONEncodeError&) {
        // Only the encoder's own error turns into an empty result; any other exception passes on
        // to the caller.
        return std::nullopt;
    }
}

void exportCompMatrixJsonWin(HWND owner) {
    if (gCompSpillNames->empty()) return;
    const CompMath::CompPreset preset = makeCompPresetFromEditorWin(base::iso8601UTC(std::chrono::system_clock::now()));
    // Encoding comes before the preset is saved, so a matrix that cannot be written leaves the
    // stored preset alone. It also fixes the bytes before the dialog opens, and the file holds the
    // matrix as it was when the command was given.
    const std::optional<std::string> bytes = encodeCompMatrixFileWin(preset);
    if (!bytes) return;
    saveCompPresetForSampleWin(gCompFileId);
    const std::optional<std::string> path = askJSONSavePathWin(owner, "compensation_matrix.json");
    if (!path) return;
    if (base::writeFileAtomically(*path, *bytes))
        showStatus(AppLocalization::lookup("マトリクスを保存しました（プリセットにも反映）"));
    else
        showStatus(AppLocalization::lookup("保存エラー"));
}

void importCompMatrixJsonWin(HWND owner) {
    const std::optional<std::string> path = askJSONOpenPathWin(owner);
    if (!path) return;
    const std::optional<std::string> bytes = readMatrixFile(*path);
    // A failed read and a failed decode both end as an empty preset, so one check and one message
    // cover them.
    const std::optional<CompMath::CompPreset> preset = bytes ? CompMath::CompPreset::decode(*bytes) : std::nullopt;
    if (!preset || preset->spillover.names.empty() || preset->spillover.mat.empty()) {
        showStatus(AppLocalization::lookup("無効なマトリクスファイルです"));
        return;
    }
    // Pushed after the checks, so a refused file adds no undo step, and before copyByName, which
    // overwrites the matrix in place.
    pushCompUndoSnapshotWin();
    copyByName(preset->spillover);
    commitCompMatrixToAllSamplesWin();
    showStatus(AppLocalization::lookup("マトリクスを読み込みました"));
}

void saveCompPresetFromEditorWin() {
    // The result of the save chooses the message here, whereas exportCompMatrixJsonWin does not
    // look at it.
    if (saveCompPresetForSampleWin(gCompFileId))
        showStatus(AppLocalization::lookup("プリセットとして保存しました（次回同じ装置のFCS読込時に自動適用）"));
    else
        showStatus(AppLocalization::lookup("プリセットを保存できませんでした（このファイルには補正マトリクスまたは装置情報がありません）"));
}
