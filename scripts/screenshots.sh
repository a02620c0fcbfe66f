#!/usr/bin/env bash
# Screenshots of the desktop window on a virtual X display, and measurements
# of how it answers during a long analysis (resize, progress, Cancel, Save).
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
# Needs a build with the window and the tests (build/app/shapetrace-gui,
# build/tests/app/write_synthetic_picture) and the Debian packages xvfb,
# xdotool, x11-apps and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-out/screenshots}
mkdir -p "$out"
for tool in Xvfb xdotool xwd import; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing (apt-get install xvfb xdotool x11-apps imagemagick)" >&2; exit 2; }
done

# A free display number.
display=99
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -br -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

DISPLAY=":$display" QT_QPA_PLATFORM=xcb python3 scripts/window_check.py "$build" "$out"
