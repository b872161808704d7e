# The second fresh set of tools/make-fresh-pdf-set.sh (sourced by it after
# fresh_start, with the helpers of fresh-pdf-common.sh): producers the first
# set lacks, and text in the scripts the import finds hardest. Texts in those
# scripts are the translated messages of the installed programs
# (/usr/share/locale/*/LC_MESSAGES/*.mo) and vim's tutors in their languages.

srcpy=$here/fresh-pdf-sources.py
py=/usr/bin/python3
tutors=$(ls -d /usr/share/vim/vim*/tutor 2>/dev/null | tail -1)

# Translated messages of LANG as lines of text, COUNT of them, in $work/LANG.txt.
mo_text() { # LANG COUNT
  [[ -s $work/$1-$2.txt ]] && return
  "$py" "$srcpy" mo-text "$1" "$2" > "$work/$1-$2.txt" ||
    { echo "missing source: translated messages of $1 in /usr/share/locale/$1/LC_MESSAGES" >&2; return 1; }
}
# An HTML page of LANG's messages, in $work/NAME.html.
mo_html() { # LANG COUNT DIR FONT TITLE NAME
  mo_text "$1" "$2" || return
  "$py" "$srcpy" html "$1" "$3" "$4" "$5" < "$work/$1-$2.txt" > "$work/$6.html"
}
tutor() { # NAME: the path of vim's tutor NAME, or a missing source
  have "$tutors/$1" && echo "$tutors/$1"
}

# ---- LibreOffice: Writer, Impress and Draw templates ------------------------
tpl=/usr/lib/libreoffice/share/template/common
for f in officorr/Modern_business_letter_serif officorr/Modern_business_letter_sans_serif \
  personal/CV personal/Resume1page offimisc/Businesscard-with-logo styles/Modern \
  wizard/fax/bus-modern_f wizard/agenda/5blue; do
  soffice_pdf "$tpl/$f.ott" "$out/office/writer-$(basename "$f").pdf" libreoffice-writer pdf:writer_pdf_Export
done
for f in Beehive DNA Forestbird Vintage Metropolis; do
  soffice_pdf "$tpl/presnt/$f.otp" "$out/office/impress-$f.pdf" libreoffice-impress pdf:impress_pdf_Export
done
soffice_pdf "$tpl/draw/bpmn.otg" "$out/office/draw-bpmn.pdf" libreoffice-draw pdf:draw_pdf_Export

# LibreOffice Writer's Marathi and Hebrew, from HTML of translated messages.
mo_html mr 80 ltr "Lohit Devanagari" "मराठी संदेश" lo-marathi &&
  soffice_pdf "$work/lo-marathi.html" "$out/office/writer-marathi.pdf" libreoffice-writer \
    pdf:writer_pdf_Export "HTML (StarWriter)"
mo_html he 100 rtl "DejaVu Sans" "הודעות בעברית" lo-hebrew &&
  soffice_pdf "$work/lo-hebrew.html" "$out/office/writer-hebrew.pdf" libreoffice-writer \
    pdf:writer_pdf_Export "HTML (StarWriter)"

# ---- pango and cairo (pango-view), ten scripts --------------------------------
pango() { # NAME FONT TEXTFILE [PANGO-VIEW OPTION...]
  local name=$1 font=$2 text=$3
  shift 3
  have "$text" || return
  pango-view -q --font="$font" --width=500 --wrap=word-char --margin=40 "$@" \
    -o "$out/cairo/$name.pdf" "$text" 2>/dev/null
  made "$out/cairo/$name.pdf" pango-cairo "$text"
}
if have_tool pango-view; then
  mo_text ar 40 && pango arabic "DejaVu Sans 11" "$work/ar-40.txt" --rtl --language=ar
  mo_text he 40 && pango hebrew "DejaVu Sans 11" "$work/he-40.txt" --rtl --language=he
  mo_text mr 40 && pango marathi "Lohit Devanagari 11" "$work/mr-40.txt" --language=mr
  mo_text hi 30 && pango hindi "Lohit Devanagari 11" "$work/hi-30.txt" --language=hi
  for t in ru:"DejaVu Sans" ko:NanumGothic ja:IPAGothic zh_cn:IPAGothic el:"DejaVu Serif"; do
    lang=${t%%:*}
    f=$(tutor "tutor.$lang.utf-8") || continue
    head -70 "$f" > "$work/tutor-$lang.txt"
    pango "tutor-$lang" "${t#*:} 10" "$work/tutor-$lang.txt" --language="${lang%%_*}"
  done
  "$py" "$srcpy" many-fonts > "$work/many-fonts.txt" &&
    pango many-fonts "DejaVu Sans 11" "$work/many-fonts.txt" --markup
