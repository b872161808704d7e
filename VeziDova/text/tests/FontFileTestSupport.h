/*
 * Supplies font tests with three kinds of font bytes: files installed on the machine, small sfnt
 * files put together byte by byte, and fonts built by a Python script. Python work takes one path:
 * an interpreter is looked up, the script is written into a scratch directory and run through the
 * shell, and its printed output or the files it leaves are read back into C++. The interpreter,
 * the FreeType probe and the built fixtures are kept in function-local statics, so later calls
 * reuse the first answer, failures included. Tests that need a tool put the matching REQUIRE macro
 * ahead of the code that uses it.
 */
#pragma once
// Helpers for the font file tests: installed fonts, fixture fonts made by
// fontTools at test time, and the independent readers (FreeType through
// ctypes, fontTools) that check what we write.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/codecs/tests/WriterTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fonttest {

using Bytes = std::vector<uint8_t>;

// Returns nullopt only when the file cannot be opened; an empty file gives an empty vector, so
// callers can tell the two apart.
inline std::optional<Bytes> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    // istreambuf_iterator hands over the raw characters. istream_iterator would skip whitespace,
    // dropping bytes such as 0x20 and 0x0A from the font.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Big-endian, as sfnt files store numbers: bytes 01 02 read as 0x0102 = 258. There is no range
// check, so at + 1 must lie inside b.
inline uint16_t be16(const Bytes& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
// Reads four bytes, so at + 3 must lie inside b. The high half is widened to uint32_t before the
// shift, because a uint16_t would be promoted to a signed int and values from 0x8000 up would not
// fit once shifted.
inline uint32_t be32(const Bytes& b, size_t at) { return (uint32_t{be16(b, at)} << 16) | be16(b, at + 2); }
// Takes a 32-bit value but keeps its low 16 bits: 0x12345 is written as 23 45.
inline void push16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
// High half first, so 0x00010000 becomes 00 01 00 00.
inline void push32(Bytes& b, uint32_t v) {
    push16(b, v >> 16);
    push16(b, v & 0xFFFF);
}

// One table for rawFont. The tag is copied as it stands, so it must be exactly four characters,
// padded with spaces where needed ("CFF "); any other length shifts the rest of the directory.
struct RawTable {
    std::string tag;
    Bytes data;
};

// An sfnt file laid out by hand, in the given order and without alignment, so
// the readers are tested against something other than our own writer.
inline Bytes rawFont(const std::string& version, const std::vector<RawTable>& tables) {
    // The version must be four bytes, such as "OTTO". One containing zero bytes has to be built
    // with an explicit length, since a plain literal would stop at the first zero.
    Bytes f(version.begin(), version.end());
    push16(f, static_cast<uint32_t>(tables.size()));
    // The three directory search hints (searchRange, entrySelector, rangeShift) are left at zero.
    push16(f, 0);
    push16(f, 0);
    push16(f, 0);
    // Data begins after the 12-byte header and one 16-byte record per table. With two tables of 10
    // and 6 bytes the first starts at 12 + 32 = 44, the second at 54, and the file ends at 60.
    auto offset = static_cast<uint32_t>(12 + 16 * tables.size());
    for (const auto& t : tables) {
        f.insert(f.end(), t.tag.begin(), t.tag.end());
        // The checksum is zero whatever the data, so these fonts suit only readers that do not
        // verify it.
        push32(f, 0);
        push32(f, offset);
        push32(f, static_cast<uint32_t>(t.data.size()));
        offset += static_cast<uint32_t>(t.data.size());
    }
    // Must visit the tables in the same order as the directory loop and add no padding, or the
    // offsets already written would point at the wrong bytes.
    for (const auto& t : tables) f.insert(f.end(), t.data.begin(), t.data.end());
    return f;
}

// The installed fonts the tests read (fonts-ipafont-gothic, fonts-dejavu-core,
// fonts-liberation2).
inline const char* const kInstalledFonts[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
};

// Those of kInstalledFonts that are there.
inline std::vector<std::filesystem::path> installedFonts() {
    std::vector<std::filesystem::path> out;
    for (const char* p : kInstalledFonts) {
        if (std::filesystem::exists(p)) out.emplace_back(p);
    }
    return out;
}

// Those of kInstalledFonts that are not there, one line each.
inline std::string missingFonts() {
    std::string out;
    for (const char* p : kInstalledFonts) {
        // The newline goes before each entry but the first, so the text has no trailing line
        // break. An empty result means that every font is present, which REQUIRE_INSTALLED_FONTS
        // relies on.
        if (!std::filesystem::exists(p)) out += std::string(out.empty() ? "" : "\n") + p + " is not installed";
    }
    return out;
}

// Debian's interpreter first: python3-fonttools installs for it, while a
// python3 earlier on PATH may be a separate installation without it.
inline const std::string& pythonWithFontTools() {
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            // Importing the module tests the interpreter and fontTools together: a missing python3
            // and a missing package both give a nonzero exit code, and the next candidate is
            // tried.
            if (testsupport::runShell(std::string(candidate) + " -c 'import fontTools' >/dev/null").exitCode == 0) {
                return std::string(candidate);
            }
        }
        // An empty string stands for "none found", and callers test for it.
        return std::string();
    }();
    return found;
}

