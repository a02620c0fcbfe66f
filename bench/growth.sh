#!/usr/bin/env bash
# How the command-line tool's time grows with the picture's size: each picture
# is scaled (bicubic, Debian's python3-pil) to 0.25, 1, 2 and 4 megapixels (or
# the sizes --sizes lists), run on one thread (or --threads N; 0: the tool's
# default), and the exponent e of
# cpu_s ~ pixels^e is fitted by least squares over the sizes. CPU time is the
# measure (user + system); wall time is printed for reference only, as other
# work on the machine stretches it.
#   bash bench/growth.sh [--sizes "0.25 1 2"] [--timeout SECONDS] [--threads N] BUILD_DIR PICTURE...
set -euo pipefail
sizes="0.25 1 2 4" timeout=900 threads=1
while [ $# -gt 0 ]; do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    -*) echo "bench/growth.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: bash bench/growth.sh [--sizes \"0.25 1 2 4\"] [--timeout SECONDS] [--threads N] BUILD_DIR PICTURE..." >&2
  exit 2
fi
build=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
py=/usr/bin/python3  # Debian's Python, for which python3-pil is installed
jobs=()
if [ "$threads" != 0 ]; then jobs=(-j "$threads"); fi

printf '%-28s %8s %12s %9s %9s %9s\n' picture MP size wall_s cpu_s peak_MiB
for picture in "$@"; do
  name=$(basename "$picture" .bmp)
  : >"$dir/points"
  for mp in $sizes; do
    scaled=$dir/$name-$mp.bmp
    size=$("$py" - "$picture" "$mp" "$scaled" <<'PY'
import math, sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
w, h = image.size
f = math.sqrt(float(sys.argv[2]) * 1e6 / (w * h))
size = (max(1, round(w * f)), max(1, round(h * f)))
image.resize(size, Image.BICUBIC).save(sys.argv[3])
print(f"{size[0]}x{size[1]}")
PY
)
    if /usr/bin/time -f '%e %U %S %M' -o "$dir/time" timeout "$timeout" "$build/cli/shapetrace" --quiet "${jobs[@]}" \
        "$scaled" -o "$dir/out.json" >/dev/null 2>"$dir/err"; then
      read -r wall user sys rss <"$dir/time"
      cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
      printf '%-28s %8s %12s %9s %9.2f %9d\n' "$name" "$mp" "$size" "$wall" "$cpu" $((rss / 1024))
      echo "${size%x*} ${size#*x} $cpu" >>"$dir/points"
    else
      printf '%-28s %8s %12s %9s\n' "$name" "$mp" "$size" "failed or over ${timeout} s"
    fi
  done
  "$py" - "$dir/points" "$name" <<'PY'
import math, sys
points = [tuple(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
points = [(math.log(w * h), math.log(max(c, 1e-3))) for w, h, c in points]
if len(points) < 2:
    print(f"{sys.argv[2]}: too few sizes for an exponent")
    sys.exit()
mx = sum(p[0] for p in points) / len(points)
my = sum(p[1] for p in points) / len(points)
slope = sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)
print(f"{sys.argv[2]}: cpu_s grows as pixels^{slope:.2f}")
PY
done
