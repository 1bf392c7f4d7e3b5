#!/usr/bin/env bash
# Static analysis of the core, the program, the host tools and the install engine: clang-tidy (checks in
# .clang-tidy), cppcheck (settings and suppressions in cppcheck/), the rooms' include rules
# (scripts/check-includes.py) and the formatting (scripts/format.sh --check). Exits 1 on any
# finding, 2 when it cannot run.
#
#   scripts/static-analysis.sh [BUILD_DIR]    (default build/host)
#
# BUILD_DIR is a host build configured with CMAKE_EXPORT_COMPILE_COMMANDS (the host preset
# sets it): its compile_commands.json gives the flags of bootstrap/, tools/ and
# kit/. bootstrap/platform/win32 and tools/host/win32 are not in the host build; they are checked for the
# 32-bit Windows target against the mingw-w64 headers (and, for the tool, mingw's C++ library),
# as is engines/install, with the definitions of its target and the build's generated headers.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_dir=$(cd "${1:-build/host}" 2>/dev/null && pwd) || {
  echo "static-analysis: no build directory ${1:-build/host}; run: cmake --preset host" >&2
  exit 2
}
database=$build_dir/compile_commands.json
if [ ! -f "$database" ]; then
  echo "static-analysis: $database is missing; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
mingw_include=/usr/share/mingw-w64/include
mingw_cxx=$(ls -d /usr/lib/gcc/i686-w64-mingw32/*-posix/include/c++ 2>/dev/null | head -n 1 || true)
for need in "$tidy" "$(command -v cppcheck || true)" "$mingw_include/windows.h" "$mingw_cxx"; do
  if [ -z "$need" ] || [ ! -e "$need" ]; then
    echo "static-analysis: clang-tidy, cppcheck and the mingw-w64 headers are needed" \
         "(scripts/install-deps.sh)" >&2
    exit 2
  fi
done

host_dirs=(bootstrap tools kit)
win32_files=(bootstrap/platform/win32/*.cpp)
win32_tool_files=(tools/host/win32/*.cpp)
# The engine, and the kit's Windows-only files that the host build does not compile.
engine_files=(engines/install/*.c kit/*_win32.c kit/*_win32.cpp)
generated_include=$build_dir/generated/include
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Sources of the scope in the build's database, relative to the top.
mapfile -t host_files < <(python3 - "$database" "$root" "${host_dirs[@]}" <<'EOF'
import json, os, sys
database, root, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
seen = set()
for entry in json.load(open(database)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path.split(os.sep)[0] in dirs and path not in seen:
        seen.add(path)
        print(path)
EOF
)
if [ ${#host_files[@]} -eq 0 ]; then
  echo "static-analysis: no sources of ${host_dirs[*]} in $database" >&2
  exit 2
fi

# clang-tidy findings that are false positives, as "file|check|reason". Matched by file and
# check, so keep each entry to a file where that check has nothing else to say.
tidy_false_positives=(
  "engines/install/window.c|performance-no-int-to-ptr|control ids and stock handles are integers in the Windows API"
  "engines/install/uninstall.c|performance-no-int-to-ptr|the handles come as numbers on the command line"
  "engines/install/scope_page.c|performance-no-int-to-ptr|a message's lParam is the pointer Windows gives"
  "engines/install/usage.c|performance-no-int-to-ptr|stock brushes are integers in the Windows API"
  "engines/install/system.c|bugprone-misplaced-widening-cast|size_t and DWORD are both 32 bits on i686"
  "kit/texts_english.c|bugprone-suspicious-missing-comma|each English text is one literal joined across lines"
)

# setupkit's Windows services are C++ with the standard library and exceptions.
tidy_win32_tool() {
  "$tidy" --quiet "$1" -- --target=i686-w64-mingw32 -isystem "$mingw_cxx" \
    -isystem "$mingw_cxx/i686-w64-mingw32" -isystem "$mingw_include" -I. -Ikit/include \
    -I"$generated_include" -std=c++17 \
    >"$logs/tidy-${1//\//_}.log" 2>&1 || true
}
export tidy database mingw_include mingw_cxx logs generated_include
tidy_host() { "$tidy" -p "$database" --quiet "$1" >"$logs/tidy-${1//\//_}.log" 2>&1 || true; }
tidy_win32() {
  "$tidy" --quiet "$1" -- --target=i686-w64-mingw32 -isystem "$mingw_include" -I. -std=c++17 \
    -fno-exceptions -fno-rtti >"$logs/tidy-${1//\//_}.log" 2>&1 || true
}
# The engine is C; the kit's package copy is C++ built without exceptions.
tidy_engine() {
  local language=(-std=gnu17)
  [[ $1 == *.cpp ]] && language=(-std=c++17 -fno-exceptions -fno-rtti)
  "$tidy" --quiet "$1" -- --target=i686-w64-mingw32 -isystem "$mingw_include" -I. -Ikit/include \
    -I"$generated_include" -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0601 \
    "${language[@]}" >"$logs/tidy-${1//\//_}.log" 2>&1 || true
}
export -f tidy_host tidy_win32 tidy_win32_tool tidy_engine

echo "static-analysis: clang-tidy on ${#host_files[@]} host sources and" \
  "$((${#win32_files[@]} + ${#win32_tool_files[@]} + ${#engine_files[@]})) win32 sources"
printf '%s\n' "${host_files[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_host "$1"' _ {}
printf '%s\n' "${win32_files[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_win32 "$1"' _ {}
printf '%s\n' "${win32_tool_files[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_win32_tool "$1"' _ {}
printf '%s\n' "${engine_files[@]}" | xargs -P "$jobs" -I{} bash -c 'tidy_engine "$1"' _ {}

# A diagnostic line opens a block (its notes and source excerpt follow); a block is shown
# when it is in the project's own files and not a listed false positive. (A definition whose
# parameter names differ from a system header's declaration, such as WinMain's, is reported
# at the system header.) The same header finding seen from several sources is shown once.
tidy_findings=$(cat "$logs"/tidy-*.log | awk -v root="$root/" -v list="$(printf '%s\n' "${tidy_false_positives[@]}")" '
  BEGIN {
    n = split(list, entries, "\n")
    for (i = 1; i <= n; i++) if (split(entries[i], f, "|") >= 2) skip[f[1] "|" f[2]] = 1
  }
  match($0, /^[^ :]+:[0-9]+:[0-9]+: (warning|error): .*\[[^]]+\]$/) {
    file = $0; sub(/:.*/, "", file); sub("^" root, "", file)
    check = $0; sub(/.*\[/, "", check); sub(/\]$/, "", check)
    split(check, checks, ",")
    own = substr(file, 1, 1) != "/"
    show = own && !((file "|" checks[1]) in skip) && !($0 in shown)
    if (show) { shown[$0] = 1; count++ }
  }
  /^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/ { next }
  show { print }
  END { exit count > 0 }
