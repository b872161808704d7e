#!/usr/bin/env bash
# Configures and builds the project in build/ (Ninja, RelWithDebInfo).
# Extra arguments go to `cmake --build` (for example: tools/build.sh --target plotdump).
# Both quick-start commands build through here with the same settings, so the
# second one rebuilds nothing the first one built. Settings, from the
# environment:
#   ORV_WERROR=1|0          compiler warnings stop the build (default 1)
#   ORV_TESTDATA_DIR=DIR    the real-world test files (default ../shared/testdata
#                           beside the clone, or beside the local checkout it
#                           was cloned from)
#   ORV_JOBS=N              parallel jobs (default: every processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh

werror=ON
if [[ "${ORV_WERROR:-1}" == 0 ]]; then werror=OFF; fi
source tools/testdata-location.sh
testdata=$(orv_testdata_dir "$root")

# Configure only when there is no build yet or a setting changed: a needless
# configure is cheap, but a changed flag rebuilds everything.
cached() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt 2>/dev/null; }
if [[ ! -f build/build.ninja || "$(cached ORV_WERROR)" != "$werror" ||
      "$(cached ORV_TESTDATA_DIR)" != "$testdata" ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORV_WERROR="$werror" -DORV_TESTDATA_DIR="$testdata"
fi
cmake --build build -j"${ORV_JOBS:-$(nproc)}" "$@"
