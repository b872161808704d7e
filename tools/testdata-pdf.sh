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

# ---- More writers for the corpus check (tools/pdf-wild-check.py) ----------
# Manuals and samples of further producers from Debian packages (ReportLab,
# Acrobat Distiller with CID TrueType fonts, LibreOffice 7.1, pdfTeX with a
# Type 3 font, MiKTeX), and files the independent writers installed by
# tools/setup.sh make at test-data time from the small sources in
# tools/testdata-sources/pdf-wild: a LibreOffice form with filled fields and
# Japanese text, MuPDF's annotations, its filling of a LibreOffice form and
# a page of text in clipping render modes, Ghostscript's Type 3 fonts of a
# bitmap font (glyphs as inline images) and of drawn glyphs, WeasyPrint's
# Arabic (a ToUnicode map that gives each run's text to its first glyph), cairo's
# gradients and masks, a tiff2pdf G4 scan and img2pdf JPEG 2000 and grey
# JPEG scans of a real page, and a real photograph as a JPEG of half-width
# chroma (4:2:2, as cameras write it) put into a PDF by img2pdf; and
# xdvipdfmx's Arabic manual of a typeface that picks each letter's glyph by
# the letters around it (fonts-hosny-amiri).
wild_packages=(python-reportlab-doc gnuplot-doc fonts-sil-scheherazade fonts-sil-padauk ghostscript-doc
  fonts-hosny-amiri)
wild_expected=(
  usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf
  usr/share/doc/gnuplot/gnuplot.pdf
  usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf
  usr/share/doc/fonts-sil-padauk/documentation/Padauk-features.pdf
  usr/share/doc/fonts-sil-padauk/documentation/Padauk-typesample.pdf
  usr/share/doc/ghostscript/GS9_Color_Management.pdf
  usr/share/doc/fonts-hosny-amiri/Documentation-Arabic.pdf
)
wild_made=(
  made/libreoffice/form.pdf
  made/mupdf/annotations.pdf
  made/mupdf/filled-form.pdf
  made/mupdf/text-clip.pdf
  made/ghostscript/bitmap-font.pdf
  made/weasyprint/arabic.pdf
  made/cairo/libreoffice-base.pdf
  made/cairo/appearance-symbolic.pdf
  made/tiff2pdf/g4-scan.pdf
  made/img2pdf/jpx-scan.pdf
  made/img2pdf/jpeg-scan.pdf
  made/img2pdf/photo-422.pdf
)

