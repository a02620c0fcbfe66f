#!/usr/bin/env bash
# Builds the benchmark's real pictures from material that Debian packages ship,
# rasterised the way people get them (anti-aliased, 0.3 to 3 megapixels), as
# 24-bit BMP files (and a PNG copy of each in OUTDIR/png):
#   bash bench/make_real_pictures.sh OUTDIR
# Installs the Debian packages it needs when any is missing (apt-get, as root or
# with sudo). The same machine gives the same bytes on every run: no timestamps,
# fixed seeds. Prints one line per picture: name, size, distinct colours.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: bash bench/make_real_pictures.sh OUTDIR" >&2
  exit 2
fi
out=$1

# Where the material comes from (the file names below belong to these packages).
#   graphviz, graphviz-doc   dot and its example graphs (HTML tables, records)
#                            and the manual pages as PDF
#   librsvg2-bin             rsvg-convert: SVG to PNG with anti-aliasing
#   poppler-utils            pdftoppm: PDF page to PNG with anti-aliasing
#   mate-backgrounds         photos (JPEG wallpapers)
#   openclipart-svg          clip art and maps as SVG
#   gnuplot-nox              plots
#   python3-pil              scanner blur and noise, BMP writing
#   fonts-dejavu-core, fonts-urw-base35   the fonts the text is set in
packages=(graphviz graphviz-doc librsvg2-bin poppler-utils mate-backgrounds
          openclipart-svg gnuplot-nox python3-pil fonts-dejavu-core fonts-urw-base35)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}" >&2
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

examples=/usr/share/doc/graphviz/examples/graphs/directed
mkdir -p "$out/png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's Python: python3-pil is installed for it, not for another python3 on PATH.
py=/usr/bin/python3

# A graph from graphviz's examples, laid out by dot and rendered at WIDTH pixels.
render_graph() {  # GV_FILE WIDTH PNG
  dot -Tsvg "$1" -o "$work/graph.svg"
  rsvg-convert -w "$2" -b white "$work/graph.svg" -o "$3"
}

# 1. A documentation diagram: nested HTML tables with text labels and two arrows
#    (2.4 MP), and a small one of record nodes (0.3 MP).
render_graph "$examples/table.gv" 2200 "$work/diagram.png"
render_graph "$examples/structs.gv" 770 "$work/smalldiagram.png"

# 2. A photo: the flower wallpaper as shipped (1600 x 1203 JPEG).
cp /usr/share/backgrounds/mate/nature/FreshFlower.jpg "$work/photo.jpg"

# 3. A flat-colour map with thousands of colours on the anti-aliased borders.
rsvg-convert -w 2000 -b white /usr/share/openclipart/svg/geography/world_map_01.svg -o "$work/map.png"

# 4. A page of text: the first page of dot's manual at 100 dpi, as from a scanner,
#    and the same page as rendered (a clean page: anti-aliased, no noise).
zcat /usr/share/doc/graphviz/pdf/dot.1.pdf.gz >"$work/dot.1.pdf"
pdftoppm -png -r 100 -f 1 -l 1 -singlefile "$work/dot.1.pdf" "$work/textpage"

# 5. A plot with a grid, a key, axis labels and several curves.
cat >"$work/plot.gp" <<'EOF'
set terminal svg size 1200,800 font "DejaVu Sans,16" background "white"
set output ARG1
set title "Damped oscillations"
set xlabel "time (s)"
set ylabel "amplitude"
set grid
set key top right box
set samples 800
plot [0:20] exp(-x/8)*cos(2*x) title "k = 2" lw 2, \
            exp(-x/5)*sin(3*x) title "k = 3" lw 2, \
            exp(-x/12)*cos(x)*0.8 title "k = 1" lw 2 dt 2, \
            0.5*exp(-x/4) with filledcurves y1=0 fs transparent solid 0.3 title "envelope"
EOF
gnuplot -c "$work/plot.gp" "$work/plot.svg"
rsvg-convert "$work/plot.svg" -o "$work/plot.png"

# Final touches (scanner blur and noise with a fixed seed) and the BMP files.
"$py" - "$work" "$out" <<'EOF'
import random
import statistics
import sys

from PIL import Image, ImageFilter

work, out = sys.argv[1], sys.argv[2]


def scanned(img, seed):
    """A scanner's look: slightly soft, with a little noise in every channel."""
    img = img.filter(ImageFilter.GaussianBlur(0.7))
    rng = random.Random(seed)
    normal = statistics.NormalDist(0.0, 5.0)
    offset = [round(normal.inv_cdf((k + 0.5) / 256)) for k in range(256)]
    data = img.tobytes()
    noise = rng.randbytes(len(data))
    return Image.frombytes(img.mode, img.size, bytes(
        min(255, max(0, p + offset[n])) for p, n in zip(data, noise)))


pictures = [
    ("diagram", "diagram.png", None),
    ("smalldiagram", "smalldiagram.png", None),
    ("photo", "photo.jpg", None),
    ("map", "map.png", None),
    ("textpage", "textpage.png", lambda img: scanned(img, 12)),
    ("cleantext", "textpage.png", None),
    ("plot", "plot.png", None),
]
for kind, source, touch in pictures:
    img = Image.open(f"{work}/{source}").convert("RGB")
    if touch:
        img = touch(img)
    w, h = img.size
    name = f"real-{kind}-{w}x{h}"
    img.save(f"{out}/{name}.bmp")
    img.save(f"{out}/png/{name}.png", optimize=False)
    colours = len(img.getcolors(w * h))
    print(f"{name:32} {w * h / 1e6:5.2f} MP {colours:8} colours")
EOF
