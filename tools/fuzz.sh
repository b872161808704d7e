#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (AddressSanitizer and UBSan) in
# build-fuzz/ and runs each for a while.
#   tools/fuzz.sh                 every target, 600 s each
#   tools/fuzz.sh WorkspaceFuzz   one target
#   FUZZ_SECONDS=60 tools/fuzz.sh
#   ORV_JOBS=N tools/fuzz.sh      build with N parallel jobs (default: every processor)
# A target's limits are -timeout=10 -rss_limit_mb=4096 unless
# tools/fuzz-options/TARGET gives its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh --fuzz
if [[ ! -f build-fuzz/build.ninja ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  cmake --build build-fuzz -j"${ORV_JOBS:-$(nproc)}"
  mapfile -t targets < <(cd build-fuzz/fuzz && ls)
else
  # Only what the named targets need.
  cmake --build build-fuzz -j"${ORV_JOBS:-$(nproc)}" --target "${targets[@]}"
fi
seconds=${FUZZ_SECONDS:-600}
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds="$root/tools/fuzz-seeds/$t"
  echo "== $t for ${seconds}s"
  args=("$corpus")
  [[ -d "$seeds" ]] && args+=("$seeds")
  # Real files as further seeds of the PDF document target, when installed.
  gofpdf=/usr/share/gocode/src/github.com/jung-kurt/gofpdf/pdf/reference
  [[ ($t == PDFDocumentFuzz || $t == PDFImportFuzz) && -d $gofpdf ]] && args+=("$gofpdf")
  [[ $t == PDFImportFuzz ]] && args+=("$root/tools/fuzz-seeds/PDFDocumentFuzz")
  limits=(-timeout=10 -rss_limit_mb=4096)
  [[ -f "$root/tools/fuzz-options/$t" ]] && read -r -a limits < "$root/tools/fuzz-options/$t"
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 "${args[@]}"
done
