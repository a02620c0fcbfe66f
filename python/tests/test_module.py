"""shapetrace.analyse against the command-line tool: outputs, arrays, errors, threads, stopping."""

from __future__ import annotations

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import shapetrace
from pictures import FORMATS, SAMPLES, bmp_bytes, bmp_pixels, drawing, tool, tool_error, write_bmp


def tool_outputs(picture, folder) -> dict:
    """Every format the tool writes for the picture."""
    paths = {fmt: os.path.join(folder, f"tool.{fmt}") for fmt in FORMATS}
    run = tool(picture, "-q", *[arg for path in paths.values() for arg in ("-o", path)])
    assert run.returncode == 0, run.stderr
    outputs = {}
    for fmt, path in paths.items():
        with open(path, "rb") as file:
            outputs[fmt] = file.read()
    return outputs


@pytest.fixture(scope="module")
def sample_png(tmp_path_factory):
    """A PNG picture: the tool's drawing of the sample, so that Qt's reader is used too."""
    path = tmp_path_factory.mktemp("png") / "drawn.png"
    assert tool(os.path.join(SAMPLES, "shapes.bmp"), "-q", "-o", path).returncode == 0
    return str(path)


def test_files_give_the_tools_outputs(tmp_path, sample_png):
    for picture in (os.path.join(SAMPLES, "shapes.bmp"), sample_png):
        expected = tool_outputs(picture, tmp_path)
        result = shapetrace.analyse(picture)
        assert result.to_json().encode() == expected["json"]
        assert result.to_svg().encode() == expected["svg"]
        assert result.to_dxf().encode() == expected["dxf"]
        for fmt in FORMATS:
            assert result.to_bytes(fmt) == expected[fmt], fmt
        saved = [tmp_path / f"saved.{fmt}" for fmt in FORMATS]
        result.save(*saved)
        assert [path.read_bytes() for path in saved] == [expected[fmt] for fmt in FORMATS]
        assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".")) == []


def test_objects_list_what_the_json_holds():
    result = shapetrace.analyse(os.path.join(SAMPLES, "shapes.bmp"), threads=1)
    data = json.loads(result.to_json())
    assert (result.width, result.height) == (data["width"], data["height"])
    assert [(list(r.seed), r.color, r.threshold, r.pixels) for r in result.regions] == \
        [(r["seed"], r["color"], r["threshold"], r["pixels"]) for r in data["regions"]]
    assert [(s.region, s.kind, [list(p) for p in s.points]) for s in result.shapes] == \
        [(s["region"], s["kind"], s["points"]) for s in data["shapes"]]
    assert {s.kind for s in result.shapes} >= {"segment", "line", "quad"}
    assert repr(result.shapes[0]).startswith("Shape(region=")


@pytest.fixture(scope="module")
def picture_and_tool(tmp_path_factory):
    """A drawn picture, as an RGB array and as a BMP file, with the tool's outputs of the file."""
    folder = tmp_path_factory.mktemp("array")
    rgb = drawing(7, 100, 150)
    return rgb, tool_outputs(write_bmp(folder / "drawn.bmp", rgb), folder)


