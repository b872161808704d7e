#include "VeziDova/import/pdf/PDFJoinedForms.h"

#include <vector>

#include <unicode/uchar.h>

#include "base/Bidi.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

namespace {

// One character of the text and where its bytes lie.
struct Scalar {
    size_t begin = 0, end = 0;
    char32_t c = 0;
    bool breakBefore = false;  // a line break of the markup stands before it
};

void appendUnits(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

// The characters the layout asks a face for to draw a text: each Arabic
// letter in the form its neighbours join it into, or in its private joined
// form where it has no presentation forms, the alef of a lam-alef ligature
// drawn by the ligature.
std::u32string drawnCharacters(std::u16string_view units) {
    const std::u16string forms = base::bidi::shapeArabic(units);
    const std::vector<char32_t> privateForms = base::bidi::privateJoinedForms(units, forms);
    std::u32string out;
    for (size_t i = 0; i < forms.size();) {
        const size_t at = i;
        char32_t c = forms[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < forms.size() && forms[i] >= 0xDC00 && forms[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (forms[i++] - 0xDC00);
        if (c == base::bidi::kLigatureFiller) continue;
        out.push_back(at < privateForms.size() && privateForms[at] != 0 ? privateForms[at] : c);
    }
    return out;
}

std::u32string scalarsOf(std::u16string_view units) {
    std::u32string out;
    for (size_t i = 0; i < units.size();) {
        char32_t c = units[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

// Whether the layout draws the letters `letters` with the characters the
// page's word `written` is read as. A letter the page draws alone is often
// read as the letter itself, the face mapping it and its isolated form to
// one glyph: joining `written` gives that form, unless the page's other
// forms, joined again as letters, make the word be left as it is (ICU's
// joining reshapes a form of one block by its neighbours and takes those of
// the other as letters that join nothing, veh's among them); so a letter of
// `written` also matches its own isolated form.
bool drawnAlike(std::u16string_view written, std::u16string_view letters) {
    if (written == letters) return true;
    const std::u32string drawn = drawnCharacters(letters);
    if (drawnCharacters(written) == drawn) return true;
    const std::u32string page = scalarsOf(written);
    if (page.size() != drawn.size()) return false;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] == drawn[i]) continue;
        if (page[i] > 0xFFFF || u_getIntPropertyValue(UChar32(drawn[i]), UCHAR_DECOMPOSITION_TYPE) != U_DT_ISOLATED ||
            base::bidi::presentationFormLetters(drawn[i]) != std::u16string(1, char16_t(page[i])))
            return false;
    }
    return true;
}

// Which characters are spelt in letters. A candidate is a word (a run of
// characters other than white space) that holds a presentation form and
// draws alike in letters. The layout joins each line of a text as one, and
// leaves the whole line as it is stored when its forms are not what joining
// their letters gives (a word whose forms its letters do not join into): the
// candidates of a line are spelt in letters only when the whole line, so
// spelt, draws as its words do each on its own. (Joining never crosses white
// space; the line as the page wrote it is no measure, since its forms, read
// as letters to be joined, may be what makes the line be left as stored.)
std::vector<bool> spelt(const std::vector<Scalar>& scalars) {
    std::vector<bool> out(scalars.size(), false);
    const auto endsLine = [&](size_t k) { return scalars[k].breakBefore || scalars[k].c == U'\n'; };
    const auto unitsOf = [&](size_t b, size_t e) {
        std::u16string units;
        for (size_t k = b; k < e; ++k) appendUnits(units, scalars[k].c);
        return units;
    };
    struct Word {
        size_t begin, end;
        bool forms;
    };
    std::vector<Word> words;
    for (size_t lineBegin = 0; lineBegin < scalars.size();) {
        size_t lineEnd = lineBegin + 1;
        while (lineEnd < scalars.size() && !endsLine(lineEnd)) ++lineEnd;
        // The line in words and the white space between them.
        words.clear();
        for (size_t b = lineBegin; b < lineEnd;) {
            const bool space = base::isWhiteSpaceOrNewline(scalars[b].c);
            size_t e = b + 1;
            while (e < lineEnd && base::isWhiteSpaceOrNewline(scalars[e].c) == space) ++e;
            bool forms = false;
            for (size_t k = b; k < e && !space; ++k) forms = forms || base::bidi::isPresentationForm(scalars[k].c);
            words.push_back({b, e, forms});
            b = e;
        }
        std::u16string lineLetters;
        std::u32string wordsDrawn;
        bool any = false;
        for (const Word& w : words) {
            const std::u16string written = unitsOf(w.begin, w.end);
            std::u16string letters;
            if (w.forms)
                for (size_t k = w.begin; k < w.end; ++k) letters += base::bidi::presentationFormLetters(scalars[k].c);
            if (w.forms && drawnAlike(written, letters)) {
                for (size_t k = w.begin; k < w.end; ++k) out[k] = true;
                any = true;
            } else {
                letters = written;
            }
            lineLetters += letters;
            wordsDrawn += drawnCharacters(letters);
        }
        if (any && drawnCharacters(lineLetters) != wordsDrawn)
            for (size_t k = lineBegin; k < lineEnd; ++k) out[k] = false;
        lineBegin = lineEnd;
    }
    return out;
}

// Whether a text may hold presentation forms at all: in UTF-8, U+FB1D to
// U+FDFF start with 0xEF 0xAC to 0xB7, U+FE70 to U+FEFF with 0xEF 0xB9 to
// 0xBB (a quick test before the text is read character by character).
bool mayHoldForms(std::string_view text) {
    for (size_t i = text.find('\xEF'); i != std::string_view::npos && i + 1 < text.size();
         i = text.find('\xEF', i + 1)) {
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if ((second >= 0xAC && second <= 0xB7) || (second >= 0xB9 && second <= 0xBB)) return true;
    }
    return false;
}

void scan(std::string_view text, size_t begin, size_t end, bool breakBefore, std::vector<Scalar>& scalars) {
    for (size_t i = begin; i < end;) {
        const size_t at = i;
        const char32_t c = base::decodeUtf8(text, i);
        if (i <= at) i = at + 1;
        scalars.push_back({at, std::min(i, end), c, breakBefore && at == begin});
    }
}

std::string rebuilt(std::string_view text, const std::vector<Scalar>& scalars, const std::vector<bool>& letters) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    size_t pos = 0;
    for (size_t k = 0; k < scalars.size(); ++k) {
        if (!letters[k]) continue;
        out.append(text, pos, scalars[k].begin - pos);
        const std::u16string of = base::bidi::presentationFormLetters(scalars[k].c);
        out += base::utf16ToUtf8(of);
        pos = scalars[k].end;
    }
    out.append(text, pos, std::string_view::npos);
    return out;
}

std::string lettersOfText(std::string_view text) {
    if (!mayHoldForms(text)) return std::string(text);
    std::vector<Scalar> scalars;
    scan(text, 0, text.size(), false, scalars);
    return rebuilt(text, scalars, spelt(scalars));
}

std::string lettersOfHtml(std::string_view html) {
    if (!mayHoldForms(html)) return std::string(html);
    std::vector<Scalar> scalars;
    bool breakBefore = false;
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            size_t close = html.find('>', i);
            if (close == std::string_view::npos) close = html.size() - 1;
            const std::string_view tag = html.substr(i, close + 1 - i);
            if (tag.starts_with("<br")) breakBefore = true;
            i = close + 1;
            continue;
        }
        size_t next = html.find('<', i);
        if (next == std::string_view::npos) next = html.size();
        scan(html, i, next, breakBefore, scalars);
        breakBefore = false;
        i = next;
    }
    return rebuilt(html, scalars, spelt(scalars));
}

}  // namespace

std::string pdfLettersOfJoinedForms(std::string_view text) { return lettersOfText(text); }

std::string pdfHtmlLettersOfJoinedForms(std::string_view html) { return lettersOfHtml(html); }

void spellPDFJoinedFormsAsLetters(ImportDictList& records) {
    for (ImportDict& record : records) {
        const std::string* found = importDictString(record.find("text"));
        if (!found || !mayHoldForms(*found)) continue;
        const std::string text = *found;
        if (const std::string* html = importDictString(record.find("html")))
            if (std::string letters = lettersOfHtml(*html); letters != *html)
                record.set("html", JSONValue(std::move(letters)));
        if (std::string letters = lettersOfText(text); letters != text)
            record.set("text", JSONValue(std::move(letters)));
    }
}
