#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian 12 machine; does nothing when all is present.
# Packages named on the command line are installed as well (a benchmark's peers).
set -euo pipefail

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(g++ cmake make ninja-build python3 googletest libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev nlohmann-json3-dev libexpat1-dev g++-mingw-w64-i686 binutils-mingw-w64-i686
          clang libclang-rt-14-dev clang-tidy clang-format cppcheck osslsigncode openssl libssl-dev
          lzma-dev liblzma-dev zip unzip zstd time xz-utils xvfb xdotool imagemagick bc
          python3-jsonschema python3-yaml)
i386_packages=(wine wine32:i386)

missing=()
for p in "${packages[@]}" "${i386_packages[@]}" "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture (for wine32)"
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
