# shellcheck shell=bash
# Sourced by the benchmark scripts: the benchmark picture set.
#   bench_pictures BUILD_DIR TMP_DIR PATTERN [--no-synthetic] [--no-real]
# prints the path of every picture whose name (without .bmp) matches PATTERN, a
# shell pattern with extended globs, e.g. '*640x480' or '!(textscan-1680x1200)'.
# The synthetic pictures are made afresh in TMP_DIR; the real ones are made once
# by bench/make_real_pictures.sh into BUILD_DIR/bench-pictures/real and reused
# while that script is unchanged. A real set that cannot be made is reported on
# standard error and left out.
shopt -s extglob

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bench_real_pictures() {  # BUILD_DIR: prints the cache folder, making it when stale
  local cache=$1/bench-pictures/real
  local stamp
  stamp=$(sha256sum "$bench_dir/make_real_pictures.sh" | cut -d' ' -f1)
  if [ "$(cat "$cache/.made-by" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$cache"
    mkdir -p "$cache"
    echo "Making the real pictures in $cache" >&2
    if ! bash "$bench_dir/make_real_pictures.sh" "$cache" >&2; then
      echo "bench: the real pictures could not be made; only the synthetic ones run" >&2
      return 1
    fi
    echo "$stamp" >"$cache/.made-by"
  fi
  echo "$cache"
}

bench_pictures() {  # BUILD_DIR TMP_DIR PATTERN [--no-synthetic] [--no-real]
  local build=$1 tmp=$2 pattern=$3
  shift 3
  local synthetic=1 real=1 arg
  for arg in "$@"; do
    case $arg in
      --no-synthetic) synthetic=0 ;;
      --no-real) real=0 ;;
    esac
  done
  local dirs=()
  if [ $synthetic = 1 ]; then
    mkdir -p "$tmp/synthetic"
    "$build/bench/shapetrace_make_pictures" "$tmp/synthetic" >/dev/null
    dirs+=("$tmp/synthetic")
  fi
  local cache
  if [ $real = 1 ] && cache=$(bench_real_pictures "$build"); then
    dirs+=("$cache")
  fi
  local dir picture name
  for dir in "${dirs[@]}"; do
    for picture in "$dir"/*.bmp; do
      name=$(basename "$picture" .bmp)
      # shellcheck disable=SC2254
      case $name in $pattern) echo "$picture" ;; esac
    done
  done
}

bench_size() {  # BMP_FILE: prints WIDTHxHEIGHT
  local w h
  read -r w h < <(od -An -t d4 -j 18 -N 8 "$1")
  echo "${w}x${h#-}"
}

bench_colours() {  # BMP_FILE (24-bit): prints the number of distinct colours, or - without python3
  command -v python3 >/dev/null || { echo -; return; }
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
if bits != 24:
    print("-")
    sys.exit()
row = (width * 3 + 3) // 4 * 4
colours = set()
for y in range(abs(height)):
    line = data[offset + y * row: offset + y * row + width * 3]
    colours.update(line[k:k + 3] for k in range(0, len(line), 3))
print(len(colours))
PY
}