fi
# cairo's own text (the toy text API) in a report with turned labels.
f=$(tutor tutor.utf-8) &&
  { "$py" "$srcpy" cairo-report "$out/cairo/report.pdf" "$f" 2>/dev/null; made "$out/cairo/report.pdf" cairo "$f"; }

# ---- WeasyPrint ------------------------------------------------------------
weasy() { # HTML NAME SOURCE
  weasyprint "$1" "$out/weasy/$2.pdf" >/dev/null 2>&1
  made "$out/weasy/$2.pdf" weasyprint "$3"
}
if have_tool weasyprint; then
  mo_html mr 130 ltr "Lohit Devanagari" "मराठी संदेश" weasy-marathi &&
    weasy "$work/weasy-marathi.html" marathi "/usr/share/locale/mr/LC_MESSAGES/*.mo"
  mo_html he 140 rtl "DejaVu Sans" "הודעות בעברית" weasy-hebrew &&
    weasy "$work/weasy-hebrew.html" hebrew "/usr/share/locale/he/LC_MESSAGES/*.mo"
  mo_html ar 120 rtl "DejaVu Sans" "رسائل بالعربية" weasy-arabic &&
    weasy "$work/weasy-arabic.html" arabic "/usr/share/locale/ar/LC_MESSAGES/*.mo"
  for t in tutor.utf-8 tutor.ru.utf-8; do
    f=$(tutor "$t") || continue
    head -260 "$f" | "$py" "$srcpy" pre-html "DejaVu Sans Mono" "$t" > "$work/$t.html" &&
      weasy "$work/$t.html" "${t%.utf-8}" "$f"
  done
  have /usr/share/doc/valgrind/html/mc-manual.html &&
    weasy /usr/share/doc/valgrind/html/mc-manual.html valgrind-mc-manual /usr/share/doc/valgrind/html/mc-manual.html
fi

# ---- rsvg (cairo) of pictures with text the first set did not take ---------
for svg in /root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/book/img/{trpl15-01,trpl15-03,trpl17-01,trpl17-03}.svg \
  /root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/book/img/trpl15-02.svg \
  /usr/share/colord/icons/{spyder4-attach,i1-pro-attach}.svg; do
  have "$svg" || continue
  name=$(basename "$svg" .svg)
  rsvg-convert -f pdf -o "$out/svg/$name.pdf" "$svg" 2>/dev/null
  made "$out/svg/$name.pdf" rsvg "$svg"
done

# ---- vim's PostScript (:hardcopy) through ps2pdf: listings with line numbers --
listing() { # SOURCE NAME LINES PRINTENCODING
  have "$1" || return
  vim -N -u NONE -i NONE -n -es --cmd 'set encoding=utf-8' -c 'filetype on' -c 'syntax on' \
    -c 'filetype detect' -c "set printencoding=$4 printoptions=number:y,paper:A4,syntax:y" \
    -c "1,$3hardcopy > $work/$2.ps" -c 'qa!' "$1" >/dev/null 2>&1
  ps2pdf "$work/$2.ps" "$out/listing/$2.pdf" 2>/dev/null
  made "$out/listing/$2.pdf" "vim-hardcopy+ps2pdf" "$1"
}
if have_tool vim; then
  listing /usr/lib/python3.11/argparse.py python-source 760 latin1
  listing /usr/include/c++/12/bits/stl_list.h cpp-source 480 latin1
  f=$(tutor tutor.el.utf-8) && listing "$f" tutor-el 500 iso-8859-7
  f=$(tutor tutor.ru.utf-8) && listing "$f" tutor-ru 500 koi8-r
