#!/usr/bin/env bash
# The conversion tool against its peers, measured in one run on the same
# pages: each of pages 1-3 of each PDF is written as SVG by orv-convert
# (--layout N), by mupdf (mutool draw -F svg) and by poppler (pdftocairo
# -svg), the three taking turns, RUNS times. Prints per file and page the
# median wall time of each and orv-convert's over each peer's, then the
# median of those ratios over all pages, with the machine's load average
# (the machine may be shared; single runs scatter under other load).
#   tools/convert-bench.sh [--runs N] [PDF...]
# Without files: the asymptote manual, gofpdf's reference files, the files
# tools/testdata-pdf.sh unpacked or made, where present, and the pages of the
# kinds tools/convert-bench-set.py writes (made once into the cache).
# ORV_CONVERT names another build of orv-convert to measure. ORV_CONVERT_BASE
# names a second build measured in the same turns (a change against the
# build it started from): its time and ours over it are printed as well.
# Copy both programs the same way just before (one copied hours earlier ran
# a tenth slower than a fresh copy of the same file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [[ "${1:-}" == "--runs" ]]; then runs=$2; shift 2; fi
files=("$@")
if ((${#files[@]} == 0)); then
  cache=${ORV_PDF_TESTDATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/pdf-testdata}
  for f in /usr/share/doc/asymptote/asymptote.pdf \
           /usr/share/gocode/src/github.com/jung-kurt/gofpdf/pdf/reference/Fpdf_{AddFont,Bookmark,CellFormat_tables,Image,RegisterImage,SVGBasicWrite,TransformBegin}.pdf \
           "$cache"/usr/share/doc/graphviz/pdf/dotguide.pdf "$cache"/usr/share/cups/data/form_english.pdf \
           "$cache"/usr/share/doc/debian-refcard/refcard-en-a4.pdf "$cache"/usr/lib/R/site-library/tikzDevice/doc/tikzDevice.pdf \
           "$cache"/made/{libreoffice/form,mupdf/filled-form,img2pdf/jpeg-scan,tiff2pdf/g4-scan}.pdf; do
    [[ -f $f ]] && files+=("$f")
  done
  while IFS= read -r f; do files+=("$f"); done < <(/usr/bin/python3 "$root/tools/convert-bench-set.py" "$cache/bench-set")
fi
convert=${ORV_CONVERT:-$root/build/bin/orv-convert}
base=${ORV_CONVERT_BASE:-}
for p in "$convert" ${base:+"$base"} "$(command -v mutool)" "$(command -v pdftocairo)"; do
  [[ -x $p ]] || { echo "convert-bench: $p is missing (tools/build.sh --target orv-convert; tools/setup.sh)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/orv-convert-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Seconds of one run of a command, its output thrown away.
seconds() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors, $runs runs each"
if [[ -n $base ]]; then
  printf '%-34s %4s %9s %9s %9s %9s %8s %8s %8s\n' file page orv-ms base-ms mutool-ms cairo-ms xmutool xcairo xbase
else
  printf '%-34s %4s %9s %9s %9s %8s %8s\n' file page orv-ms mutool-ms cairo-ms xmutool xcairo
fi
results=$work/results.txt
for f in "${files[@]}"; do
  pages=$(pdfinfo "$f" 2>/dev/null | sed -n 's/^Pages: *//p')
  for page in 1 2 3; do
    [[ -n $pages && $page -le $pages ]] || continue
    o=() b=() m=() c=()
    for ((r = 0; r < runs; ++r)); do
      # The two builds swap places at each turn, so that neither always
      # runs in the other's wake.
      if [[ -n $base ]] && ((r % 2)); then
        b+=("$(seconds "$base" "$f" "$work/b.svg" --layout "$page")")
        o+=("$(seconds "$convert" "$f" "$work/o.svg" --layout "$page")")
      else
        o+=("$(seconds "$convert" "$f" "$work/o.svg" --layout "$page")")
        [[ -z $base ]] || b+=("$(seconds "$base" "$f" "$work/b.svg" --layout "$page")")
      fi
      m+=("$(seconds mutool draw -q -F svg -o "$work/m.svg" "$f" "$page")")
      c+=("$(seconds pdftocairo -svg -f "$page" -l "$page" "$f" "$work/c.svg")")
    done
    /usr/bin/python3 - "$(basename "$f")" "$page" "${o[*]}" "${m[*]}" "${c[*]}" "$results" "${b[*]}" <<'PY'
import statistics, sys
name, page, o, m, c, out, b = sys.argv[1:]
med = lambda s: statistics.median(float(v) for v in s.split())
mo, mm, mc = med(o), med(m), med(c)
if b:
    mb = med(b)
    print(f"{name[:34]:<34} {page:>4} {mo*1000:9.1f} {mb*1000:9.1f} {mm*1000:9.1f} {mc*1000:9.1f} "
          f"{mo/mm:8.2f} {mo/mc:8.2f} {mo/mb:8.2f}")
    open(out, "a").write(f"{mo/mm} {mo/mc} {mo/mb} {mb/mm}\n")
else:
    print(f"{name[:34]:<34} {page:>4} {mo*1000:9.1f} {mm*1000:9.1f} {mc*1000:9.1f} {mo/mm:8.2f} {mo/mc:8.2f}")
    open(out, "a").write(f"{mo/mm} {mo/mc}\n")
PY
  done
done
/usr/bin/python3 - "$results" <<'PY'
import statistics, sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
if rows:
    print(f"median over {len(rows)} pages: {statistics.median(r[0] for r in rows):.2f}x mutool draw -F svg, "
          f"{statistics.median(r[1] for r in rows):.2f}x pdftocairo -svg")
    if len(rows[0]) > 2:
        print(f"the base build: {statistics.median(r[3] for r in rows):.2f}x mutool draw -F svg; "
              f"ours over it {statistics.median(r[2] for r in rows):.2f}x at the median")
PY
