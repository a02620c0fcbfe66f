#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/, writes the seed corpus and
# fuzzes picture loading and a small analysis for SECONDS seconds (default
# 60). The corpus grows in build-fuzz/corpus across runs; a find is saved in
# build-fuzz/finds/ and makes the script fail (an input taking over 60 s
# counts as a hang: a loaded machine slows runs down many times over).
#   fuzz/run.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || true)}
if [ -z "$cxx" ]; then
  echo "fuzz/run.sh: clang++ not found (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
      -DSHAPETRACE_FUZZ=ON -DSHAPETRACE_SANITIZE=ON -DSHAPETRACE_GUI=OFF -DSHAPETRACE_TESTS=OFF \
      -DSHAPETRACE_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${FUZZ_BUILD_JOBS:-2}" --target shapetrace_fuzz shapetrace_fuzz_seeds
mkdir -p build-fuzz/corpus build-fuzz/finds
rm -rf build-fuzz/seeds
QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/shapetrace_fuzz_seeds build-fuzz/seeds
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
exec build-fuzz/fuzz/shapetrace_fuzz -max_total_time="$seconds" -dict=fuzz/picture.dict \
     -max_len=65536 -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
     -artifact_prefix=build-fuzz/finds/ build-fuzz/corpus build-fuzz/seeds
