#!/usr/bin/env bash
# Compares two folders of benchmark outputs (bench/outputs.sh) byte for byte:
#   bash bench/compare.sh DIR_A DIR_B
# prints per picture whether its outputs are identical, differ, or exist on one
# side only; the exit status is 1 when any is not identical, 0 otherwise.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: bash bench/compare.sh DIR_A DIR_B" >&2
  exit 2
fi
a=$1 b=$2
status=0
mapfile -t names < <( (ls -1 "$a"; ls -1 "$b") | sed -n 's/\.\(json\|png\)$//p' | sort -u)
for name in "${names[@]}"; do
  verdict=identical
  for ext in json png; do
    if [ ! -e "$a/$name.$ext" ]; then
      verdict="only in $b"
    elif [ ! -e "$b/$name.$ext" ]; then
      verdict="only in $a"
    elif ! cmp -s "$a/$name.$ext" "$b/$name.$ext"; then
      verdict="DIFFERENT ($ext)"
    else
      continue
    fi
    break
  done
  printf '%-34s %s\n' "$name" "$verdict"
  [ "$verdict" = identical ] || status=1
done
if [ ${#names[@]} = 0 ]; then
  echo "bench/compare.sh: no outputs in $a or $b" >&2
  status=1
fi
exit $status