// Needs a non-empty pythonWithFontTools(), since the command line starts with it. The script path
// and each argument are quoted separately, so spaces in them do not split an argument.
inline testsupport::ShellRun runPython(const testsupport::ScratchDir& dir, const std::string& name,
                                       const std::string& script, const std::vector<std::string>& args) {
    std::string path = dir.write(name, writertest::bytes(script));
    std::string cmd = pythonWithFontTools() + " " + testsupport::shellQuoted(path);
    for (const auto& a : args) cmd += " " + testsupport::shellQuoted(a);
    return testsupport::runShell(cmd);
}

// FreeType opens each file from memory, reports its glyph count and family
// name, and loads every glyph. One line per file:
//   glyphs=<n> bad=<glyphs that failed to load> family=<name>   or   error=<code>
inline const char* kFreeTypeScript = R"PY(
import ctypes, ctypes.util, sys
name = ctypes.util.find_library("freetype") or "libfreetype.so.6"
ft = ctypes.CDLL(name)
lib = ctypes.c_void_p()
assert ft.FT_Init_FreeType(ctypes.byref(lib)) == 0
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    buf = ctypes.create_string_buffer(data, len(data))
    face = ctypes.c_void_p()
    err = ft.FT_New_Memory_Face(lib, buf, ctypes.c_long(len(data)), ctypes.c_long(0), ctypes.byref(face))
    if err:
        print("error=%d" % err)
        continue
    # FT_FaceRec begins num_faces, face_index, face_flags, style_flags,
    # num_glyphs (FT_Long each), then family_name.
    longs = ctypes.cast(face, ctypes.POINTER(ctypes.c_long))
    ptrs = ctypes.cast(face, ctypes.POINTER(ctypes.c_char_p))
    n = longs[4]
    ft.FT_Set_Char_Size(face, 0, 16 * 64, 72, 72)
    bad = sum(1 for g in range(n) if ft.FT_Load_Glyph(face, g, 0) != 0)
    family = (ptrs[5] or b"").decode("latin-1")
    print("glyphs=%d bad=%d family=%s" % (n, bad, family))
    ft.FT_Done_Face(face)
)PY";

// The counts and the family mean something only when opened is true. raw keeps the script's output
// in either case, for use in failure messages.
struct FreeTypeFace {
    bool opened = false;
    int glyphs = 0;
    int bad = 0;
    std::string family;
    std::string raw;
};

