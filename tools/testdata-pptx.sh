#!/usr/bin/env bash
# Unpacks the real PowerPoint presentations the PPTX import is tested on from
# Debian packages that are not installed for them: r-cran-officer (a deck of
# three slides and a template with layouts but no slide) and pandoc-data (the
# parts of a four-slide reference deck, which this script zips twice: once
# stored and once deflated). The packages are downloaded with apt-get and
# unpacked with dpkg-deb into a cache outside the repository:
#   ORV_PPTX_TESTDATA_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/orvanta/pptx-testdata
# Tests look there too. A package already unpacked is not fetched again.
# LibreOffice (tools/setup.sh installs it) also converts the OpenDocument
# presentations of VeziDova/import/pptx/tests/data into PowerPoint packages
# there, for the features no deck above has (backgrounds, charts, tables,
# hyphenated words in narrow text boxes, master shapes, picture backgrounds
# and fills, horizontal bars, unlined scatter series, grouped text, list
# levels, Hebrew and Arabic paragraphs), and the drawings there (.svg) into
# Windows-format metafiles. A template (.fodp.in) is filled with
# a real photograph first: graphviz-doc's JPEG of SDL shapes.
# Exit status 1, naming the file, when anything is missing afterwards.
set -euo pipefail
source "$(dirname "$0")/testdata-common.sh"

cache=${ORV_PPTX_TESTDATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/pptx-testdata}
mkdir -p "$cache"

packages=(r-cran-officer pandoc-data graphviz-doc)
photo=usr/share/doc/graphviz/html/info/sdlshapes.jpg
pandocParts=usr/share/pandoc/data/pptx
expected=(
  usr/lib/R/site-library/officer/doc_examples/example.pptx
  usr/lib/R/site-library/officer/template/template.pptx
  pandoc-reference-stored.pptx
  pandoc-reference-deflated.pptx
  libreoffice/backgrounds-tables-charts.pptx
  libreoffice/wrapped-text.pptx
  libreoffice/masters-pictures-charts.pptx
  libreoffice/rtl-text.pptx
  libreoffice/photo-slides.pptx
  libreoffice/ole-preview.wmf
  libreoffice/titled-chart.pptx
  "$photo"
)

testdata_unpack testdata-pptx "$cache" "${packages[@]}"

# pandoc ships its reference deck as loose parts; a package needs
# [Content_Types].xml first, as PowerPoint writes it.
if [[ -d "$cache/$pandocParts" ]]; then
  for method in stored deflated; do
    out="$cache/pandoc-reference-$method.pptx"
    [[ -f "$out" ]] && continue
    python3 - "$cache/$pandocParts" "$out.tmp" "$method" <<'PY'
import os, sys, zipfile
root, out, method = sys.argv[1], sys.argv[2], sys.argv[3]
kind = zipfile.ZIP_STORED if method == "stored" else zipfile.ZIP_DEFLATED
names = []
for folder, _, files in os.walk(root):
    for f in files:
        names.append(os.path.relpath(os.path.join(folder, f), root))
names.sort(key=lambda n: (n != "[Content_Types].xml", n))
with zipfile.ZipFile(out, "w", kind) as z:
    for n in names:
        z.write(os.path.join(root, n), n)
PY
    mv "$out.tmp" "$out"
  done
fi

# Converted again whenever the source is newer than the package.
sources="$(cd "$(dirname "$0")/.." && pwd)/VeziDova/import/pptx/tests/data"
if command -v soffice >/dev/null; then
  mkdir -p "$cache/libreoffice"
  for src in "$sources"/*.fodp; do
    out="$cache/libreoffice/$(basename "${src%.fodp}").pptx"
    [[ -f "$out" && "$out" -nt "$src" ]] && continue
    profile=$(mktemp -d)
    soffice --headless "-env:UserInstallation=file://$profile" \
      --convert-to 'pptx:Impress MS PowerPoint 2007 XML' --outdir "$cache/libreoffice" "$src" >/dev/null 2>&1 || true
    rm -rf "$profile"
  done
  # Windows-format metafiles, as the previews of embedded objects are often
  # stored, written from drawings by LibreOffice.
  for src in "$sources"/*.svg; do
    out="$cache/libreoffice/$(basename "${src%.svg}").wmf"
    [[ -f "$out" && "$out" -nt "$src" ]] && continue
    profile=$(mktemp -d)
    soffice --headless "-env:UserInstallation=file://$profile" \
      --convert-to wmf --outdir "$cache/libreoffice" "$src" >/dev/null 2>&1 || true
    rm -rf "$profile"
  done
  for src in "$sources"/*.fodp.in; do
    name=$(basename "${src%.fodp.in}")
    out="$cache/libreoffice/$name.pptx"
    [[ -f "$out" && "$out" -nt "$src" ]] && continue
    [[ -f "$cache/$photo" ]] || continue
    made=$(mktemp -d)
    python3 - "$src" "$cache/$photo" "$made/$name.fodp" <<'PY'
import base64, sys
template, photo, out = sys.argv[1:4]
data = base64.b64encode(open(photo, "rb").read()).decode("ascii")
open(out, "w").write(open(template).read().replace("@PHOTO_JPEG_BASE64@", data))
PY
    profile=$(mktemp -d)
    soffice --headless "-env:UserInstallation=file://$profile" \
      --convert-to 'pptx:Impress MS PowerPoint 2007 XML' --outdir "$cache/libreoffice" "$made/$name.fodp" >/dev/null 2>&1 || true
    rm -rf "$profile" "$made"
  done
fi

testdata_check testdata-pptx "$cache" "${expected[@]}"
