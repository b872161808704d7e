#!/bin/bash
# make-fresh-pdf-set: PDFs of producers and inputs the PDF corpus has not seen,
# made from documents, man pages, pictures and PDFs that Debian packages on
# this machine hold, for a sweep of the PDF import by tools/pdf-sweep.py:
#
#     tools/make-fresh-pdf-set.sh OUTDIR
#     tools/make-fresh-pdf-set.sh --second OUTDIR
#     tools/make-fresh-pdf-set.sh --third OUTDIR
#
# The second set (tools/fresh-pdf-second.sh) takes producers the first lacks:
# LibreOffice's Writer, Impress and Draw templates and its Marathi and Hebrew,
# pango/cairo in ten scripts, cairo's own text, WeasyPrint, rsvg, vim's
# PostScript through ps2pdf, hb-view's Type 3 fonts, groff with eqn, pic and
# tbl, Ghostscript's /ebook and /screen, qpdf, mutool's clean, convert and
# create, pdfseparate/pdfunite, Pillow, and the Hindi and Polish reference
# cards of the corpus.
#
# The third set (tools/fresh-pdf-third.sh) is of real PDFs that Debian
# packages ship: Word through Acrobat PDFMaker, the Windows PostScript driver
# and Quartz, Apache FOP 1.1, dvipdfm, old dvipdfmx, R vignettes through
# Ghostscript, and others; it downloads the packages it needs.
#
# Nothing made here goes into the repository. A source that is missing is
# named and skipped, so the set is what this machine can make; the list of
# what was made is OUTDIR/MANIFEST (file, producer, source).
set -uo pipefail

here=$(dirname "$0")
source "$here/fresh-pdf-common.sh"
if [[ ${1:-} == --second ]]; then
  shift
  fresh_start "${1:?usage: make-fresh-pdf-set.sh --second OUTDIR}" \
    office cairo weasy svg listing hbview groff gs rewrite split img refcard
  source "$here/fresh-pdf-second.sh"
  echo "$(wc -l < "$manifest") files in $out"
  exit 0
fi
if [[ ${1:-} == --third ]]; then
  shift
  fresh_start "${1:?usage: make-fresh-pdf-set.sh --third OUTDIR}" pkg
  source "$here/testdata-common.sh"
  source "$here/fresh-pdf-third.sh"
  echo "$(wc -l < "$manifest") files in $out"
  exit 0
fi
fresh_start "${1:?usage: make-fresh-pdf-set.sh [--second|--third] OUTDIR}" \
  office ps svg tiff img weasy rewrite cairo-rewrite draw

# LibreOffice, one profile for the run.
office() { soffice_pdf "$1" "$out/office/$2.pdf" libreoffice; } # SOURCE NAME
office /usr/lib/libreoffice/share/template/common/internal/idxexample.odt idxexample
office /usr/lib/libreoffice/CREDITS.fodt credits
for f in "$HOME"/.pyenv/versions/*/lib/python3*/site-packages/docutils/writers/odf_odt/styles.odt; do
  office "$f" docutils-styles
  break
done
office "$pptx_cache/usr/lib/R/site-library/officer/doc_examples/example.docx" officer-example-docx
office "$pptx_cache/usr/lib/R/site-library/officer/doc_examples/landscape.docx" officer-landscape-docx
office "$pptx_cache/usr/lib/R/site-library/officer/template/template.docx" officer-template-docx
office "$pptx_cache/usr/lib/R/site-library/officer/doc_examples/example.pptx" officer-example-pptx
office "$pptx_cache/pandoc-reference-deflated.pptx" pandoc-reference-pptx
office "$pptx_cache/libreoffice/photo-slides.pptx" photo-slides-pptx
office "$pptx_cache/libreoffice/rtl-text.pptx" rtl-text-pptx
office "$pptx_cache/libreoffice/backgrounds-tables-charts.pptx" tables-charts-pptx
office "$pptx_cache/usr/share/pandoc/data/templates/default.rtf" pandoc-default-rtf
office /usr/share/doc/python3/python-policy.html python-policy-html
office /usr/share/doc/zlib1g-dev/examples/zlib_how.html zlib-how-html
office /usr/share/doc/libreoffice-common/access2base.html access2base-html

# groff's PostScript through Ghostscript (man pages with tables and Greek).
for page in tbl qpdf ascii iso_8859-7 utf-8; do
  src=$(man -w "$page" 2>/dev/null) || { echo "missing man page: $page" >&2; continue; }
  zcat -f "$src" | groff -t -man -Tps > "$work/$page.ps" 2>/dev/null &&
    ps2pdf "$work/$page.ps" "$out/ps/$page-ps2pdf.pdf"
  made "$out/ps/$page-ps2pdf.pdf" ps2pdf "$src"
done
for eps in /usr/share/tcltk/tk8.6/images/logo.eps /usr/share/tcltk/tk8.6/images/pwrdLogo.eps; do
  have "$eps" || continue
  gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -sDEVICE=pdfwrite -sOutputFile="$out/ps/$(basename "$eps" .eps).pdf" "$eps"
  made "$out/ps/$(basename "$eps" .eps).pdf" pdfwrite "$eps"
done

