#!/usr/bin/env bash
# Throughput of the Dask batch (python3 -m shapetrace.batch, local cluster)
# against the command-line tool's batch over the same pictures and formats,
# each run ROUNDS times in turn (the median is shown); checks that both wrote
# the same files.
#   bash python/bench/batch_throughput.sh [BUILD [WORKERS [ROUNDS [PICTURE...]]]]
# Without pictures: the synthetic set of BUILD/bench/shapetrace_make_pictures
# without the 1680x1200 text scan (which alone takes many minutes), and the
# bundled sample: a dozen pictures.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
workers=${2:-2}
rounds=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=("$@")
if [ ${#pictures[@]} -eq 0 ]; then
  mkdir "$work/pictures"
  "$build/bench/shapetrace_make_pictures" "$work/pictures" >/dev/null
  rm "$work/pictures/textscan-1680x1200.bmp"
  cp samples/shapes.bmp "$work/pictures/"
  pictures=("$work/pictures"/*)
fi
formats=svg,json,dxf,png
export PYTHONPATH="$PWD/$build/python${PYTHONPATH:+:$PYTHONPATH}"

names=(tool tool-1-thread "dask-$workers-workers")
run() {  # NAME: one batch into $work/NAME; appends "wall cpu" to $work/NAME.times
  local name=$1 command
  case "$name" in
    tool) command=("$build/cli/shapetrace" "${pictures[@]}") ;;
    tool-1-thread) command=("$build/cli/shapetrace" "${pictures[@]}" --threads 1) ;;
    dask-*) command=(/usr/bin/python3 -m shapetrace.batch "${pictures[@]}" --workers "$workers") ;;
  esac
  rm -rf "${work:?}/$name"
  /usr/bin/time -f "%e %U %S" -a -o "$work/$name.times" \
    "${command[@]}" --out-dir "$work/$name" --format "$formats" -q
}
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do run "$name"; done
done

echo "| run | pictures | wall time (median of $rounds) | pictures/min | CPU time (user+sys) |"
echo "|---|---|---|---|---|"
for name in "${names[@]}"; do
  sort -n "$work/$name.times" | awk -v name="$name" -v n=${#pictures[@]} '
    { wall[NR] = $1; cpu[NR] = $2 + $3 }
    END { m = int((NR + 1) / 2); printf "| %s | %d | %.1f s | %.1f | %.1f s |\n", name, n, wall[m], n * 60 / wall[m], cpu[m] }'
done
diff -r "$work/tool" "$work/dask-$workers-workers" >/dev/null && echo "Same files from the tool and the Dask batch."