# pdf_wild_make CACHE: writes each made file that is missing or older than its
# source, through a temporary file so that a failed writer leaves nothing
# behind.
pdf_wild_make() {
  local cache=$1 sources
  sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/testdata-sources/pdf-wild" && pwd)
  local work
  work=$(mktemp -d)
  mkdir -p "$cache"/made/{libreoffice,mupdf,ghostscript,cairo,tiff2pdf,img2pdf,weasyprint}
  local out=$cache/made
  # stale MADE SOURCE…: MADE is missing or older than a source.
  stale() {
    local made=$1 src
    shift
    [[ -f $made ]] || return 0
    for src in "$@"; do [[ $src -nt $made ]] && return 0; done
    return 1
  }
  if stale "$out/libreoffice/form.pdf" "$sources/form.fodt"; then
    cp "$sources/form.fodt" "$work/form.fodt"
    soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
      --convert-to pdf --outdir "$work" "$work/form.fodt" >/dev/null 2>&1 &&
      mv "$work/form.pdf" "$out/libreoffice/form.pdf"
  fi
  if stale "$out/mupdf/annotations.pdf" "$sources/annotate.js"; then
    printf '%%%%MediaBox 0 0 612 792\n%%%%Font F1 Helvetica\nBT /F1 18 Tf 1 0 0 1 60 700 Tm (A page MuPDF annotated) Tj ET\n' |
      mutool create -o "$work/page.pdf" /dev/stdin &&
      mutool run "$sources/annotate.js" "$work/page.pdf" "$work/annotations.pdf" &&
      mv "$work/annotations.pdf" "$out/mupdf/annotations.pdf"
  fi
  if stale "$out/mupdf/filled-form.pdf" "$sources/fill-form.js"; then
    mutool run "$sources/fill-form.js" "$cache/usr/share/cups/data/form_english.pdf" "$work/filled.pdf" &&
      mv "$work/filled.pdf" "$out/mupdf/filled-form.pdf"
  fi
  if stale "$out/mupdf/text-clip.pdf" "$sources/text-clip.txt"; then
    mutool create -o "$work/text-clip.pdf" "$sources/text-clip.txt" && mv "$work/text-clip.pdf" "$out/mupdf/text-clip.pdf"
  fi
  if stale "$out/weasyprint/arabic.pdf" "$sources/arabic.html"; then
    weasyprint "$sources/arabic.html" "$work/arabic.pdf" 2>/dev/null && mv "$work/arabic.pdf" "$out/weasyprint/arabic.pdf"
  fi
  if stale "$out/ghostscript/bitmap-font.pdf" "$sources/bitmap-font.ps"; then
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$work/bitmap-font.pdf" \
      "$sources/bitmap-font.ps" && mv "$work/bitmap-font.pdf" "$out/ghostscript/bitmap-font.pdf"
  fi
  local icon
  for icon in /usr/share/icons/hicolor/scalable/apps/libreoffice-base.svg \
    /usr/share/icons/Adwaita/scalable/legacy/preferences-desktop-appearance-symbolic.svg; do
    local name
    name=$(basename "$icon" .svg)
    name=${name#preferences-desktop-}
    if [[ ! -f $out/cairo/$name.pdf ]]; then
      rsvg-convert -f pdf -w 400 -o "$work/$name.pdf" "$icon" && mv "$work/$name.pdf" "$out/cairo/$name.pdf"
    fi
  done
  # Scans of the first page of the R manual, as a scanner's software writes them.
  local manual=$cache/usr/share/R/doc/manual/R-intro.pdf
  if [[ ! -f $out/tiff2pdf/g4-scan.pdf ]]; then
    pdftoppm -r 200 -f 3 -l 3 -mono -tiff -singlefile "$manual" "$work/scan" &&
      tiffcp -c g4 "$work/scan.tif" "$work/scan-g4.tif" &&
      tiff2pdf -o "$work/g4-scan.pdf" "$work/scan-g4.tif" && mv "$work/g4-scan.pdf" "$out/tiff2pdf/g4-scan.pdf"
  fi
  if [[ ! -f $out/img2pdf/jpx-scan.pdf ]]; then
    pdftoppm -r 100 -f 3 -l 3 -png -singlefile "$manual" "$work/scan" &&
      opj_compress -i "$work/scan.png" -o "$work/scan.jp2" >/dev/null &&
      img2pdf -o "$work/jpx-scan.pdf" "$work/scan.jp2" && mv "$work/jpx-scan.pdf" "$out/img2pdf/jpx-scan.pdf"
  fi
  if [[ ! -f $out/img2pdf/jpeg-scan.pdf ]]; then
    pdftoppm -r 150 -f 3 -l 3 -gray -singlefile "$manual" "$work/scan" &&
      cjpeg -grayscale -quality 85 -outfile "$work/scan.jpg" "$work/scan.pgm" &&
      img2pdf -o "$work/jpeg-scan.pdf" "$work/scan.jpg" && mv "$work/jpeg-scan.pdf" "$out/img2pdf/jpeg-scan.pdf"
  fi
  local photo=$cache/usr/share/doc/python-reportlab-doc/pythonpoint-demos/lj8100.jpg
  if [[ ! -f $out/img2pdf/photo-422.pdf ]]; then
    djpeg -pnm -outfile "$work/photo.ppm" "$photo" &&
      cjpeg -quality 90 -sample 2x1 -outfile "$work/photo-422.jpg" "$work/photo.ppm" &&
      img2pdf -o "$work/photo-422.pdf" "$work/photo-422.jpg" && mv "$work/photo-422.pdf" "$out/img2pdf/photo-422.pdf"
  fi
  rm -rf "$work"
}

testdata_unpack testdata-pdf "$cache" "${wild_packages[@]}"
for f in "${wild_expected[@]}"; do
  if [[ ! -f "$cache/$f" && -f "$cache/$f.gz" ]]; then
    gunzip -c "$cache/$f.gz" > "$cache/$f.part" && mv "$cache/$f.part" "$cache/$f"
  fi
done
pdf_wild_make "$cache"
# The made pages of the conversion benchmark, which some tests read too.
/usr/bin/python3 "$(dirname "$0")/convert-bench-set.py" "$cache/bench-set" >/dev/null

testdata_check testdata-pdf "$cache" "${expected[@]}" "${wild_expected[@]}" "${wild_made[@]}" bench-set/tex-math-cff.pdf
