#!/usr/bin/env bash
# The files of the import-size benchmark (tools/import-size-bench.sh), made
# by other programs from pictures drawn here: LibreOffice decks from flat
# OpenDocument presentations (a photo background on the master, the same
# photo as every slide's own background, fifty different photos, tiled
# picture fills), 300-dpi scans put into PDFs by img2pdf (JPEG, 3 and 30
# pages), by tiff2pdf (CCITT G4) and by LibreOffice (a scan on a drawing
# page), and a small PDF whose two pages draw one stream of a million
# strokes. Writes them and a manifest (manifest.tsv: file, kind, pages, the
# bytes of a picture every page shows, the bytes of the pages as 1-bit PNGs)
# into the cache folder, once; --force makes them again.
#   tools/make-import-size-set.sh [--force]
# Needs: /usr/bin/python3 with numpy, cjpeg, img2pdf, ppm2tiff, tiffcp,
# tiff2pdf, soffice.
set -euo pipefail
cache=${ORV_IMPORT_SIZE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/import-size-set}
if [[ "${1:-}" == "--force" ]]; then rm -rf "$cache"; fi
if [[ -f $cache/manifest.tsv ]]; then echo "$cache"; exit 0; fi
for p in /usr/bin/python3 cjpeg img2pdf ppm2tiff tiffcp tiff2pdf soffice; do
  command -v "$p" > /dev/null || { echo "make-import-size-set: $p is missing (tools/setup.sh)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import numpy' 2> /dev/null || { echo "make-import-size-set: numpy is missing for /usr/bin/python3" >&2; exit 1; }
work=$(mktemp -d /tmp/orv-import-size-set-XXXXXX)
if [[ -z ${ORV_KEEP_WORK:-} ]]; then trap 'rm -rf "$work"' EXIT; fi
# A profile of its own: a LibreOffice already running elsewhere under the
# user's profile would take the conversion over, or refuse it.
lo=(soffice "-env:UserInstallation=file://$work/lo-profile" --headless)
mkdir -p "$work/pic" "$work/out"

# Pictures: photo-like fields (smooth colour, texture, noise), scan pages
# (lines of dark word boxes on paper grey), and their bilevel forms.
/usr/bin/python3 - "$work/pic" <<'PY'
import sys, zlib, struct
import numpy as np
out = sys.argv[1]
rng = np.random.default_rng(72)

def smooth(h, w, scale):
    small = rng.random((h // scale + 2, w // scale + 2))
    ys = np.linspace(0, small.shape[0] - 2, h); xs = np.linspace(0, small.shape[1] - 2, w)
    y0 = ys.astype(int); x0 = xs.astype(int); fy = (ys - y0)[:, None]; fx = (xs - x0)[None, :]
    a = small[y0][:, x0]; b = small[y0][:, x0 + 1]; c = small[y0 + 1][:, x0]; d = small[y0 + 1][:, x0 + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy

def photo(name, w, h):
    img = np.zeros((h, w, 3))
    for ch in range(3):
        img[..., ch] = 0.55 * smooth(h, w, 180) + 0.3 * smooth(h, w, 40) + 0.15 * smooth(h, w, 8)
    img += rng.normal(0, 0.03, img.shape)
    img = np.clip(img * 255, 0, 255).astype(np.uint8)
    with open(f"{out}/{name}.ppm", "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w, h)); f.write(img.tobytes())

def scan(name, w=2480, h=3508):
    page = np.full((h, w), 238, np.uint8)
    page = (page - (smooth(h, w, 300) * 14)).astype(np.uint8)
    y = 300
    while y < h - 300:
        x = 250
        while x < w - 250:
            ww = int(rng.integers(40, 260))
            page[y:y + 34, x:min(x + ww, w - 250)] = int(rng.integers(20, 70))
            x += ww + int(rng.integers(25, 45))
        y += 62 + (80 if rng.random() < 0.08 else 0)
    noise = rng.normal(0, 6, page.shape)
    page = np.clip(page + noise, 0, 255).astype(np.uint8)
    with open(f"{out}/{name}.pgm", "wb") as f:
        f.write(b"P5 %d %d 255\n" % (w, h)); f.write(page.tobytes())
    bits = page < 128
    packed = np.packbits(bits, axis=1)
    with open(f"{out}/{name}.pbm", "wb") as f:
        f.write(b"P4 %d %d\n" % (w, h)); f.write(packed.tobytes())
    # The page as a 1-bit PNG (0 black), compressed as zlib does at level 9.
    rows = b"".join(b"\0" + r.tobytes() for r in np.packbits(~bits, axis=1))
    def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 1, 0, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    open(f"{out}/{name}.png1", "wb").write(png)

photo("background", 1920, 1080)
photo("tile", 256, 256)
for k in range(50): photo(f"photo{k:02d}", 1200, 900)
for k in range(30): scan(f"scan{k:02d}")
PY
# The background near 250 KB, as a deck's photo background is: LibreOffice
# does not load a flat document whose fill picture is much larger.
for f in "$work"/pic/*.ppm; do
  quality=85
  [[ $f == */background.ppm ]] && quality=70
  cjpeg -quality $quality -outfile "${f%.ppm}.jpg" "$f"
done
for f in "$work"/pic/scan*.pgm; do cjpeg -quality 80 -grayscale -outfile "${f%.pgm}.jpg" "$f"; done

# The decks, written as flat OpenDocument presentations and saved by
# LibreOffice as PowerPoint files.
/usr/bin/python3 - "$work/pic" "$work" <<'PY'
import sys, base64
pic, work = sys.argv[1], sys.argv[2]
def b64(name): return base64.b64encode(open(f"{pic}/{name}.jpg", "rb").read()).decode()
head = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
'''
layout = '''<office:automatic-styles>
 <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="25.4cm" fo:page-height="14.288cm" style:print-orientation="landscape"/></style:page-layout>
 <style:style style:name="dpbg" style:family="drawing-page"><style:drawing-page-properties draw:fill="bitmap" draw:fill-image-name="Bg" style:repeat="stretch" presentation:background-visible="true" presentation:background-objects-visible="true"/></style:style>
 <style:style style:name="dpplain" style:family="drawing-page"><style:drawing-page-properties presentation:background-visible="true" presentation:background-objects-visible="true"/></style:style>
 <style:style style:name="gtile" style:family="graphic"><style:graphic-properties draw:fill="bitmap" draw:fill-image-name="Tile" style:repeat="repeat" draw:fill-image-width="2cm" draw:fill-image-height="2cm" draw:stroke="none"/></style:style>
 <style:style style:name="mbg" style:family="drawing-page"><style:drawing-page-properties draw:fill="%s" draw:fill-image-name="Bg" style:repeat="stretch"/></style:style>
</office:automatic-styles>
'''
def styles(images, masterFill):
    s = "<office:styles>\n"
    for name, pic_name in images:
        s += f'<draw:fill-image draw:name="{name}"><office:binary-data>{b64(pic_name)}</office:binary-data></draw:fill-image>\n'
    s += "</office:styles>\n"
    s += layout % masterFill
    s += '<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1" draw:style-name="mbg"/></office:master-styles>\n'
    return s
def title(k):
    return (f'<draw:frame svg:x="2cm" svg:y="1cm" svg:width="21cm" svg:height="2cm"><draw:text-box>'
            f'<text:p>Slide {k + 1}</text:p></draw:text-box></draw:frame>')
def deck(name, slides, images, masterFill, pageStyle, body):
    x = head + styles(images, masterFill) + "<office:body><office:presentation>\n"
    for k in range(slides):
        x += f'<draw:page draw:name="p{k + 1}" draw:master-page-name="Default" draw:style-name="{pageStyle}">{title(k)}{body(k)}</draw:page>\n'
    x += "</office:presentation></office:body></office:document>\n"
    open(f"{work}/{name}.fodp", "w").write(x)
none = lambda k: ""
deck("deck-master-background", 50, [("Bg", "background")], "bitmap", "dpplain", none)
deck("deck-slide-backgrounds", 48, [("Bg", "background")], "none", "dpbg", none)
def photoFrame(k):
    return (f'<draw:frame svg:x="3cm" svg:y="3.5cm" svg:width="14cm" svg:height="10.5cm"><draw:image>'
            f'<office:binary-data>{b64(f"photo{k:02d}")}</office:binary-data></draw:image></draw:frame>')
deck("deck-photos", 50, [], "none", "dpplain", photoFrame)
def tiles(k):
    return ''.join(f'<draw:custom-shape draw:style-name="gtile" svg:x="{2 + 7 * j}cm" svg:y="4cm" svg:width="6cm" svg:height="8cm">'
                   f'<draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="{"rectangle" if j % 2 == 0 else "ellipse"}"/></draw:custom-shape>'
                   for j in range(3))
deck("deck-tiled-fills", 10, [("Tile", "tile")], "none", "dpplain", tiles)
PY
cd "$work"
"${lo[@]}" --convert-to pptx --outdir "$work/out" ./*.fodp > /dev/null 2>&1
for f in deck-master-background deck-slide-backgrounds deck-photos deck-tiled-fills; do
  [[ -s out/$f.pptx ]] || { echo "make-import-size-set: LibreOffice did not write $f.pptx" >&2; exit 1; }
done

# Scans: img2pdf keeps the JPEG bytes, tiff2pdf the G4 data; LibreOffice
# writes a drawing page holding the scan.
img2pdf --pagesize A4 -o out/scan-jpeg-3.pdf pic/scan0{0,1,2}.jpg
img2pdf --pagesize A4 -o out/scan-jpeg-30.pdf pic/scan*.jpg
for k in 00 01 02; do ppm2tiff -c g4 -R 300x300 pic/scan$k.pbm pic/scan$k.tif; done
tiffcp pic/scan00.tif pic/scan01.tif pic/scan02.tif pic/scan-g4.tif
tiff2pdf -o out/scan-ccitt-3.pdf pic/scan-g4.tif
"${lo[@]}" --convert-to pdf --outdir "$work/out" pic/scan00.jpg > /dev/null 2>&1 || true
if [[ -s out/scan00.pdf ]]; then mv out/scan00.pdf out/scan-libreoffice.pdf; fi
[[ -s out/scan-libreoffice.pdf ]] || { echo "make-import-size-set: LibreOffice did not write the scan PDF" >&2; exit 1; }

# Two pages drawing one compressed stream of a million short strokes: a
# file of some tens of kilobytes that would make objects without end.
/usr/bin/python3 - out/paths-2x1m.pdf <<'PY'
import sys, zlib
strokes = "".join(f"{(i * 37) % 500 + 20} {(i * 91) % 700 + 20} m {(i * 37) % 500 + 25} {(i * 91) % 700 + 23} l S\n"
                  for i in range(1_000_000))
content = zlib.compress(("0 0 0 RG 0.2 w\n" + strokes).encode(), 9)
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources << >> >>"] * 2
objs.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream")
data, offsets = bytearray(b"%PDF-1.4\n"), []
for k, o in enumerate(objs):
    offsets.append(len(data))
    data += b"%d 0 obj\n" % (k + 1) + o + b"\nendobj\n"
xref = len(data)
data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(data)
PY

size() { stat -c %s "$1"; }
png1() { local t=0; for k in "$@"; do t=$((t + $(size pic/scan$k.png1))); done; echo $t; }
scans30=$(printf '%02d ' $(seq 0 29))
{
  printf 'file\tkind\tpages\tshared_picture_bytes\tpages_as_1bit_png_bytes\n'
  printf 'deck-master-background.pptx\tdeck\t50\t%s\t0\n' "$(size pic/background.jpg)"
  printf 'deck-slide-backgrounds.pptx\tdeck\t48\t%s\t0\n' "$(size pic/background.jpg)"
  printf 'deck-photos.pptx\tdeck\t50\t0\t0\n'
  printf 'deck-tiled-fills.pptx\tdeck\t10\t%s\t0\n' "$(size pic/tile.jpg)"
  printf 'scan-jpeg-3.pdf\tjpeg-scan\t3\t0\t0\n'
  printf 'scan-jpeg-30.pdf\tjpeg-scan\t30\t0\t0\n'
  printf 'scan-ccitt-3.pdf\tbilevel-scan\t3\t0\t%s\n' "$(png1 00 01 02)"
  printf 'scan-libreoffice.pdf\tjpeg-scan\t1\t0\t0\n'
  printf 'paths-2x1m.pdf\tpaths\t2\t0\t0\n'
} > out/manifest.tsv
mkdir -p "$(dirname "$cache")"
rm -rf "$cache"
mv out "$cache"
echo "$cache"
