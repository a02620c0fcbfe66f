#!/usr/bin/env bash
# Saves the command-line tool's outputs for every benchmark picture, so that two
# builds can be compared byte for byte (bench/compare.sh):
#   bash bench/outputs.sh [--timeout SECONDS] [--no-synthetic] [--no-real] BUILD_DIR OUTDIR [NAME_PATTERN]
# writes OUTDIR/NAME.json and OUTDIR/NAME.png per picture. NAME_PATTERN is a shell
# pattern with extended globs ('*640x480', '!(textscan-1680x1200)'). A picture
# that fails or takes longer than the timeout (default 900 s) is named and
# leaves no output; the exit status is then 1.
set -euo pipefail
# shellcheck source=bench/pictures.sh
source "$(dirname "$0")/pictures.sh"
timeout=900
sets=()
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) timeout=$2; shift 2 ;;
    --no-synthetic | --no-real) sets+=("$1"); shift ;;
    -*) echo "bench/outputs.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: bash bench/outputs.sh [--timeout SECONDS] [--no-synthetic] [--no-real] BUILD_DIR OUTDIR [NAME_PATTERN]" >&2
  exit 2
fi
build=$1 outdir=$2 pattern=${3:-*}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$outdir"
failed=0
while read -r picture; do
  name=$(basename "$picture" .bmp)
  start=$SECONDS
  if timeout "$timeout" "$build/cli/shapetrace" --quiet "$picture" -o "$outdir/$name.json" -o "$outdir/$name.png"; then
    echo "$name: written ($((SECONDS - start)) s)"
  else
    status=$?
    rm -f "$outdir/$name.json" "$outdir/$name.png"
    if [ $status = 124 ]; then
      echo "$name: FAILED: no result within $timeout s"
    else
      echo "$name: FAILED (exit status $status)"
    fi
    failed=1
  fi
done < <(bench_pictures "$build" "$tmp" "$pattern" "${sets[@]}")
exit $failed
