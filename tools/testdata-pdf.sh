#!/usr/bin/env bash
# Unpacks the real PDF and AI files the PDF import is tested on from Debian
# packages that are not installed for them: circos-tools (an Illustrator file
# with PDF inside), r-cran-tikzdevice (its manual and test graphs),
# debian-edu-doc-ja (Japanese manuals), r-doc-pdf (the R manuals, among
# them the 2,415-page reference manual the import benchmarks open), and, for
# the words and scripts of imported text, files of more writers:
# debian-refcard (XeTeX reference cards in many languages, Korean and Hindi
# among them), graphviz-doc (pdfTeX guides, manual pages through groff and
# Ghostscript), cups-filters (LibreOffice forms,
# Ghostscript banners, a cairo test page), fonts-sil-charis and
# fonts-sil-andika (cairo documents). The packages are downloaded with
# apt-get and unpacked with dpkg-deb into a cache outside the repository:
#   ORV_PDF_TESTDATA_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/orvanta/pdf-testdata
# Tests look there too. A package already unpacked is not fetched again.
# Documents that a package ships gzipped are unpacked beside the .gz file.
# Exit status 1, naming the file, when anything is missing afterwards.
set -euo pipefail
source "$(dirname "$0")/testdata-common.sh"

cache=${ORV_PDF_TESTDATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/pdf-testdata}
mkdir -p "$cache"

packages=(circos-tools r-cran-tikzdevice debian-edu-doc-ja r-doc-pdf debian-refcard graphviz-doc cups-filters
  fonts-sil-charis fonts-sil-andika)
expected=(
  usr/share/circos/tools/connectogram/connectogram.ai
  usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf
  usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf
  usr/share/doc/debian-edu-doc-ja/debian-edu-bullseye-manual.pdf
  usr/share/R/doc/manual/fullrefman.pdf
  usr/share/R/doc/manual/R-intro.pdf
  usr/share/doc/debian-refcard/refcard-en-a4.pdf
  usr/share/doc/debian-refcard/refcard-de-a4.pdf
  usr/share/doc/debian-refcard/refcard-fr-a4.pdf
  usr/share/doc/debian-refcard/refcard-pl-a4.pdf
  usr/share/doc/debian-refcard/refcard-ru-a4.pdf
  usr/share/doc/debian-refcard/refcard-ja-a4.pdf
  usr/share/doc/debian-refcard/refcard-ko-a4.pdf
  usr/share/doc/debian-refcard/refcard-hi-a4.pdf
  usr/share/doc/graphviz/pdf/dotguide.pdf
  usr/share/doc/graphviz/pdf/neatoguide.pdf
  usr/share/doc/graphviz/pdf/dot.1.pdf
  usr/share/doc/graphviz/pdf/gvpr.1.pdf
  usr/share/cups/data/form_english.pdf
  usr/share/cups/data/form_russian.pdf
  usr/share/cups/data/default-testpage.pdf
  usr/share/doc/fonts-sil-charis/documentation/pdf/about.pdf
  usr/share/doc/fonts-sil-charis/documentation/pdf/history.pdf
  usr/share/doc/fonts-sil-andika/documentation/pdf/design.pdf
  usr/share/doc/fonts-sil-andika/documentation/pdf/features.pdf
)

testdata_unpack testdata-pdf "$cache" "${packages[@]}"

for f in "${expected[@]}"; do
  if [[ ! -f "$cache/$f" && -f "$cache/$f.gz" ]]; then
    gunzip -c "$cache/$f.gz" > "$cache/$f.part" && mv "$cache/$f.part" "$cache/$f"
  fi
done

testdata_check testdata-pdf "$cache" "${expected[@]}"
