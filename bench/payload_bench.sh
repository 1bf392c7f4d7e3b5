#!/usr/bin/env bash
# The payload beside the archivers, on two trees: Wine's i386 DLL folder (few large files) and
# Python's standard library (many small ones). For each: size, pack wall time, extract wall
# time and peak memory (GNU time's maximum resident set) of
#   setupkit pack --files (liblzma, and lzma-dev's reference encoder), setupkit extract --files
#   zip -9 -r / unzip;  tar | xz -9 -T0 / xz -dc -T0 | tar x;  tar | zstd -19 -T0 / zstd -dc | tar x
# One run each, with the tree in the page cache. Prints a Markdown table; scratch files go to
# build/payload-bench and are removed at the end.
#   bench/payload_bench.sh [TREE...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
for tool in zip unzip xz zstd tar /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "payload_bench: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 2; }
done
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(/usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/python3.11)

cmake --preset host >/dev/null
cmake --build --preset host -j4 --target setupkit >/dev/null
setupkit=$top/build/host/setupkit
stub=$top/build/win32/setup.exe
engine=$top/build/win32/engines/sample_engine.dll
check=()
if [ ! -f "$stub" ] || [ ! -f "$engine" ]; then
  # Without the win32 build: stand-ins, packed without the checks.
  stub=$top/bench/payload_bench.sh
  engine=$top/bench/payload_bench.sh
  check=(--no-check)
fi
scratch=$top/build/payload-bench
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

# timed NAME COMMAND...: wall seconds and peak KiB of the command into $scratch/NAME.time.
timed() {
  local name=$1
  shift
  sync
  /usr/bin/time -o "$scratch/$name.time" -f "%e %M" "$@" >/dev/null 2>"$scratch/$name.err" || {
    cat "$scratch/$name.err" >&2
    exit 1
  }
}
field() { awk "{print \$$2}" "$scratch/$1.time"; }
mib() { awk "BEGIN{printf \"%.1f\", $1 / 1048576}"; }

echo "| tree | method | size (MiB) | × xz | pack (s) | pack peak (MiB) | extract (s) | extract peak (MiB) |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for tree in "${trees[@]}"; do
  name=$(basename "$tree")
  # Links are followed everywhere (tar -h, zip's default, pack --follow-links): the same bytes
  # go into every archive.
  tar -h -C "$tree" -cf - . >/dev/null  # into the page cache
  files=$(find -L "$tree" -type f | wc -l)
  bytes=$(du -sbL "$tree" | cut -f1)
  label="$name ($files files, $(mib "$bytes") MiB)"

  timed xz sh -c "tar -h -C '$tree' -cf - . | xz -9 -T0 > '$scratch/t.tar.xz'"
  xz_size=$(stat -c %s "$scratch/t.tar.xz")
  mkdir -p "$scratch/x"
  timed unxz sh -c "xz -dc -T0 '$scratch/t.tar.xz' | tar -C '$scratch/x' -xf -"
  # xz's own peak, not the pipeline's: the compressor alone over the tar.
  tar -h -C "$tree" -cf "$scratch/t.tar" .
  timed xz_alone xz -9 -T0 -c "$scratch/t.tar"
  timed unxz_alone xz -dc -T0 "$scratch/t.tar.xz"
  row() {  # method size packTime packPeakKiB extractTime extractPeakKiB
    echo "| $label | $1 | $(mib "$2") | $(awk "BEGIN{printf \"%.2f\", $2 / $xz_size}") | $3 | $(mib $(($4 * 1024))) | $5 | $(mib $(($6 * 1024))) |"
  }
  row "xz -9 -T0 (tar)" "$xz_size" "$(field xz 1)" "$(field xz_alone 2)" "$(field unxz 1)" "$(field unxz_alone 2)"
  rm -rf "$scratch/x" "$scratch/t.tar.xz"

  for encoder in liblzma reference; do
    timed pack "$setupkit" pack --stub "$stub" --engine "$engine" "${check[@]}" --files "$tree" --follow-links \
      --encoder "$encoder" -o "$scratch/p.exe"
    timed extract "$setupkit" extract "$scratch/p.exe" --files -o "$scratch/x"
    diff -r "$tree" "$scratch/x" >/dev/null || { echo "payload_bench: $tree did not come back whole" >&2; exit 1; }
    row "setupkit --files ($encoder)" "$(stat -c %s "$scratch/p.exe")" "$(field pack 1)" "$(field pack 2)" \
      "$(field extract 1)" "$(field extract 2)"
    rm -rf "$scratch/x" "$scratch/p.exe"
  done

  timed zip sh -c "cd '$tree' && zip -q -9 -r '$scratch/t.zip' ."
  timed unzip unzip -q "$scratch/t.zip" -d "$scratch/x"
  row "zip -9 -r" "$(stat -c %s "$scratch/t.zip")" "$(field zip 1)" "$(field zip 2)" "$(field unzip 1)" "$(field unzip 2)"
  rm -rf "$scratch/x" "$scratch/t.zip"

  timed zstd zstd -q -19 -T0 "$scratch/t.tar" -o "$scratch/t.tar.zst"
  mkdir -p "$scratch/x"
  timed unzstd sh -c "zstd -dc '$scratch/t.tar.zst' | tar -C '$scratch/x' -xf -"
  timed unzstd_alone zstd -dc "$scratch/t.tar.zst"
  row "zstd -19 -T0 (tar)" "$(stat -c %s "$scratch/t.tar.zst")" "$(field zstd 1)" "$(field zstd 2)" \
    "$(field unzstd 1)" "$(field unzstd_alone 2)"
  rm -rf "$scratch/x" "$scratch/t.tar" "$scratch/t.tar.zst"
done
