#!/usr/bin/env bash
# Runs the command-line tool (standard mode and --pairing local) and two other
# colour tracers, imagetracerjs and VTracer (bench/peers, from npm, each with its
# default options), on the real benchmark pictures (bench/make_real_pictures.sh)
# and prints Markdown tables: per picture the ratios of our wall time to theirs,
# then each run's wall time, CPU time (user + system, all threads) and peak
# resident memory. Every program reads the same PNG file and writes an SVG
# drawing; times are of the whole process (start, decoding and writing
# included), the median of several runs. Build first (scripts/setup.sh test).
#   bash bench/peers.sh [OPTIONS] [BUILD_DIR] [NAME_PATTERN]
# NAME_PATTERN (a shell pattern with extended globs, default 'real-*') picks
# pictures by name, e.g. 'real-@(chart|screenshot)*'.
# Options:
#   --runs N           runs of each program per picture, the median is shown
#                      (default 3)
#   --timeout SECONDS  give up on a program's run after this long (default 900);
#                      a program that times out is not run again on that picture
# Installs Node.js and npm (Debian's nodejs and npm, apt-get as root or with
# sudo) when missing, and the peers' pinned versions (npm ci in bench/peers)
# when bench/peers/node_modules does not match bench/peers/package-lock.json.
set -euo pipefail
# shellcheck source=bench/pictures.sh
source "$(dirname "$0")/pictures.sh"
runs=3 timeout=900
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    -*) echo "bench/peers.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
case $runs in ''|*[!0-9]*|0) echo "bench/peers.sh: --runs wants a positive number, not '$runs'" >&2; exit 2 ;; esac
build=${1:-build}
pattern=${2:-real-*}
peers=$bench_dir/peers
if [ ! -x "$build/cli/shapetrace" ]; then
  echo "bench/peers.sh: $build/cli/shapetrace is missing; build first" >&2
  exit 1
fi

# Node.js, npm and the peers' packages.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: nodejs npm" >&2
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm >&2
fi
stamp=$(sha256sum "$peers/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$peers/node_modules/.installed-from" 2>/dev/null)" != "$stamp" ]; then
  echo "Installing the peers (npm ci in $peers)" >&2
  (cd "$peers" && npm ci --no-audit --no-fund --loglevel=error >&2)
  echo "$stamp" >"$peers/node_modules/.installed-from"
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mapfile -t pictures < <(bench_pictures "$build" "$dir" "$pattern" --no-synthetic)
if [ ${#pictures[@]} = 0 ]; then
  echo "bench/peers.sh: no real picture matches '$pattern'" >&2
  exit 1
fi

tools=(standard local imagetracerjs VTracer)
command_of() {  # TOOL PNG SVG: prints the command, one word a line
  case $1 in
    standard | local) printf '%s\n' "$build/cli/shapetrace" --quiet --pairing "${1/standard/all}" "$2" -o "$3" ;;
    imagetracerjs) printf '%s\n' node "$peers/imagetracer.js" "$2" "$3" ;;
    VTracer) printf '%s\n' node "$peers/vtracer.js" "$2" "$3" ;;
  esac
}

