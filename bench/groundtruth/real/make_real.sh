#!/usr/bin/env bash
# Renders the real renderers' pictures with their truth files:
#   bash bench/groundtruth/real/make_real.sh OUTDIR [COUNT]
# COUNT pictures per source and half (default 20): the tuning half (odd seeds
# from 1) and the held-out half (even seeds from 1002). Sources: graphs
# (graphviz's dot and gvgen), svg (rsvg-convert) and plots (matplotlib; left
# out, with a note, when python3 cannot import it). Each picture is
# OUTDIR/SOURCE-SEED.png with its truth OUTDIR/SOURCE-SEED.json (the format
# is described in truth.py) and its source (.gv or .svg; a plot's settings come from its seed).
# Score them with
#   build/bench/groundtruth/shapetrace_groundtruth --truth-dir OUTDIR --half held-out
# The same seeds give the same pictures on the same Debian release.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bash bench/groundtruth/real/make_real.sh OUTDIR [COUNT]" >&2
  exit 2
fi
out=$1
count=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
python=${PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
for tool in dot gvgen rsvg-convert; do
  command -v "$tool" >/dev/null || { echo "make_real.sh: $tool is missing (Debian: graphviz, librsvg2-bin)" >&2; exit 1; }
done
mkdir -p "$out"
"$python" "$here/graphs.py" "$out" "$count"
"$python" "$here/svgs.py" "$out" "$count"
if "$python" -c "import matplotlib" 2>/dev/null; then
  "$python" "$here/plots.py" "$out" "$count"
else
  echo "make_real.sh: no matplotlib for $python (Debian: python3-matplotlib): plots left out" >&2
fi
