"""python3 -m shapetrace.batch against the command-line tool's batch."""

from __future__ import annotations

import contextlib
import os
import re
import signal
import subprocess
import sys
import time

import numpy as np

import pytest

from pictures import drawing, tool, write_bmp

FORMATS = "svg,json,dxf,png"


def batch(*args, timeout=180) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "shapetrace.batch", *map(str, args)],
                          capture_output=True, text=True, timeout=timeout)


def files(folder) -> dict:
    return {name: (folder / name).read_bytes() for name in sorted(os.listdir(folder))}


@pytest.fixture(scope="module")
def pictures(tmp_path_factory):
    """A dozen pictures, the last one not a picture at all."""
    folder = tmp_path_factory.mktemp("pictures")
    paths = [write_bmp(folder / f"drawing-{i:02}.bmp", drawing(i)) for i in range(11)]
    bad = folder / "broken.png"
    bad.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 40)
    return paths + [str(bad)]


@pytest.fixture(scope="module")
def tool_results(pictures, tmp_path_factory):
    out = tmp_path_factory.mktemp("tool")
    run = tool(*pictures, "--out-dir", out, "--format", FORMATS, "-q")
    assert run.returncode == 1
    return out, run.stderr


def test_a_local_cluster_writes_the_tools_files_and_resumes(pictures, tool_results, tmp_path):
    tool_out, tool_stderr = tool_results
    out = tmp_path / "out"
    run = batch(*pictures, "--out-dir", out, "--format", FORMATS, "--workers", 2, "--threads", 1, "-q")
    assert run.returncode == 1, run.stderr
    assert run.stderr.strip() == tool_stderr.strip()  # the broken picture, named as the tool names it
    assert files(out) == files(tool_out)
    assert len(files(out)) == 11 * 4

    # A rerun with --resume redoes only what is missing or cut.
    cut, gone = out / "drawing-03.json", out / "drawing-05.png"
    cut.write_bytes(cut.read_bytes()[:-10])
    gone.unlink()
    kept = {name: os.stat(out / name).st_mtime_ns for name in os.listdir(out)
            if not name.startswith(("drawing-03.", "drawing-05."))}
    run = batch(*pictures, "--out-dir", out, "--format", FORMATS, "--workers", 2, "--resume")
    assert run.returncode == 1, run.stderr
    lines = run.stderr.splitlines()
    assert lines[:2] == ["shapetrace: 9 of 12 pictures already done, skipped",
                         "shapetrace: starting a local Dask cluster of 2 worker processes..."]
    assert re.fullmatch(r"shapetrace: 3 pictures: 2 analysed, 1 failed, \d+\.\d\d s", lines[-1]), lines[-1]
    assert tool_stderr.strip() in run.stderr
    assert files(out) == files(tool_out)
    assert {name: os.stat(out / name).st_mtime_ns for name in kept} == kept


def test_an_existing_cluster(pictures, tool_results, tmp_path):
    from dask.distributed import LocalCluster

    tool_out, _ = tool_results
    with LocalCluster(n_workers=1, threads_per_worker=2, processes=False, protocol="tcp", host="127.0.0.1",
                      dashboard_address=None) as cluster:
        run = batch(*pictures[:3], "--out-dir", tmp_path, "--format", FORMATS,
                    "--scheduler", cluster.scheduler_address)
    assert run.returncode == 0, run.stderr
    lines = run.stderr.splitlines()
    assert lines[0] == f"shapetrace: connecting to the Dask scheduler at {cluster.scheduler_address}..."
    assert len([line for line in lines if ".bmp: 120x90, " in line]) == 3  # a summary per picture
    assert re.fullmatch(r"shapetrace: 3 pictures: 3 analysed, 0 failed, \d+\.\d\d s", lines[-1]), lines[-1]
    assert files(tmp_path) == {name: data for name, data in files(tool_out).items()
                               if name.startswith(("drawing-00.", "drawing-01.", "drawing-02."))}


