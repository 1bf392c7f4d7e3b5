#!/usr/bin/env bash
# The main job, from a fresh machine: builds setupkit, the stubs and the install engine, makes an
# installer of the sample application folder (examples/sample-app), installs it silently under
# Wine, shows the installed files, the uninstall entry and the log's result, uninstalls it and
# shows that nothing is left. Then packs the sample engine with some data and shows what an
# engine receives from setup.exe.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
echo "== building setupkit, the stubs, the install engine and the sample engine"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$jobs" \
  --target setup setup_user setup_admin install_engine sample_engine >/dev/null
cmake --preset host >/dev/null && cmake --build --preset host -j"$jobs" --target setupkit >/dev/null

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo"
export SETUP_WINEPREFIX="$root/build/wineprefix-demo"
wine_in_prefix() { WINEPREFIX="$SETUP_WINEPREFIX" "$@"; }
trap 'wine_in_prefix wineserver -k 2>/dev/null || true' EXIT

echo
echo "== 1. an installer of a folder: setupkit pack --files examples/sample-app"
build/host/setupkit pack --files examples/sample-app --product "Sample App" --version 1.0 \
  --publisher "Example Ltd" -o "$demo/sample-app-setup.exe"

echo "== installing it silently under Wine: sample-app-setup.exe /S /LOG=C:\\sample-app-install.log"
scripts/wine-run "$demo/sample-app-setup.exe" /S '/LOG=C:\sample-app-install.log'
install_log="$SETUP_WINEPREFIX/drive_c/sample-app-install.log"
folder=$(sed -n 's/^folder: //p' "$install_log" | tr -d '\r')
unix_folder=$(wine_in_prefix winepath -u "$folder" 2>/dev/null)
echo "== the installed files in $folder"
(cd "$unix_folder" && find . -type f | sed 's|^\./||' | sort)
echo "== the uninstall entry (wine uninstaller --list)"
scripts/wine-run uninstaller --list | grep 'Sample App'
echo "== the log's result line"
tail -n 1 "$install_log"
grep -qx 'result: 0 installed' <(tail -n 1 "$install_log" | tr -d '\r')

echo "== uninstalling it: \"$folder\\uninstall.exe\" /S"
scripts/wine-run "$folder\\uninstall.exe" /S '/LOG=C:\sample-app-uninstall.log'
wine_in_prefix wineserver -w  # the uninstaller finishes from a copy of itself outside the folder
tail -n 1 "$SETUP_WINEPREFIX/drive_c/sample-app-uninstall.log"
if [ -e "$unix_folder" ] || scripts/wine-run uninstaller --list | grep -q 'Sample App'; then
  echo "== something of Sample App is left: FAILED"
  exit 1
fi
echo "== nothing is left: no $folder, no uninstall entry"

echo
echo "== 2. a package of your own engine: the sample engine with a data file"
printf 'Files and settings the engine would install.\n' >"$demo/data.txt"
build/host/setupkit pack --stub build/win32/setup.exe --engine build/win32/engines/sample_engine.dll \
  --data "$demo/data.txt" --field2 7 -o "$demo/setup.exe"
build/host/setupkit inspect "$demo/setup.exe"

echo "== running the package under Wine: setup.exe /s \"C:\\Program Files\\Demo\""
scripts/wine-run "$demo/setup.exe" /s 'C:\Program Files\Demo'
echo "exit status: $?"

echo "== what the engine received ($demo/engine-report.txt)"
cat "$demo/engine-report.txt"

engine_path=$(sed -n 's/^engine_path=//p' "$demo/engine-report.txt" | sed 's/%5C/\\/g')
unix_engine=$(wine_in_prefix winepath -u "$engine_path" 2>/dev/null)
if [ -e "$unix_engine" ]; then
  echo "== the engine file $engine_path is still there: FAILED"
  exit 1
fi
echo "== the engine file $engine_path was deleted after the run"