# SVG through cairo.
for svg in /usr/share/icons/hicolor/scalable/apps/{gvim,libreoffice-math,libreoffice-draw,libreoffice-writer}.svg \
  /usr/share/doc/postgresql-common/dependencies.svg /usr/share/colord/icons/colorhug-attach.svg \
  /usr/lib/libreoffice/program/shell/about.svg /usr/lib/libreoffice/share/filter/signature-line.svg \
  /usr/share/gocode/src/github.com/jung-kurt/gofpdf/image/signature.svg; do
  have "$svg" || continue
  name=$(basename "$svg" .svg)
  rsvg-convert -f pdf -o "$out/svg/$name.pdf" "$svg" 2>/dev/null
  made "$out/svg/$name.pdf" cairo "$svg"
done

# Pictures.
for tif in /usr/share/gocode/src/github.com/jung-kurt/gofpdf/image/golang-gopher.tiff \
  "$(ls "$HOME"/.pyenv/versions/*/lib/python3*/test/imghdrdata/python.tiff 2>/dev/null | head -1)"; do
  have "$tif" || continue
  name=$(basename "$tif" .tiff)
  tiff2pdf -o "$out/tiff/$name.pdf" "$tif" 2>/dev/null
  made "$out/tiff/$name.pdf" tiff2pdf "$tif"
done
for img in /usr/share/doc/libleptonica-dev/aneurisms8.jpg /usr/share/doc/nodejs/full-white-stripe.jpg \
  /usr/share/gocode/src/github.com/jung-kurt/gofpdf/image/logo-progressive.jpg \
  /usr/share/doc/libleptonica-dev/dave-orig.png /usr/share/doc/valgrind/html/images/kcachegrind_xtree.png \
  /usr/share/doc/nodejs/contributing/doc_img/scatter-plot.png /usr/share/doc/asymptote/html/logimage.png; do
  have "$img" || continue
  name=$(basename "$img"); name=${name%.*}
  img2pdf -o "$out/img/$name.pdf" "$img" 2>/dev/null ||
    { convert "$img" -background white -alpha remove -alpha off "$work/$name.png" &&
      img2pdf -o "$out/img/$name.pdf" "$work/$name.png"; } 2>/dev/null
  made "$out/img/$name.pdf" img2pdf "$img"
done

# WeasyPrint of package HTML.
for html in /usr/share/doc/libxslt1-dev/html/xslt.html /usr/share/doc/libjs-underscore/index.html; do
  have "$html" || continue
  name=$(basename "$(dirname "$html")")-$(basename "$html" .html)
  weasyprint "$html" "$out/weasy/$name.pdf" >/dev/null 2>&1
  made "$out/weasy/$name.pdf" weasyprint "$html"
done

# Ghostscript's rewrite of a few corpus pages: a second producer for the same page.
rewrite() { gs_rewrite "$1" "$2" "$3" "$out/rewrite/$4.pdf"; } # SOURCE FIRST LAST NAME
rewrite "$cache/usr/share/R/doc/manual/R-intro.pdf" 1 3 R-intro
rewrite "$cache/usr/share/doc/debian-refcard/refcard-en-a4.pdf" 1 2 refcard-en
rewrite "$cache/usr/share/doc/graphviz/pdf/dotguide.pdf" 1 3 dotguide
rewrite "$cache/usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf" 5 6 scheherazade
rewrite "$cache/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf" 1 3 reportlab
rewrite /usr/share/doc/asymptote/asyRefCard.pdf 1 1 asyRefCard
rewrite "$cache/made/libreoffice/form.pdf" 1 1 lo-form
rewrite "$cache/usr/share/doc/gnuplot/gnuplot.pdf" 1 3 gnuplot

rewrite "$cache/usr/share/doc/debian-refcard/refcard-ja-a4.pdf" 1 1 refcard-ja
rewrite "$cache/usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf" 5 7 tikzDevice

# Cairo's rewrite of a few corpus pages (pdftocairo), a third producer.
cairo_page() { cairo_rewrite "$1" "$2" "$3" "$out/cairo-rewrite/$4.pdf"; } # SOURCE FIRST LAST NAME
cairo_page "$cache/usr/share/R/doc/manual/R-intro.pdf" 10 12 R-intro
cairo_page "$cache/usr/share/doc/debian-refcard/refcard-ru-a4.pdf" 1 1 refcard-ru
cairo_page "$cache/usr/share/doc/graphviz/pdf/neatoguide.pdf" 1 3 neatoguide
cairo_page "$cache/usr/share/doc/fonts-sil-charis/documentation/pdf/about.pdf" 1 2 charis-about
cairo_page /usr/share/doc/asymptote/asy-latex.pdf 2 3 asy-latex
cairo_page "$cache/usr/share/cups/data/form_english.pdf" 1 1 cups-form

# LibreOffice Draw's reading of SVG pictures with text.
for svg in /root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/book/img/trpl04-0{1,4}.svg \
  /usr/share/doc/postgresql-common/dependencies.svg; do
  have "$svg" || continue
  soffice_pdf "$svg" "$out/draw/draw-$(basename "$svg" .svg).pdf" libreoffice-draw pdf:draw_pdf_Export
done
for svg in /root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/book/img/trpl04-0{1,4}.svg; do
  have "$svg" || continue
  name=$(basename "$svg" .svg)
  rsvg-convert -f pdf -o "$out/svg/$name.pdf" "$svg" 2>/dev/null
  made "$out/svg/$name.pdf" cairo "$svg"
done

echo "$(wc -l < "$manifest") files in $out"