def test_a_closed_standard_error_still_writes_every_output(tmp_path):
    """As the command-line tool does: the batch writes and exits 0, whether
    its standard error is a pipe nobody reads or no descriptor at all."""
    picture = write_bmp(tmp_path / "fig.bmp", drawing(2))
    for case in ("closed pipe", "closed descriptor"):
        out = tmp_path / case
        command = [sys.executable, "-m", "shapetrace.batch", picture, "--out-dir", out, "--workers", "1"]
        if case == "closed pipe":
            read, write = os.pipe()
            os.close(read)
            try:
                run = subprocess.run(command, stderr=write, stdout=subprocess.PIPE, timeout=120)
            finally:
                os.close(write)
        else:
            run = subprocess.run(command, stdout=subprocess.PIPE, timeout=120, preexec_fn=lambda: os.close(2))
        assert run.returncode == 0, case
        assert run.stdout == b"", case  # the messages go nowhere, not to standard output
        assert os.listdir(out) == ["fig.json"], case


def test_a_picture_named_by_a_descriptor_of_the_batch_is_refused(tmp_path):
    """/proc/self/fd/N is another file in each worker: it fails with a reason,
    and the other pictures go on."""
    picture, other = write_bmp(tmp_path / "a.bmp", drawing(1)), write_bmp(tmp_path / "b.bmp", drawing(2))
    descriptor = os.open(picture, os.O_RDONLY)
    try:
        run = subprocess.run([sys.executable, "-m", "shapetrace.batch", f"/proc/self/fd/{descriptor}", other,
                              "--out-dir", tmp_path / "out", "--workers", "1", "-q"],
                             capture_output=True, text=True, timeout=120, pass_fds=(descriptor,))
    finally:
        os.close(descriptor)
    assert run.returncode == 1
    assert run.stderr == (f"shapetrace: /proc/self/fd/{descriptor}: Cannot open file: it names a descriptor of "
                          "this process, which the batch's workers cannot open (give the file's own path)\n")
    assert os.listdir(tmp_path / "out") == ["b.json"]


