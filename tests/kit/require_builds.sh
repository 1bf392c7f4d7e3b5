# Sourced by the kit's test scripts, which CTest runs with SETUP_HOST_BUILD_DIR and
# SETUP_WIN32_BUILD_DIR set. require_builds NAME: ends the script as skipped (77) when a build it
# needs is missing, or as failed in CI, where every build must be there.
host_build=${SETUP_HOST_BUILD_DIR:?is set by CTest: run the kit tests through ctest}
win32_build=${SETUP_WIN32_BUILD_DIR:?is set by CTest: run the kit tests through ctest}
require_builds() {
  local file
  for file in "$host_build/setupkit" "$win32_build/setup.exe" "$win32_build/setup-user.exe"; do
    [ -e "$file" ] && continue
    echo "$1: $file is missing (build the win32 and host presets first)" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
  done
}
