#!/usr/bin/env bash
# The installed tree as a user gets it: both builds installed into a fresh prefix, the example
# project configured for Release through the prefix's own toolchain file alone, built, and its
# package run under Wine; then the package targets re-run when the data, the engine or the stub
# change, and only then. What is installed and built for Release carries no debug information.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build
prefix=$build/kit-prefix
source=$build/kit-example-src
binary=$build/kit-example
export SETUP_WINEPREFIX=${SETUP_WINEPREFIX:-$build/wineprefix-e2e}

fail() { echo "example_test: $*" >&2; exit 1; }
windows_path() { echo "Z:${1//\//\\}"; }

. "$root/tests/kit/require_builds.sh"
require_builds example_test

rm -rf "$prefix" "$source" "$binary"
cmake --install "$host_build" --prefix "$prefix" >/dev/null
cmake --install "$win32_build" --prefix "$prefix" >/dev/null
cp -r "$root/examples/hello_engine" "$source"

cmake -S "$source" -B "$binary" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/share/setupkit/toolchain-mingw-i686.cmake" >"$binary.configure.log" 2>&1 ||
  { cat "$binary.configure.log"; fail "the example does not configure against the prefix"; }
cmake --build "$binary" >"$binary.build.log" 2>&1 || { cat "$binary.build.log"; fail "the example does not build"; }
grep -q "$prefix/bin/setupkit" "$binary/CMakeFiles/hello_setup.dir/build.make" ||
  fail "the package is not made by the installed setupkit"

# Stripped: the installed tool has no symbol table or debug sections, the Release engine no COFF
# symbol table (PointerToSymbolTable and NumberOfSymbols 0).
if readelf -S "$prefix/bin/setupkit" | grep -qE '\.symtab|\.debug_'; then
  fail "the installed setupkit is not stripped"
fi
python3 - "$binary/libhello_engine.dll" <<'PY' || fail "the Release engine is not stripped"
import struct, sys
image = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", image, 0x3C)[0]
sys.exit(struct.unpack_from("<II", image, pe + 12) != (0, 0))
PY

# The package runs, and the engine receives its data.
installed=$binary/installed
mkdir -p "$installed"
timeout 120 "$root/scripts/wine-run" "$binary/setup.exe" "$(windows_path "$installed")" ||
  fail "setup.exe did not run under Wine"
cmp "$installed/hello.txt" "$source/hello.txt" || fail "the engine did not install its data"

# The second package: the asInvoker stub, the stored name and EngineField2 as given.
report=$("$prefix/bin/setupkit" inspect "$binary/dist/setup-user.exe" --json)
stub_size=$(stat -c %s "$prefix/share/setupkit/setup-user.exe")
for expected in "\"package_name\":\"hello.pkg\"" "\"engine_field2\":42" "\"engine_offset\":$stub_size"; do
  [[ $(tr -d ' \n' <<<"$report") == *"$expected"* ]] || fail "dist/setup-user.exe: no $expected in $report"
done

# Packing runs again when an input changes, and not otherwise.
packs() { cmake --build "$binary" 2>&1 | grep -c "Packing" || true; }
[ "$(packs)" = 0 ] || fail "an up-to-date build packed again"
printf 'One more line.\r\n' >>"$source/hello.txt"
[ "$(packs)" = 2 ] || fail "a changed data file did not repack both packages"
echo "/* changed */" >>"$source/engine.c"
[ "$(packs)" = 2 ] || fail "a changed engine did not repack both packages"
touch "$prefix/share/setupkit/setup-user.exe"
[ "$(packs)" = 1 ] || fail "a changed stub did not repack its package alone"
echo "example_test: passed"
