#pragma once
// Single-line text fields of the custom-drawn panels. The shell keeps a
// native edit control for typing and reports its text, focus, caret and
// selection as a FieldLiveState; panels draw the field from that record and
// their caches compare records to decide whether to rebuild.
//
// Caret and selection positions are UTF-16 code unit offsets, as the edit
// control reports them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

class WinAnnotGlyphAtlas;

struct FieldLiveState {
    std::string text;
    bool isEditing = false;
    std::optional<int64_t> caretPos;
    std::optional<int64_t> selStart;
    std::optional<int64_t> selEnd;  // exclusive

    bool operator==(const FieldLiveState&) const = default;
};

// Width in pixels of the text laid out in the UI font at pointSize x scale;
// 0 for an empty text.
float measureUIText(std::string_view text, float pointSize, float scale);

// Width of the first `count` UTF-16 units of the text (0 for a negative count,
// the whole text beyond its end). A surrogate pair cut in half measures as the
// part before it followed by U+FFFD.
float measureUITextPrefix(int64_t count, std::string_view text, float pointSize, float scale);

// Draws the field's white box and border (1.4-pixel accent while editing,
// 1-pixel grey otherwise), then, with an atlas, the selection band, the text
// inset 4 pixels and vertically centred, and the caret. The text is neither
// clipped nor scrolled.
void drawUITextField(std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs, float x, float y,
                     float w, float h, float pointSize, float scale, const FieldLiveState& state,
                     WinAnnotGlyphAtlas* atlas);
