#!/usr/bin/env bash
# Runs a command that starts zelpocket's window, waits (at most SECONDS) for
# the main window to be shown, then closes it with SIGTERM, which the window
# takes as a close in order: the check passes when the window was shown and
# the program then ended with status 0. Without a display it runs itself
# under a virtual one (xvfb-run).
#   bash scripts/check_window.sh SECONDS COMMAND [ARG...]
# e.g. bash scripts/check_window.sh 900 bash scripts/run.sh
set -euo pipefail
shopt -s inherit_errexit

if [ $# -lt 2 ]; then
  echo "usage: scripts/check_window.sh SECONDS COMMAND [ARG...]" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
seconds="$1"
shift
caption='USB / WLAN Interface to ZEL Pocket'

# The command runs on the display (not offscreen), in a process group of its
# own, so that a command that leaves children (a build, say) is ended whole
# if the check fails.
setsid env -u QT_QPA_PLATFORM "$@" &
pid=$!
cleanup() { kill -KILL -- "-$pid" 2>/dev/null || true; }
trap cleanup EXIT

if ! window="$(timeout "$seconds" xdotool search --sync --onlyvisible --name "$caption" | head -n 1)" ||
  [ -z "$window" ]; then
  if kill -0 "$pid" 2>/dev/null; then
    echo "check_window: no window \"$caption\" within $seconds s: $*" >&2
  else
    status=0
    wait "$pid" || status=$?
    echo "check_window: the command ended with status $status before its window showed: $*" >&2
  fi
  exit 1
fi
title="$(xdotool getwindowname "$window")"
echo "check_window: the window \"$title\" is shown; closing it"

# The command may be a script that ran zelpocket with exec: the window's
# program is then the process itself.
kill -TERM "$pid"
if ! timeout 30 tail --pid="$pid" -f /dev/null; then
  echo "check_window: the window did not close within 30 s of SIGTERM" >&2
  exit 1
fi
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "check_window: the program ended with status $status after SIGTERM" >&2
  exit 1
fi
trap - EXIT
echo "check_window: closed in order (status 0)"