') && tidy_status=0 || tidy_status=1
[ -n "$tidy_findings" ] && printf '%s\n' "$tidy_findings"

echo "static-analysis: cppcheck"
cppcheck_common=(--quiet --error-exitcode=1 --inline-suppr -j "$jobs"
  --enable=warning,style,performance,portability --std=c++17
  --suppressions-list=cppcheck/suppressions.txt
  --template='{file}:{line}:{column}: {severity}: {message} [{id}]')
filters=()
for dir in "${host_dirs[@]}"; do filters+=("--file-filter=$dir/*"); done
cppcheck_status=0
# Relative to the top, so that cppcheck names files as the suppressions and filters do.
cppcheck "${cppcheck_common[@]}" --project="$(realpath --relative-to="$root" "$database")" \
  "${filters[@]}" || cppcheck_status=1
cppcheck "${cppcheck_common[@]}" --language=c++ --platform=win32A --library=windows \
  -D_WIN32 -I . -I kit/include "${win32_files[@]}" "${win32_tool_files[@]}" || cppcheck_status=1
cppcheck "${cppcheck_common[@]/--std=c++17/--std=c11}" --platform=win32W --library=windows \
  -D_WIN32 -DUNICODE -D_UNICODE -I . -I kit/include -I "$generated_include" \
  "${engine_files[@]}" || cppcheck_status=1

echo "static-analysis: include rules of the rooms"
includes_status=0
python3 scripts/check-includes.py || includes_status=1

echo "static-analysis: formatting"
format_status=0
scripts/format.sh --check || format_status=1

if [ "$tidy_status" -ne 0 ] || [ "$cppcheck_status" -ne 0 ] || [ "$includes_status" -ne 0 ] ||
   [ "$format_status" -ne 0 ]; then
  echo "static-analysis: findings above (clang-tidy: $tidy_status, cppcheck: $cppcheck_status," \
    "includes: $includes_status, format: $format_status)"
  exit 1
fi
echo "static-analysis: clean"
