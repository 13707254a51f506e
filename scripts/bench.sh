#!/usr/bin/env bash
# Installs what the benchmark programs compare against (OpenColorIO, OpenCV and OpenImageIO, from Debian's
# packages), builds the programs in a Release build of their own (build/bench, the CPU device layer) and
# runs them. The output ends with one line per speed and memory target, render_bench's and then
# ofxrender_bench's (the renderer's own cost, run before render_bench, its target line kept for the end):
#   target NAME: MEASURED (bound BOUND) holds        or        ... falls short
# Extra arguments go to render_bench (--scaling adds the figures at every power-of-two thread count).
# JOBS limits the build's parallel jobs (default: one per hardware thread).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh libopencolorio-dev libopencv-dev libopenimageio-dev

jobs=${JOBS:-$(nproc)}
echo "== building the benchmarks (build/bench, log in build/bench/build.log)"
mkdir -p build/bench
if ! { cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVARINDE_TESTS=OFF &&
  cmake --build build/bench -j "$jobs" --target cube_bench filter_bench render_bench ofxrender_bench; } >build/bench/build.log 2>&1; then
  cat build/bench/build.log
  exit 1
fi

echo "== cube_bench"
build/bench/tools/bench/cube_bench
echo "== filter_bench"
build/bench/tools/bench/filter_bench
echo "== ofxrender_bench"
build/bench/tools/bench/ofxrender_bench | tee build/bench/ofxrender_bench.out | grep -v '^target '
echo "== render_bench"
build/bench/tools/bench/render_bench "$@"
grep '^target ' build/bench/ofxrender_bench.out
