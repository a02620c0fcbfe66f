#!/bin/bash
# Installs the built library into a scratch prefix, builds the consumer
# project against it with find_package(shapetrace) and runs it.
# Usage: run.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
set -euo pipefail
build=$1 source=$2 scratch=$3
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" > "$scratch.install.log" 2>&1 ||
  { cat "$scratch.install.log"; exit 1; }
cmake -S "$source/tests/consumer" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$scratch/prefix" > /dev/null
cmake --build "$scratch/build" > /dev/null
out=$("$scratch/build/consumer")
echo "$out"
grep -q '"kind": "quad", "points": \[\[5, 5\], \[25, 5\], \[25, 20\], \[5, 20\]\]' <<<"$out"
