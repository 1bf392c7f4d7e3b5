#!/usr/bin/env bash
# This tool beside its peers on the same trees: an NSIS installer (solid LZMA, 64 MiB
# dictionary), an MSI (msitools' wixl, installed by Wine's msiexec) and setupkit's installer,
# each built, installed and uninstalled silently under Wine, interleaved, best of three, a fresh
# folder each time; with xz -9, 7-Zip and the host's xz | tar x beside them. Prints a table
# (size, build time and peak memory, install, uninstall until the folder is gone, what is left)
# and writes it into bench/README.md between its peers markers.
#
#   bench/peers.sh [--quick] [--trees dlls,python,web,one] [--runs N] [--no-readme]
#
#   --quick      one run each, the small trees only (python, web, one): about 7 minutes
#   --trees      which trees (Wine's i386 DLL folder, Python's standard library, a generated
#                web application of 20,000 small files, one file of one byte), or folders
#   --no-readme  print the table only
#
# Installs the peers (nsis, wixl, p7zip-full) when missing. Uses its own prefix,
# build/bench-prefix, and scratch in build/bench-peers (the trees it makes stay for the next run).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

readme=(--readme "$top/bench/README.md")
args=()
for arg in "$@"; do
  case $arg in
    --no-readme) readme=() ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) args+=("$arg") ;;
  esac
done

bash scripts/install-deps.sh nsis wixl p7zip-full

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j4 --target setup_user install_engine >/dev/null
cmake --preset host >/dev/null
cmake --build --preset host -j4 --target setupkit >/dev/null

exec python3 bench/peers.py --setupkit build/host/setupkit --work build/bench-peers \
  --prefix build/bench-prefix "${readme[@]}" "${args[@]}"
