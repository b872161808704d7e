#!/usr/bin/env bash
# What importing a deck or a scan costs, beside LibreOffice in the same run:
# per file of the set tools/make-import-size-set.sh makes, orv-convert
# imports it and saves the workspace (IN -> .orv, every page), then opens
# that workspace again and exports it as PDF and as PPTX (every layout);
# LibreOffice converts the same file to PDF (soffice --convert-to pdf).
# Printed per file: input bytes, workspace bytes and their ratio to the
# input, peak memory (resident, /usr/bin/time) and wall time of import +
# save and of each export, the export sizes, and LibreOffice's time and PDF
# size; then each target checked. Exit 1 when a target is missed or a step
# fails (a workspace that does not open again among them).
#   tools/import-size-bench.sh [FILE...]
# The reference for "no slower than before": orv-convert as it was before
# the work on pictures kept in their own encoding began, built once from
# commit 769dcd215e15 (the commit that work was started on: the parent of
# 73fca699, "Pictures keep their own encoding") into a cache folder and run
# beside ours on every file, import + save under the same memory limit; its
# time, peak memory and the ratio of our time to its are printed per file.
# A reference run that fails, runs out of memory or passes
# ORV_BENCH_REF_SECONDS (default 120) counts as slower than ours.
# ORV_CONVERT names another orv-convert (an older build, for figures before
# a change); ORV_BENCH_REFERENCE another reference orv-convert instead of
# the built one; ORV_BENCH_REFERENCE_DIR the reference's cache folder
# (default ~/.cache/orvanta/import-size-reference); ORV_BENCH_MAX_VMEM_KB
# caps each run's address space (default 8 GiB), so that a file that would
# take the machine's memory fails instead; ORV_BENCH_LO_SECONDS bounds each
# LibreOffice run (default 120).
# Targets, with IN the input's bytes:
#   workspace <= 3 IN + 1 MB + 2.7 x the shared picture's bytes for each
#     further page that shows it (decks); <= 2.7 IN + 1 MB (JPEG scans);
#     <= 2.7 x the pages as 1-bit PNGs + 1 MB (bilevel scans)
#   peak memory of import + save <= 20 IN + 300 MB; <= 1.5 GB instead for
#     a deck whose slides share one background
#   PDF and PPTX exports of a deck whose slides share one background
#     <= slides x the background's bytes + 2 MB
#   a small PDF of millions of paths: peak memory within the memory budget
#     (a fifth of the installed memory, 384 MiB to 6 GiB), the import
#     reports what its object budget cut, and an imported plain path costs
#     at most 2.5 KB (peak memory of import + save over the objects
#     imported, the program's own start and the import's passing forms of
#     each page included: column B/object; it was 4.7 KB)
#   import + save no slower than the reference: ours <= 1.1 x its time +
#     0.05 s (the margin is the spread of repeated runs of a small file)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
convert=${ORV_CONVERT:-$root/build/bin/orv-convert}
reference_commit=769dcd215e15accb23972b62f27c5c3661093861
ref_limit=${ORV_BENCH_REF_SECONDS:-120}
vmem=${ORV_BENCH_MAX_VMEM_KB:-8388608}
# LibreOffice may take far longer than the program on a file of endless
# paths; its figures are then those of the time it was given.
lo_limit=${ORV_BENCH_LO_SECONDS:-120}
[[ -x $convert ]] || { echo "import-size-bench: $convert is missing (tools/build.sh --target orv-convert)" >&2; exit 1; }
for p in /usr/bin/time soffice; do
  command -v "$p" > /dev/null || { echo "import-size-bench: $p is missing (tools/setup.sh)" >&2; exit 1; }
done
# The reference orv-convert, built once: the commit's files from the
# repository (git archive, no checkout is touched) and its own build script,
# orv-convert only. Paths relative to the source root let the compiler cache
# serve what it compiled of the same files in any other folder.
reference=${ORV_BENCH_REFERENCE:-}
if [[ -z $reference ]]; then
  ref_dir=${ORV_BENCH_REFERENCE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/import-size-reference}/${reference_commit:0:12}
  reference=$ref_dir/build/bin/orv-convert
  if [[ ! -x $reference ]]; then
    echo "import-size-bench: building the reference orv-convert of ${reference_commit:0:12} in $ref_dir (once)" >&2
    git -C "$root" cat-file -e "$reference_commit^{commit}" 2> /dev/null ||
      { echo "import-size-bench: commit $reference_commit is not in this repository" >&2; exit 1; }
    rm -rf "$ref_dir"
    mkdir -p "$ref_dir"
    git -C "$root" archive "$reference_commit" | tar -x -C "$ref_dir"
    (cd "$ref_dir" && CCACHE_BASEDIR=$ref_dir ORV_JOBS=${ORV_JOBS:-4} bash tools/build.sh --target orv-convert) > "$ref_dir.log" 2>&1 ||
      { echo "import-size-bench: the reference did not build (see $ref_dir.log)" >&2; exit 1; }
  fi
