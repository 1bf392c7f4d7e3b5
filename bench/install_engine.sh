#!/usr/bin/env bash
# The install engine on a big real tree, Wine's i386 DLL folder (about 575 MB, 750 files):
#  - the installer's size beside xz -9 of a tar of the same tree (goal: at most 1.05x plus the
#    engine);
#  - a silent install under Wine beside the host's `xz -dc -T0 | tar x` of that tar (goal: at
#    most 2x), best of $INSTALL_BENCH_RUNS (default 2), with the engine's peak memory as its log
#    states it (goal: at most 512 MiB).
# Uses its own prefix, build/wineprefix-install-bench; scratch (about 2 GB) in
# build/install-bench, removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tree=${INSTALL_BENCH_TREE:-/usr/lib/i386-linux-gnu/wine/i386-windows}
runs=${INSTALL_BENCH_RUNS:-2}
threads=${INSTALL_BENCH_THREADS:-4}
cmake --preset host >/dev/null
cmake --build --preset host -j4 --target setupkit >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j4 --target setup install_engine >/dev/null

scratch=$top/build/install-bench
export WINEPREFIX=$top/build/wineprefix-install-bench WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wineserver -p
wine cmd /c exit >/dev/null 2>&1

bytes=$(du -sb "$tree" | cut -f1)
engine=$(stat -c %s build/win32/engines/install/install_engine.dll)
start=$(date +%s.%N)
build/host/setupkit pack --stub build/win32/setup-user.exe \
  --engine build/win32/engines/install/install_engine.dll --files "$tree" --threads "$threads" \
  --product Bench --product-version 1.0 -o "$scratch/setup.exe" >/dev/null
pack_seconds=$(echo "$(date +%s.%N) - $start" | bc)
tar -C "$tree" -cf "$scratch/tree.tar" .
xz -9 -T"$threads" -k "$scratch/tree.tar"
installer=$(stat -c %s "$scratch/setup.exe")
xz_size=$(stat -c %s "$scratch/tree.tar.xz")

best() { sort -n | head -1; }
host_times=()
wine_times=()
for _ in $(seq 1 "$runs"); do
  rm -rf "$scratch/out" && mkdir -p "$scratch/out" && sync
  start=$(date +%s.%N)
  xz -dc -T0 "$scratch/tree.tar.xz" | tar -x -C "$scratch/out"
  host_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
  rm -rf "$scratch/out"

  rm -rf "$WINEPREFIX/drive_c/bench"
  reg=$(wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench' /f 2>&1 || true)
  sync
  start=$(date +%s.%N)
  wine "$scratch/setup.exe" /S '/LOG=C:\bench.log' '/D=C:\bench\Bench' >/dev/null 2>&1
  wine_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
  tail -1 "$WINEPREFIX/drive_c/bench.log" | grep -q '^result: 0 installed' ||
    { echo "install failed:"; cat "$WINEPREFIX/drive_c/bench.log"; exit 1; }
  diff -r "$tree" "$WINEPREFIX/drive_c/bench/Bench" | grep -v 'Only in .*: uninstall.exe' && exit 1 || true
done
host=$(printf '%s\n' "${host_times[@]}" | best)
wine_best=$(printf '%s\n' "${wine_times[@]}" | best)
peak=$(grep '^peak memory' "$WINEPREFIX/drive_c/bench.log" || echo "peak memory: not logged")
echo "tree:            $tree, $bytes bytes"
echo "engine:          $engine bytes"
echo "pack:            ${pack_seconds} s on $threads threads"
echo "installer:       $installer bytes"
echo "xz -9 of tar:    $xz_size bytes; limit 1.05 x that + engine = $(echo "$xz_size * 1.05 + $engine" | bc | cut -d. -f1)"
echo "ratio:           $(echo "scale=3; $installer / $xz_size" | bc) x xz -9 ($(echo "scale=3; ($installer - $engine) / $xz_size" | bc) x without the engine)"
echo "host xz | tar x: ${host} s (best of $runs)"
echo "silent install:  ${wine_best} s under Wine (best of $runs), $(echo "scale=2; $wine_best / $host" | bc) x the host"
echo "$peak"
