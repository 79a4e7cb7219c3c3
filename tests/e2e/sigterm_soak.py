#!/usr/bin/env python3
"""SIGTERM at any moment of a start: the program is started many times on one desktop (Xvfb,
openbox, tint2) and sent SIGTERM after a random delay of 0 to 1000 ms, before its window, at its
first frame or during its first loop. Every start must end within a second of the signal; once
the program catches the signal (SigCgt in /proc/PID/status says so) it must end with status 0;
and config.ini must afterwards hold the whole record it held before. A start that does not end
has its threads' stacks printed (gdb) before it is killed.

    python3 tests/e2e/sigterm_soak.py [--starts 2000] [--seed N] [--longest 1.0]

The program is the build's tumbo (TUMBO_BUILD_DIR, default build/). Prints one line of figures
and exits 1 when any start missed a rule.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from desktop import TUMBO, Desktop

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "sample",
                      "mimbly.gif")
RECORD = (100, 200, 0)
ENDS_WITHIN_S = 1.0
# Longer than any orderly end: a start still running then is a lost signal.
HANG_S = 10


def record_bytes(x, y, picture):
    return struct.pack("<iii", x, y, picture).replace(b"\n", b"\r\n")


def catches_sigterm(pid):
    """Whether the process has its own handler for SIGTERM now."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)))
    except FileNotFoundError:
        pass
    return False


def stacks(pid):
    result = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                            capture_output=True, text=True, timeout=60)
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--starts", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--longest", type=float, default=1.0,
                        help="the longest delay before the signal, in seconds")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    desktop = Desktop()
    workdir = tempfile.mkdtemp(prefix="tumbo-sigterm-")
    # The bundled mascot, as a user first runs it: a second of life spans the start, the first
    # frame and the first loop.
    shutil.copy(SAMPLE, workdir)
    record = os.path.join(workdir, "config.ini")
    slowest = {True: 0.0, False: 0.0}
    counts = {"caught": 0, "uncaught": 0}
    faults = []
    try:
        for start in range(args.starts):
            if start and start % 250 == 0:
                print(f"sigterm: {start} starts, faults so far: {len(faults)}", flush=True)
            with open(record, "wb") as out:
                out.write(record_bytes(*RECORD))
            delay = rng.uniform(0.0, args.longest)
            process = desktop.spawn([TUMBO], cwd=workdir, stderr=subprocess.DEVNULL)
            time.sleep(delay)
            caught = catches_sigterm(process.pid)
            process.send_signal(signal.SIGTERM)
            signalled = time.monotonic()
            try:
                status = process.wait(timeout=HANG_S)
            except subprocess.TimeoutExpired:
                faults.append(f"start {start} (delay {delay * 1000:.0f} ms): still running "
                              f"{HANG_S} s after SIGTERM\n{stacks(process.pid)}")
                process.kill()
                process.wait()
                continue
            took = time.monotonic() - signalled
            counts["caught" if caught else "uncaught"] += 1
            slowest[caught] = max(slowest[caught], took)
            if took > ENDS_WITHIN_S:
                faults.append(f"start {start} (delay {delay * 1000:.0f} ms): ended "
                              f"{took * 1000:.0f} ms after SIGTERM")
            if caught and status != 0:
                faults.append(f"start {start} (delay {delay * 1000:.0f} ms): status {status} "
                              "after the handler was in place")
            if status not in (0, -signal.SIGTERM):
                faults.append(f"start {start} (delay {delay * 1000:.0f} ms): status {status}")
            with open(record, "rb") as data:
                kept = data.read()
            if kept != record_bytes(*RECORD):
                faults.append(f"start {start} (delay {delay * 1000:.0f} ms): record {kept!r}")
    finally:
        desktop.close()
        shutil.rmtree(workdir, True)

    print(f"sigterm: {args.starts} starts (seed {seed}), signal after 0-{args.longest * 1000:.0f} ms; "
          f"caught by the program: {counts['caught']}, slowest end {slowest[True] * 1000:.0f} ms; "
          f"before its handler: {counts['uncaught']}, slowest end "
          f"{slowest[False] * 1000:.0f} ms; faults: {len(faults)}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