inline bool haveFreeType() {
    // The emptiness test comes first so that no command is run without an interpreter. The same
    // interpreter is probed that runPython later uses, because another one might not find the
    // library.
    static const bool ok = !pythonWithFontTools().empty() &&
                           testsupport::runShell(pythonWithFontTools() +
                                                 " -c 'import ctypes; ctypes.CDLL(\"libfreetype.so.6\")' >/dev/null")
                                   .exitCode == 0;
    return ok;
}

// Loads the bytes with FreeType; opened is false when FreeType refuses them.
inline FreeTypeFace freeTypeLoad(const testsupport::ScratchDir& dir, const std::string& name, const Bytes& font) {
    FreeTypeFace f;
    std::string path = dir.write(name, font);
    // One path is passed, so the script prints one line for a face it could examine or one for an
    // error.
    auto r = runPython(dir, "ftload.py", kFreeTypeScript, {path});
    f.raw = r.output;
    if (r.exitCode != 0) return f;
    std::istringstream in(r.output);
    std::string glyphs, bad;
    // A refused font prints a single word such as "error=2", so reading the second word fails and
    // opened stays false. The prefix test turns away other output of two or more words.
    if (!(in >> glyphs >> bad) || glyphs.rfind("glyphs=", 0) != 0) return f;
    f.opened = true;
    // 7 and 4 are the lengths of "glyphs=" and "bad=": from "glyphs=12 bad=0 family=FixtureCID"
    // this takes 12 and 0.
    f.glyphs = std::stoi(glyphs.substr(7));
    f.bad = std::stoi(bad.substr(4));
    // The family is cut from the whole output instead of being read as a word, because names may
    // contain spaces: reading "DejaVu Sans" with >> would stop at "DejaVu".
    auto pos = r.output.find("family=");
    if (pos != std::string::npos) {
        f.family = r.output.substr(pos + 7);
        while (!f.family.empty() && (f.family.back() == '\n' || f.family.back() == '\r')) f.family.pop_back();
    }
    return f;
}

// Fixture fonts with CFF outlines, made by fontTools:
//   cid3.otf, cid0.otf  CID-keyed, 12 glyphs, two Font DICTs with local
//                       subroutines, global subroutines, FDSelect format 3 / 0,
//                       ROS Adobe-Japan1-6
//   seac.otf            as cid3.otf, glyph 5 an accented composite (endchar with 4 numbers)
//   named.otf           name-keyed, 7 glyphs
inline const char* kFixtureScript = R"PY(
import os, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect, PrivateDict, SubrsIndex
from fontTools.misc.psCharStrings import T2CharString

out = sys.argv[1]

def box(x0, y0, x1, y1):
    return [x0, y0, 'rmoveto', x1 - x0, 'hlineto', y1 - y0, 'vlineto', x0 - x1, 'hlineto']

def builder(names):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41 + i - 1: names[i] for i in range(1, len(names))})
    return fb

def finish(fb, names, family):
    fb.setupHorizontalMetrics({nm: (500 + 10 * i, 10 * i) for i, nm in enumerate(names)})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()

def cid(path, fdSelectFormat, seac=None):
    n = 12
    names = [".notdef"] + ["cid%05d" % i for i in range(1, n)]
    fb = builder(names)
    fb.setupCFF("FixtureCID", {"FullName": "Fixture CID", "Notice": "fixture notice"},
                {nm: T2CharStringPen(500, None).getCharString() for nm in names}, {})
    finish(fb, names, "FixtureCID")
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    gsubrs = cff.GlobalSubrs
    gsubrs.append(T2CharString(program=box(0, 0, 40, 40) + ['return']))
    fdarr = FDArrayIndex()
    for k in range(2):
        priv = PrivateDict()
        priv.BlueValues = [-10, 0, 500 + k, 510 + k]
        subrs = SubrsIndex()
        for j in range(3):
            subrs.append(T2CharString(program=box(100 * j + k, 100, 100 * j + 50 + k, 300 + 10 * j) + ['return'],
                                      private=priv, globalSubrs=gsubrs))
        priv.Subrs = subrs
        fd = FontDict()
        fd.Private = priv
        fd.FontName = "FixtureCID-FD%d" % k
        fdarr.append(fd)
    top.FDArray = fdarr
    sel = FDSelect()
    sel.format = fdSelectFormat
    sel.gidArray = [i % 2 for i in range(n)]
    top.FDSelect = sel
    top.ROS = ("Adobe", "Japan1", 6)
    top.CIDCount = n
    top.rawDict.pop("Private", None)
    del top.Private
    top.charset = names
    for i, nm in enumerate(names):
        if i == 0:
            prog = [500] + box(5, 5, 400, 600)
        elif i % 4:
            prog = [500 + 10 * i, (i % 3) - 107, 'callsubr']
        else:
            prog = [500 + 10 * i, -107, 'callgsubr']
        if seac is not None and i == seac:
            prog = [0, 0, 65, 66]
        prog = prog + ['endchar']
        top.CharStrings.charStrings[nm] = T2CharString(program=prog, private=fdarr[i % 2].Private, globalSubrs=gsubrs)
    fb.font.save(path)

