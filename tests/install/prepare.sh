#!/usr/bin/env bash
# Prepares the install tests' own Wine prefix: a virtual display when Xvfb is here (for the
# wizard and the boxes), the prefix made, and one persistent wineserver, so that no run meets a
# server ending on its idle timeout. "stop" ends both. Usage: prepare.sh start|stop PREFIX STATE
set -uo pipefail
action=$1 prefix=$2 state=$3
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p "$state"
if [ "$action" = stop ]; then
  wineserver -k 2>/dev/null
  [ -s "$state/xvfb.pid" ] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null
  rm -f "$state/xvfb.pid" "$state/display"
  exit 0
fi
rm -f "$state/display" "$state/xvfb.pid"
if command -v Xvfb >/dev/null; then
  # Xvfb writes its display number to the descriptor once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display.tmp" >/dev/null 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 1 600); do
    [ -s "$state/display.tmp" ] && break
    kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$state/display.tmp" ]; then
    echo ":$(tr -d '\n' <"$state/display.tmp")" >"$state/display"
    export DISPLAY=$(cat "$state/display")
  fi
  rm -f "$state/display.tmp"
fi
wineserver -k 2>/dev/null
if [ ! -f "$prefix/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
wineserver -p 2>/dev/null
# The session's services start with their output going nowhere, not into a test's pipe.
wine cmd /c exit >/dev/null 2>&1 </dev/null
exit 0
