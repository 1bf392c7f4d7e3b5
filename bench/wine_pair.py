#!/usr/bin/env python3
"""Runs two Windows programs under Wine in turn, timing each whole run from outside.

    wine_pair.py PAIRS MARK -- NAME1 CMD1... -- NAME2 CMD2...

Every run must create the file MARK (the engine's sign that it was entered); it is removed
after each run. The order alternates from pair to pair, so a slow moment of the machine falls
on both alike. Prints the fastest and the median run of each and their ratios.
"""
import os
import statistics
import subprocess
import sys
import time


def run_once(command, mark):
    start = time.perf_counter()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if not os.path.exists(mark):
        sys.exit(f"wine_pair: {' '.join(command)} did not reach the engine "
                 f"(status {done.returncode}): {done.stderr.decode(errors='replace').strip()}")
    os.remove(mark)
    return took


def main():
    args = sys.argv[1:]
    if len(args) < 6 or args[2] != "--" or args.count("--") != 2:
        sys.exit(__doc__)
    pairs, mark = int(args[0]), args[1]
    second = args.index("--", 3)
    runs = [(args[3], args[4:second]), (args[second + 1], args[second + 2:])]
    for _, command in runs:  # a warm start for both before anything is timed
        run_once(command, mark)
    times = {name: [] for name, _ in runs}
    for pair in range(pairs):
        for name, command in runs if pair % 2 == 0 else reversed(runs):
            times[name].append(run_once(command, mark))
    (a, ta), (b, tb) = [(name, times[name]) for name, _ in runs]
    for name, t in ((a, ta), (b, tb)):
        print(f"{name}: fastest {min(t):.3f} s, median {statistics.median(t):.3f} s "
              f"({len(t)} runs)")
    print(f"{a} / {b}: {min(ta) / min(tb):.2f} (fastest), "
          f"{statistics.median(ta) / statistics.median(tb):.2f} (median)")


if __name__ == "__main__":
    main()