def named(path):
    names = [".notdef", "A", "B", "C", "D", "E", "F"]
    fb = builder(names)
    css = {}
    for i, nm in enumerate(names):
        pen = T2CharStringPen(500 + 10 * i, None)
        pen.moveTo((10 * i, 0)); pen.lineTo((100 + 10 * i, 0)); pen.lineTo((100, 700)); pen.closePath()
        css[nm] = pen.getCharString()
    fb.setupCFF("FixtureNamed", {"FullName": "Fixture Named"}, css, {})
    finish(fb, names, "FixtureNamed")
    fb.font.save(path)

cid(os.path.join(out, "cid3.otf"), 3)
cid(os.path.join(out, "cid0.otf"), 0)
cid(os.path.join(out, "seac.otf"), 3, seac=5)
named(os.path.join(out, "named.otf"))
print("ok")
)PY";

// The fixture fonts, made once per test program; empty when fontTools is missing.
inline const std::map<std::string, Bytes>& fixtureFonts() {
    static const std::map<std::string, Bytes> fonts = [] {
        std::map<std::string, Bytes> out;
        if (pythonWithFontTools().empty()) return out;
        // Local to this initialiser, so the fonts are read into the map before it goes out of
        // scope.
        testsupport::ScratchDir dir;
        if (!dir.ok()) return out;
        const std::string outDir = dir.path().string();
        // outDir is the script's first argument, the directory it saves its four fonts in.
        auto r = runPython(dir, "fixtures.py", kFixtureScript, {outDir});
        // fontTools is known to import by now, so a failing script is reported as a test failure
        // and not as a missing tool. The empty map is then kept, so only the test that asked first
        // gets this message.
        if (r.exitCode != 0) {
            ADD_FAILURE() << "fontTools could not build the fixture fonts:\n" << r.output;
            return out;
        }
        for (const char* name : {"cid3.otf", "cid0.otf", "seac.otf", "named.otf"}) {
            // A font that cannot be read is left out of the map, so a lookup by name can come up
            // empty.
            if (auto b = readFile(std::filesystem::path(outDir) / name)) out[name] = std::move(*b);
        }
        return out;
    }();
    return fonts;
}

// The names are qualified with fonttest:: because the macro expands where it is used, which may be
// outside this namespace.
#define REQUIRE_FONTTOOLS() \
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed")

// This also fails when no interpreter with fontTools was found, since haveFreeType tests that
// first.
#define REQUIRE_FREETYPE() \
    ORV_REQUIRE(fonttest::haveFreeType(), "FreeType (libfreetype.so.6 through python3 ctypes) is not available")

// On a partial machine any of kInstalledFonts will do; strict runs check them all.
#define REQUIRE_INSTALLED_FONTS()                                                                                    \
    ORV_REQUIRE(testsupport::strictTests() ? fonttest::missingFonts().empty() : !fonttest::installedFonts().empty(), \
                fonttest::missingFonts())

}  // namespace fonttest
