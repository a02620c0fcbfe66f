"""python3 -m shapetrace.batch: the command-line tool's batch as Dask tasks.

    python3 -m shapetrace.batch scans/*.png --out-dir results --format svg,json
    python3 -m shapetrace.batch scans/*.png --out-dir results --workers 4 --resume
    python3 -m shapetrace.batch scans/*.png --out-dir results --scheduler tcp://HOST:8786

Every picture is one task. Without --scheduler the tasks run on a local
cluster of --workers processes (by default one per processor core); with
--scheduler on an existing Dask cluster, whose workers must be able to import
shapetrace and to read the pictures and write DIR under the same paths (a
shared file system). The outputs are DIR/NAME.EXT as the command-line tool
names them and the same bytes, each picture's written all or none. A picture
that fails is named on standard error and the others go on. The exit status
is 0 when every picture was analysed and written (or skipped by --resume), 1
when any failed, 2 for a wrong command line.
"""

from __future__ import annotations

import argparse
import contextlib
import logging
import math
import os
import sys
import tempfile
import time
from typing import Dict, List, Optional, Sequence, Tuple

# Most threads an analysis may use (the command-line tool's --threads limit).
MAX_THREADS = 1024

# How a complete file of each format ends: outputs are renamed into place
# only once written, but a file may have come from elsewhere or been cut.
_ENDINGS = {
    "json": b"}\n",
    "svg": b"</svg>\n",
    "dxf": b"\nEOF\n",
    "png": b"IEND\xaeB`\x82",
}


def _is_complete(path: str, picture_mtime: float) -> bool:
    """True when path holds a whole output written after the picture last changed."""
    try:
        status = os.stat(path)
        with open(path, "rb") as file:
            head = file.read(6)
            file.seek(max(0, status.st_size - 16))
            tail = file.read()
    except OSError:
        return False
    if status.st_mtime < picture_mtime:
        return False
    extension = os.path.splitext(path)[1][1:].lower()
    if extension == "bmp":
        # The header's file size is the file's.
        return head[:2] == b"BM" and int.from_bytes(head[2:6], "little") == status.st_size
    ending = _ENDINGS.get(extension)
    return ending is not None and tail.endswith(ending)


def is_done(picture: str, outputs: Sequence[str]) -> bool:
    """True when every output of the picture is present, complete and newer than it."""
    try:
        picture_mtime = os.stat(picture).st_mtime
    except OSError:
        return False
    return all(_is_complete(path, picture_mtime) for path in outputs)


class _Stopped(Exception):
    """The batch was interrupted while a task ran."""


def run_job(picture: str, outputs: List[str], threads: int, pairing: str,
            time_limit: Optional[float] = None, mode: str = "standard",
            stop_file: Optional[str] = None,
            clean: Optional[Dict[str, float]] = None) -> Tuple[Optional[str], str]:
    """One task: analyses the picture and writes its outputs.

    clean: the clean mode's keywords of shapetrace.analyse (speck_size, ...).

    Returns (None, summary line) when it worked, else (error text, ""), the
    text naming the file as the command-line tool does. Once stop_file
    exists (the batch was interrupted) the analysis stops and nothing is
    written.
    """
    import shapetrace
    from shapetrace import _shapetrace

    def check(_progress=None) -> None:
        if stop_file is not None and os.path.exists(stop_file):
            raise _Stopped()

    start = time.monotonic()
    try:
        for output in outputs:
            if os.path.exists(output) and os.path.samefile(output, picture):
                return f"{output}: Cannot open file: it is the picture itself, which would be lost", ""
        result = shapetrace.analyse(picture, threads=threads, pairing=pairing, time_limit=time_limit, mode=mode,
                                    progress=check if stop_file is not None else None, **(clean or {}))
        check()
        result.save(*outputs)
        return None, _shapetrace._summary(picture, result, time.monotonic() - start)
    except _Stopped:
        return f"{picture}: interrupted", ""
    except (OSError, shapetrace.Error) as error:
        return str(error), ""
    except MemoryError:
        return f"{picture}: Out of memory", ""
    except Exception as error:  # anything else still names the picture
        return f"{picture}: {type(error).__name__}: {error}", ""


# Paths through this process' own descriptors: a worker, another process,
# would open its own descriptor of that number instead.
_OWN_DESCRIPTORS = ("/proc/self/", "/proc/thread-self/", "/dev/fd/", "/dev/stdin", "/dev/stdout", "/dev/stderr")


