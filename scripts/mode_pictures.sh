#!/usr/bin/env bash
# The README's pictures of the two analysis modes: for a diagram, line art, a
# scan and a photo of the real benchmark set, the input, the standard result
# and the clean result side by side, as docs/modes-KIND.png (each well under
# 300 KB).
#   scripts/mode_pictures.sh [BUILD_DIR] [OUT_DIR]
# Needs a build of the command-line tool (BUILD_DIR/cli/shapetrace), the
# packages bench/make_real_pictures.sh installs, and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}
tool=$build/cli/shapetrace
[ -x "$tool" ] || { echo "mode_pictures.sh: $tool is missing: build the tool first" >&2; exit 2; }
command -v convert >/dev/null || { echo "mode_pictures.sh: convert is missing (apt-get install imagemagick)" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash bench/make_real_pictures.sh "$work/real" >/dev/null

font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
# One column: the picture scaled to WIDTH with a caption above it. Results
# that shrink much have their 1 px lines widened first, to stay visible.
column() {  # PICTURE WIDTH CAPTION OUT [WIDEN]
  local widen=()
  [ "${5:-}" = widen ] && [ "$(identify -format %w "$1")" -gt $(($2 * 2)) ] && widen=(-morphology Erode Square:1)
  convert "$1" "${widen[@]}" -resize "$2x" -background white -gravity north -splice 0x26 \
    -font "$font" -pointsize 15 -fill black -annotate +0+5 "$3" "$4"
}
# KIND NAME WIDTH CAPTION_OF_STANDARD [CROP] [STANDARD_OPTIONS...]
picture() {
  local kind=$1 name=$2 width=$3 caption=$4 crop=$5
  shift 5
  local input="$work/$kind.png"
  if [ -n "$crop" ]; then
    convert "$work/real/$name.bmp" -crop "$crop" +repage "$input"
  else
    convert "$work/real/$name.bmp" "$input"
  fi
  "$tool" -q "$input" -o "$work/$kind-standard.png" "$@"
  "$tool" -q --mode clean "$input" -o "$work/$kind-clean.png"
  column "$input" "$width" "input" "$work/a.png"
  column "$work/$kind-standard.png" "$width" "$caption" "$work/b.png" widen
  column "$work/$kind-clean.png" "$width" "clean (--mode clean)" "$work/c.png" widen
  convert "$work/a.png" "$work/b.png" "$work/c.png" -bordercolor white -border 6 +append \
    -colors 64 "PNG8:$out/modes-$kind.png"
  echo "$out/modes-$kind.png: $(stat -c %s "$out/modes-$kind.png") bytes"
}

picture diagram real-diagram-2200x1100 440 "standard" ""
picture lineart real-plot-1200x800 440 "standard" ""
# A quarter of the scanned page: the standard analysis of the whole page
# takes minutes, even with local pairing.
picture scan real-textpage-827x1170 400 "standard (--pairing local)" "420x300+60+380" --pairing local
picture photo real-photo-1600x1203 440 "standard" ""