@pytest.mark.parametrize("make_array", [
    lambda rgb: rgb,
    lambda rgb: np.dstack([rgb, np.arange(rgb.size // 3, dtype=np.uint8).reshape(rgb.shape[:2])]),  # alpha ignored
    lambda rgb: np.asfortranarray(rgb),
    lambda rgb: rgb[:, ::-1][:, ::-1],  # a view with negative strides
], ids=["rgb", "rgba", "fortran-order", "strided-view"])
def test_arrays_give_the_tools_outputs(picture_and_tool, make_array):
    rgb, expected = picture_and_tool
    result = shapetrace.analyse(make_array(rgb))
    for fmt in FORMATS:
        assert result.to_bytes(fmt) == expected[fmt], fmt
    assert np.array_equal(result.drawing(), bmp_pixels(expected["bmp"]))


def test_grey_arrays_read_as_grey_rgb(tmp_path):
    grey = drawing(3).min(axis=2)
    expected = tool_outputs(write_bmp(tmp_path / "grey.bmp", np.dstack([grey] * 3)), tmp_path)
    assert shapetrace.analyse(grey).to_bytes("json") == expected["json"]


@pytest.mark.parametrize("option, keywords, attribute, value", [
    (("--pairing", "local"), {"pairing": "local"}, "pairing", "local"),
    (("--mode", "clean"), {"mode": "clean"}, "mode", "clean"),
    (("--mode", "clean", "--speck-size", "40", "--straightness", "2.5", "--colour-distance", "200"),
     {"mode": "clean", "speck_size": 40, "straightness": 2.5, "colour_distance": 200}, "mode", "clean"),
])
def test_analysis_choices_are_the_tools(option, keywords, attribute, value, tmp_path):
    picture = os.path.join(SAMPLES, "shapes.bmp")
    assert tool(picture, "-q", *option, "-o", tmp_path / "chosen.json").returncode == 0
    result = shapetrace.analyse(picture, **keywords)
    assert getattr(result, attribute) == value
    assert result.to_json().encode() == (tmp_path / "chosen.json").read_bytes()


def test_clean_ellipses_have_centre_axes_and_angle():
    y, x = np.mgrid[0:120, 0:200]
    r = np.hypot((x - 100) / 60.0, (y - 60) / 30.0)
    picture = np.full((120, 200, 3), 255, np.uint8)
    picture[np.abs(r - 1) * 40 < 1.2] = 0  # a ring about 2 px wide
    result = shapetrace.analyse(picture, mode="clean")
    ellipses = [s for s in result.shapes if s.kind == "ellipse"]
    assert len(ellipses) == 1, result.shapes
    e = ellipses[0]
    assert abs(e.center[0] - 100) < 1.5 and abs(e.center[1] - 60) < 1.5
    assert abs(e.axes[0] - 60) < 2 and abs(e.axes[1] - 30) < 2
    assert e.angle is not None and (e.angle < 3 or e.angle > 177)
    assert e.points == [] and e.radius is None and e.closed is None
    assert repr(e).startswith("Shape(region=1, kind='ellipse', center=(")
    assert '"kind": "ellipse", "center": [' in result.to_json()
    assert "<ellipse " in result.to_svg()


# Letters of a 5 x 7 font, one string of rows each.
_GLYPHS = {
    "H": "10001 10001 10001 11111 10001 10001 10001", "E": "11111 10000 10000 11110 10000 10000 11111",
    "L": "10000 10000 10000 10000 10000 10000 11111", "O": "01110 10001 10001 10001 10001 10001 01110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "2": "01110 10001 00001 00010 00100 01000 11111",
}


def _written(text: str, scale: int = 3) -> np.ndarray:
    """A white picture with the text in black, 7 * scale px high."""
    step = 6 * scale
    picture = np.full((15 * scale, 30 + step * len(text), 3), 255, np.uint8)
    for k, letter in enumerate(text):
        if letter == " ":
            continue
        rows = np.array([[c == "1" for c in row] for row in _GLYPHS[letter].split()])
        cells = np.kron(rows, np.ones((scale, scale), bool))
        picture[15:15 + cells.shape[0], 15 + step * k:15 + step * k + cells.shape[1]][cells] = 0
    return picture


@pytest.mark.parametrize("text, blocks", [(None, 1), ("boxes", 1), ("strokes", 0)])
def test_text_blocks_and_their_words(text, blocks, tmp_path):
    picture = _written("HELLO 42")
    result = shapetrace.analyse(picture, mode="clean", text=text)
    texts = [s for s in result.shapes if s.kind == "text"]
    assert len(texts) == blocks, result.shapes
    # Letters give no other shapes; their boxes hold no words unless read.
    assert blocks == 0 or len(result.shapes) == blocks
    assert all(not s.words and len(s.points) == 4 for s in texts), texts
    assert all(s.words is None for s in result.shapes if s.kind != "text")
    # The tool's --text gives the same data.
    path = write_bmp(tmp_path / "hello.bmp", picture)
    args = ["-q", path, "--mode", "clean", "-o", tmp_path / "t.json"] + (["--text", text] if text else [])
    assert tool(*args).returncode == 0
    assert shapetrace.analyse(path, mode="clean", text=text).to_json().encode() == (tmp_path / "t.json").read_bytes()


def test_words_read_where_tesseract_is():
    if not shapetrace.can_read_words():
        pytest.skip("built without Tesseract or its English data")
    result = shapetrace.analyse(_written("HELLO HOLE", scale=4), mode="clean", text="read")
    assert [s.words for s in result.shapes if s.kind == "text"] == [["HELLO", "HOLE"]]


def test_picture_colours_are_the_tools(tmp_path):
    picture = os.path.join(SAMPLES, "shapes.bmp")
    outputs = [tmp_path / ("c." + fmt) for fmt in ("svg", "dxf", "png")]
    args = ["-q", picture, "--mode", "clean", "--colours", "picture"]
    for path in outputs:
        args += ["-o", path]
    assert tool(*args).returncode == 0
    result = shapetrace.analyse(picture, mode="clean", colours="picture")
    assert result.to_svg().encode() == outputs[0].read_bytes()
    assert result.to_dxf().encode() == outputs[1].read_bytes()
    assert result.to_bytes("png") == outputs[2].read_bytes()
    kind = shapetrace.analyse(picture, mode="clean")
    assert kind.to_json() == result.to_json()
    assert kind.to_svg() != result.to_svg()
    # The drawing is the PNG's: shapes in their regions' colours.
    colours = {r.color for r in result.regions}
    drawn = {"#%02x%02x%02x" % tuple(p) for p in result.drawing().reshape(-1, 3)}
    assert drawn <= colours | {"#ffffff"}


# ------------------------------------------------------------------ errors

def damaged_files(folder):
    """Pictures the tool refuses, each with the exception analyse() raises."""
    (folder / "cut.bmp").write_bytes(bmp_bytes(drawing(1))[:200])
    (folder / "text.png").write_bytes(b"this is no picture\n" * 10)
    (folder / "empty.jpg").write_bytes(b"")
    (folder / "folder.png").mkdir()
    return [
        (folder / "missing.png", FileNotFoundError),
        (folder / "cut.bmp", shapetrace.Error),
        (folder / "text.png", shapetrace.Error),
        (folder / "empty.jpg", shapetrace.Error),
        (folder / "folder.png", OSError),
    ]


def test_bad_files_raise_the_tools_messages(tmp_path):
    for picture, exception in damaged_files(tmp_path):
        expected = tool_error(picture, tmp_path / "out.json")
        with pytest.raises(exception) as raised:
            shapetrace.analyse(picture)
        assert str(raised.value) == expected, picture
        # As bytes and os.PathLike too.
        with pytest.raises(exception):
            shapetrace.analyse(os.fsencode(picture))


def test_unwritable_outputs_raise_the_tools_messages(tmp_path):
    picture = os.path.join(SAMPLES, "shapes.bmp")
    result = shapetrace.analyse(picture)
    target = tmp_path / "no-such-folder" / "out.svg"
    with pytest.raises(FileNotFoundError) as raised:
        result.save(tmp_path / "fine.json", target)
    assert str(raised.value) == tool_error(picture, target)
    assert list(tmp_path.iterdir()) == []  # all or none
    with pytest.raises(IsADirectoryError):
        (tmp_path / "dir.svg").mkdir()
        result.save(tmp_path / "dir.svg")
    with pytest.raises(ValueError, match="cannot tell the format of 'out.txt'"):
        result.save("out.txt")
    with pytest.raises(ValueError, match="unknown format 'gif'"):
        result.to_bytes("gif")


@pytest.mark.parametrize("picture, exception, text", [
    (np.zeros((10, 10, 3), np.float64), ValueError, "dtype uint8, not float64"),
    (np.zeros((10, 10, 2), np.uint8), ValueError, r"shape \(H, W\), \(H, W, 3\) or \(H, W, 4\), not \(10, 10, 2\)"),
    (np.zeros((10,), np.uint8), ValueError, "not \\(10,\\)"),
    (np.zeros((2, 2, 2, 3), np.uint8), ValueError, "not \\(2, 2, 2, 3\\)"),
    (np.zeros((10, 10), bool), ValueError, "not bool"),
    ([[0, 0], [0, 0]], TypeError, "not list"),
    (None, TypeError, "not NoneType"),
    (np.zeros((0, 2**31), np.uint8), ValueError, "more than 100000000 pixels"),
    (np.broadcast_to(np.uint8(0), (20000, 20000)), ValueError, "more than 100000000 pixels"),
    ("a\0b.png", ValueError, "embedded null byte"),
], ids=["float", "two-channels", "one-dimension", "four-dimensions", "bool", "list", "none", "too-wide",
        "too-large", "null-byte"])
def test_bad_arrays(picture, exception, text):
    with pytest.raises(exception, match=text):
        shapetrace.analyse(picture)


@pytest.mark.parametrize("keywords, exception", [
    ({"threads": 0}, ValueError),
    ({"threads": 1025}, ValueError),
    ({"threads": 2**64}, ValueError),
    ({"threads": -2**70}, ValueError),
    ({"threads": 1.5}, TypeError),
    ({"threads": True}, TypeError),
    ({"max_pixels": 0}, ValueError),
    ({"max_pixels": 2**64}, ValueError),
    ({"max_pixels": "5"}, TypeError),
    ({"time_limit": 0}, ValueError),
    ({"time_limit": float("nan")}, ValueError),
    ({"time_limit": "1"}, TypeError),
    ({"pairing": "near"}, ValueError),
    ({"mode": "fancy"}, ValueError),
    ({"colours": "rainbow"}, ValueError),
    ({"text": "ocr"}, ValueError),
    ({"text": 1}, ValueError),
    ({"progress": 3}, TypeError),
    ({"speck_size": 0}, ValueError),
    ({"speck_size": 2.5}, TypeError),
    ({"shortest_line": 0.5}, ValueError),
    ({"shortest_line": "12"}, TypeError),
    ({"straightness": 0}, ValueError),
    ({"straightness": float("nan")}, ValueError),
    ({"straightness": True}, TypeError),
    ({"colour_distance": 766}, ValueError),
])
def test_bad_keywords(keywords, exception):
    with pytest.raises(exception):
        shapetrace.analyse(np.zeros((4, 4), np.uint8), **keywords)


@pytest.mark.parametrize("keywords", [
    {"threads": np.int64(2)},
    {"threads": np.uint8(1), "max_pixels": np.int32(16)},
    {"time_limit": np.float32(60)},
    {"time_limit": 60},
    {"mode": "clean", "speck_size": np.int16(20), "shortest_line": 30, "straightness": np.float32(2),
     "colour_distance": 90.5},
], ids=["numpy-threads", "numpy-max-pixels", "numpy-time-limit", "int-time-limit", "clean-parameters"])
def test_numbers_of_any_integer_or_real_type_are_taken(keywords):
    assert shapetrace.analyse(np.zeros((4, 4), np.uint8), **keywords).width == 4


def test_a_uint8_dtype_with_metadata_is_uint8():
    picture = np.zeros((4, 4), np.dtype(np.uint8, metadata={"source": "scanner"}))
    assert shapetrace.analyse(picture).width == 4


def test_max_pixels_refuses_larger_pictures_naming_the_size_and_the_limit(tmp_path):
    picture = drawing(1)[:9, :3]
    path = write_bmp(tmp_path / "fig.bmp", picture)
    assert shapetrace.analyse(path, max_pixels=27).width == 3
    with pytest.raises(shapetrace.Error, match=r"fig\.bmp: .*the picture is 3x9 \(27 pixels\), over the limit of 26 pixels"):
        shapetrace.analyse(path, max_pixels=26)
    with pytest.raises(ValueError, match="more than 26 pixels"):
        shapetrace.analyse(picture, max_pixels=26)


def test_without_max_pixels_the_limit_is_what_memory_holds_for_the_mode():
    """Under a 2.5 GB address space a 3000 x 3000 picture fits the standard
    analysis but not the clean one, whose worst pictures need more a pixel."""
    script = (
        "import resource, numpy as np, shapetrace\n"
        "resource.setrlimit(resource.RLIMIT_AS, (25 * 10**8, resource.RLIM_INFINITY))\n"
        "picture = np.full((3000, 3000), 255, np.uint8)\n"
        "assert shapetrace.analyse(picture, threads=1).width == 3000\n"
        "try:\n"
        "    shapetrace.analyse(picture, threads=1, mode='clean')\n"
        "except ValueError as error:\n"
        "    print(error)\n"
    )
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert re.fullmatch(r"picture array of shape \(3000, 3000\) has more than \d+ pixels\n", run.stdout), run.stdout


def test_time_limit_stops_the_run_naming_the_limit(tmp_path):
    path = write_bmp(tmp_path / "busy.bmp", np.repeat(busy_picture()[:, :, None], 3, axis=2))
    start = time.monotonic()
    with pytest.raises(shapetrace.Error, match=r"^.*busy\.bmp: stopped after the time limit of 0\.3 s$"):
        shapetrace.analyse(path, threads=1, time_limit=0.3)
    assert time.monotonic() - start < 10
    with pytest.raises(shapetrace.Error, match=r"^stopped after the time limit of 0\.3 s$"):
        shapetrace.analyse(busy_picture(), threads=1, time_limit=0.3)


@pytest.mark.parametrize("mode", ["standard", "clean"])
def test_pictures_without_pixels_analyse_but_do_not_save_as_png(mode, tmp_path):
    result = shapetrace.analyse(np.zeros((0, 5, 3), np.uint8), mode=mode)
    assert (result.width, result.height, result.shapes) == (5, 0, [])
    with pytest.raises(OSError, match="cannot be written as PNG"):
        result.save(tmp_path / "empty.png")


# ------------------------------------------------------------------ runs

def busy_picture(size: int = 900) -> np.ndarray:
    """Scattered dashes of one colour: the pair search of their ends takes a second or more."""
    rng = np.random.default_rng(5)
    picture = np.full((size, size), 255, np.uint8)
    for y, x in rng.integers(2, size - 8, (size * 3, 2)):
        picture[y, x:x + 5] = 0
    return picture


@pytest.fixture(scope="module")
def busy():
    """The busy picture and how long a whole run of it takes on one thread."""
    picture = busy_picture()
    start = time.monotonic()
    shapetrace.analyse(picture, threads=1)
    return picture, time.monotonic() - start


def test_progress_gets_the_tools_figures():
    reports = []
    shapetrace.analyse(os.path.join(SAMPLES, "shapes.bmp"), progress=reports.append)
    assert reports
    last = reports[-1]
    assert (last.pixels_done, last.percent) == (last.pixels_total, 100)
    assert (last.overall, last.overall_percent, last.seconds_left) == (1.0, 100, 0.0)
    assert last.regions_drawn == last.regions - 1
    assert str(last).startswith(f"100% done, {last.regions_drawn} regions drawn")
    # The whole run's share never goes back; 100% only at the end.
    shares = [report.overall for report in reports]
    assert shares == sorted(shares)
    assert all(report.overall_percent < 100 for report in reports if report.regions_drawn < last.regions_drawn)


def test_an_exception_in_progress_stops_the_run(busy):
    picture, full_run = busy

    def stop(report):
        raise RuntimeError("enough")

    start = time.monotonic()
    with pytest.raises(RuntimeError, match="enough"):
        shapetrace.analyse(picture, threads=1, progress=stop)
    assert time.monotonic() - start < full_run / 2


def test_ctrl_c_stops_the_run(busy):
    picture, full_run = busy
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            shapetrace.analyse(picture, threads=1)
    finally:
        timer.cancel()
    assert time.monotonic() - start < full_run / 2


def test_analyses_run_side_by_side(busy):
    """A short analysis on a second thread ends while a long one is still running.

    With the GIL held during a run, the second thread could not even start
    its analysis before the first one returned.
    """
    events = []
    lock = threading.Lock()

    def run(name, picture):
        with lock:
            events.append(("start", name))
        shapetrace.analyse(picture, threads=1)
        with lock:
            events.append(("end", name))

    long_run = threading.Thread(target=run, args=("long", busy[0]))
    long_run.start()
    time.sleep(0.2)
    short_run = threading.Thread(target=run, args=("short", drawing(2)))
    short_run.start()
    short_run.join()
    long_run.join()
    assert events == [("start", "long"), ("start", "short"), ("end", "short"), ("end", "long")]


def test_the_interpreter_exits_cleanly_during_a_run_on_a_daemon_thread():
    script = (
        "import threading, time, numpy as np, shapetrace\n"
        "from test_module import busy_picture\n"
        "picture = busy_picture()\n"
        "threading.Thread(target=shapetrace.analyse, args=(picture,), kwargs={'threads': 1}, daemon=True).start()\n"
        "time.sleep(0.3)\n"
    )
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60,
                         cwd=os.path.dirname(__file__),
                         env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert run.returncode == 0, run.stderr


def test_threads_load_files_side_by_side(tmp_path, sample_png):
    """Loads from several threads at once, some of damaged files whose
    decoders complain, all give what they give alone."""
    cut = tmp_path / "cut.png"
    with open(sample_png, "rb") as file:
        cut.write_bytes(file.read()[:300])
    expected = shapetrace.analyse(sample_png).to_json()
    outcomes = []

    def load(picture):
        for _ in range(10):
            try:
                outcomes.append(shapetrace.analyse(picture, threads=1).to_json() == expected)
            except shapetrace.Error as error:
                outcomes.append(str(error).startswith(str(cut)))

    threads = [threading.Thread(target=load, args=(p,)) for p in (sample_png, cut, sample_png, cut)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert outcomes == [True] * 40
    with pytest.raises(shapetrace.Error):
        shapetrace.analyse(cut)


# A child interpreter that loads picture files on threads that then end,
# and exits.
EXIT_AFTER_THREAD_LOADS = """
import sys, threading, shapetrace
from concurrent.futures import ThreadPoolExecutor
pictures = sys.argv[1:]
with ThreadPoolExecutor(3) as pool:
    list(pool.map(lambda p: shapetrace.analyse(p, threads=1), pictures * 2))
for picture in pictures:
    thread = threading.Thread(target=shapetrace.analyse, args=(picture,), kwargs={"threads": 1})
    thread.start()
    thread.join()
"""


@pytest.mark.parametrize("under", ["python", "valgrind"])
def test_the_interpreter_exits_cleanly_after_loads_on_ended_threads(sample_png, under):
    """Qt's image plugins, made on the first thread that reads a picture,
    must not outlive that thread's bookkeeping: the process used to abort
    at exit ("corrupted double-linked list")."""
    command = [sys.executable, "-c", EXIT_AFTER_THREAD_LOADS, os.path.join(SAMPLES, "shapes.bmp"), sample_png]
    if under == "valgrind":
        # Slow (about 10 s of processor time): run by its own CTest entry.
        if not os.environ.get("SHAPETRACE_SLOW_TESTS"):
            pytest.skip("set SHAPETRACE_SLOW_TESTS=1 to run under valgrind")
        if shutil.which("valgrind") is None:
            pytest.skip("valgrind is not installed")
        command = ["valgrind", "-q", "--error-exitcode=99", *command]
    run = subprocess.run(command, capture_output=True, text=True, timeout=280,
                         env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert run.returncode == 0, run.stderr[-4000:]


def test_other_threads_standard_error_all_arrives_while_pictures_load(tmp_path, sample_png):
    """The decoders' messages are kept without taking the process's file
    descriptor 2: lines another thread writes meanwhile all arrive."""
    cut = tmp_path / "cut.png"
    with open(sample_png, "rb") as file:
        cut.write_bytes(file.read()[:300])
    script = (
        "import sys, threading, time, shapetrace\n"
        "def talk():\n"
        "    for i in range(1000):\n"
        "        print(f'line {i}', file=sys.stderr, flush=True)\n"
        "        time.sleep(0.001)\n"
        "talker = threading.Thread(target=talk)\n"
        "talker.start()\n"
        "while talker.is_alive():\n"
        "    for picture in sys.argv[1:]:\n"
        "        try:\n"
        "            shapetrace.analyse(picture, threads=1)\n"
        "        except shapetrace.Error:\n"
        "            pass\n"
        "talker.join()\n"
    )
    run = subprocess.run([sys.executable, "-c", script, str(cut), sample_png], capture_output=True, text=True,
                         timeout=120, env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stderr.splitlines() == [f"line {i}" for i in range(1000)]
