#!/usr/bin/env bash
# Builds everything from nothing and runs every check: formatting, the test suite in a release
# build and again under AddressSanitizer and UndefinedBehaviorSanitizer, once built with GCC and once
# with clang, and, where nvcc is installed, the CUDA build of the plugin.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

echo "== formatting"
bash scripts/check-format.sh

echo "== release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== sanitizer build and tests"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVARINDE_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# Clang's sanitizers check what GCC's do not (enumeration values, for one) and link their runtime
# otherwise (the plugin needs the shared one): a build that passes with GCC may fail here.
echo "== sanitizer build and tests with clang"
CC=clang CXX=clang++ cmake -S . -B build/sanitize-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVARINDE_SANITIZE=ON
cmake --build build/sanitize-clang -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize-clang --output-on-failure -j "$jobs"

echo "== fuzzing the Cube reader and the preset reader (short bounded runs)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSOLVARINDE_FUZZ=ON -DSOLVARINDE_TESTS=OFF
cmake --build build/fuzz -j "$jobs" --target cube_reader_fuzz preset_reader_fuzz
mkdir -p build/fuzz/corpus build/fuzz/preset-corpus
build/fuzz/tools/fuzz/cube_reader_fuzz -max_total_time=30 -rss_limit_mb=2048 \
  -dict=tools/fuzz/cube_reader_fuzz.dict build/fuzz/corpus tests/lut/data
build/fuzz/tools/fuzz/preset_reader_fuzz -max_total_time=20 -rss_limit_mb=2048 \
  -dict=tools/fuzz/preset_reader_fuzz.dict build/fuzz/preset-corpus tests/presets/data

if command -v nvcc >/dev/null 2>&1 || [[ -x /usr/local/cuda/bin/nvcc ]]; then
  echo "== CUDA build: compile and link, then run it in the test host"
  export PATH="$PATH:/usr/local/cuda/bin"
  cmake -S . -B build/cuda -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVARINDE_CUDA=ON
  cmake --build build/cuda -j "$jobs"
  # The rest of the suite needs a GPU in this build; what runs anywhere is the check that the
  # plugin logs the failing CUDA calls and still returns from every action.
  ctest --test-dir build/cuda -R CudaBuildWithoutGpu --no-tests=error --output-on-failure
else
  echo "== CUDA build skipped: nvcc not found"
fi
