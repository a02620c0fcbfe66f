#!/usr/bin/env bash
# Throughput of the Dask batch (python3 -m shapetrace.batch, local cluster)
# against the command-line tool's batch over the same pictures and formats;
# checks that both wrote the same files.
#   bash python/bench/batch_throughput.sh [BUILD [WORKERS [PICTURE...]]]
# Without pictures: the synthetic set of BUILD/bench/shapetrace_make_pictures
# without the 1680x1200 text scan (which alone takes many minutes), and the
# bundled sample: a dozen pictures.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
workers=${2:-2}
shift $(( $# < 2 ? $# : 2 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=("$@")
if [ ${#pictures[@]} -eq 0 ]; then
  "$build/bench/shapetrace_make_pictures" "$work/pictures" >/dev/null
  rm "$work/pictures/textscan-1680x1200.bmp"
  cp samples/shapes.bmp "$work/pictures/"
  pictures=("$work/pictures"/*)
fi
formats=svg,json,dxf,png
export PYTHONPATH="$PWD/$build/python${PYTHONPATH:+:$PYTHONPATH}"

# NAME COMMAND...: runs the batch into $work/NAME, prints a table row.
measure() {
  local name=$1
  shift
  local start end status=0
  start=$(date +%s.%N)
  "$@" --out-dir "$work/$name" --format "$formats" -q || status=$?
  end=$(date +%s.%N)
  awk -v name="$name" -v n=${#pictures[@]} -v s="$start" -v e="$end" -v st=$status \
    'BEGIN { t = e - s; printf "| %s | %d | %.1f s | %.2f | %d |\n", name, n, t, n * 60 / t, st }'
}

echo "| run | pictures | wall time | pictures/min | exit |"
echo "|---|---|---|---|---|"
measure tool "$build/cli/shapetrace" "${pictures[@]}"
measure tool-1-thread "$build/cli/shapetrace" "${pictures[@]}" --threads 1
measure "dask-$workers-workers" /usr/bin/python3 -m shapetrace.batch "${pictures[@]}" --workers "$workers"
diff -r "$work/tool" "$work/dask-$workers-workers" >/dev/null && echo "Same files from the tool and the Dask batch."
