#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), writes the seed corpus and fuzzes picture
# loading and a small analysis for SECONDS seconds (default 60).
# The build folder is FUZZ_BUILD_DIR (default build-fuzz/); a folder that is
# already configured with SHAPETRACE_FUZZ=ON is reused as it is (the test
# command's sanitizer build, which has the tests too), else it is
# configured here. The corpus grows in BUILD/corpus across runs; a find is
# saved in BUILD/finds/ and makes the script fail (an input taking over 60 s
# counts as a hang: a loaded machine slows runs down many times over).
#   fuzz/run.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cxx=${FUZZ_CXX:-$(command -v clang++-16 || command -v clang++-14 || command -v clang++ || true)}
  if [ -z "$cxx" ]; then
    echo "fuzz/run.sh: clang++ not found (Debian: apt-get install clang-16 libclang-rt-16-dev)" >&2
    exit 1
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
        -DSHAPETRACE_FUZZ=ON -DSHAPETRACE_SANITIZE=ON -DSHAPETRACE_GUI=OFF -DSHAPETRACE_TESTS=OFF \
        -DSHAPETRACE_BENCH=OFF >/dev/null
elif ! grep -q '^SHAPETRACE_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
  echo "fuzz/run.sh: $build is not configured with SHAPETRACE_FUZZ=ON" >&2
  exit 1
fi
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-2}" --target shapetrace_fuzz shapetrace_fuzz_seeds
mkdir -p "$build/corpus" "$build/finds"
rm -rf "$build/seeds"
QT_QPA_PLATFORM=offscreen "$build/fuzz/shapetrace_fuzz_seeds" "$build/seeds"
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
exec "$build/fuzz/shapetrace_fuzz" -max_total_time="$seconds" -dict=fuzz/picture.dict \
     -max_len=65536 -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
     -artifact_prefix="$build/finds/" "$build/corpus" "$build/seeds"
