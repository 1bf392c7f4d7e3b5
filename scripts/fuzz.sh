#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes every target for SECONDS (default 600), the targets side by
# side as far as the cores allow. Each target starts from a fresh working corpus copied from
# the committed seeds in tests/fuzz/corpus/<target>; what a run adds stays in the work folder.
# Prints, per target, the executions and any crash. A crash input belongs in the committed
# corpus once its fault is fixed, so the replay tests of the fuzz build keep running it.
#
# Usage: scripts/fuzz.sh [SECONDS]
#   FUZZ_WORK   work folder (default build/fuzz/work)
#   FUZZ_JOBS   targets run at once (default: all of them, or the number of cores if fewer)
#   FUZZ_TARGETS  the targets to run, by name (default: every *_fuzzer the build made)
set -euo pipefail

# All of it inside one function, which bash reads whole before running it: a run keeps working
# while the script is edited.
main() {
  seconds=${1:-600}
  root=$(cd "$(dirname "$0")/.." && pwd)
  work=${FUZZ_WORK:-$root/build/fuzz/work}
  bin=$root/build/fuzz/tests

  # The longest input per target: whole program files where the trailer is searched in the last
  # 20,480 bytes; short inputs elsewhere, where the faults lie in a few bytes.
  declare -A max_len=([command_tail]=512 [splice]=1024 [expand]=8192 [round_trip]=4096
                      [locate]=32768 [package_tool]=32768)

  cores=$(nproc)
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$cores" >/dev/null

  targets=()
  if [ -n "${FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$FUZZ_TARGETS"
  else
    for binary in "$bin"/*_fuzzer; do
      name=$(basename "$binary")
      targets+=("${name%_fuzzer}")
    done
  fi
  jobs=${FUZZ_JOBS:-$(( ${#targets[@]} < cores ? ${#targets[@]} : cores ))}

  rm -rf "$work"
  mkdir -p "$work"

  run_target() {
    local target=$1 dir=$work/$1
    mkdir -p "$dir/corpus" "$dir/crashes"
    cp "$root/tests/fuzz/corpus/$target"/* "$dir/corpus/"
    # Crash and timeout inputs go to crashes/, new coverage to corpus/; either ends the run.
    (cd "$dir" && "$bin/${target}_fuzzer" -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/crashes/" corpus >"$dir/log" 2>&1) || true
  }

  echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time, work in $work"
  running=0
  for target in "${targets[@]}"; do
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
  done
  wait

  status=0
  printf '%-14s %14s %10s  %s\n' target executions corpus crashes
  for target in "${targets[@]}"; do
    dir=$work/$target
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    corpus=$(find "$dir/corpus" -type f | wc -l)
    crashes=$(find "$dir/crashes" -type f | wc -l)
    printf '%-14s %14s %10s  %s\n' "$target" "${executions:-?}" "$corpus" "$crashes"
    if [ "$crashes" -gt 0 ]; then
      status=1
      find "$dir/crashes" -type f | sed 's/^/    /'
      grep -m1 -E 'property violated|ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error' \
        "$dir/log" | sed 's/^/    /' || true
    fi
  done
  exit "$status"
}

main "$@"
