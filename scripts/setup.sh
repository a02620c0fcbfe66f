#!/usr/bin/env bash
# One-stop set-up for a Debian 12 machine.
#   scripts/setup.sh run   install what is missing, build (Release), analyse the
#                          bundled sample, make the Python module importable
#                          (a .pth file in the user's site-packages pointing at
#                          build/python) and open the desktop window when a
#                          display is present
#   scripts/setup.sh test  install what is missing; build the core with clang
#                          under AddressSanitizer + UndefinedBehaviorSanitizer
#                          and run its tests there while that build's
#                          libFuzzer target fuzzes picture loading for 60 s
#                          (fuzz/run.sh); build (Release) and run every test;
#                          end with the tests' counts
#   scripts/setup.sh screenshots
#                          install what is missing, build, and run the window
#                          on a virtual X display (scripts/screenshots.sh)
set -euo pipefail
mode=${1:-run}
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Build tools (ccache keeps compiled files between builds and clones), Qt 6
# (Gui for the codecs, Widgets/Svg/Test for the window), GoogleTest/Benchmark,
# libemf2svg/libwmf for metafiles, fonts for libwmf, pybind11, NumPy and Dask
# for the Python module and its batch, OpenCV for the clean mode's image
# processing (and the ground-truth benchmark's scenes and peers), potrace as
# one of that benchmark's peers, Tesseract to read the words of text blocks;
# for the tests also the external readers they
# check our output with, clang for the sanitizer build and the fuzzer, and
# graphviz and matplotlib, whose drawings the ground-truth check renders.
packages=(cmake ninja-build g++ pkg-config ccache
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
          libgtest-dev libbenchmark-dev
          libemf2svg-dev libwmf-dev fonts-urw-base35
          python3 python3-dev pybind11-dev python3-numpy python3-dask python3-distributed
          libopencv-dev potrace libtesseract-dev tesseract-ocr-eng)
if [ "$mode" = test ]; then
  packages+=(librsvg2-bin libxml2-utils w3c-sgml-lib python3-ezdxf clang-16 libclang-rt-16-dev python3-pytest valgrind
             graphviz python3-matplotlib)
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
# ccache's cache is $CCACHE_DIR, else ~/.cache/ccache: kept between runs.
if [ -z "${CCACHE_DIR:-}" ] && [ ! -w "${HOME:-/nonexistent}" ]; then
  export CCACHE_DIR="${TMPDIR:-/tmp}/ccache-$(id -u)"
fi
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
    passed=0 failed=0 counts=() beside=()
    # ctest in folder $1 (named $2) with the options after them; adds its
    # counts to the totals.
    run_tests() {
      local dir=$1 name=$2 status=0 summary
      shift 2
      QT_QPA_PLATFORM=offscreen "${beside[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 |
        tee "$dir/ctest.log" || status=$?
      summary=$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+)$/\1 \2/p' "$dir/ctest.log" | tail -n 1)
      if [ -z "$summary" ]; then summary="1 1"; fi
      set -- $summary
      if [ "$status" -ne 0 ] && [ "$1" -eq 0 ]; then set -- 1 "$2"; fi
      passed=$((passed + $2 - $1)) failed=$((failed + $1))
      counts+=("$name: $(($2 - $1)) passed, $1 failed")
    }
    # The analysis core under the sanitizers (no window, no benchmarks, no
    # Python module: the interpreter has no sanitizer runtime), built with
    # clang and instrumented for libFuzzer too, so that the fuzz target is
    # linked from the same libraries.
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
          -DSHAPETRACE_SANITIZE=ON -DSHAPETRACE_FUZZ=ON -DSHAPETRACE_GUI=OFF -DSHAPETRACE_BENCH=OFF \
          -DSHAPETRACE_PYTHON=OFF >/dev/null
    cmake --build build-sanitize -j "$jobs"
    # The fuzzer keeps one core busy for a minute; the sanitizer tests and
    # the Release build share the machine with it, at a lower priority so
    # that it still gets a whole core. The Release tests wait for it: some
    # of them send signals at set times.
    FUZZ_BUILD_DIR=build-sanitize FUZZ_BUILD_JOBS="$jobs" bash fuzz/run.sh 60 > build-sanitize/fuzz.log 2>&1 &
    fuzz_pid=$!
    trap 'kill "$fuzz_pid" 2>/dev/null || true' EXIT
    beside=(nice -n 10)
    ASAN_OPTIONS=detect_leaks=1 run_tests build-sanitize sanitizers -LE slow
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHAPETRACE_GUI=ON -DSHAPETRACE_TESTS=ON -DSHAPETRACE_BENCH=ON \
          "${python_options[@]}" >/dev/null
    "${beside[@]}" cmake --build build -j "$jobs"
    fuzz_status=0
    wait "$fuzz_pid" || fuzz_status=$?
    trap - EXIT
    beside=()
    run_tests build Release
    tail -n 12 build-sanitize/fuzz.log
    if [ "$fuzz_status" -eq 0 ]; then fuzzing="60 s, no finds"; else fuzzing="FAILED (build-sanitize/fuzz.log, build-sanitize/finds/)"; fi
    echo "${counts[1]}; ${counts[0]}; fuzzing: $fuzzing"
    echo "$passed passed, $failed failed"
    if [ "$failed" -ne 0 ] || [ "$fuzz_status" -ne 0 ]; then exit 1; fi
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
