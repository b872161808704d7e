# The third set of tools/make-fresh-pdf-set.sh, sourced by it: real PDFs that
# Debian packages ship, of writers the corpus and the other sets lack:
# Acrobat Distiller 6 with PDFMaker for Word and Ghostscript 8.15 behind the
# Windows PostScript driver (simh's manuals), Quartz of a Word document,
# Apache FOP 1.1, R vignettes through Ghostscript 9 and 10, dvipdfm,
# dvipdfmx of 2010, xdvipdfmx with Arabic and Japanese, a linearised file of
# Qt's examples, pdf.js's hand-written example, texinfo and Sweave through
# pdfTeX. The packages are downloaded with apt-get and unpacked with dpkg-deb
# into OUTDIR/.pkgs, once; documents shipped gzipped are unpacked on copying.
# After fresh_start, with $out, $manifest and the helpers of
# tools/fresh-pdf-common.sh and tools/testdata-common.sh.

third_pkgs=$out/.pkgs
mkdir -p "$third_pkgs"
for p in simh debian-policy r-cran-vcd r-cran-sandwich mpich-doc glpk-doc fonts-hosny-amiri live-manual-pdf \
  qtpdf5-examples libjs-pdf r-cran-survival auto-multiple-choice-doc-pdf sbcl-doc maint-guide-ja; do
  testdata_unpack fresh-pdf-third "$third_pkgs" "$p" || echo "missing package: $p" >&2
done

# third NAME PRODUCER PACKAGE PATH: the file at PATH (or PATH.gz) of PACKAGE as OUTDIR/pkg/NAME.pdf.
third() {
  local src=$third_pkgs/$4 dst=$out/pkg/$1.pdf
  if [[ -f $src ]]; then
    cp "$src" "$dst"
  elif [[ -f $src.gz ]]; then
    gunzip -c "$src.gz" > "$dst"
  else
    echo "missing source: $src" >&2
    return
  fi
  made "$dst" "$2" "$3:$4"
}
simh_doc=usr/share/doc/simh
for n in advmonsys bugfeature hpiop pdp11interrupts ucode_bugs massbusmystery; do
  third "pdfmaker6-$n" "Acrobat Distiller 6.0.1 / PDFMaker 6.0 for Word" simh "$simh_doc/$n.pdf"
done
for n in card_readers_18b decsys gri_doc simh_magtape lgp_doc; do
  third "gs815-$n" "GPL Ghostscript 8.15 / PScript5.dll 5.2.2" simh "$simh_doc/$n.pdf"
done
third quartz-altairz80 "Mac OS X 10.5.4 Quartz PDFContext / Microsoft Word" simh "$simh_doc/altairz80_doc.pdf"
third fop11-fhs "Apache FOP 1.1" debian-policy usr/share/doc/debian-policy/fhs/fhs-3.0.pdf
third gs10-vcd-shadings "GPL Ghostscript 10.00.0 / LaTeX (R vignette)" r-cran-vcd \
  usr/lib/R/site-library/vcd/doc/residual-shadings.pdf
third gs956-sandwich-oop "GPL Ghostscript 9.56.1 / LaTeX (R vignette)" r-cran-sandwich \
  usr/lib/R/site-library/sandwich/doc/sandwich-OOP.pdf
third dvipdfm-mpich-install "dvipdfm (20211117)" mpich-doc usr/share/doc/mpich/install.pdf
third dvipdfmx2010-glpk-cnfsat "dvipdfmx (20100328)" glpk-doc usr/share/doc/glpk-doc/cnfsat.pdf
third xdvipdfmx-amiri-arabic "xdvipdfmx (20190503)" fonts-hosny-amiri \
  usr/share/doc/fonts-hosny-amiri/Documentation-Arabic.pdf
third xdvipdfmx-live-de "xdvipdfmx (20211117)" live-manual-pdf usr/share/doc/live-manual/pdf/live-manual.landscape.de.a4.pdf
third xdvipdfmx-maint-guide-ja "xdvipdfmx (20211117) / LaTeX, Japanese" maint-guide-ja \
  usr/share/doc/maint-guide-ja/maint-guide.ja.pdf
third qt-test-linearized "(no producer) linearised" qtpdf5-examples \
  usr/lib/x86_64-linux-gnu/qt5/examples/pdf/pdfviewer/resources/test.pdf
third pdfjs-helloworld "(no producer) hand-written" libjs-pdf usr/share/doc/libjs-pdf/examples/learning/helloworld.pdf
third pdftex140-survival-discrim "pdfTeX-1.40.20 (Sweave)" r-cran-survival usr/lib/R/library/survival/doc/discrim.pdf
third pdftex140-amc-sample "pdfTeX-1.40.24 (answer sheets)" auto-multiple-choice-doc-pdf \
  usr/share/doc/auto-multiple-choice/latex/sample-plain.pdf
third texinfo-sbcl-internals "pdfTeX-1.40.24 (texinfo)" sbcl-doc usr/share/doc/sbcl/sbcl-internals.pdf
