#!/usr/bin/env bash
# Configures and builds the project in build/ (Ninja, RelWithDebInfo).
# Extra arguments go to `cmake --build` (for example: tools/build.sh --target plotdump).
# Settings taken from the environment when set (kept in build/ otherwise):
#   ORV_WERROR=1|0          compiler warnings stop the build (tools/test.sh sets 1)
#   ORV_TESTDATA_DIR=DIR    the real-world test files (tools/test.sh finds them)
#   ORV_JOBS=N              parallel jobs (default: every processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
settings=()
if [[ -n "${ORV_WERROR:-}" ]]; then
  if [[ "$ORV_WERROR" == 0 ]]; then settings+=(-DORV_WERROR=OFF); else settings+=(-DORV_WERROR=ON); fi
fi
if [[ -n "${ORV_TESTDATA_DIR:-}" ]]; then
  settings+=("-DORV_TESTDATA_DIR=$ORV_TESTDATA_DIR")
fi
if [[ ! -f build/build.ninja || ${#settings[@]} -gt 0 ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${settings[@]}"
fi
cmake --build build -j"${ORV_JOBS:-$(nproc)}" "$@"
