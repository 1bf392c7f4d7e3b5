#!/usr/bin/env python3
"""Runs Windows programs under Wine in turn, timing each whole run from outside.

    wine_pair.py ROUNDS MARK -- NAME1 CMD1... -- NAME2 CMD2... [-- NAME3 CMD3...]

Every run must create the file MARK (the engine's sign that it was entered); it is removed
after each run. One round runs every program once, in an order that turns from round to round,
so a slow moment of the machine falls on all alike. Prints the fastest and the median run of
each, and the first program's times over each other's.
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


def parse(args):
    if len(args) < 4 or args[2] != "--":
        sys.exit(__doc__)
    programs, current = [], None
    for arg in args[3:]:
        if arg == "--":
            current = None
        elif current is None:
            current = (arg, [])
            programs.append(current)
        else:
            current[1].append(arg)
    if len(programs) < 2 or any(not command for _, command in programs):
        sys.exit(__doc__)
    return int(args[0]), args[1], programs


def main():
    rounds, mark, programs = parse(sys.argv[1:])
    for _, command in programs:  # a warm start for each before anything is timed
        run_once(command, mark)
    times = {name: [] for name, _ in programs}
    for turn in range(rounds):
        shift = turn % len(programs)
        for name, command in programs[shift:] + programs[:shift]:
            times[name].append(run_once(command, mark))
    for name, _ in programs:
        t = times[name]
        print(f"{name}: fastest {min(t):.3f} s, median {statistics.median(t):.3f} s "
              f"({len(t)} runs)")
    first = programs[0][0]
    for name, _ in programs[1:]:
        print(f"{first} / {name}: {min(times[first]) / min(times[name]):.2f} (fastest), "
              f"{statistics.median(times[first]) / statistics.median(times[name]):.2f} (median)")


if __name__ == "__main__":
    main()
