#!/usr/bin/env python3
"""Prints setup_bench's figures from its JSON output, each against its target."""
import json
import re
import sys

MB = 1e6


def load(path):
    """The fastest repetition of each benchmark: on a shared machine the least disturbed."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            print(f"{b['name']}: {b.get('error_message')}")
            continue
        if b.get("run_type") == "aggregate":
            continue
        name = re.sub(r"/(repeats|min_time):[^/]*", "", b["run_name"])
        if name not in runs or b["real_time"] < runs[name]["real_time"]:
            runs[name] = b
    return runs


def verdict(ok):
    return "met" if ok else "MISSED"


def encoder(runs):
    opt, greedy = runs.get("compress/optimal"), runs.get("compress/greedy")
    if not opt or not greedy:
        return
    print(f"Encoder on {opt.get('label', '')}, {opt['bytes_in']:.0f} bytes in:")
    for name, r in (("optimal", opt), ("greedy", greedy)):
        print(f"  {name:8} {r['bytes_out']:>10.0f} bytes out  ratio {r['ratio']:.4f}"
              f"  {r['bytes_per_second'] / MB:6.1f} MB/s")
    saving = opt["saving_vs_greedy_pct"]
    speed = opt["bytes_per_second"] / MB
    print(f"  optimal {saving:.2f}% smaller than greedy (target >= 3% on PE DLLs): {verdict(saving >= 3)}")
    print(f"  optimal {speed:.1f} MB/s of input (target >= 20 MB/s): {verdict(speed >= 20)}")


def expansion(runs):
    print("Expansion of the optimal streams, file to /dev/null, MB/s of output"
          " (fastest pass of each, taken in turn):")
    for locking in ("locked", "bycaller"):
        r = runs.get(f"expand_paired/{locking}")
        if not r:
            continue
        speedup = r["engine_over_reference"]
        print(f"  {locking:8} engine {r['engine_MBps']:6.1f}  reference {r['reference_MBps']:6.1f}"
              f"  engine/reference {speedup:.2f}x (target >= 1.5x): {verdict(speedup >= 1.5)}")
        print(f"  {'':8} stdio floor {r['floor_MBps']:6.1f}: with getc and putc alone the reference"
              f" is beaten by {r['floor_bound']:.2f}x at most")
    inline = runs.get("expand/stdio_floor/inline")
    if inline:
        print(f"  floor with inline getc_unlocked/putc_unlocked {inline['bytes_per_second'] / MB:6.1f}")


def hard_inputs(runs):
    rows = {}
    for name, r in runs.items():
        m = re.fullmatch(r"compress_hard/(\w+)/(\d+)", name)
        if m:
            rows.setdefault(m.group(1), []).append((int(m.group(2)), r))
    if not rows:
        return
    print("Optimal encoder on hard inputs, ns per input byte at each size (flat = linear cost):")
    for case, sizes in sorted(rows.items()):
        cells = "  ".join(f"{size >> 10}K {1e9 / r['bytes_per_second']:6.1f}"
                          for size, r in sorted(sizes, key=lambda x: x[0]))
        print(f"  {case:16} {cells}  ratio {sorted(sizes, key=lambda x: x[0])[-1][1]['ratio']:.3f}")


def main():
    runs = load(sys.argv[1])
    print("Best of the repetitions; MB = 10^6 bytes.")
    encoder(runs)
    expansion(runs)
    hard_inputs(runs)


main()