def _refusal(picture: str) -> Optional[str]:
    """Why the batch's workers cannot read the picture, or None."""
    path = os.path.abspath(picture)
    if path.startswith(_OWN_DESCRIPTORS) or path.startswith(f"/proc/{os.getpid()}/"):
        return (f"{picture}: Cannot open file: it names a descriptor of this process, which the batch's "
                "workers cannot open (give the file's own path)")
    return None


def _err(text: str) -> None:
    """Writes a line to standard error. Once that fails (a closed pipe, a
    closed descriptor), the batch goes on without its messages, as the
    command-line tool does; its workers then write to /dev/null."""
    if sys.stderr is None:
        return
    try:
        print(text, file=sys.stderr, flush=True)
    except (OSError, ValueError):
        _silence_stderr()


def _silence_stderr() -> None:
    """Standard error becomes /dev/null, so that no file opened later (here
    or in a worker) gets its descriptor."""
    sys.stderr = None
    with contextlib.suppress(OSError):
        null = os.open(os.devnull, os.O_WRONLY)
        if null != 2:
            os.dup2(null, 2)
            os.close(null)


def _file_size(path: str) -> int:
    try:
        return os.stat(path).st_size
    except OSError:
        return 0


def _positive(limit: int):
    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            value = 0
        if value <= 0 or value > limit:
            raise argparse.ArgumentTypeError(f"needs a whole number from 1 to {limit}, not '{text}'")
        return value

    return parse


def _seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not 0 < value <= 1e9:
        raise argparse.ArgumentTypeError(f"needs a positive number of seconds, not '{text}'")
    return value


def _within(least: float, most: float, whole: bool = False):
    def parse(text: str) -> float:
        try:
            value = int(text) if whole else float(text)
        except ValueError:
            value = math.nan
        if not least <= value <= most:
            kind = "whole number" if whole else "number"
            raise argparse.ArgumentTypeError(f"needs a {kind} from {least:.10g} to {most:.10g}, not '{text}'")
        return value

    return parse


def _one_of(*choices: str):
    def parse(text: str) -> str:
        if text not in choices:
            raise argparse.ArgumentTypeError(f"takes {', '.join(choices)}, not '{text}'")
        return text

    return parse


# The clean mode's options: (option, keyword of analyse, parse, help).
_CLEAN_OPTIONS = (
    ("--speck-size", "speck_size", _within(1, 1000000, whole=True), "N",
     "clean mode: drop ink parts of fewer than N pixels (default 10)"),
    ("--shortest-line", "shortest_line", _within(1, 10000), "PX",
     "clean mode: straight strokes shorter than PX pixels stay strokes (default 12)"),
    ("--straightness", "straightness", _within(0.1, 50), "PX",
     "clean mode: how far in pixels a stroke may bend and still be one line (default 1.5)"),
    ("--colour-distance", "colour_distance", _within(10, 765), "D",
     "clean mode: colours closer than D are one class; larger gives fewer (default 120)"),
    ("--text", "text", _one_of("boxes", "read", "strokes"), "WHAT",
     "clean mode: text as a box per line (boxes, default), with its words read (read) or as strokes (strokes)"),
)


