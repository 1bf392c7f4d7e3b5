#!/bin/sh
# Runs a fuzz target once over every file of its corpus directory (seeds and every crash input
# ever found), as an ordinary test: a fault or a violated property fails it.
# Usage: replay.sh <fuzz-target> <corpus-directory>
set -eu
target=$1
corpus=$2
set -- "$corpus"/*
if [ ! -e "$1" ]; then
  echo "replay: no inputs in $corpus" >&2
  exit 1
fi
# Files given one by one are run whole, never cut to a length limit, and nothing is written.
exec "$target" -runs=1 "$@"
