#!/usr/bin/env bash
# The CMake package's refusals of an author's mistakes, at configure time: each case is a small
# project configured against an installed prefix, which must fail and say why (or configure).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build
prefix=$build/kit-package-prefix
stubs_only=$build/kit-package-stubs-only
work=$build/kit-package-cases

fail() { echo "package_test: $*" >&2; exit 1; }

. "$root/tests/kit/require_builds.sh"
require_builds package_test

rm -rf "$prefix" "$stubs_only" "$work"
cmake --install "$host_build" --prefix "$prefix" >/dev/null
cmake --install "$win32_build" --prefix "$prefix" >/dev/null
# A prefix with the Windows build alone: no setupkit program.
cmake --install "$win32_build" --prefix "$stubs_only" >/dev/null
toolchain=$prefix/share/setupkit/toolchain-mingw-i686.cmake

# check NAME SYSTEM EXPECTED BODY: configures a project whose CMakeLists.txt is BODY after the
# project() line, for SYSTEM (windows: through the installed toolchain file; host: without),
# and wants EXPECTED in the output of a failed configuration ("" for one that must succeed).
check() {
  local name=$1 system=$2 expected=$3 body=$4 dir=$work/$1
  mkdir -p "$dir/src"
  printf 'int dummy;\n' >"$dir/src/engine.c"
  printf 'data\n' >"$dir/src/data.txt"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(%s LANGUAGES C)\n%s\n' "$name" "$body" \
    >"$dir/src/CMakeLists.txt"
  local options=(-S "$dir/src" -B "$dir/build")
  if [ "$system" = windows ]; then
    options+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  else
    options+=(-DCMAKE_PREFIX_PATH="$prefix")
  fi
  local status=0
  cmake "${options[@]}" >"$dir/configure.log" 2>&1 || status=$?
  # CMake breaks long messages into lines: compare the words only.
  local said
  said=$(tr -s ' \n' ' ' <"$dir/configure.log")
  if [ -z "$expected" ]; then
    [ $status = 0 ] || { cat "$dir/configure.log"; fail "$name: did not configure"; }
  else
    [ $status != 0 ] || fail "$name: configured, but should have stopped with \"$expected\""
    [[ $said == *"$expected"* ]] || { cat "$dir/configure.log"; fail "$name: no \"$expected\""; }
  fi
}

found='find_package(setupkit 1.0 CONFIG REQUIRED)'
engine='add_library(engine SHARED engine.c)
target_link_libraries(engine PRIVATE setupkit::engine)'

# The engine kit in a project that does not build for 32-bit Windows.
check kit_on_host host "setupkit::engine is the engine kit for 32-bit Windows, and this project builds for Linux (linked by engine)" "$found
$engine"
check kit_component_on_host host "The component engine (the engine kit) serves 32-bit Windows builds only" \
  'find_package(setupkit 1.0 CONFIG REQUIRED COMPONENTS engine)'
check package_on_host host "ENGINE engine is built for Linux" "$found
add_library(engine SHARED engine.c)
setupkit_add_package(p ENGINE engine OUTPUT setup.exe)"
check tool_only_on_host host "" 'find_package(setupkit 1.0 CONFIG REQUIRED COMPONENTS tool)'

# Components, named when missing.
check unknown_component windows "There is no component engin: the components are engine and tool" \
  'find_package(setupkit 1.0 CONFIG REQUIRED COMPONENTS engin)'
check missing_tool windows "The component tool (the setupkit program) is not installed in $stubs_only" \
  "find_package(setupkit 1.0 CONFIG REQUIRED COMPONENTS engine tool PATHS $stubs_only NO_DEFAULT_PATH)"
check package_without_tool windows "lacks the component tool (the setupkit program)" \
  "find_package(setupkit 1.0 CONFIG REQUIRED PATHS $stubs_only NO_DEFAULT_PATH)
$engine
setupkit_add_package(p ENGINE engine OUTPUT setup.exe)"

# setupkit_add_package's arguments.
check good windows "" "$found
$engine
setupkit_add_package(p ENGINE engine DATA data.txt NAME data.pkg FIELD2 0xFFFFFFFF OUTPUT setup.exe)"
check data_built_later windows "" "$found
$engine
setupkit_add_package(p ENGINE engine DATA made.bin OUTPUT setup.exe)
add_custom_command(OUTPUT made.bin COMMAND \${CMAKE_COMMAND} -E touch made.bin)"
check engine_defined_later windows "" "$found
setupkit_add_package(p ENGINE engine OUTPUT setup.exe)
$engine"
check data_missing windows "DATA dat.txt: there is no $work/data_missing/src/dat.txt, and no custom command of this directory produces it" "$found
$engine
setupkit_add_package(p ENGINE engine DATA dat.txt OUTPUT setup.exe)"
check data_directory windows "DATA . is a directory" "$found
$engine
setupkit_add_package(p ENGINE engine DATA . OUTPUT setup.exe)"
check engine_static windows "ENGINE kit is a STATIC_LIBRARY target; an engine is a DLL" "$found
add_library(kit STATIC engine.c)
setupkit_add_package(p ENGINE kit OUTPUT setup.exe)"
check engine_missing windows "ENGINE engin is neither a library target nor a file (there is no $work/engine_missing/src/engin)" "$found
$engine
setupkit_add_package(p ENGINE engin OUTPUT setup.exe)"
for field2 in 0x100000000 -1 12a 0x 4294967296; do
  check "field2_$field2" windows "FIELD2 \"$field2\" is not a number from 0 to 4294967295" "$found
$engine
setupkit_add_package(p ENGINE engine FIELD2 $field2 OUTPUT setup.exe)"
done
check name_empty windows "NAME is empty: the engine would receive the program's folder" "$found
$engine
setupkit_add_package(p ENGINE engine NAME \"\" OUTPUT setup.exe)"
check data_empty windows "DATA is empty" "$found
$engine
setupkit_add_package(p ENGINE engine DATA \"\" OUTPUT setup.exe)"
check name_no_value windows "NAME needs a value" "$found
$engine
setupkit_add_package(p ENGINE engine NAME OUTPUT setup.exe)"
check codepage_without_name windows "NAME_CODEPAGE is for a NAME, and there is none" "$found
$engine
setupkit_add_package(p ENGINE engine NAME_CODEPAGE 1252 OUTPUT setup.exe)"
echo "package_test: passed"
