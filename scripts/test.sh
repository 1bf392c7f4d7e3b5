#!/usr/bin/env bash
# The whole test suite, from a fresh machine: installs what is missing, builds every preset and
# runs every test: the unit tests natively, under Wine and under the sanitizers, the setupkit
# tests, the end-to-end runs of setup.exe under Wine, the fuzz corpus replay, the tests that run
# threads under ThreadSanitizer and the static analysis. Warnings are errors in every preset (the
# hidden base preset sets SETUP_WERROR).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

# SETUP_JOBS caps the parallel jobs on a shared machine.
jobs=${SETUP_JOBS:-$(nproc)}
configure_and_build() {
  local preset=$1
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
}
run_tests() {
  local preset=$1
  echo "== test: $preset"
  ctest --preset "$preset" -j"$jobs" --timeout 900
}

# The host tests run the win32 build's programs under Wine, so that build comes first.
configure_and_build win32
configure_and_build host
configure_and_build sanitize
configure_and_build fuzz
configure_and_build tsan

# One server for the whole run in the tests' own prefix: a server that ends on its idle timeout
# between two runs drops a client that connects in that moment ("Connection reset by peer").
# The prefix is made (or its server started) by a first run; that server is let go before the
# persistent one starts, since a second server cannot start beside it. A last run then starts
# the prefix's services with their output going nowhere: started by a test instead, they would
# hold its output pipe open for as long as the server lives, and CTest would wait for them.
scripts/wine-run cmd /c exit >/dev/null 2>&1 || true
WINEPREFIX="$root/build/wineprefix" wineserver -w 2>/dev/null || true
WINEPREFIX="$root/build/wineprefix" wineserver -p 2>/dev/null || true
scripts/wine-run cmd /c exit >/dev/null 2>&1 || true

status=0
run_tests win32 || status=1
run_tests host || status=1
run_tests sanitize || status=1
run_tests fuzz || status=1
run_tests tsan || status=1

if [ -x scripts/static-analysis.sh ]; then
  echo "== static analysis"
  scripts/static-analysis.sh build/host || status=1
fi

# End the private Wine prefixes' servers.
for prefix in build/wineprefix*; do
  [ -d "$prefix" ] && WINEPREFIX="$root/$prefix" wineserver -k 2>/dev/null || true
done

if [ "$status" -ne 0 ]; then
  echo "test.sh: FAILED"
else
  echo "test.sh: all passed"
fi
exit "$status"
