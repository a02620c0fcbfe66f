#!/usr/bin/env python3
"""Mutation campaign against the shapetrace executable.

Writes mutants of the seed pictures (bit flips, interesting byte values,
large header fields, cuts, repeated and removed blocks) and runs the tool on
each with five outputs. Counts crashes (a signal or an exit status other
than 0 or 1), sanitizer reports, partial outputs or left-over temporaries,
the runs whose standard error holds anything but one "shapetrace: " line
(codec chatter), and the time and peak memory of refusals.

    fuzz/mutate.py EXE SEED_DIR WORK_DIR [COUNT] [RANDOM_SEED]
"""
import os
import random
import shutil
import subprocess
import sys
import threading
import time

OUTPUTS = ["r.json", "r.svg", "r.dxf", "r.png", "r.bmp"]
# A 3 x 2 GIF with a two-colour table (Qt has no GIF writer for seeds).
GIF = bytes.fromhex("474946383961030002008000000000ffffff2c00000000030002000002038c0e05003b")


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(7)
        if not data:
            data = bytearray(b"\0")
        at = rng.randrange(len(data))
        head = min(len(data), 64)
        if kind == 0:  # flip a bit
            data[at] ^= 1 << rng.randrange(8)
        elif kind == 1:  # an interesting byte
            data[at] = rng.choice([0, 1, 0x7F, 0x80, 0xFF])
        elif kind == 2:  # a large little- or big-endian field in the headers
            at = rng.randrange(head)
            value = rng.choice([0xFFFF, 0x7FFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 40000, 10000])
            size = rng.choice([2, 4])
            order = rng.choice(["little", "big"])
            field = (value & ((1 << (8 * size)) - 1)).to_bytes(size, order)
            data[at:at + size] = field
        elif kind == 3:  # cut
            del data[rng.randrange(len(data)):]
        elif kind == 4:  # repeat a block
            end = min(len(data), at + rng.randint(1, 256))
            data[at:at] = data[at:end] * rng.randint(1, 8)
        elif kind == 5:  # remove a block
            del data[at:at + rng.randint(1, 64)]
        else:  # random bytes
            for i in range(at, min(len(data), at + rng.randint(1, 16))):
                data[i] = rng.randrange(256)
    return bytes(data)


def run(exe, work, name):
    for entry in os.listdir(work):
        if entry != name:
            path = os.path.join(work, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    args = [exe, "-q", name] + sum((["-o", o] for o in OUTPUTS), [])
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0", UBSAN_OPTIONS="print_stacktrace=1")
    start = time.monotonic()
    proc = subprocess.Popen(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    timer = threading.Timer(20, proc.kill)
    timer.start()
    err = proc.stderr.read()
    proc.stderr.close()
    _, status, usage = os.wait4(proc.pid, 0)  # this child's own peak memory
    proc.returncode = 0  # reaped here, not by Popen
    hung = not timer.is_alive()
    timer.cancel()
    if hung:
        return {"hang": True}
    code = os.waitstatus_to_exitcode(status)
    return {"code": code, "err": err.decode("utf-8", "replace"), "seconds": time.monotonic() - start,
            "mb": usage.ru_maxrss / 1024, "files": sorted(set(os.listdir(work)) - {name})}


def main():
    exe, seeds, work = (os.path.abspath(a) for a in sys.argv[1:4])
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 5000
    rng = random.Random(int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    corpus = []
    for entry in sorted(os.listdir(seeds)):
        with open(os.path.join(seeds, entry), "rb") as f:
            corpus.append((entry.rsplit(".", 1)[-1], f.read()))
    corpus.append(("gif", GIF))
    os.makedirs(work, exist_ok=True)
    table = {}
    finds = os.path.join(work, "..", "finds")
    os.makedirs(finds, exist_ok=True)
    for i in range(count):
        # Half the mutants from BMP seeds, half from the other formats.
        bmp = [c for c in corpus if c[0] == "bmp"]
        other = [c for c in corpus if c[0] != "bmp"]
        fmt, data = rng.choice(bmp if i % 2 == 0 else other)
        mutant = mutate(data, rng)
        name = "m." + fmt
        with open(os.path.join(work, name), "wb") as f:
            f.write(mutant)
        r = run(exe, work, name)
        row = table.setdefault(fmt, {"runs": 0, "ok": 0, "refused": 0, "crash": 0, "sanitizer": 0, "partial": 0,
                                     "hang": 0, "unprefixed": 0, "refusal_s": 0.0, "refusal_mb": 0.0})
        row["runs"] += 1
        bad = None
        if r.get("hang"):
            row["hang"] += 1
            bad = "hang"
        else:
            if r["code"] not in (0, 1):
                row["crash"] += 1
                bad = "crash"
            if "Sanitizer" in r["err"] or "runtime error:" in r["err"]:
                row["sanitizer"] += 1
                bad = "sanitizer"
            expected = sorted(OUTPUTS) if r["code"] == 0 else []
            if r["files"] != expected and r["code"] in (0, 1):
                row["partial"] += 1
                bad = "partial"
            # Every line on standard error is the tool's own, at most one a picture.
            lines = [l for l in r["err"].splitlines() if l]
            if any(not l.startswith("shapetrace: ") for l in lines) or len(lines) > 1:
                row["unprefixed"] += 1
            if r["code"] == 0:
                row["ok"] += 1
            elif r["code"] == 1:
                row["refused"] += 1
                row["refusal_s"] = max(row["refusal_s"], r["seconds"])
                row["refusal_mb"] = max(row["refusal_mb"], r["mb"])
        if bad:
            path = os.path.join(finds, "%s-%d.%s" % (bad, i, fmt))
            with open(path, "wb") as f:
                f.write(mutant)
            print("find:", path, r.get("code"), r.get("err", "")[:300].replace("\n", " | "), flush=True)
        if (i + 1) % 250 == 0 or i + 1 == count:
            print_table(table, i + 1, count)


def print_table(table, done, count):
    keys = ["runs", "ok", "refused", "crash", "sanitizer", "partial", "hang", "unprefixed"]
    print("after %d of %d mutants:" % (done, count))
    print("| format | " + " | ".join(keys) + " | slowest refusal s | peak refusal MB |")
    print("|---" * (len(keys) + 3) + "|")
    total = {k: 0 for k in keys}
    slowest = peak = 0.0
    for fmt in sorted(table):
        row = table[fmt]
        for k in keys:
            total[k] += row[k]
        slowest, peak = max(slowest, row["refusal_s"]), max(peak, row["refusal_mb"])
        print("| %s | %s | %.2f | %.0f |" % (fmt, " | ".join(str(row[k]) for k in keys), row["refusal_s"],
                                             row["refusal_mb"]))
    print("| all | " + " | ".join(str(total[k]) for k in keys) + " | %.2f | %.0f |" % (slowest, peak), flush=True)

if __name__ == "__main__":
    main()
