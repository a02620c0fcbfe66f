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
#   gnuplot-nox              plots and charts
#   groff                    manual pages set as PDF
#   geany, xvfb, imagemagick an application's window on a virtual screen,
#                            captured (import)
#   python3-pil              scanner blur and noise, BMP writing; the source
#                            file the application shows
#   fonts-dejavu-core, fonts-urw-base35   the fonts the text is set in
packages=(graphviz graphviz-doc librsvg2-bin poppler-utils mate-backgrounds
          openclipart-svg gnuplot-nox groff geany xvfb imagemagick python3-pil
          fonts-dejavu-core fonts-urw-base35)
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

# 6. A manual page at 150 dpi: the first page of pdftoppm's manual set by groff on
#    A4 (a page of 2.2 MP), clean as rendered, and as from a scanner.
zcat /usr/share/man/man1/pdftoppm.1.gz | groff -Tpdf -man -P-pa4 -dpaper=a4 >"$work/manpage.pdf"
pdftoppm -png -r 150 -f 1 -l 1 -singlefile "$work/manpage.pdf" "$work/manpage"

# 7. A line chart: four series of seeded readings over a grid of major and minor
#    lines (1600 x 1000).
cat >"$work/chart.gp" <<'EOF'
set terminal svg size 1600,1000 font "DejaVu Sans,18" background "white"
set output ARG1
set title "Daily readings of four stations"
set xlabel "day"
set ylabel "temperature (°C)"
set xrange [0:90]
set yrange [-5:40]
set xtics 10
set mxtics 5
set ytics 5
set mytics 5
set grid xtics ytics mxtics mytics lt 1 lc rgb "#b0b0b0" lw 1, lt 1 lc rgb "#e4e4e4" lw 1
set key top center horizontal box opaque
set samples 91
seed = rand(24)
walk(a, b, x) = a + b * sin(x / 14.0) + 3.0 * (rand(0) - 0.5)
plot '+' using 1:(walk(12, 9, $1)) with linespoints pt 7 ps 0.6 lw 2 title "North", \
     '+' using 1:(walk(18, 8, $1 + 10)) with linespoints pt 5 ps 0.6 lw 2 title "East", \
     '+' using 1:(walk(22, 6, $1 + 25)) with lines lw 2 dt 2 title "South", \
     '+' using 1:(walk(8, 10, $1 - 8)) with lines lw 3 title "West"
EOF
gnuplot -c "$work/chart.gp" "$work/chart.svg"
rsvg-convert "$work/chart.svg" -o "$work/chart.png"

# 8. An application's window: the Geany editor showing one of PIL's source files
#    on a virtual screen of 1024 x 600, with settings of its own (no blinking
#    caret, no animations, no message log with its clock times). The screen is
#    captured until four captures in a row are the same, so a slow start changes
#    nothing.
mkdir -p "$work/home/.config/gtk-3.0" "$work/home/geany"
cat >"$work/home/.config/gtk-3.0/settings.ini" <<'EOF'
[Settings]
gtk-cursor-blink=false
gtk-enable-animations=false
gtk-theme-name=Adwaita
gtk-font-name=DejaVu Sans 10
EOF
cat >"$work/home/geany/geany.conf" <<'EOF'
[geany]
pref_main_save_winpos=true
geometry=0;0;1024;600;0;
msgwindow_visible=false
sidebar_visible=true
treeview_position=180
EOF
screenshot() {  # PNG
  local display xvfb geany same=0 tries
  # Xvfb picks a free display and writes its number to the pipe.
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  if ! read -r -t 30 display <"$work/display"; then
    echo "make_real_pictures: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    kill "$xvfb" 2>/dev/null
    return 1
  fi
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config DISPLAY=:$display NO_AT_BRIDGE=1 \
    geany -c "$work/home/geany" --no-session --no-msgwin -i --line 185 \
    /usr/lib/python3/dist-packages/PIL/ImageFilter.py >"$work/geany.log" 2>&1 &
  geany=$!
  sleep 2
  for ((tries = 0; tries < 120 && same < 3; tries++)); do
    sleep 0.5
    DISPLAY=:$display import -window root "$work/capture.png"
    if cmp -s "$work/capture.png" "$1"; then same=$((same + 1)); else same=0; fi
    mv "$work/capture.png" "$1"
  done
  local running=0
  kill -0 "$geany" 2>/dev/null && running=1  # an empty screen is no screenshot
  kill "$geany" "$xvfb" 2>/dev/null
  wait "$geany" "$xvfb" 2>/dev/null || true
  if [ $running = 0 ]; then
    echo "make_real_pictures: Geany stopped: $(cat "$work/geany.log")" >&2
    return 1
  fi
  if [ $same != 3 ]; then
    echo "make_real_pictures: Geany's window did not settle within a minute" >&2
    return 1
  fi
}
# A machine where the virtual screen cannot run still gets the other pictures.
screenshot "$work/screenshot.png" ||
  { rm -f "$work/screenshot.png"; echo "make_real_pictures: the screenshot is left out" >&2; }

# Final touches (scanner blur and noise with a fixed seed) and the BMP files.
"$py" - "$work" "$out" <<'EOF'
import io
import os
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


def scanned_paper(img, seed):
    """A scanned printed page: tinted paper, a scanner's look, saved as JPEG."""
    paper = (247, 241, 226)
    img = Image.merge("RGB", [band.point(lambda v, c=c: v * c // 255)
                              for band, c in zip(img.split(), paper)])
    img = scanned(img, seed)
    jpeg = io.BytesIO()
    img.save(jpeg, "JPEG", quality=80)
    return Image.open(jpeg)


pictures = [
    ("diagram", "diagram.png", None),
    ("smalldiagram", "smalldiagram.png", None),
    ("photo", "photo.jpg", None),
    ("map", "map.png", None),
    ("textpage", "textpage.png", lambda img: scanned(img, 12)),
    ("cleantext", "textpage.png", None),
    ("plot", "plot.png", None),
    ("manpage", "manpage.png", None),
    ("manscan", "manpage.png", lambda img: scanned_paper(img, 150)),
    ("chart", "chart.png", None),
    ("screenshot", "screenshot.png", None),
]
for kind, source, touch in pictures:
    if kind == "screenshot" and not os.path.exists(f"{work}/{source}"):
        continue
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
