#!/usr/bin/env bash
# Unpacks the real PDF and AI files the PDF import is tested on from Debian
# packages that are not installed for them: circos-tools (an Illustrator file
# with PDF inside), r-cran-tikzdevice (its manual and test graphs),
# debian-edu-doc-ja (Japanese manuals), debian-refcard (reference cards set
# in embedded CID-keyed TrueType subsets; shipped gzipped, unzipped here) and
# r-doc-pdf (the R manuals, among them the 2,415-page reference manual the
# import benchmarks open). The
# packages are downloaded with apt-get and unpacked with dpkg-deb into a cache
# outside the repository:
#   ORV_PDF_TESTDATA_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/orvanta/pdf-testdata
# Tests look there too. A package already unpacked is not fetched again.
# Exit status 1, naming the file, when anything is missing afterwards.
set -euo pipefail
source "$(dirname "$0")/testdata-common.sh"

cache=${ORV_PDF_TESTDATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/pdf-testdata}
mkdir -p "$cache"

packages=(circos-tools r-cran-tikzdevice debian-edu-doc-ja debian-refcard r-doc-pdf)
expected=(
  usr/share/circos/tools/connectogram/connectogram.ai
  usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf
  usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf
  usr/share/doc/debian-edu-doc-ja/debian-edu-bullseye-manual.pdf
  usr/share/R/doc/manual/fullrefman.pdf
  usr/share/doc/debian-refcard/refcard-en-a4.pdf
)

testdata_unpack testdata-pdf "$cache" "${packages[@]}"
refcards="$cache/usr/share/doc/debian-refcard"
[[ -f "$refcards/refcard-en-a4.pdf" ]] || gunzip -k "$refcards/refcard-en-a4.pdf.gz"

testdata_check testdata-pdf "$cache" "${expected[@]}"
