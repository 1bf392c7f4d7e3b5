#!/usr/bin/env bash
# Builds setup_bench in the host build, runs it once and prints the figures against their
# targets. Arguments go to the benchmark, e.g. --benchmark_filter=expand.
# The full results stay in build/host/bench/setup_bench.json.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset host >/dev/null
cmake --build --preset host -j"$(nproc)" --target setup_bench >/dev/null

results="$top/build/host/bench/setup_bench.json"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The compressed corpus goes to scratch files in the working directory.
(cd "$scratch" && "$top/build/host/bench/setup_bench" --benchmark_enable_random_interleaving=true \
  --benchmark_out="$results" --benchmark_out_format=json "$@")
echo
python3 "$top/bench/summarize.py" "$results"