median() {  # FORMAT VALUES...: prints the median (the mean of the middle two for
            # an even count) in the printf FORMAT
  local format=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v f="$format" '{ v[NR] = $1 } END {
    printf f, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure TOOL PNG: sets wall, cpu and mib to the medians of the runs; after a
# timeout to lower bounds ("> 300") and the peak memory until then; after a
# failure wall to "failed".
measure() {
  local tool=$1 png=$2 k status walls=() cpus=() mibs=() cmd seconds user system kib
  mapfile -t cmd < <(command_of "$tool" "$png" "$dir/out.svg")
  for ((k = 0; k < runs; k++)); do
    rm -f "$dir/out.svg"
    /usr/bin/time -f '%e %U %S %M' -o "$dir/time" timeout "$timeout" "${cmd[@]}" \
      >/dev/null 2>"$dir/stderr" && status=0 || status=$?
    read -r seconds user system kib < <(tail -n 1 "$dir/time")
    if [ "$status" = 124 ]; then  # timeout's status; time counts the stopped run
      wall="> $timeout"
      cpu="> $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')"
      mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
      return
    fi
    if [ "$status" != 0 ]; then
      echo "bench/peers.sh: $tool failed on $png (exit status $status):" >&2
      sed 's/^/  /' "$dir/stderr" >&2
      wall=failed cpu=- mib=-
      return
    fi
    walls+=("$seconds")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    mibs+=("$(awk -v k="$kib" 'BEGIN { print k / 1024 }')")
  done
  wall=$(median %.2f "${walls[@]}") cpu=$(median %.2f "${cpus[@]}") mib=$(median %.1f "${mibs[@]}")
}

ratio() {  # OURS THEIRS: ours / theirs as "0.67×", "2.6×" or "14×"; "> 30×" when
           # ours timed out; "–" when either failed or theirs timed out
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (b !~ /^[0-9.]+$/) { print "–"; exit }
    bound = sub(/^> /, "", a)
    if (a !~ /^[0-9.]+$/) { print "–"; exit }
    r = a / (b > 0.005 ? b : 0.005)
    printf "%s%." (r >= 10 ? 0 : r >= 1 ? 1 : 2) "f×\n", bound ? "> " : "", r }'
}

cell() {  # WALL CPU MIB
  if [ "$1" = failed ]; then echo failed; else echo "$1 s, $2 s, $3 MiB"; fi
}

# Other work on the machine slows the wall time: say how busy it was.
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start;" \
  "median of $runs runs, timeout $timeout s; Node.js $(node --version)"
declare -A wall_of cpu_of mib_of
names=()
for picture in "${pictures[@]}"; do
  name=$(basename "$picture" .bmp)
  png=$(dirname "$picture")/png/$name.png
  names+=("$name")
  for tool in "${tools[@]}"; do
    echo "  $name: $tool" >&2
    measure "$tool" "$png"
    wall_of[$name/$tool]=$wall cpu_of[$name/$tool]=$cpu mib_of[$name/$tool]=$mib
  done
done
end_load=$(cut -d' ' -f1-3 /proc/loadavg)

megapixels() {  # NAME (ending in WIDTHxHEIGHT)
  local size=${1##*-}
  awk -v w="${size%x*}" -v h="${size#*x}" 'BEGIN { printf "%.2f", w * h / 1e6 }'
}
ratios() {  # NAME OURS THEIRS: the wall-time ratio, then the CPU-time ratio in brackets
  echo "$(ratio "${wall_of[$1/$2]}" "${wall_of[$1/$3]}") ($(ratio "${cpu_of[$1/$2]}" "${cpu_of[$1/$3]}"))"
}
echo "Load average $end_load at the end. Ratios of wall time (of CPU time):"
echo
echo "| picture | MP | standard / imagetracerjs | standard / VTracer | local / imagetracerjs | local / VTracer |"
echo "|---|---|---|---|---|---|"
for name in "${names[@]}"; do
  echo "| $name | $(megapixels "$name") | $(ratios "$name" standard imagetracerjs) |" \
    "$(ratios "$name" standard VTracer) | $(ratios "$name" local imagetracerjs) |" \
    "$(ratios "$name" local VTracer) |"
done
echo
echo "Wall time s, CPU time s, peak memory MiB:"
echo
header="| picture |" rule="|---|"
for tool in "${tools[@]}"; do header+=" $tool |"; rule+="---|"; done
echo "$header"
echo "$rule"
for name in "${names[@]}"; do
  line="| $name |"
  for tool in "${tools[@]}"; do
    line+=" $(cell "${wall_of[$name/$tool]}" "${cpu_of[$name/$tool]}" "${mib_of[$name/$tool]}") |"
  done
  echo "$line"
done
