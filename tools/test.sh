#!/usr/bin/env bash
# Quick start, second command: sets up, builds and runs every test, strictly.
#  - The real-world test files must be there: ORV_TESTDATA_DIR when set, else
#    ../shared/testdata beside the clone (or beside the local checkout it was
#    cloned from). Without them nothing runs.
#  - tools/testdata-pdf.sh unpacks further real PDF files into a cache,
#    tools/testdata-pptx.sh real PowerPoint presentations, and
#    tools/make-import-size-set.sh has LibreOffice, img2pdf and tiff2pdf write
#    the decks and scans the tiled-fill tests read; when any cannot, nothing
#    runs either.
#  - ORV_STRICT_TESTS=1: a test that misses a checker program, a font, language
#    data or a tool fails and names what is missing, where a developer's plain
#    ctest run would skip it. A run that still skips anything fails.
#  - Compiler warnings stop the build (ORV_WERROR=0 lifts that).
# Extra arguments go to ctest (for example: tools/test.sh -L model).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source tools/testdata-location.sh
testdata=$(orv_testdata_dir "$root")
if [[ ! -d "$testdata" ]]; then
  echo "test: the real-world test data folder $testdata is missing." >&2
  echo "test: put the shared test files at ../shared/testdata beside the clone, or set ORV_TESTDATA_DIR to their folder." >&2
  exit 1
fi
export ORV_TESTDATA_DIR=$testdata
export ORV_WERROR=${ORV_WERROR:-1}
export ORV_STRICT_TESTS=1

bash tools/build.sh
# Real PDF files from Debian packages, unpacked into a cache outside the clone.
bash tools/testdata-pdf.sh || {
  echo "test: the real PDF files are missing (tools/testdata-pdf.sh could not unpack them)." >&2
  exit 1
}
# Real PowerPoint presentations from Debian packages, unpacked the same way.
bash tools/testdata-pptx.sh || {
  echo "test: the real PowerPoint files are missing (tools/testdata-pptx.sh could not unpack them)." >&2
  exit 1
}
# Decks and scans other programs write from pictures drawn here, made once.
bash tools/make-import-size-set.sh > /dev/null || {
  echo "test: the import-size files are missing (tools/make-import-size-set.sh could not make them)." >&2
  exit 1
}
# Run as root, the window tests start the program as an ordinary user as
# well (saving read-only files must fail for a user who may not write them):
# that user must be able to pass through the folders down to the build, which
# a checkout inside a private folder (mktemp -d makes 0700) does not allow.
if [[ $EUID -eq 0 ]]; then
  dir=$root
  while [[ $dir != / ]]; do
    if [[ ! -L $dir && $(( 0$(stat -c %a "$dir") & 1 )) -eq 0 ]]; then
      echo "test: letting other users pass through $dir (chmod o+x) so the ordinary-user window tests reach the build"
      chmod o+x "$dir"
    fi
    dir=$(dirname "$dir")
  done
fi
cd build
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --output-on-failure -j"${ORV_JOBS:-$(nproc)}" --timeout 600 "$@" 2>&1 | tee "$log" || status=$?
if grep -q "(Skipped)" "$log"; then
  echo "test: tests were skipped; under tools/test.sh every test must run:" >&2
  grep "(Skipped)" "$log" >&2
  exit 1
fi
exit "$status"