fi

# ---- hb-view: HarfBuzz through cairo's Type 3 fonts ----------------------------
hbview() { # NAME FONTFILE TEXTFILE
  have "$2" && have "$3" || return
  hb-view --output-format=pdf --output-file="$out/hbview/$1.pdf" --font-size=24 --margin=24 \
    --text-file="$3" "$2" 2>/dev/null
  made "$out/hbview/$1.pdf" hb-view "$2"
}
if have_tool hb-view; then
  f=$(tutor tutor.ko.utf-8) && sed -n '3,9p' "$f" | sed 's/^ *//' > "$work/hb-ko.txt" &&
    hbview korean /usr/share/fonts/truetype/nanum/NanumGothic.ttf "$work/hb-ko.txt"
  "$py" "$srcpy" mo-text mr 6 90 > "$work/hb-mr.txt" &&
    hbview devanagari /usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf "$work/hb-mr.txt"
  "$py" "$srcpy" mo-text ar 6 70 > "$work/hb-ar.txt" &&
    hbview arabic /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/hb-ar.txt"
fi

# ---- groff with eqn, pic and tbl through ps2pdf ---------------------------------
# (an -man document: groff-base holds no other macro package)
cat > "$work/groff.man" <<'EOF'
.TH EQN-PIC-TBL 7 "" groff "Equations, pictures and tables"
.SH EQUATIONS
.PP
The roots of a quadratic are
.EQ
x = { - b +- sqrt { b sup 2 - 4 a c } } over { 2 a }
.EN
and the sum of a series converges when
.EQ
sum from { i = 0 } to inf { alpha sup i } = 1 over { 1 - alpha } ,~~ | alpha | < 1 .
.EN
A radical over Greek letters, sqrt { alpha + beta } , and an integral
.EQ
int from 0 to 1 { x sup { n - 1 } ( 1 - x ) sup { m - 1 } dx } = { GAMMA ( n ) GAMMA ( m ) } over { GAMMA ( n + m ) }
.EN
and a matrix
.EQ
left [ matrix { ccol { a above c } ccol { b above d } } right ] ~ cdot ~ left ( pile { x above y } right )
.EN
.SH "A PICTURE"
.PP
.PS
box "input" ; arrow ; circle "filter" ; arrow ; box "output"
move down from 1st box .s
ellipse "log" dashed
arrow from 1st circle .s to last ellipse .e
.PE
.SH TABLES
.PP
.TS
box center tab(;);
c s s
c | c | c
l | n | n .
Measures of three samples
=
Sample;Mean;Spread
_
alpha;1.25;0.031
beta;12.5;0.41
gamma;125.0;3.9
.TE
.PP
.TS
allbox tab(;);
lb lb lb
l l l .
Command;Reads;Writes
eqn;equations;troff requests
pic;pictures;troff requests
tbl;tables;troff requests
.TE
EOF
# the same sections three times over, so that the document runs over pages
{ cat "$work/groff.man"; sed 1d "$work/groff.man"; sed 1d "$work/groff.man"; } > "$work/groff2.man"
if groff -e -p -t -man -Tps "$work/groff2.man" > "$work/groff.ps" 2>/dev/null; then
  ps2pdf "$work/groff.ps" "$out/groff/eqn-pic-tbl.pdf" 2>/dev/null
fi
made "$out/groff/eqn-pic-tbl.pdf" "groff-eqn-pic-tbl+ps2pdf" "made here (a -man document)"
for page in eqn pic; do
  src=$(man -w "$page" 2>/dev/null) || { echo "missing man page: $page" >&2; continue; }
  zcat -f "$src" | groff -e -p -t -man -Tps > "$work/$page-man.ps" 2>/dev/null &&
    ps2pdf "$work/$page-man.ps" "$out/groff/$page-man.pdf" 2>/dev/null
  made "$out/groff/$page-man.pdf" "groff+ps2pdf" "$src"
