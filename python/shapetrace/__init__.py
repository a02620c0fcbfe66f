"""shapetrace: turns raster pictures into simple geometric shapes.

    >>> import shapetrace
    >>> result = shapetrace.analyse("samples/shapes.bmp")
    >>> result.shapes[:2]
    [Shape(region=1, kind='line', ...), ...]
    >>> result.save("shapes.svg", "shapes.json")

A run splits the picture into colour classes (regions), finds stroke segments,
straight lines and quadrilaterals in every region after the first, and draws
them (strokes black, lines blue, quadrilaterals red) on a white picture of the
same size. The outputs (to_json, to_svg, to_dxf, to_bytes, save) are byte for
byte what the command-line tool writes.

For many pictures at once, on this machine or a Dask cluster, see
``python3 -m shapetrace.batch --help``.
"""

from __future__ import annotations

import os
from typing import TYPE_CHECKING, Callable, Optional, Union

from ._shapetrace import Error, Progress, Region, Result, Shape
from ._shapetrace import analyse as _analyse
from ._shapetrace import can_read_words

if TYPE_CHECKING:  # pragma: no cover
    import numpy

__all__ = ["analyse", "can_read_words", "Error", "Progress", "Region", "Result", "Shape"]

# The classes are shown as the package's own.
for _type in (Progress, Region, Result, Shape):
    _type.__module__ = __name__
del _type
__version__ = "0.1.0"

Picture = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", "numpy.ndarray"]


def analyse(
    picture: Picture,
    *,
    threads: Optional[int] = None,
    progress: Optional[Callable[[Progress], None]] = None,
    pairing: str = "all",
    max_pixels: Optional[int] = None,
    time_limit: Optional[float] = None,
    mode: str = "standard",
    colours: str = "kind",
    speck_size: Optional[int] = None,
    shortest_line: Optional[float] = None,
    straightness: Optional[float] = None,
    colour_distance: Optional[float] = None,
    text: Optional[str] = None,
) -> Result:
    """Analyses a picture and returns its Result.

    picture: a file path (str, bytes or os.PathLike) of any format the
        command-line tool reads (BMP, PNG, JPEG, GIF, TIFF, ...; a name ending
        in .bmp must be a Windows bitmap), or a NumPy uint8 array of shape
        (H, W, 3) RGB, (H, W, 4) RGBA (alpha is ignored) or (H, W) grey.
    threads: threads the run may use at once (1 to 1024); None uses one per
        processor core. The result is the same for every value.
    progress: called now and then, at most every 0.1 s, with a Progress:
        the figures of the command-line tool's progress line. It runs on the
        calling thread, with the GIL held; an exception it raises stops the
        run and propagates.
    pairing: 'all' (every pair of points of a colour class may form a line or
        an edge) or 'local' (only pairs within one 8-connected blob), like the
        tool's --pairing.
    max_pixels: pictures of more pixels are refused (1 to 100000000; None:
        what this machine's memory holds for the mode, at most 100000000),
        files before their pixels are decoded, like the tool's --max-pixels.
    time_limit: seconds the call may take (loading and analysis); once they
        have passed the run stops and shapetrace.Error says so ('PICTURE:
        stopped after the time limit of N s'), like the tool's --time-limit.
    mode: 'standard' (the analysis above) or 'clean' (a few colour classes,
        lines along stroke centres, quads, triangles and circles fitted to
        what is drawn), like the tool's --mode.
    colours: 'kind' (each shape in its kind's colour) or 'picture' (each
        shape in the colour of the colour class it was found in, so coloured
        curves keep their colours) for the drawing and the SVG, DXF, PNG and
        BMP outputs, like the tool's --colours.
    speck_size, shortest_line, straightness, colour_distance: the clean
        mode's parameters, like the tool's options of those names (None: the
        default). speck_size (1 to 1000000, default 10): ink parts of fewer
        pixels are dropped. shortest_line (1 to 10000, default 12): shorter
        straight strokes stay strokes. straightness (0.1 to 50, default 1.5):
        how far in pixels a stroke may bend and still be one line.
        colour_distance (10 to 765, default 120): colours closer than this
        (sum of the channels' differences) are one class; larger gives fewer.
        Values other than the defaults are named in the JSON data
        ("settings").
    text: what the clean mode makes of text (rows of letters), like the
        tool's --text: 'boxes' (None, the default) a text block per line,
        'read' the same with its words read by Tesseract (Shape.words; only
        where can_read_words() is true, else ValueError says why), 'strokes' the strokes of its letters.

    The analysis runs without the GIL, so other threads (and other analyses)
    go on meanwhile. Ctrl-C (KeyboardInterrupt) stops it within a fraction of
    a second.

    Raises ValueError for an array of the wrong type or shape (or over
    max_pixels) or a keyword out of its range, TypeError for
    a picture that is neither a path nor an array, OSError (FileNotFoundError,
    PermissionError, ...) for a file that cannot be opened, and shapetrace.Error
    for the analysis' own errors (a damaged or truncated picture file, ...).
    The text is the command-line tool's, e.g. 'scan.png: Cannot open file: No
    such file or directory' or 'a.bmp: Bitmap image is not valid: ...'.
    """
    return _analyse(picture, threads=threads, progress=progress, pairing=pairing, max_pixels=max_pixels,
                    time_limit=time_limit, mode=mode, colours=colours, speck_size=speck_size,
                    shortest_line=shortest_line, straightness=straightness, colour_distance=colour_distance, text=text)