fi
[[ -x $reference ]] || { echo "import-size-bench: the reference $reference is missing" >&2; exit 1; }

set_dir=$(bash "$root/tools/make-import-size-set.sh")
manifest=$set_dir/manifest.tsv
files=("$@")
if ((${#files[@]} == 0)); then
  while IFS=$'\t' read -r name _; do
    [[ $name == file ]] || files+=("$set_dir/$name")
  done < "$manifest"
fi
work=$(mktemp -d /tmp/orv-import-size-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/user
profile=file://$work/lo-profile

# Runs a command under /usr/bin/time; prints "seconds peak-kB exit-status".
measure() {
  local log=$work/time.txt status=0
  (ulimit -v "$vmem"; exec /usr/bin/time -v -o "$log" "$@") > "$work/out.txt" 2>&1 || status=$?
  local kb wall
  kb=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$log")
  wall=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
  awk -v w="$wall" -v kb="${kb:-0}" -v s="$status" 'BEGIN {
    n = split(w, p, ":"); t = 0; for (i = 1; i <= n; ++i) t = t * 60 + p[i]; printf "%.2f %d %d\n", t, kb, s }'
}
bytes() { if [[ -f $1 ]]; then stat -c %s "$1"; else echo 0; fi; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
results=$work/results.tsv
for f in "${files[@]}"; do
  name=$(basename "$f")
  ext=${name##*.}
  rm -f "$work"/ws.orv "$work"/ref.orv "$work"/x.pdf "$work"/x.pptx "$work"/lo/*
  read -r t_ref kb_ref s_ref < <(measure timeout -k 10 "$ref_limit" "$reference" "$f" "$work/ref.orv")
  rm -f "$work/ref.orv"
  read -r t_imp kb_imp s_imp < <(measure "$convert" "$f" "$work/ws.orv")
  cut=$(grep -c "objectBudget" "$work/out.txt" || true)
  objects=$(sed -n 's/^imported .*, \([0-9]*\) objects.*$/\1/p' "$work/out.txt" | tail -1)
  read -r t_pdf kb_pdf s_pdf < <(measure "$convert" "$work/ws.orv" "$work/x.pdf" --layout all)
  read -r t_ppt kb_ppt s_ppt < <(measure "$convert" "$work/ws.orv" "$work/x.pptx" --layout all)
  mkdir -p "$work/lo"
  read -r t_lo kb_lo s_lo < <(measure timeout -k 10 "$lo_limit" soffice "-env:UserInstallation=$profile" --headless --convert-to pdf --outdir "$work/lo" "$f")
  lo_pdf=$(bytes "$work/lo/${name%.*}.pdf")
  [[ $ext == pdf && $lo_pdf == 0 ]] && lo_pdf=$(bytes "$work/lo/$name")
  meta=$(awk -F'\t' -v n="$name" '$1 == n { print $2, $3, $4, $5 }' "$manifest")
  printf '%s\t%s\t%s\t%s\t%s %s %s\t%s %s %s\t%s %s %s\t%s\t%s\t%s %s %s\t%s\t%s\t%s %s %s\t%s\n' \
    "$name" "$(bytes "$f")" "$(bytes "$work/ws.orv")" "${meta:-other 1 0 0}" \
    "$t_imp" "$kb_imp" "$s_imp" "$t_pdf" "$kb_pdf" "$s_pdf" "$t_ppt" "$kb_ppt" "$s_ppt" \
    "$(bytes "$work/x.pdf")" "$(bytes "$work/x.pptx")" "$t_lo" "$kb_lo" "$s_lo" "$lo_pdf" "$cut" \
    "$t_ref" "$kb_ref" "$s_ref" "${objects:-0}" >> "$results"
done
memory=$(($(sed -n 's/^MemTotal: *\([0-9]*\) kB$/\1/p' /proc/meminfo) * 1024))
/usr/bin/python3 - "$results" "$memory" <<'PY'
import sys
MB = 1 << 20
# The memory budget as the program derives it from the installed memory.
budget = min(max(int(int(sys.argv[2]) * 0.2), 384 * MB), 6 << 30)
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
print(f"{'file':<28} {'input':>9} {'workspace':>11} {'ratio':>7} {'imp+save s':>10} {'peak MB':>8} "
      f"{'ref s':>7} {'/ref':>6} {'ref MB':>7} "
      f"{'pdf MB':>7} {'pdf s':>6} {'pdf pk':>6} {'pptx MB':>8} {'pptx s':>6} {'ppt pk':>6} {'LO s':>6} {'LO pdf MB':>9} "
      f"{'B/object':>8}")
missed = []
for r in rows:
    name, size, ws = r[0], int(r[1]), int(r[2])
    kind, pages, shared, png1 = r[3].split()
    pages, shared, png1 = int(pages), int(shared), int(png1)
    t_imp, kb_imp, s_imp = r[4].split(); t_pdf, kb_pdf, s_pdf = r[5].split(); t_ppt, kb_ppt, s_ppt = r[6].split()
    pdf, pptx = int(r[7]), int(r[8])
    t_lo, kb_lo, s_lo = r[9].split(); lo_pdf = int(r[10]); cut = int(r[11])
    t_ref, kb_ref, s_ref = r[12].split(); objects = int(r[13])
    peak = int(kb_imp) * 1024
    per_object = peak / objects if objects else 0
    # A reference that failed, ran out of memory or of time was slower than
    # any run of ours that finished.
    ref_ok = s_ref == "0"
    # timeout's status when it stopped the run (124, or 137 after its kill).
    ref_time = f"{float(t_ref):>7.2f}" if ref_ok else f"{'timeout' if s_ref in ('124', '137') else 'failed':>7}"
    ratio = f"{float(t_imp) / max(float(t_ref), 0.01):>6.2f}" if ref_ok else f"{'<1':>6}"
    print(f"{name[:28]:<28} {size:>9} {ws:>11} {ws / size:>7.1f} {float(t_imp):>10.2f} {peak / MB:>8.0f} "
          f"{ref_time} {ratio} {int(kb_ref) / 1024:>7.0f} "
          f"{pdf / MB:>7.1f} {float(t_pdf):>6.1f} {int(kb_pdf) / 1024:>6.0f} {pptx / MB:>8.1f} {float(t_ppt):>6.1f} "
          f"{int(kb_ppt) / 1024:>6.0f} {float(t_lo):>6.1f} {lo_pdf / MB:>9.2f} {per_object:>8.0f}")
    def check(ok, what):
        if not ok: missed.append(f"{name}: {what}")
    check(s_imp == "0" and ws > 0, "import + save failed")
    check(s_pdf == "0" and pdf > 0, "the saved workspace did not open again or its PDF export failed")
    check(s_ppt == "0" and pptx > 0, "the PPTX export failed")
    if ref_ok:
        check(float(t_imp) <= 1.1 * float(t_ref) + 0.05,
              f"import + save {float(t_imp):.2f} s, slower than the reference's {float(t_ref):.2f} s")
    if kind == "deck":
        allow = 3 * size + MB + 2.7 * shared * max(pages - 1, 0)
    elif kind == "jpeg-scan":
        allow = 2.7 * size + MB
    elif kind == "bilevel-scan":
        allow = 2.7 * png1 + MB
    else:
        allow = 3 * size + MB
    if kind == "paths":
        check(peak <= budget, f"peak memory of import + save {peak / MB:.0f} MB > the memory budget {budget / MB:.0f} MB")
        check(cut > 0, "the import did not report what its object budget cut")
        check(objects > 0 and per_object <= 2560, f"an imported path costs {per_object:.0f} bytes > 2560")
        continue
    check(ws <= allow, f"workspace {ws / MB:.1f} MB > {allow / MB:.1f} MB")
    mem = 20 * size + 300 * MB
    if kind == "deck" and shared > 100000:
        mem = 1536 * MB
    check(peak <= mem, f"peak memory of import + save {peak / MB:.0f} MB > {mem / MB:.0f} MB")
    if kind == "deck" and shared > 100000:
        cap = pages * shared + 2 * MB
        check(pdf <= cap, f"PDF export {pdf / MB:.1f} MB > {cap / MB:.1f} MB")
        check(pptx <= cap, f"PPTX export {pptx / MB:.1f} MB > {cap / MB:.1f} MB")
print()
if missed:
    print("targets missed:")
    for m in missed: print("  " + m)
    sys.exit(1)
print("every target met")
PY
