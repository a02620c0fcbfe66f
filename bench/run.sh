#!/usr/bin/env bash
# Whole-process timings of the command-line tool on the benchmark pictures:
# wall time and peak resident memory per picture. Build first (scripts/setup.sh).
#   bash bench/run.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/shapetrace_make_pictures" "$dir" >/dev/null
printf '%-26s %10s %12s %8s\n' picture seconds peak_MiB shapes
for picture in "$dir"/*.bmp; do
  name=$(basename "$picture" .bmp)
  stats=$( { /usr/bin/time -f '%e %M' "$build/cli/shapetrace" --quiet "$picture" -o "$dir/$name.json" ; } 2>&1 | tail -n 1)
  shapes=$(grep -c '"kind"' "$dir/$name.json" || true)
  read -r seconds kib <<<"$stats"
  printf '%-26s %10s %12.1f %8s\n' "$name" "$seconds" "$(awk -v k="$kib" 'BEGIN{print k/1024}')" "$shapes"
done
