#!/usr/bin/env bash
# Installs every Debian package that building, testing and the developer tools
# need. Safe to run again: it only calls apt-get when something is missing.
#   tools/setup.sh          packages for the build and the tests
#   tools/setup.sh --fuzz   also the clang toolchain for the fuzz build
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev nlohmann-json3-dev zlib1g-dev
  # XML and regular expressions of the FlowJo workspace import
  libexpat1-dev libpcre2-dev
  # XML parts of PowerPoint packages
  libpugixml-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-ipafont-gothic
  # outline faces the font layer's fallback finds for what the slots lack:
  # emoji and symbols beyond the Basic Multilingual Plane, Hangul, Devanagari
  fonts-symbola fonts-nanum fonts-lohit-deva
  # 2-D canvas, image decoding and text recognition
  libcairo2-dev libgif-dev libtiff-dev libwebp-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-jpn
  # independent checkers and reference decoders used by tests and benchmarks
  libjpeg62-turbo-dev libjpeg-turbo-progs liblcms2-dev icc-profiles-free colord-data
  libpng-dev qpdf pngcheck unzip poppler-utils python3-fonttools fonts-dejavu-core libxml2-utils
  # decodes FCS events from their bytes, the reference of the FCS reader's tests
  python3-numpy
  # HarfBuzz's hb-view: the independent rendering right-to-left text is held to
  libharfbuzz-bin
  # SVG to cairo-written PDF for the PDF import's tests; rendering exported SVG
  # documents in the conversion tool's tests
  librsvg2-bin
  # real desktop icons the SVG import is held to rsvg-convert's rendering of:
  # the theme's symbolic icons and applications' colour icons
  adwaita-icon-theme vim-common libreoffice-common
  # writes the PowerPoint decks of the PPTX import's tests from OpenDocument
  # presentations, renders decks beside the import's output, and writes decks
  # and PDF pages of another program for the conversion tool's tests
  libreoffice-impress
  # the content-stream parser that the PDF content benchmark measures against
  libqpdf-dev
  # image compressions of PDF files: JBIG2 and JPEG 2000 (CCITT fax goes
  # through libtiff's codec)
  libjbig2dec0-dev libopenjp2-7-dev
  # independent readers and writers of such images and pages: mupdf's renderer,
  # the JPEG 2000 and TIFF tools, img2pdf, Ghostscript, cairo from Python
  mupdf-tools libopenjp2-tools libtiff-tools img2pdf ghostscript python3-cairo python3-pil
  # real PDF files the PDF import is tested on (more are unpacked by tools/testdata-pdf.sh)
  golang-github-jung-kurt-gofpdf-dev asymptote-doc
  # Adobe's CID → Unicode tables of the CJK character collections, which the PDF
  # import reads at run time for composite fonts without a ToUnicode map
  poppler-data
  # independent writers and readers of the PDF corpus check (tools/testdata-pdf.sh,
  # tools/pdf-wild-check.py): LibreOffice forms, MuPDF annotations and
  # renderings, Ghostscript, tiff2pdf G4 scans, img2pdf and opj_compress JPEG 2000,
  # WeasyPrint's right-to-left pages
  libreoffice-writer mupdf-tools ghostscript libtiff-tools img2pdf libopenjp2-tools weasyprint
  # writers and sources of the second fresh set (tools/make-fresh-pdf-set.sh
  # --second): vim's PostScript listings, pango-view, groff's eqn/pic/tbl with
  # man pages, LibreOffice Draw, and the HTML manual WeasyPrint sets
  vim pango1.0-tools groff-base man-db libreoffice-draw valgrind
  # the faces fontconfig gives for the standard PDF fonts (Helvetica, Times,
  # Courier), which the PDF import draws such fonts in when a file does not
  # embed them; also name-keyed CFF programs for the composite-font tests
  fonts-urw-base35
  # reference for polygon booleans in tests and benchmarks, and the last resort of
  # polygon intersection when its own passes all meet a degenerate case
  libpolyclipping-dev
  # the program's display, GTK 3, and the virtual X server, synthetic input
  # and screen reading of the window tests
  libgtk-3-dev xvfb xauth xdotool xclip x11-apps libxtst-dev
  # a real window manager and a compositing manager, so that the window tests
  # also see the program's windows framed, stacked and composited
  openbox xcompmgr
  # setpriv, which runs the program as an ordinary user in the window tests
  # of saving when they run as root
  util-linux
  # profiles of the conversion tool's start-up and pages (perf record, perf stat)
  linux-perf
  # the check of the installed desktop entry, and the load the window tests
  # are held to hold under
  desktop-file-utils stress-ng
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