done

# ---- Ghostscript: /ebook and /screen re-writes, a Myanmar chart ----------------
gs_rewrite "$cache/usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf" 1 4 \
  "$out/gs/debian-edu-ebook.pdf" -dPDFSETTINGS=/ebook
gs_rewrite "$cache/usr/share/doc/graphviz/pdf/dotguide.pdf" 4 6 "$out/gs/dotguide-screen.pdf" -dPDFSETTINGS=/screen
gs_rewrite "$cache/usr/share/doc/fonts-sil-andika/documentation/pdf/features.pdf" 1 2 \
  "$out/gs/andika-features-screen.pdf" -dPDFSETTINGS=/screen
gs_rewrite "$cache/usr/share/doc/fonts-sil-padauk/documentation/Padauk-typesample.pdf" 1 3 "$out/gs/padauk-chart.pdf"

# ---- qpdf and mutool re-writes ------------------------------------------------
padauk=$cache/usr/share/doc/fonts-sil-padauk/documentation/Padauk-features.pdf
if have "$padauk"; then
  mutool clean -gggg -z -f -i "$padauk" "$out/rewrite/padauk-features-clean.pdf" 1-2 2>/dev/null
  made "$out/rewrite/padauk-features-clean.pdf" "mutool clean" "$padauk"
  mutool convert -F pdf -o "$out/rewrite/padauk-features-convert.pdf" "$padauk" 1-2 2>/dev/null
  made "$out/rewrite/padauk-features-convert.pdf" "mutool convert" "$padauk"
fi
src=$cache/usr/share/doc/graphviz/pdf/neatoguide.pdf
if have "$src"; then
  qpdf --object-streams=generate --recompress-flate --compression-level=9 --pages "$src" 4-6 -- \
    "$src" "$out/rewrite/neatoguide-qpdf-objstm.pdf" 2>/dev/null
  made "$out/rewrite/neatoguide-qpdf-objstm.pdf" "qpdf --object-streams=generate" "$src"
fi
src=$cache/usr/share/R/doc/manual/R-intro.pdf
if have "$src"; then
  qpdf --linearize --pages "$src" 20-22 -- "$src" "$out/rewrite/R-intro-qpdf-linear.pdf" 2>/dev/null
  made "$out/rewrite/R-intro-qpdf-linear.pdf" "qpdf --linearize" "$src"
fi
# mutool create: base-14 fonts and installed faces, spacing, scaling, turned and mirrored lines.
cat > "$work/create-fonts.txt" <<'EOF'
%%MediaBox 0 0 595 842
%%Font Tm Times-Roman
%%Font Hv Helvetica-Bold
%%Font Cr Courier
%%Font Dj /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
%%Font Lb /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
BT /Hv 20 Tf 60 780 Td (Fonts as mutool creates them) Tj ET
BT /Tm 12 Tf 60 740 Td (Times at twelve points, plain and simple, as a letter is set.) Tj ET
BT /Tm 12 Tf 2 Tc 60 720 Td (Times spaced by two points between letters.) Tj ET
BT /Tm 12 Tf 70 Tz 60 700 Td (Times narrowed to seventy per cent by Tz.) Tj ET
BT /Tm 12 Tf 130 Tz 60 680 Td (Times widened to one hundred and thirty per cent.) Tj ET
BT /Cr 11 Tf 60 650 Td (Courier: for (i = 0; i < n; i++) sum += a[i];) Tj ET
BT /Dj 12 Tf 60 620 Td (DejaVu Serif embedded: caf\351, na\357ve, \374ber, \361and\372.) Tj ET
BT /Lb 12 Tf 60 600 Td [(Liberation Sans with kerning: W) 80 (A) 60 (V) 80 (E, T) 70 (o, A) 90 (Y.)] TJ ET
BT /Tm 14 Tf 0.9659 0.2588 -0.2588 0.9659 60 500 Tm (Turned by fifteen degrees) Tj ET
BT /Tm 14 Tf -1 0 0 1 400 440 Tm (A line mirrored by its text matrix) Tj ET
BT /Hv 11 Tf 60 400 Td 14 TL (First line of three set by T*) Tj T* (second line) Tj T* (third line) Tj ET
BT /Tm 10 Tf 60 340 Td 3 Tw (Word spacing of three points between the words of this line.) Tj ET
BT /Tm 10 Tf 60 320 Td 4 Ts (raised) Tj 0 Ts ( and ) Tj -3 Ts (lowered) Tj ET
0.2 0.4 0.8 rg 60 260 200 30 re f
BT 1 g /Hv 14 Tf 70 270 Td (White on a blue panel) Tj ET
EOF
if have_tool mutool; then
  mutool create -o "$out/rewrite/create-fonts.pdf" "$work/create-fonts.txt" 2>/dev/null
  made "$out/rewrite/create-fonts.pdf" "mutool create" "made here (a page description)"