def test_ctrl_c_ends_the_batch_with_one_line(tmp_path):
    """Ctrl-C reaches every process of the terminal's foreground group: the
    batch, its cluster's processes. It ends the batch with one line."""
    from test_module import busy_picture

    picture = write_bmp(tmp_path / "busy.bmp", np.repeat(busy_picture(1400)[:, :, None], 3, axis=2))
    batch_run = subprocess.Popen([sys.executable, "-m", "shapetrace.batch", picture, "--out-dir", tmp_path / "out",
                                  "--workers", "1", "--threads", "1"],
                                 stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        first = batch_run.stderr.readline()
        assert first == "shapetrace: starting a local Dask cluster of 1 worker process...\n"
        # Pressed every half second, as an impatient user does, until the
        # batch ends: while the cluster starts, while it runs, while it stops.
        deadline = time.monotonic() + 60
        while batch_run.poll() is None and time.monotonic() < deadline:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(batch_run.pid, signal.SIGINT)
            time.sleep(0.5)
        rest = batch_run.stderr.read()
        assert batch_run.wait(timeout=10) == 130
    finally:
        if batch_run.poll() is None:
            os.killpg(batch_run.pid, signal.SIGKILL)
    assert rest == "shapetrace: interrupted\n"
    assert not os.path.exists(tmp_path / "out" / "busy.json")


@pytest.mark.parametrize("args, text", [
    (["a.bmp", "--format", "json"], "--out-dir"),
    (["a.bmp", "--out-dir", "x", "--format", "gif"], "unknown format 'gif'"),
    (["a/p.bmp", "b/p.png", "--out-dir", "x"], "would both be written as x/p.*"),
    (["a.bmp", "--out-dir", "x", "--workers", "0"], "--workers"),
    (["a.bmp", "--out-dir", "x", "--time-limit", "0"], "--time-limit"),
    (["a.bmp", "--out-dir", "x", "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"], "cannot be combined"),
    (["a.bmp", "--out-dir", "x", "--speck-size", "1.5"], "--speck-size: needs a whole number from 1 to 1000000"),
    (["a.bmp", "--out-dir", "x", "--straightness", "nan"], "--straightness: needs a number from 0.1 to 50"),
], ids=["no-out-dir", "unknown-format", "same-name", "no-workers", "no-time", "workers-and-scheduler",
        "speck-size", "straightness"])
def test_wrong_command_lines(args, text, tmp_path):
    run = subprocess.run([sys.executable, "-m", "shapetrace.batch", *args], capture_output=True, text=True,
                         cwd=tmp_path, timeout=60)
    assert run.returncode == 2
    assert text in run.stderr
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("link", [os.symlink, os.link], ids=["symbolic", "hard"])
def test_outputs_that_are_other_pictures_of_the_batch_are_refused(link, tmp_path):
    (tmp_path / "od").mkdir()
    (tmp_path / "e").mkdir()
    write_bmp(tmp_path / "od" / "a.bmp", drawing(1))
    (tmp_path / "od" / "a.png").write_bytes(b"b's picture")
    link(os.path.join("..", "od", "a.png") if link is os.symlink else tmp_path / "od" / "a.png", tmp_path / "e" / "b.png")
    run = subprocess.run([sys.executable, "-m", "shapetrace.batch", "od/a.bmp", "e/b.png", "--out-dir", "od",
                          "--format", "png,json"], capture_output=True, text=True, cwd=tmp_path, timeout=60)
    assert run.returncode == 2
    assert "'od/a.bmp' would write od/a.png over the picture 'e/b.png'" in run.stderr
    assert sorted(os.listdir(tmp_path / "od")) == ["a.bmp", "a.png"]
    assert (tmp_path / "od" / "a.png").read_bytes() == b"b's picture"


def test_a_task_with_clean_parameters_writes_the_tools_file(tmp_path):
    from shapetrace.batch import run_job

    picture = write_bmp(tmp_path / "d.bmp", drawing(2))
    options = ["--mode", "clean", "--speck-size", "40", "--shortest-line", "30"]
    assert tool(picture, "-q", *options, "-o", tmp_path / "tool.json").returncode == 0
    error, _ = run_job(picture, [str(tmp_path / "task.json")], 1, "all", mode="clean",
                       clean={"speck_size": 40, "shortest_line": 30.0})
    assert error is None
    assert (tmp_path / "task.json").read_bytes() == (tmp_path / "tool.json").read_bytes()
    assert b'"settings": {"speck_size": 40, "shortest_line": 30}' in (tmp_path / "task.json").read_bytes()


def test_a_task_past_its_time_limit_fails_and_writes_nothing(tmp_path):
    from shapetrace.batch import run_job
    from test_module import busy_picture
    import numpy as np

    picture = write_bmp(tmp_path / "busy.bmp", np.repeat(busy_picture()[:, :, None], 3, axis=2))
    outputs = [str(tmp_path / "busy.json"), str(tmp_path / "busy.png")]
    error, summary = run_job(picture, outputs, 1, "all", time_limit=0.3)
    assert (error, summary) == (f"{picture}: stopped after the time limit of 0.3 s", "")
    assert os.listdir(tmp_path) == ["busy.bmp"]


def test_a_run_removes_the_temporaries_of_a_killed_worker(tmp_path):
    picture = write_bmp(tmp_path / "fig.bmp", drawing(2))
    out = tmp_path / "out"
    assert tool(picture, "--out-dir", out, "-q").returncode == 0
    stale = out / ".shapetrace-0123456789ab.tmp"
    stale.write_bytes(b"partial")
    os.utime(stale, (0, 0))
    # Every output is done: --resume has nothing left to start a cluster for.
    run = batch(picture, "--out-dir", out, "--resume", "-q")
    assert run.returncode == 0, run.stderr
    assert os.listdir(out) == ["fig.json"]
