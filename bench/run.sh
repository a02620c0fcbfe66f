#!/usr/bin/env bash
# Whole-process measurements of the command-line tool on the benchmark pictures,
# the synthetic set and the real set (bench/make_real_pictures.sh, made once into
# BUILD_DIR/bench-pictures/real): per picture its size, colours and colour
# classes, wall time, CPU time (user + system, all threads), peak resident
# memory, shape count, the drawing's precision and recall against the picture
# (build/bench/shapetrace_quality), and with --profile the
# busiest routine with its share of the CPU time (perf, software clock) and the
# kernel's share. Build first (scripts/setup.sh test).
#   bash bench/run.sh [OPTIONS] [BUILD_DIR] [NAME_PATTERN]
# NAME_PATTERN (a shell pattern with extended globs, default '*') picks pictures
# by name, e.g. '*640x480', 'real-*' or '!(textscan-1680x1200)'.
# Options:
#   --profile          record a profile of each run (perf record -e cpu-clock)
#   --save DIR         keep each run's outputs as DIR/NAME.json and DIR/NAME.png
#                      (as bench/outputs.sh writes them)
#   --timeout SECONDS  give up on a picture after this long (default 900)
#   --pairing MODE     all (default) or local: the tool's --pairing
#   --no-synthetic, --no-real   leave out one of the two sets
set -euo pipefail
# shellcheck source=bench/pictures.sh
source "$(dirname "$0")/pictures.sh"
profile=0 save="" timeout=900 pairing=all
sets=()
while [ $# -gt 0 ]; do
  case $1 in
    --profile) profile=1; shift ;;
    --save) save=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --pairing) pairing=$2; shift 2 ;;
    --no-synthetic | --no-real) sets+=("$1"); shift ;;
    -*) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=${1:-build}
pattern=${2:-*}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
if [ $profile = 1 ] && ! { command -v perf >/dev/null && perf record -e cpu-clock -q -o "$dir/perf.check" true >/dev/null 2>&1; }; then
  echo "bench/run.sh: perf is missing or cannot record here (linux-perf); no profiles" >&2
  profile=0
fi
[ -z "$save" ] || mkdir -p "$save"
mapfile -t pictures < <(bench_pictures "$build" "$dir" "$pattern" "${sets[@]}")

row() {  # the table's columns; the last one only with --profile
  printf '%-30s %10s %8s %7s %9s %9s %9s %8s %9s %6s  %s\n' "$@" | sed 's/ *$//'
}
# Other work on the machine slows the wall time (and the pair searches use idle
# cores only): say how busy it was.
echo "# $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; pairing $pairing"
row picture size colours classes seconds cpu_s peak_MiB shapes precision recall \
  "$([ $profile = 0 ] || echo 'busiest routine (share of CPU time); kernel share')"
for picture in "${pictures[@]}"; do
  name=$(basename "$picture" .bmp)
  out=$dir/out
  outputs=(-o "$out.json" -o "$out.png")
  run=(/usr/bin/time -f '%e %U %S %M' -o "$dir/time" timeout "$timeout" "$build/cli/shapetrace" --quiet
       --pairing "$pairing" "$picture" "${outputs[@]}")
  rm -f "$out.json" "$out.png"
  if [ $profile = 1 ]; then
    perf record -e cpu-clock -F 1000 -q -o "$dir/perf.data" -- "${run[@]}" >/dev/null 2>"$dir/stderr" && status=0 || status=$?
  else
    "${run[@]}" >/dev/null 2>"$dir/stderr" && status=0 || status=$?
  fi
  read -r seconds user system kib < <(tail -n 1 "$dir/time")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN{printf "%.2f", u+s}')
  mib=$(awk -v k="$kib" 'BEGIN{printf "%.1f", k/1024}')
  if [ "$status" = 0 ]; then
    shapes=$(grep -o '"kind"' "$out.json" | wc -l)
    classes=$(grep -o '"threshold"' "$out.json" | wc -l)
    read -r precision recall < <("$build/bench/shapetrace_quality" "$picture" "$out.png" || echo "- -")
    [ -z "$save" ] || { cp "$out.json" "$save/$name.json"; cp "$out.png" "$save/$name.png"; }
  elif [ "$status" = 124 ]; then
    shapes="timeout" classes="-" precision="-" recall="-"
  else
    shapes="failed($status)" classes="-" precision="-" recall="-"
    sed 's/^/  /' "$dir/stderr" >&2
  fi
  busiest=""
  if [ $profile = 1 ]; then
    perf report -i "$dir/perf.data" --no-children --sort symbol --stdio -q 2>/dev/null >"$dir/report" || true
    # Lines read "  12.34%  [.] symbol  -  -": [.] user space, [k] the kernel.
    busiest=$(awk '$2 == "[.]" { share = $1; $1 = $2 = ""; sub(/^ +/, ""); sub(/( +-)+ *$/, "");
                                 printf "%.1f%% %s", share, $0; exit }' "$dir/report")
    kernel=$(awk '$2 == "[k]" { sum += $1 } END { printf "%.1f%%", sum }' "$dir/report")
    busiest="${busiest:--}; kernel $kernel"
  fi
  row "$name" "$(bench_size "$picture")" "$(bench_colours "$picture")" \
    "$classes" "$seconds" "$cpu" "$mib" "$shapes" "$precision" "$recall" "$busiest"
done
echo "# load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
