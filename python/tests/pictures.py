"""Small pictures for the tests, made here: drawings as NumPy arrays and BMP files of them."""

from __future__ import annotations

import os
import subprocess

import numpy as np

CLI = os.environ.get("SHAPETRACE_CLI", "build/cli/shapetrace")
SAMPLES = os.environ.get("SHAPETRACE_SAMPLES", "samples")
FORMATS = ("json", "svg", "dxf", "png", "bmp")


def drawing(seed: int, height: int = 90, width: int = 120) -> np.ndarray:
    """A white (H, W, 3) picture with a few filled and outlined rectangles and strokes."""
    rng = np.random.default_rng(seed)
    picture = np.full((height, width, 3), 255, np.uint8)
    palette = np.array([[0, 0, 0], [200, 30, 30], [30, 30, 200], [20, 150, 40]], np.uint8)
    for _ in range(5):
        y0, x0 = rng.integers(0, height - 20), rng.integers(0, width - 20)
        h, w = rng.integers(8, 20), rng.integers(8, 20)
        color = palette[rng.integers(0, len(palette))]
        if rng.integers(0, 2):
            picture[y0:y0 + h, x0:x0 + w] = color
        else:
            picture[y0:y0 + h, [x0, x0 + w - 1]] = color
            picture[[y0, y0 + h - 1], x0:x0 + w] = color
    for _ in range(3):
        y, x0 = rng.integers(0, height), rng.integers(0, width // 2)
        picture[y, x0:x0 + rng.integers(10, width // 2)] = palette[0]
    return picture


def bmp_bytes(picture: np.ndarray) -> bytes:
    """A 24-bit bottom-up Windows bitmap of an (H, W, 3) RGB array."""
    height, width = picture.shape[:2]
    stride = (width * 3 + 3) // 4 * 4
    rows = np.zeros((height, stride), np.uint8)
    rows[:, :width * 3] = picture[::-1, :, ::-1].reshape(height, width * 3)
    pixels = rows.tobytes()
    header = b"BM" + (54 + len(pixels)).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + width.to_bytes(4, "little", signed=True) + \
        height.to_bytes(4, "little", signed=True) + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + \
        bytes(24)
    return header + info + pixels


def bmp_pixels(data: bytes) -> np.ndarray:
    """The (H, W, 3) RGB array of a 24-bit bottom-up bitmap (as the tool writes them)."""
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, stride * height, offset).reshape(height, stride)
    return rows[::-1, :width * 3].reshape(height, width, 3)[:, :, ::-1]


def write_bmp(path, picture: np.ndarray) -> str:
    with open(path, "wb") as file:
        file.write(bmp_bytes(picture))
    return str(path)


def tool(*args) -> subprocess.CompletedProcess:
    """Runs the command-line tool; stdout and stderr as text."""
    return subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=120)


def tool_error(picture, output) -> str:
    """The error line the tool prints for the picture, without its 'shapetrace: '."""
    run = tool(picture, "-q", "-o", output)
    assert run.returncode == 1, run.stderr
    line = run.stderr.strip().splitlines()[-1]
    assert line.startswith("shapetrace: ")
    return line[len("shapetrace: "):]
