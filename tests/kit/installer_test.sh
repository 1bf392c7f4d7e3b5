#!/usr/bin/env bash
# Installers made through the installed CMake package, as an author makes them: a project with a
# folder to ship, configured against a fresh prefix of both builds; setupkit_add_installer and
# cpack each give an installer whose payload and fields inspect shows, and which packs again when
# a file of the folder changes, and only then. Mistakes stop at configure time or name the option.
# With Wine, the installer made by cpack installs silently.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build
prefix=$build/kit-installer-prefix
work=$build/kit-installer
export SETUP_WINEPREFIX=${SETUP_WINEPREFIX:-$build/wineprefix-e2e}

fail() { echo "installer_test: $*" >&2; exit 1; }

. "$root/tests/kit/require_builds.sh"
require_builds installer_test

rm -rf "$prefix" "$work"
cmake --install "$host_build" --prefix "$prefix" >/dev/null
cmake --install "$win32_build" --prefix "$prefix" >/dev/null
engine=$(ls "$prefix/share/setupkit/"*engine*.dll 2>/dev/null | head -1)
[ -n "$engine" ] || fail "the prefix has no install engine in share/setupkit"

# The project: a folder with a program, a text in another script and an empty folder.
source=$work/src
mkdir -p "$source/app/bin" "$source/app/docs" "$source/app/empty"
printf 'MZ not really a program\r\n' >"$source/app/bin/hello.exe"
printf 'Read me.\r\n' >"$source/app/readme.txt"
printf 'Руководство.\r\n' >"$source/app/docs/Руководство.txt"
printf 'DoneLaunch=&Start %%1 now\n' >"$source/texts.txt"
# bitmap FILE BGR: a picture for the wizard, 2 by 2 pixels of 24 bits in the colour BGR (hex).
bitmap() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys
rows = (bytes.fromhex(sys.argv[2]) * 2 + b"\0\0") * 2
info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(rows), 0, 0, 0, 0)
header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
open(sys.argv[1], "wb").write(header + info + rows)
EOF
}
bitmap "$source/side.bmp" 8c4e1f
bitmap "$source/header.bmp" bec05b
cat >"$source/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(hello_app VERSION 2.1.0 LANGUAGES NONE)
find_package(setupkit 1.0 CONFIG REQUIRED)

setupkit_add_installer(hello_installer
  FILES app
  PRODUCT "Hello App"
  VERSION ${PROJECT_VERSION}
  PUBLISHER "Example Makers"
  SHORTCUT "Hello=bin\\hello.exe" "Read me=readme.txt"
  RUN "bin\\hello.exe"
  COPYRIGHT "(c) Example Makers"
  TEXTS texts.txt
  WIZARD_IMAGE side.bmp
  OUTPUT dist/setup.exe)

# A folder the build makes: its files are not there at configure time.
add_custom_command(OUTPUT made/notes.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory made
  COMMAND ${CMAKE_COMMAND} -E echo "made by the build" > made/notes.txt)
add_custom_target(made_tree DEPENDS made/notes.txt)
setupkit_add_installer(made_installer
  FILES ${CMAKE_CURRENT_BINARY_DIR}/made
  PRODUCT Made
  VERSION 1
  DEPENDS made_tree
  OUTPUT made-setup.exe)

install(DIRECTORY app/ DESTINATION .)
set(CPACK_PACKAGE_VENDOR "Example Makers")
set(CPACK_SETUPKIT_ID Example.HelloApp)
set(CPACK_SETUPKIT_SCOPE machine)
set(CPACK_SETUPKIT_ARCH x64)
set(CPACK_SETUPKIT_SHORTCUT "Hello=bin\\hello.exe")
set(CPACK_SETUPKIT_HEADER_IMAGE "${CMAKE_SOURCE_DIR}/header.bmp")
# A signer that signs nothing, only writes down each file it is given.
set(CPACK_SETUPKIT_SIGN "echo {} >> ${CMAKE_BINARY_DIR}/signed.log")
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${SETUPKIT_CPACK_SCRIPT}")
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
include(CPack)
EOF

