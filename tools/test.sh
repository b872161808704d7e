#!/usr/bin/env bash
# Quick start, second command: sets up, builds and runs every test.
# Extra arguments go to ctest (for example: tools/test.sh -L model).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
