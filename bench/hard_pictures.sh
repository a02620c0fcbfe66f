#!/usr/bin/env bash
# Pictures that cost the clean mode more than their size suggests, and how
# long and how much memory it takes on each: checkerboards of 1, 2 and 3 px
# squares, hatching (diagonal strokes whose boxes span the picture), a spiral,
# random noise (in one and in eight colours), a page of text-like specks and a
# field of 2 x 2 dots at random.
# Prints, per picture, the wall and CPU time, the peak resident memory, and
# both per pixel.
#   bash bench/hard_pictures.sh [--side PX] [--threads N] [--cpus LIST] [--keep DIR] [--make-only] BUILD_DIR
# --cpus pins the runs to those processors (taskset's list, e.g. 0,1);
# --make-only writes the pictures into the --keep folder and runs nothing.
# Needs Debian's python3-pil and python3-numpy.
set -euo pipefail
side=1000 threads=1 keep="" cpus="" make_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --side) side=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --make-only) make_only=1; shift ;;
    -*) echo "bench/hard_pictures.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: bash bench/hard_pictures.sh [--side PX] [--threads N] [--cpus LIST] [--keep DIR] [--make-only] BUILD_DIR" >&2
  exit 2
fi
if [ $make_only = 1 ] && [ -z "$keep" ]; then
  echo "bench/hard_pictures.sh: --make-only needs --keep DIR" >&2
  exit 2
fi
build=$1
dir=${keep:-$(mktemp -d)}
mkdir -p "$dir"
[ -n "$keep" ] || trap 'rm -rf "$dir"' EXIT

/usr/bin/python3 - "$dir" "$side" <<'EOF'
import sys
import numpy as np
from PIL import Image, ImageDraw

out, n = sys.argv[1], int(sys.argv[2])
def save(name, ink):
    # ink: bool array, True = black on white
    Image.fromarray(np.where(ink, 0, 255).astype(np.uint8)).convert("RGB").save(f"{out}/{name}.png")
y, x = np.mgrid[0:n, 0:n]
for s in (1, 2, 3):
    save(f"checker{s}", ((x // s) + (y // s)) % 2 == 0)
# Hatching: diagonal strokes 2 px wide every 4 px, each its own part whose
# box spans much of the picture (n / 2 parts).
save("hatch", (x - y) % 4 < 2)
# Crossed hatching: one part over the whole picture, a dense grid of nodes.
save("crosshatch", ((x - y) % 8 < 2) | ((x + y) % 8 < 2))
rng = np.random.default_rng(28)
save("noise50", rng.random((n, n)) < 0.5)
save("noise10", rng.random((n, n)) < 0.1)
# Eight colours at random: eight classes, each speckled over the whole picture.
colours = np.array([[0, 0, 0], [220, 30, 30], [30, 160, 30], [30, 60, 220], [230, 200, 20],
                    [200, 40, 200], [20, 200, 200], [255, 255, 255]], dtype=np.uint8)
Image.fromarray(colours[rng.integers(0, 8, (n, n))]).save(f"{out}/colours8.png")
# Spirals: one long thin part whose box is the whole picture.
img = Image.new("RGB", (n, n), "white")
d = ImageDraw.Draw(img)
t = np.linspace(0, 2 * np.pi * n / 12, 40 * n)
r = 3 * t / (2 * np.pi)
pts = list(zip(n / 2 + r * np.cos(t), n / 2 + r * np.sin(t)))
d.line(pts, fill="black", width=2)
img.save(f"{out}/spiral.png")
# A text-like page: rows of small glyph-sized blobs and bars.
img = Image.new("RGB", (n, n), "white")
d = ImageDraw.Draw(img)
for row in range(8, n - 16, 14):
    for col in range(8, n - 10, 8):
        k = int(rng.integers(0, 4))
        if k == 0: d.rectangle([col, row, col + 5, row + 8], outline="black")
        elif k == 1: d.ellipse([col, row + 2, col + 5, row + 8], outline="black")
        elif k == 2: d.line([(col, row), (col + 5, row + 8)], fill="black", width=1)
img.save(f"{out}/textpage.png")
# A speck field: 2 x 2 dots on a 4 px lattice, a quarter of the places taken
# (chance rows and columns of dots that look dashed).
dots = np.random.default_rng(29).random((n // 4 + 1, n // 4 + 1)) < 0.25
save("specks", np.kron(dots, np.ones((4, 4), bool))[:n, :n] & (x % 4 < 2) & (y % 4 < 2))
EOF
[ $make_only = 0 ] || exit 0
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

printf '%-12s %8s %8s %9s %9s %9s %10s\n' picture MP wall_s cpu_s peak_MiB us_per_px B_per_px
for picture in "$dir"/*.png; do
  name=$(basename "$picture" .png)
  log="$dir/$name.time"
  /usr/bin/time -v "${pin[@]}" "$build/cli/shapetrace" --mode clean --threads "$threads" "$picture" -q -o "$dir/$name.json" \
    >/dev/null 2>"$log" || { echo "$name: failed, see $log" >&2; continue; }
  awk -v name="$name" -v px=$((side * side)) '
    /Elapsed \(wall clock\)/ { n = split($NF, t, ":"); wall = (n == 3 ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2]) }
    /User time/ { user = $NF } /System time/ { sys = $NF } /Maximum resident/ { kb = $NF }
    END { printf "%-12s %8.2f %8.2f %9.2f %9.1f %9.2f %10.1f\n", name, px / 1e6, wall, user + sys, kb / 1024,
          (user + sys) * 1e6 / px, kb * 1024 / px }' "$log"
done
