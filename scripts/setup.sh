#!/usr/bin/env bash
# One-stop set-up for a Debian 12 machine.
#   scripts/setup.sh run   install what is missing, build (Release), analyse the
#                          bundled sample, make the Python module importable
#                          (a .pth file in the user's site-packages pointing at
#                          build/python) and open the desktop window when a
#                          display is present
#   scripts/setup.sh test  install what is missing, build, run every test (also
#                          under AddressSanitizer + UndefinedBehaviorSanitizer),
#                          then fuzz picture loading for 60 s (fuzz/run.sh)
#   scripts/setup.sh screenshots
#                          install what is missing, build, and run the window
#                          on a virtual X display (scripts/screenshots.sh)
set -euo pipefail
mode=${1:-run}
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Build tools, Qt 6 (Gui for the codecs, Widgets/Svg/Test for the window),
# GoogleTest/Benchmark, libemf2svg/libwmf for metafiles, fonts for libwmf,
# pybind11, NumPy and Dask for the Python module and its batch, OpenCV for
# the clean mode's image processing (and the ground-truth benchmark's scenes
# and peers), potrace as one of that benchmark's peers, and the external
# readers the tests check our output with.
packages=(cmake ninja-build g++ pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
          libgtest-dev libbenchmark-dev
          libemf2svg-dev libwmf-dev fonts-urw-base35
          python3 python3-dev pybind11-dev python3-numpy python3-dask python3-distributed
          libopencv-dev potrace)
if [ "$mode" = test ]; then
  packages+=(librsvg2-bin libxml2-utils w3c-sgml-lib python3-ezdxf clang-14 libclang-rt-14-dev python3-pytest valgrind)
fi
if [ "$mode" = screenshots ]; then
  packages+=(xvfb xdotool x11-apps imagemagick)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
# The Python module is built for Debian's interpreter, for which the
# packages above are installed.
python_options=(-DSHAPETRACE_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3)
case "$mode" in
  run)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHAPETRACE_GUI=ON -DSHAPETRACE_TESTS=OFF -DSHAPETRACE_BENCH=OFF \
          "${python_options[@]}" >/dev/null
    cmake --build build -j "$jobs"
    mkdir -p out
    build/cli/shapetrace samples/shapes.bmp -o out/shapes.json -o out/shapes.png -o out/shapes.svg -o out/shapes.dxf
    echo "Wrote out/shapes.json, out/shapes.png, out/shapes.svg and out/shapes.dxf"
    # Every Python 3.X of this user reads the same user site-packages, so
    # both Debian's python3 and another python3 of that version on PATH
    # find the package of this build.
    site=$(/usr/bin/python3 -m site --user-site)
    mkdir -p "$site"
    echo "$PWD/build/python" > "$site/shapetrace.pth"
    echo "Python: $site/shapetrace.pth makes 'import shapetrace' load build/python/shapetrace"
    /usr/bin/python3 -c "import shapetrace; print(shapetrace.analyse('samples/shapes.bmp').shapes[:2])"
    if [ "$(command -v python3)" != /usr/bin/python3 ]; then
      python3 -c "import shapetrace" 2>/dev/null ||
        echo "$(command -v python3) cannot import shapetrace (another Python version?): use /usr/bin/python3" >&2
    fi
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "Opening the window: use File > Load and pick a picture from samples/"
      (cd samples && exec ../build/app/shapetrace-gui)
    fi
    ;;
  test)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHAPETRACE_GUI=ON -DSHAPETRACE_TESTS=ON -DSHAPETRACE_BENCH=ON \
          "${python_options[@]}" >/dev/null
    cmake --build build -j "$jobs"
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"
    # The analysis core once more under the sanitizers (no window, no
    # benchmarks, no Python module: the interpreter has no sanitizer runtime).
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DSHAPETRACE_SANITIZE=ON -DSHAPETRACE_GUI=OFF -DSHAPETRACE_BENCH=OFF -DSHAPETRACE_PYTHON=OFF >/dev/null
    cmake --build build-sanitize -j "$jobs"
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE slow
    # Picture loading and a small analysis under libFuzzer for a minute.
    FUZZ_BUILD_JOBS="$jobs" bash fuzz/run.sh 60 2>&1 | tail -n 12
    ;;
  screenshots)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHAPETRACE_GUI=ON -DSHAPETRACE_TESTS=ON \
          "${python_options[@]}" >/dev/null
    cmake --build build -j "$jobs" --target shapetrace shapetrace-gui write_synthetic_picture
    bash scripts/screenshots.sh build out/screenshots
    ;;
  *)
    echo "usage: scripts/setup.sh run|test|screenshots" >&2
    exit 2
    ;;
esac
