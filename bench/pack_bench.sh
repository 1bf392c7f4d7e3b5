#!/usr/bin/env bash
# Packs 1 GiB of data behind setup.exe with the sample engine and sets its time beside a plain
# copy of the same bytes, with the peak memory of each (GNU time's maximum resident set), and
# the peak of a pack of the engine alone. Repetitions: best of $PACK_BENCH_RUNS (default 3).
# Scratch files (about 3 GiB) go to build/pack-bench and are removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${PACK_BENCH_RUNS:-3}
size_mib=${PACK_BENCH_MIB:-1024}
cmake --preset host >/dev/null
cmake --build --preset host -j"$(nproc)" --target setupkit >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$(nproc)" --target setup sample_engine >/dev/null

setupkit=$top/build/host/setupkit
stub=$top/build/win32/setup.exe
engine=$top/build/win32/engines/sample_engine.dll
scratch=$top/build/pack-bench
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

echo "generating ${size_mib} MiB of data"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$scratch/data.bin"
cat "$scratch/data.bin" >/dev/null

# best_of COMMAND...: runs it $runs times; prints the fastest wall time and the largest peak.
best_of() {
  local best="" peak=0 line seconds kib
  for _ in $(seq "$runs"); do
    rm -f "$scratch/out"
    sync  # each run starts with no other writes waiting for the disk
    /usr/bin/time -o "$scratch/time" -f "%e %M" "$@" >/dev/null 2>&1
    line=$(tail -1 "$scratch/time")
    seconds=${line% *}
    kib=${line#* }
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    if [ "$kib" -gt "$peak" ]; then peak=$kib; fi
  done
  echo "$best $peak"
}

read -r copy_s copy_kib < <(best_of cp "$scratch/data.bin" "$scratch/out")
read -r pack_s pack_kib < <(best_of "$setupkit" pack --stub "$stub" --engine "$engine" \
  --data "$scratch/data.bin" -o "$scratch/out")
read -r alone_s alone_kib < <(best_of "$setupkit" pack --stub "$stub" --engine "$engine" -o "$scratch/out")

awk -v size="$size_mib" -v cs="$copy_s" -v ck="$copy_kib" -v ps="$pack_s" -v pk="$pack_kib" \
    -v as="$alone_s" -v ak="$alone_kib" -v runs="$runs" 'BEGIN {
  printf "\n%d MiB of data, best of %d runs\n", size, runs
  printf "%-32s %8.2f s  peak %8.1f MiB\n", "cp", cs, ck / 1024
  printf "%-32s %8.2f s  peak %8.1f MiB\n", "setupkit pack", ps, pk / 1024
  printf "%-32s %8.2f s  peak %8.1f MiB\n", "setupkit pack, engine alone", as, ak / 1024
  printf "pack / copy time: %.2fx (target at most 1.5x)\n", ps / cs
  printf "peak beyond the engine alone: %.1f MiB (target at most 64 MiB)\n", (pk - ak) / 1024
}'
