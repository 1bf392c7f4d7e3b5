#!/usr/bin/env bash
# The install engine on a big real tree, Wine's i386 DLL folder (about 575 MB, 750 files):
#  - the installer's size beside xz -9 of a tar of the same tree (goal: at most 1.05x plus the
#    engine);
#  - a silent install under Wine beside the host's `xz -dc -T0 | tar x` of that tar (goal: at
#    most 2x), best of $INSTALL_BENCH_RUNS (default 2), with the engine's peak memory as its log
#    states it (goal: at most 512 MiB).
# INSTALL_BENCH_BLOCKS picks the block sizes (default: "default 16777216").
# Uses its own prefix, build/wineprefix-install-bench; scratch (about 2 GB) in
# build/install-bench, removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tree=${INSTALL_BENCH_TREE:-/usr/lib/i386-linux-gnu/wine/i386-windows}
runs=${INSTALL_BENCH_RUNS:-2}
threads=${INSTALL_BENCH_THREADS:-4}
read -r -a blocks <<<"${INSTALL_BENCH_BLOCKS:-default 16777216}"
cmake --preset host >/dev/null
cmake --build --preset host -j4 --target setupkit >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j4 --target setup_user install_engine >/dev/null

scratch=$top/build/install-bench
export WINEPREFIX=$top/build/wineprefix-install-bench WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
# One persistent server, started fresh: a server left running would refuse a second one.
wineserver -k 2>/dev/null || true
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wineserver -p
wine cmd /c exit >/dev/null 2>&1

bytes=$(du -sb "$tree" | cut -f1)
engine=$(stat -c %s build/win32/engines/install/install_engine.dll)
tar -C "$tree" -cf "$scratch/tree.tar" .
xz -9 -T"$threads" -k "$scratch/tree.tar"
xz_size=$(stat -c %s "$scratch/tree.tar.xz")
best() { sort -n | head -1; }
host_times=()
for _ in $(seq 1 "$runs"); do
  rm -rf "$scratch/out" && mkdir -p "$scratch/out" && sync
  start=$(date +%s.%N)
  xz -dc -T0 "$scratch/tree.tar.xz" | tar -x -C "$scratch/out"
  host_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
  rm -rf "$scratch/out"
done
host=$(printf '%s\n' "${host_times[@]}" | best)
echo "tree:            $tree, $bytes bytes"
echo "engine:          $engine bytes"
echo "xz -9 of tar:    $xz_size bytes; limit 1.05 x that + engine = $(echo "$xz_size * 1.05 + $engine" | bc | cut -d. -f1)"
echo "host xz | tar x: ${host} s (best of $runs)"

# The packer's default blocks (64 MiB at level 9), then 16 MiB blocks, which decode more at once
# within the engine's memory.
for block in "${blocks[@]}"; do
  block_option=()
  [ "$block" != default ] && block_option=(--block-size "$block")
  start=$(date +%s.%N)
  build/host/setupkit pack --stub build/win32/setup-user.exe \
    --engine build/win32/engines/install/install_engine.dll --files "$tree" --threads "$threads" \
    "${block_option[@]}" --product Bench --version 1.0 -o "$scratch/setup.exe" >/dev/null
  pack_seconds=$(echo "$(date +%s.%N) - $start" | bc)
  installer=$(stat -c %s "$scratch/setup.exe")
  wine_times=()
  for _ in $(seq 1 "$runs"); do
    rm -rf "$WINEPREFIX/drive_c/bench"
    wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench' /f \
      >/dev/null 2>&1 || true
    sync
    start=$(date +%s.%N)
    wine "$scratch/setup.exe" /S '/LOG=C:\bench.log' '/D=C:\bench\Bench' >/dev/null 2>&1
    wine_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
    tail -1 "$WINEPREFIX/drive_c/bench.log" | grep -q '^result: 0 installed' ||
      { echo "install failed:"; cat "$WINEPREFIX/drive_c/bench.log"; exit 1; }
    differences=$(diff -r "$tree" "$WINEPREFIX/drive_c/bench/Bench" 2>&1 |
                  grep -v 'Only in .*: uninstall.exe' || true)
    [ -z "$differences" ] || { echo "the installed tree differs: $differences"; exit 1; }
  done
  wine_best=$(printf '%s\n' "${wine_times[@]}" | best)
  echo "-- blocks: $block"
  echo "pack:            ${pack_seconds} s on $threads threads"
  echo "installer:       $installer bytes, $(echo "scale=3; $installer / $xz_size" | bc) x xz -9"
  echo "silent install:  ${wine_best} s under Wine (best of $runs), $(echo "scale=2; $wine_best / $host" | bc) x the host"
  grep -E '^(extracted|placed|peak memory)' "$WINEPREFIX/drive_c/bench.log"
done
