#!/usr/bin/env bash
# under_openbox.sh PROGRAM [ARGS...]: runs a test program on an X display of its own, a
# fresh Xvfb server with the openbox window manager, for the tests of what the window
# manager does with the tool's windows (their stacking, minimising and restoring). The
# server and openbox end with the program; its exit status is the program's.
set -euo pipefail

for tool in Xvfb openbox xprop xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "under_openbox: $tool is missing (scripts/install-deps installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
server=""
wm=""
stop_display() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  wm=""
  server=""
}
finish() {
  stop_display
  rm -rf "$work"
}
trap finish EXIT

# start_display: a fresh server and openbox on it; false, with the reason in $work/why, when
# either does not come up within 30 s.
start_display() {
  rm -rf "$work/display" "$work/config" "$work/cache"
  # The server picks a free display number and writes it once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  server=$!
  for _ in $(seq 1 300); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    { echo "Xvfb did not start:"; cat "$work/xvfb.log"; } >"$work/why"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"

  # openbox with its shipped settings, its own files kept in the work folder.
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" openbox >"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
  { echo "openbox did not start on $DISPLAY:"; cat "$work/openbox.log"; echo "Xvfb:"; cat "$work/xvfb.log"; } >"$work/why"
  return 1
}

# A server that another one's end took down before openbox reached it gets a second try.
started=no
for try in 1 2 3; do
  if start_display; then
    started=yes
    break
  fi
  echo "under_openbox: try $try: $(cat "$work/why")" >&2
  stop_display
done
[ "$started" = yes ] || exit 1

export QT_QPA_PLATFORM=xcb
# libxkbcommon-x11 hands the X server's atom names, which end without a NUL, to strndup
# with their length: a strict string check reads past them.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
# No session bus: libdbus would otherwise launch one on the display (dbus-launch) when the
# machine has it, and Qt's calls on it could stall the test.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "under_openbox: the program failed ($status) on $DISPLAY; openbox said:" >&2
  cat "$work/openbox.log" >&2
fi
exit "$status"
