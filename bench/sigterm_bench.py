#!/usr/bin/env python3
"""How long the program takes to end after SIGTERM, by the moment the signal lands: the program
is started on a picture, SIGTERM is sent after a start delay of 0.2, 0.4, ... 3.0 s, and the time
from the signal to the process's end is taken, several rounds for each delay. The rounds of a
delay are spread evenly over the step around it (0.32, 0.36, ... 0.48 s for 0.4 s in 5 rounds), so
that a slow moment of a tenth of a second is hit wherever it falls. The picture is a 4000x4000
checkerboard, whose one frame is 64 MB to send to the X server, and, for reference, the bundled
sample. The target: the program ends within 100 ms of SIGTERM, whenever it comes. The script
exits with status 1 when the target is missed or an exit status is not 0.

    python3 bench/sigterm_bench.py [--rounds 5] [--step 0.2] [--longest 3.0]

A short look, in under a minute:

    python3 bench/sigterm_bench.py --rounds 3 --longest 1.0

The program is the build's tumbo (TUMBO_BUILD_DIR, default build/).
"""

import argparse
import os
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))

from desktop import TUMBO, Desktop, checkerboard, wait_until, write_rows_gif  # noqa: E402
from tumbo_case import KEY  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(__file__), "..", "res", "sample", "mimbly.gif")
TARGET_MS = 100
# Longer than any orderly end: the process is then killed and the round counted as hung.
HANG_S = 10


def start_record(workdir):
    """The same saved position and picture before every round, so each start is alike."""
    with open(os.path.join(workdir, "config.ini"), "wb") as out:
        out.write(struct.pack("<iii", 10, 20, 0).replace(b"\n", b"\r\n"))


def time_to_screen(desktop, workdir, runs=3):
    """Milliseconds from spawn until the pet window is viewable, polled with xdotool: a rough
    figure that tells which start delays fall before and after the first frame."""
    times = []
    for _ in range(runs):
        start_record(workdir)
        started = time.monotonic()
        process = desktop.spawn([TUMBO], cwd=workdir)
        wait_until(lambda: desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Tumbo$"),
                   timeout=30, interval=0.01, what="the pet")
        times.append((time.monotonic() - started) * 1000)
        process.terminate()
        process.wait(timeout=HANG_S)
    return statistics.median(times)


def sigterm_round(desktop, workdir, delay):
    """Starts the program, sends SIGTERM `delay` seconds later and returns the milliseconds until
    the process ended and its exit status (None when it hung and was killed)."""
    start_record(workdir)
    spawned = time.monotonic()
    process = desktop.spawn([TUMBO], cwd=workdir)
    # A pidfd turns readable the moment the process ends; Popen.wait polls with sleeps of up to
    # 50 ms, as coarse as the figure itself.
    pidfd = os.pidfd_open(process.pid)
    try:
        time.sleep(max(0.0, delay - (time.monotonic() - spawned)))
        if process.poll() is not None:
            return None, process.returncode
        sent = time.monotonic()
        process.send_signal(signal.SIGTERM)
        readable, _, _ = select.select([pidfd], [], [], HANG_S)
        ended = time.monotonic()
    finally:
        os.close(pidfd)
    if not readable:
        process.kill()
        process.wait()
        return (ended - sent) * 1000, None
    return (ended - sent) * 1000, process.wait()


def status_text(statuses):
    counts = {}
    for status in statuses:
        if status is None:
            text = "hung"
        elif status < 0:
            text = f"signal {-status}"
        else:
            text = f"exit {status}"
        counts[text] = counts.get(text, 0) + 1
    return ", ".join(text if n == len(statuses) else f"{text} x{n}"
                     for text, n in sorted(counts.items()))


def measure(desktop, workdir, label, delays, step, rounds):
    """For each delay, the rounds' (milliseconds to the end, exit status, moment of the signal)."""
    print(f"{label}: the window is mapped about {time_to_screen(desktop, workdir):.0f} ms after "
          f"spawn", flush=True)
    rows = []
    for delay in delays:
        landed = []
        for k in range(rounds):
            moment = delay + step * ((k + 0.5) / rounds - 0.5)
            ms, status = sigterm_round(desktop, workdir, moment)
            if ms is None:
                print(f"  warning: the program ended by itself before {moment:.2f} s, "
                      f"status {status}")
            landed.append((ms, status, moment))
            # The server frees the last client's resources before the next one starts.
            time.sleep(0.2)
        rows.append((delay, landed))
        print(f"  {delay:.2f} s: " + ", ".join(f"{ms:.0f} ms at {moment:.2f} s" for ms, _, moment
                                              in landed if ms is not None), flush=True)
    return rows


def table(results, step, rounds):
    print()
    print(f"Time from SIGTERM to the end of the process, in ms (target: within {TARGET_MS} ms); "
          f"{rounds} rounds a delay, spread over {step:.2f} s around it")
    header = f"{'picture':<22} {'delay':>6} {'min':>6} {'median':>7} {'max':>6}  " \
             f"{'target':<7} status"
    print(header)
    print("-" * len(header))
    missed = False
    for label, rows in results:
        for delay, landed in rows:
            times = [ms for ms, _, _ in landed if ms is not None]
            statuses = [status for _, status, _ in landed]
            if not times:
                print(f"{label:<22} {delay:>5.2f}s {'-':>6} {'-':>7} {'-':>6}  {'-':<7} "
                      f"{status_text(statuses)}")
                missed = True
                continue
            met = max(times) <= TARGET_MS and all(status == 0 for status in statuses)
            missed |= not met
            print(f"{label:<22} {delay:>5.2f}s {min(times):>6.0f} "
                  f"{statistics.median(times):>7.0f} {max(times):>6.0f}  "
                  f"{'met' if met else 'MISSED':<7} {status_text(statuses)}")
    print()
    for label, rows in results:
        landed = [(ms, moment) for _, rounds_ in rows for ms, _, moment in rounds_
                  if ms is not None]
        if not landed:
            continue
        worst, at = max(landed)
        late = sorted(moment for ms, moment in landed if ms > TARGET_MS)
        print(f"{label}: worst {worst:.0f} ms (SIGTERM at {at:.2f} s); "
              + (f"over {TARGET_MS} ms for SIGTERM at {', '.join(f'{m:.2f}' for m in late)} s"
                 if late else f"within {TARGET_MS} ms at every moment tried"))
    return missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5, help="rounds for each start delay")
    parser.add_argument("--step", type=float, default=0.2, help="seconds between start delays")
    parser.add_argument("--longest", type=float, default=3.0, help="the last start delay")
    args = parser.parse_args()
    delays = [args.step * n for n in range(1, int(args.longest / args.step + 1e-9) + 1)]
    desktop = Desktop()
    big = tempfile.mkdtemp(prefix="tumbo-sigterm-big-")
    small = tempfile.mkdtemp(prefix="tumbo-sigterm-sample-")
    try:
        write_rows_gif(os.path.join(big, "a.gif"), 4000, 4000, 1,
                       checkerboard(4000, KEY, (0, 0, 0)))
        shutil.copy(SAMPLE, small)
        results = [(label, measure(desktop, workdir, label, delays, args.step, args.rounds))
                   for label, workdir in (("checkerboard 4000x4000", big),
                                          ("sample 150x150", small))]
        missed = table(results, args.step, args.rounds)
    finally:
        desktop.close()
        shutil.rmtree(big, ignore_errors=True)
        shutil.rmtree(small, ignore_errors=True)
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
