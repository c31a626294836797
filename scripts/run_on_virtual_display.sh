#!/usr/bin/env bash
# Runs a program on a virtual X server of its own, for the interface tests
# that need what only a display server does (the window manager's messages).
#
#   bash scripts/run_on_virtual_display.sh PROGRAM [ARGS...]
set -euo pipefail
source "$(dirname "$0")/virtual_display.sh"

scratch=$(mktemp -d)
cleanup() {
  stop_virtual_display
  rm -rf "$scratch"
}
trap cleanup EXIT

start_virtual_display "$scratch"
export QT_QPA_PLATFORM=xcb
"$@"
