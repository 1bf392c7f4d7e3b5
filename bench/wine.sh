#!/usr/bin/env bash
# The run's own cost under Wine: builds setup.exe, a big engine (a DLL carrying one of Wine's
# large DLLs as data, about 5.5 MB), its package, and a bare loader that copies the same DLL
# uncompressed into the temporary folder, loads it, calls Setup, unloads and deletes it. Then
#  - times the expansion inside the 32-bit program (expand_bench, through msvcrt's stdio);
#  - runs setup.exe and the bare loader in turn with a warm wineserver and prints the times
#    and their ratios. The bare loader comes twice: with the same three DLLs as setup.exe
#    (bare_loader), and without USER32 (bare_loader_console), whose start-up under Wine is a
#    large part of any run.
#
#   bench/wine.sh [ROUNDS]     (default 20; SETUP_BENCH_PAYLOAD=FILE picks another payload)
#
# Uses its own prefix, build/wineprefix-bench, and stops its wineserver at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
rounds=${1:-20}

payload_option=()
[ -n "${SETUP_BENCH_PAYLOAD:-}" ] && payload_option=(-DSETUP_BENCH_PAYLOAD="$SETUP_BENCH_PAYLOAD")
cmake --preset win32 "${payload_option[@]}" >/dev/null
cmake --build --preset win32 -j6 --target setup expand_bench bare_loader bare_loader_console big_engine >/dev/null
cmake --preset host >/dev/null
cmake --build --preset host -j6 --target setupkit >/dev/null

win32=$top/build/win32
work=$top/build/bench-wine
rm -rf "$work"
mkdir -p "$work"
cp "$win32/bench/win32/big_engine.dll" "$win32/bench/win32/bare_loader.exe" \
  "$win32/bench/win32/bare_loader_console.exe" "$win32/bench/win32/expand_bench.exe" "$work/"
"$top/build/host/setupkit" pack --stub "$win32/setup.exe" --engine "$work/big_engine.dll" \
  -o "$work/setup.exe"
"$top/build/host/setupkit" compress "$work/big_engine.dll" "$work/big_engine.lz"

export SETUP_WINEPREFIX=$top/build/wineprefix-bench
wine_run=$top/scripts/wine-run
"$wine_run" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix on first use
# One persistent wineserver for all runs, once the one of the first use has gone.
WINEPREFIX=$SETUP_WINEPREFIX wineserver -w
WINEPREFIX=$SETUP_WINEPREFIX wineserver -p
trap 'WINEPREFIX=$SETUP_WINEPREFIX wineserver -k 2>/dev/null || true' EXIT

cd "$work"
echo "engine: $(stat -c %s big_engine.dll) bytes; stream: $(stat -c %s big_engine.lz) bytes;" \
  "setup.exe: $(stat -c %s "$win32/setup.exe") bytes"
"$wine_run" expand_bench.exe big_engine.lz big_engine.dll 15
python3 "$top/bench/wine_pair.py" "$rounds" bench.mark \
  -- setup.exe "$wine_run" setup.exe bench.mark \
  -- bare_loader "$wine_run" bare_loader.exe big_engine.dll bench.mark \
  -- bare_loader_console "$wine_run" bare_loader_console.exe big_engine.dll bench.mark
