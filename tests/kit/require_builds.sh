# Sourced by the kit's test scripts. require_builds NAME: ends the script as skipped (77) when a
# build it needs is missing, or as failed in CI, where every build must be there.
require_builds() {
  local file
  for file in "$build/host/setupkit" "$build/win32/setup.exe" "$build/win32/setup-user.exe"; do
    [ -e "$file" ] && continue
    echo "$1: $file is missing (build the win32 and host presets first)" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
  done
}
