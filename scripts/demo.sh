#!/usr/bin/env bash
# The main job, from a fresh machine: builds setup.exe, the sample engine and setupkit, packs the
# engine with some data into a package, runs the package under Wine, and shows what the engine
# received and that its file was deleted afterwards.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
jobs=$(nproc)
echo "== building setup.exe, the sample engine and setupkit"
cmake --preset win32 >/dev/null && cmake --build --preset win32 -j"$jobs" --target setup sample_engine >/dev/null
cmake --preset host >/dev/null && cmake --build --preset host -j"$jobs" --target setupkit >/dev/null

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo"
printf 'Files and settings the engine would install.\n' >"$demo/data.txt"

echo "== setupkit pack"
build/host/setupkit pack --stub build/win32/setup.exe --engine build/win32/engines/sample_engine.dll \
  --data "$demo/data.txt" --field2 7 -o "$demo/setup.exe"
ls -l build/win32/setup.exe "$demo/setup.exe"

echo "== setupkit inspect"
build/host/setupkit inspect "$demo/setup.exe"

echo "== running the package under Wine: setup.exe /s \"C:\\Program Files\\Demo\""
export SETUP_WINEPREFIX="$root/build/wineprefix-demo"
scripts/wine-run "$demo/setup.exe" /s 'C:\Program Files\Demo'
echo "exit status: $?"

echo "== what the engine received ($demo/engine-report.txt)"
cat "$demo/engine-report.txt"

engine_path=$(sed -n 's/^engine_path=//p' "$demo/engine-report.txt" | sed 's/%5C/\\/g')
unix_engine=$(WINEPREFIX="$SETUP_WINEPREFIX" winepath -u "$engine_path" 2>/dev/null)
if [ -e "$unix_engine" ]; then
  echo "== the engine file $engine_path is still there: FAILED"
  exit 1
fi
echo "== the engine file $engine_path was deleted after the run"
WINEPREFIX="$SETUP_WINEPREFIX" wineserver -k 2>/dev/null || true