fi

# ---- pdfseparate and pdfunite ------------------------------------------------
src=$cache/usr/share/doc/graphviz/pdf/dotguide.pdf
if have "$src" && have "$cache/usr/share/doc/gnuplot/gnuplot.pdf" &&
  have "$cache/usr/share/doc/fonts-sil-charis/documentation/pdf/history.pdf"; then
  pdfseparate -f 7 -l 9 "$src" "$work/dot-%d.pdf" &&
    pdfseparate -f 10 -l 10 "$cache/usr/share/doc/gnuplot/gnuplot.pdf" "$work/gp-%d.pdf" &&
    pdfseparate -f 2 -l 2 "$cache/usr/share/doc/fonts-sil-charis/documentation/pdf/history.pdf" "$work/ch-%d.pdf" &&
    pdfunite "$work/dot-7.pdf" "$work/gp-10.pdf" "$work/ch-2.pdf" "$work/dot-9.pdf" "$out/split/united.pdf" 2>/dev/null
  made "$out/split/united.pdf" "pdfseparate+pdfunite" "$src and others"
  cp "$work/dot-8.pdf" "$out/split/dotguide-p8.pdf" 2>/dev/null
  made "$out/split/dotguide-p8.pdf" pdfseparate "$src"
fi

# ---- Pillow's PDF writer --------------------------------------------------------
imgs=()
for img in /usr/share/doc/libleptonica-dev/aneurisms8.jpg /usr/share/icons/hicolor/128x128/apps/libreoffice-draw.png \
  /usr/share/doc/valgrind/html/images/kcachegrind_xtree.png /usr/share/doc/nodejs/contributing/doc_img/compare-boxplot.png; do
  have "$img" && imgs+=("$img")
done
if ((${#imgs[@]})); then
  "$py" "$srcpy" pil "$out/img/pil-pages.pdf" "${imgs[@]}" 2>/dev/null
  made "$out/img/pil-pages.pdf" pillow "${imgs[*]}"
fi

# ---- The Hindi and Polish reference cards ---------------------------------------
rc=$cache/usr/share/doc/debian-refcard
if have "$rc/refcard-hi-a4.pdf"; then
  cp "$rc/refcard-hi-a4.pdf" "$out/refcard/refcard-hi.pdf"
  made "$out/refcard/refcard-hi.pdf" "xetex (as shipped)" "$rc/refcard-hi-a4.pdf"
  gs_rewrite "$rc/refcard-hi-a4.pdf" 1 2 "$out/refcard/refcard-hi-screen.pdf" -dPDFSETTINGS=/screen
fi
if have "$rc/refcard-pl-a4.pdf"; then
  gs_rewrite "$rc/refcard-pl-a4.pdf" 1 2 "$out/refcard/refcard-pl-gs.pdf"
  pdftops "$rc/refcard-pl-a4.pdf" "$work/refcard-pl.ps" 2>/dev/null &&
    ps2pdf "$work/refcard-pl.ps" "$out/refcard/refcard-pl-pdftops.pdf" 2>/dev/null
  made "$out/refcard/refcard-pl-pdftops.pdf" "pdftops+ps2pdf" "$rc/refcard-pl-a4.pdf"
fi
