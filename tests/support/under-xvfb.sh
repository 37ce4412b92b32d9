#!/bin/bash
# Runs a test program under an X server of its own (Xvfb), for what only a
# real X server shows (the X Input devices keys come from):
#   under-xvfb.sh PROGRAM [ARGS...]
# The program runs with QT_QPA_PLATFORM=xcb. Exit 77 (skipped) when Xvfb or
# xdotool is missing. Displays tried: 80 to 89, the first one free.
set -euo pipefail

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/run-tests.sh installs it)"
    exit 77
  fi
done
for n in ${XVFB_DISPLAYS:-80 81 82 83 84 85 86 87 88 89}; do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    number=$n
    break
  fi
done
[ -n "${number:-}" ] || { echo "no free X display"; exit 1; }
ready=$(mktemp)
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset -displayfd 3 3>"$ready" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$ready"' EXIT
# Xvfb writes the display number once it takes connections.
until [ -s "$ready" ]; do
  kill -0 $server 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
  sleep 0.05
done
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
