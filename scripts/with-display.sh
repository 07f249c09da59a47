#!/usr/bin/env bash
# Runs a command on the current display, or, when there is none, on a private
# Xvfb with a compositor (for transparency) and a window manager (for keep-above).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  exec "$@"
fi
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
echo "No display found: starting Xvfb on $display with xcompmgr and openbox." >&2
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display
xcompmgr >/dev/null 2>&1 &
openbox >/dev/null 2>&1 &
sleep 0.3
set +e
dbus-run-session -- "$@"
status=$?
kill "$xvfb" 2>/dev/null
exit $status