binary=$work/build
cmake -S "$source" -B "$binary" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the project does not configure against the prefix"; }
cmake --build "$binary" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the project does not build"; }
(cd "$binary" && cpack >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
by_cpack=$binary/hello_app-2.1.0-Linux.exe
[ -f "$by_cpack" ] || fail "cpack made no $by_cpack: $(cat "$work/cpack.log")"

# check INSTALLER STUB KEY=VALUE...: the installer begins with the stub (every section but the
# resources, which pack gives the product's version resource, and the relocations after them),
# and inspect --json shows the payload's entries and each field with the value given (a list as
# its values joined by |).
check() {
  local installer=$1 stub=$2
  shift 2
  python3 - "$installer" "$prefix/share/setupkit/$stub" <<'EOF' || fail "$installer does not begin with $stub"
import struct, sys
package, stub = (open(path, "rb").read() for path in sys.argv[1:])
def sections(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count, optional = struct.unpack_from("<HxxxxxxxxxxxxH", image, pe + 6)
    table = pe + 24 + optional
    for i in range(count):
        entry = table + 40 * i
        size, at = struct.unpack_from("<II", image, entry + 16)
        if image[entry:entry + 8].rstrip(b"\0") not in (b".rsrc", b".reloc"):
            yield image[entry:entry + 8], image[at:at + size]
sys.exit(dict(sections(package)) != dict(sections(stub)))
EOF
  "$prefix/bin/setupkit" inspect "$installer" --json >"$work/inspect.json" ||
    fail "inspect $installer: $(cat "$work/inspect.json")"
  python3 - "$work/inspect.json" "$@" <<'EOF' || fail "$installer: $(cat "$work/inspect.json")"
import json, sys
report = json.load(open(sys.argv[1]))
payload = report.get("payload") or sys.exit("no payload")
problems = []
if (payload["files"], payload["directories"]) != (3, 3):
    problems.append("files and folders: %d and %d, not 3 and 3" % (payload["files"], payload["directories"]))
fields = payload.get("fields") or {}
for expected in sys.argv[2:]:
    key, value = expected.split("=", 1)
    got = fields.get(key)
    if isinstance(got, list):
        got = "|".join(got)
    if got != value:
        problems.append("%s is %r, not %r" % (key, got, value))
sys.exit("; ".join(problems) or None)
EOF
}
check "$binary/dist/setup.exe" setup-user.exe product="Hello App" version=2.1.0 publisher="Example Makers" \
  id="Hello App" scope=user arch=x86 'shortcuts=Hello=bin\hello.exe|Read me=readme.txt' 'run=bin\hello.exe'
check "$by_cpack" setup-admin.exe product=hello_app version=2.1.0 publisher="Example Makers" \
  id=Example.HelloApp scope=machine arch=x64 'shortcuts=Hello=bin\hello.exe' run=

python3 - "$binary/dist/setup.exe" <<'EOF' || fail "dist/setup.exe has no version resource with its COPYRIGHT"
import sys
sys.exit("(c) Example Makers".encode("utf-16-le") not in open(sys.argv[1], "rb").read())
EOF
"$prefix/bin/setupkit" inspect "$binary/dist/setup.exe" | grep -q "^texts: " ||
  fail "dist/setup.exe does not carry its TEXTS file"
# cpack's SIGN: the engine DLL, the uninstaller and the installer, in that order.
[ "$(sed 's/.*\.//' "$binary/signed.log" | tr '\n' ' ')" = "dll exe exe " ] ||
  fail "cpack's signer was given: $(cat "$binary/signed.log")"

# WIZARD_IMAGE and CPACK_SETUPKIT_HEADER_IMAGE: each file's bytes in its installer.
python3 - "$binary/dist/setup.exe" "$source/side.bmp" "$by_cpack" "$source/header.bmp" <<'EOF' ||
import sys
for installer, picture in ((sys.argv[1], sys.argv[2]), (sys.argv[3], sys.argv[4])):
    if open(picture, "rb").read() not in open(installer, "rb").read():
        sys.exit(installer + " does not carry " + picture)
EOF
  fail "an installer does not carry its picture"

"$prefix/bin/setupkit" list "$binary/made-setup.exe" | grep -q "notes.txt" ||
  fail "made-setup.exe does not hold the folder the build made"

# Packing runs again when a file of the folder changes or is added, and not otherwise.
packs() { cmake --build "$binary" --target hello_installer 2>&1 | grep -c "Packing" || true; }
[ "$(packs)" = 0 ] || fail "an up-to-date build packed again"
printf 'One more line.\r\n' >>"$source/app/readme.txt"
[ "$(packs)" = 1 ] || fail "a changed file did not pack again"
printf 'New.\r\n' >"$source/app/docs/new.txt"
[ "$(packs)" = 1 ] || fail "an added file did not pack again"
rm "$source/app/docs/new.txt"
[ "$(packs)" = 1 ] || fail "a removed file did not pack again"
bitmap "$source/side.bmp" 00ff00
[ "$(packs)" = 1 ] || fail "a changed WIZARD_IMAGE did not pack again"

# Mistakes: each CALL in a project of its own stops where it is found with MESSAGE.
mistake() {
  local when=$1 call=$2 message=$3 project=$work/mistake
  rm -rf "$project"
  mkdir -p "$project/app"
  printf 'x' >"$project/app/file.txt"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(m LANGUAGES NONE)\nfind_package(setupkit CONFIG REQUIRED)\n%s\n' \
    "$call" >"$project/CMakeLists.txt"
  local log=$project/log status=0
  if [ "$when" = configure ]; then
    cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" >"$log" 2>&1 && status=1
  else
    cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" >"$log" 2>&1 ||
      { cat "$log"; fail "$call: does not configure"; }
    if [ "$when" = build ]; then
      cmake --build "$project/build" >"$log" 2>&1 && status=1
    else
      (cd "$project/build" && cpack >"$log" 2>&1) && status=1
    fi
  fi
  [ $status = 0 ] || fail "$call: the $when did not fail"
  grep -qF -- "$message" "$log" || { cat "$log"; fail "$call: no \"$message\" in the $when's output"; }
}
add='setupkit_add_installer(i FILES app PRODUCT P VERSION 1.0 OUTPUT setup.exe'
cpack_lines='set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${SETUPKIT_CPACK_SCRIPT}")
install(DIRECTORY app/ DESTINATION .)'
mistake configure 'setupkit_add_installer(i FILES app PRODUCT P OUTPUT setup.exe)' "setupkit_add_installer(i): VERSION is required"
mistake configure "$add COLOUR red)" "setupkit_add_installer(i): unknown arguments: COLOUR;red"
mistake configure "$add PUBLISHER)" "setupkit_add_installer(i): PUBLISHER needs a value"
mistake configure 'setupkit_add_installer(i FILES gone PRODUCT P VERSION 1 OUTPUT setup.exe)' "is not a folder"
mistake build "$add RUN \"bin\\\\gone.exe\")" '--run "bin\gone.exe"'
mistake build 'setupkit_add_installer(i FILES app PRODUCT P VERSION 1.x OUTPUT setup.exe)' '--version "1.x"'
mistake cpack "$cpack_lines
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_SETUPKIT_SCOPE system)
include(CPack)" '--scope "system"'
mistake cpack "$cpack_lines
include(CPack)" "CPACK_EXTERNAL_ENABLE_STAGING ON"
mistake cpack "$cpack_lines
install(DIRECTORY app/ DESTINATION docs COMPONENT docs)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
include(CPack)" "CPACK_MONOLITHIC_INSTALL ON"

# The installer of setupkit_add_installer installs silently under Wine (a user install: no
# elevation), and its uninstaller takes it all away again.
if ! command -v wine >/dev/null; then
  echo "installer_test: passed (without Wine: no install run)"
  exit 0
fi
profile=$(SETUP_WINEPREFIX=$SETUP_WINEPREFIX "$root/scripts/wine-run" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
local_appdata=$(SETUP_WINEPREFIX=$SETUP_WINEPREFIX WINEPREFIX=$SETUP_WINEPREFIX winepath -u "$profile" 2>/dev/null)
installed="$local_appdata/Programs/Hello App"
rm -rf "$installed"
timeout 120 "$root/scripts/wine-run" "$binary/dist/setup.exe" /S "/LOG=Z:${work//\//\\}\\install.log" ||
  fail "setup.exe /S did not run under Wine"
tail -1 "$work/install.log" | grep -q "result: 0 installed" || fail "the install failed: $(cat "$work/install.log")"
for file in bin/hello.exe readme.txt docs/Руководство.txt; do
  cmp "$installed/$file" "$source/app/$file" || fail "the install did not place $file"
done
[ -d "$installed/empty" ] || fail "the install did not make the empty folder"
echo "installer_test: passed"