def _clean_keywords(args: argparse.Namespace) -> Dict[str, float]:
    """The clean options given, as keywords of analyse."""
    return {keyword: getattr(args, keyword) for _, keyword, _, _, _ in _CLEAN_OPTIONS
            if getattr(args, keyword) is not None}


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m shapetrace.batch",
        description="Analyses every PICTURE as a Dask task and writes DIR/NAME.EXT for each format, "
        "byte for byte as the command-line tool's batch does.",
        epilog="Exit status: 0 when every picture was analysed and written, 1 when any failed "
        "(each is named on standard error), 2 for a wrong command line.",
    )
    parser.add_argument("pictures", nargs="+", metavar="PICTURE")
    parser.add_argument("-d", "--out-dir", required=True, metavar="DIR", help="where the results go")
    parser.add_argument("-f", "--format", default="json", metavar="LIST",
                        help="formats, comma-separated: json, svg, dxf, png, bmp (default json)")
    parser.add_argument("--workers", type=_positive(4096), metavar="N",
                        help="worker processes of the local cluster (default: one per processor core)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="run on the Dask cluster of this scheduler (tcp://HOST:8786) instead")
    parser.add_argument("--resume", action="store_true",
                        help="skip pictures whose outputs are all present, complete and newer than the picture")
    parser.add_argument("-j", "--threads", type=_positive(MAX_THREADS), metavar="N",
                        help="threads per picture (default: the local cluster's cores shared "
                        "among its workers; one on a --scheduler cluster)")
    parser.add_argument("--pairing", choices=("all", "local"), default="all",
                        help="which pairs of points may become a line or an edge (as the tool's --pairing)")
    parser.add_argument("--mode", choices=("standard", "clean"), default="standard",
                        help="which analysis runs (as the tool's --mode)")
    for option, keyword, parse, metavar, text in _CLEAN_OPTIONS:
        parser.add_argument(option, dest=keyword, type=parse, metavar=metavar, help=text)
    parser.add_argument("--time-limit", type=_seconds, metavar="SECONDS",
                        help="give up a picture whose analysis takes more than SECONDS (nothing is written for it)")
    parser.add_argument("-q", "--quiet", action="store_true",
                        help="print neither the progress bar, the summaries, the totals nor the cluster's start")
    return parser


# The interpreter Debian installs Dask for.
_SYSTEM_PYTHON = "/usr/bin/python3"


def _need_dask(argv: Sequence[str]) -> Optional[int]:
    """None when Dask can be imported; else runs the batch under the system's
    interpreter, which has it (another python3 may come first on PATH), or
    says what is missing and returns 1."""
    try:
        import dask.distributed  # noqa: F401
        return None
    except ImportError as error:
        missing = error
    system = os.path.realpath(_SYSTEM_PYTHON)
    if os.path.exists(system) and os.path.realpath(sys.executable) != system \
            and not os.environ.get("SHAPETRACE_BATCH_REEXEC"):
        os.environ["SHAPETRACE_BATCH_REEXEC"] = "1"
        os.execv(_SYSTEM_PYTHON, [_SYSTEM_PYTHON, "-m", "shapetrace.batch", *argv])
    _err(f"shapetrace: the batch needs Dask (Debian: python3-dask python3-distributed) for {sys.executable}: "
         f"{missing}")
    return 1


def main(argv: Optional[Sequence[str]] = None) -> int:
    from shapetrace import _shapetrace

    if sys.stderr is None:  # started with standard error closed
        _silence_stderr()
    parser = _parser()
    argv = sys.argv[1:] if argv is None else list(argv)
    args = parser.parse_args(argv)
    if (status := _need_dask(argv)) is not None:
        return status
    if args.scheduler and args.workers:
        parser.error("--workers and --scheduler cannot be combined")
    try:
        plan = _shapetrace._plan_batch([os.fsencode(p) for p in args.pictures], os.fsencode(args.out_dir), args.format)
    except ValueError as error:
        parser.error(str(error))
    jobs = [(os.fsdecode(picture), [os.fsdecode(o) for o in outputs]) for picture, outputs in plan]

    try:
        os.makedirs(args.out_dir, exist_ok=True)
    except OSError as error:
        _err(f"shapetrace: {_shapetrace._printable(args.out_dir)}: cannot create directory: {error.strerror}")
        return 1
    _shapetrace._remove_stale_temporaries(args.out_dir)  # a killed worker's
    if args.resume:
        todo = [job for job in jobs if not is_done(*job)]
        if len(todo) < len(jobs) and not args.quiet:
            _err(f"shapetrace: {len(jobs) - len(todo)} of {len(jobs)} pictures already done, skipped")
        jobs = todo
    refused = 0
    for picture, _ in jobs:
        if (why := _refusal(picture)) is not None:
            refused += 1
            _err(f"shapetrace: {_shapetrace._printable(why)}")
    jobs = [job for job in jobs if _refusal(job[0]) is None]
    if not jobs:
        return 1 if refused else 0
    return _run(jobs, args, refused)


def _say(args, text: str) -> None:
    if not args.quiet:
        _err(f"shapetrace: {text}")


def _run(jobs, args, refused: int = 0) -> int:
    """Runs the jobs on a cluster. Ctrl-C, which the terminal sends to every
    process of the batch, ends it with one line: the local cluster's
    processes are started while this one ignores the interrupt, so that they
    ignore it too (Python keeps an ignored interrupt ignored) and only this
    process hears it once the cluster is up."""
    import signal

    start = time.monotonic()
    cluster = client = None
    with tempfile.TemporaryDirectory(prefix="shapetrace-dask-") as space:
        stop_file = os.path.join(space, "stop")
        try:
            previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
            try:
                cluster, client, threads = _start_cluster(jobs, args, space)
            finally:
                signal.signal(signal.SIGINT, previous)
            failures = _run_jobs(client, jobs, args, threads, None if args.scheduler else stop_file)
        except KeyboardInterrupt:
            signal.signal(signal.SIGINT, signal.SIG_IGN)  # a second Ctrl-C while the cluster stops
            # A closing cluster waits for the analyses under way, which
            # would go on to write their outputs: the file tells the local
            # workers' tasks (which ignore Ctrl-C) to stop and write nothing.
            with contextlib.suppress(OSError):
                open(stop_file, "wb").close()
            _err("shapetrace: interrupted")
            _close_quietly(client, cluster)
            return 130
        _close_quietly(client, cluster)
    failures += refused
    pictures = len(jobs) + refused
    _say(args, f"{pictures} picture{'s' if pictures != 1 else ''}: {pictures - failures} analysed, "
               f"{failures} failed, {time.monotonic() - start:.2f} s")
    return 1 if failures else 0


def _start_cluster(jobs, args, space: str):
    """The cluster, its client and the threads per picture; a local cluster
    keeps its workers' files in space."""
    from dask.distributed import Client, LocalCluster

    cores = os.cpu_count() or 1
    if args.scheduler:
        _say(args, f"connecting to the Dask scheduler at {args.scheduler}...")
        return None, Client(args.scheduler, timeout="30s"), args.threads or 1
    workers = args.workers or min(cores, len(jobs))
    _say(args, f"starting a local Dask cluster of {workers} worker process{'es' if workers != 1 else ''}...")
    # No dashboard; the scheduler's own web server, which starts anyway, on
    # a free port of this machine, so that batches running at once do not
    # compete for the dashboard's port.
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                           dashboard_address=None, silence_logs=logging.ERROR, local_directory=space,
                           scheduler_kwargs={"dashboard": False, "dashboard_address": "127.0.0.1:0"})
    return cluster, Client(cluster), args.threads or max(1, cores // workers)


def _close_quietly(client, cluster) -> None:
    """Closes what was opened; a failure to close goes unreported."""
    for part in (client, cluster):
        if part is not None:
            with contextlib.suppress(Exception):
                part.close()


def _run_jobs(client, jobs, args, threads, stop_file: Optional[str]) -> int:
    """Submits the jobs and reports each; returns the number that failed."""
    from dask.distributed import progress

    from shapetrace import _shapetrace

    failures = 0
    # The largest files first, so that a long picture does not start
    # last while the other workers have run out of work.
    order = sorted(range(len(jobs)), key=lambda i: -_file_size(jobs[i][0]))
    submitted = client.map(run_job, [jobs[i][0] for i in order], [jobs[i][1] for i in order],
                           threads=threads, pairing=args.pairing, time_limit=args.time_limit, mode=args.mode,
                           stop_file=stop_file, clean=_clean_keywords(args),
                           key=[f"shapetrace-{i}-{os.path.basename(jobs[i][0])}" for i in order],
                           pure=False)
    futures = [None] * len(jobs)
    for i, future in zip(order, submitted):
        futures[i] = future
    if not args.quiet and sys.stdout.isatty():
        progress(futures)  # Dask's text bar on the terminal, until every task is done
    for (picture, _), future in zip(jobs, futures):
        try:
            error, summary = future.result()
        except Exception as exception:  # the task itself failed (a worker died)
            error, summary = f"{picture}: {type(exception).__name__}: {exception}", ""
        if error is not None:
            failures += 1
            _err(f"shapetrace: {_shapetrace._printable(error)}")
        elif not args.quiet:
            _err(summary)
    return failures


if __name__ == "__main__":
    # The tasks refer to this module by its name, not as __main__, so that
    # the workers find them.
    from shapetrace.batch import main as _main

    try:
        sys.exit(_main())
    except KeyboardInterrupt:  # before the cluster starts
        _err("shapetrace: interrupted")
        sys.exit(130)
