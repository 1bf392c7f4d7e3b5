#!/usr/bin/env bash
# The two archives that cpack makes, and what each holds: the Windows one from the win32 build, the
# Linux one from the host build (with the stubs, kit, documents and package of the win32 build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build
version=$(sed -n 's/^project(setupkit VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

fail() { echo "archive_test: $*" >&2; exit 1; }

common=(include/setupkit/engine.h include/setupkit/payload.h include/setupkit/files.h
        include/setupkit/install_record.h include/setupkit/result.h include/setupkit/version.h
        include/setupkit/version_order.h include/setupkit/lzma_alone.h include/setupkit/texts.h
        lib/libsetupkit_engine.a
        share/setupkit/setup.exe share/setupkit/setup-user.exe share/setupkit/setup-admin.exe
        share/setupkit/install_engine.dll
        share/setupkit/toolchain-mingw-i686.cmake
        share/doc/setupkit/README.md share/doc/setupkit/LICENSE share/doc/setupkit/CHANGELOG.md
        share/doc/setupkit/CONTRIBUTING.md share/doc/setupkit/TESTING.md
        share/doc/setupkit/bench/README.md
        share/doc/setupkit/docs/engines.md share/doc/setupkit/docs/format.md
        share/doc/setupkit/docs/behaviour.md share/doc/setupkit/docs/setupkit.md
        share/doc/setupkit/docs/install.md share/doc/setupkit/docs/signing.md
        share/doc/setupkit/docs/payload.md share/doc/setupkit/docs/install-engine.md
        share/doc/setupkit/docs/images/install-engine-install-done.png
        share/doc/setupkit/examples/hello_engine/CMakeLists.txt
        lib/cmake/setupkit/setupkitConfig.cmake lib/cmake/setupkit/setupkitConfigVersion.cmake
        lib/cmake/setupkit/setupkitPackage.cmake lib/cmake/setupkit/setupkitEngineTargets.cmake
        lib/cmake/setupkit/setupkitInstaller.cmake lib/cmake/setupkit/setupkitCPack.cmake)

# check NAME LISTING PRESENT... -- ABSENT...
check() {
  local name=$1 listing=$2 present=1
  shift 2
  for entry in "$@"; do
    if [ "$entry" = "--" ]; then present=0; continue; fi
    if grep -qx "setupkit-$version-$name/$entry" <<<"$listing"; then
      [ $present = 1 ] || fail "$name archive holds $entry"
    else
      [ $present = 0 ] || fail "$name archive lacks $entry: $listing"
    fi
  done
}

. "$root/tests/kit/require_builds.sh"
require_builds archive_test

for dir in "$win32_build" "$host_build"; do
  (cd "$dir" && cpack >"$dir/cpack.log" 2>&1) || { cat "$dir/cpack.log"; fail "cpack failed in $dir"; }
done

zip=$win32_build/packages/setupkit-$version-win32.zip
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
windows_tool=()
[ -e "$win32_build/setupkit.exe" ] && windows_tool=(bin/setupkit.exe)
check win32 "$listing" "${common[@]}" "${windows_tool[@]}" -- bin/setupkit lib/cmake/setupkit/setupkitToolTargets.cmake

tgz=$host_build/packages/setupkit-$version-Linux.tar.gz
listing=$(tar -tzf "$tgz")
check Linux "$listing" "${common[@]}" bin/setupkit lib/cmake/setupkit/setupkitToolTargets.cmake -- bin/setupkit.exe

# The stubs ship byte for byte as built, in both archives.
unpacked=$build/kit-archives
rm -rf "$unpacked"
mkdir -p "$unpacked/win32" "$unpacked/Linux"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked/win32"
tar -xzf "$tgz" -C "$unpacked/Linux"
for system in win32 Linux; do
  for stub in setup.exe setup-user.exe setup-admin.exe engines/install/install_engine.dll; do
    cmp -s "$unpacked/$system/setupkit-$version-$system/share/setupkit/${stub##*/}" "$win32_build/$stub" ||
      fail "the $system archive's ${stub##*/} is not the built one"
  done
done
# Every relative link of the installed documents leads to a file installed with them.
python3 - "$unpacked/Linux/setupkit-$version-Linux/share/doc/setupkit" <<'PY' || fail "an installed document links to a file that is not installed"
import pathlib, re, sys
docs = pathlib.Path(sys.argv[1])
broken = []
for page in sorted(docs.rglob("*.md")):
    for target in re.findall(r"\]\(([^)\s]+)\)", page.read_text(encoding="utf-8")):
        path = target.split("#")[0]
        if path and not re.match(r"[a-z]+:", path) and not (page.parent / path).exists():
            broken.append(f"{page.relative_to(docs)}: {target}")
print("\n".join(broken), file=sys.stderr)
sys.exit(1 if broken else 0)
PY
"$unpacked/Linux/setupkit-$version-Linux/bin/setupkit" --help >/dev/null || fail "the Linux archive's setupkit does not run"
if [ ${#windows_tool[@]} -gt 0 ]; then
  "$root/scripts/wine-run" "$unpacked/win32/setupkit-$version-win32/bin/setupkit.exe" --help >/dev/null ||
    fail "the Windows archive's setupkit.exe does not run"
fi
echo "archive_test: passed"
