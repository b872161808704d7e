#!/usr/bin/env bash
# Keeps the layers in order: lists any include in product code that points up
# the order (tools/layer-check.py), then builds the core with each folder a
# shared library of its own linked with --no-undefined (build-layered/), so
# that a call up the order, which no include shows, fails to link too.
# The compiler cache keys objects with debug information by their build
# folder as well, so the first run compiles the core once more (about three
# minutes on 15 processors); later runs rebuild only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
python3 tools/layer-check.py
bash tools/setup.sh
werror=ON
if [[ "${ORV_WERROR:-1}" == 0 ]]; then werror=OFF; fi
if [[ ! -f build-layered/build.ninja ]]; then
  cmake -S . -B build-layered -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_WERROR="$werror" \
        -DORV_LAYERED_CORE=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
fi
layers=$(sed -n 's/^orv_core_layer(\([a-z]*\).*/vd_\1/p' VeziDova/CMakeLists.txt)
cmake --build build-layered -j"${ORV_JOBS:-$(nproc)}" --target $layers
echo "layer-build: every core folder links on its own ($(echo $layers | wc -w) libraries)"
