#!/usr/bin/env bash
# Whole-process timings of the command-line tool on the benchmark pictures:
# wall time and peak resident memory per picture. Build first (scripts/setup.sh).
#   bash bench/run.sh [BUILD_DIR] [NAME_PATTERN]
# NAME_PATTERN (a shell pattern, default '*') picks pictures by name, e.g. '*640x480'.
set -euo pipefail
build=${1:-build}
pattern=${2:-*}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/shapetrace_make_pictures" "$dir" >/dev/null
printf '%-26s %10s %12s %8s\n' picture seconds peak_MiB shapes
for picture in "$dir"/*.bmp; do
  name=$(basename "$picture" .bmp)
  # shellcheck disable=SC2254
  case $name in $pattern) ;; *) continue ;; esac
  stats=$( { /usr/bin/time -f '%e %M' "$build/cli/shapetrace" --quiet "$picture" -o "$dir/$name.json" ; } 2>&1 | tail -n 1)
  shapes=$(grep -c '"kind"' "$dir/$name.json" || true)
  read -r seconds kib <<<"$stats"
  printf '%-26s %10s %12.1f %8s\n' "$name" "$seconds" "$(awk -v k="$kib" 'BEGIN{print k/1024}')" "$shapes"
done
