#!/usr/bin/env bash
# The overlay's demonstration inside a private desktop (see scripts/run.sh): starts the test
# application and DorvanTypingOverlay, types into the application, and saves screenshots of the
# overlay as PNG files in OUTPUT_DIR (printed at the end).
#
#   overlay-demo.sh OVERLAY OUTPUT_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
overlay=$1
output=$2
mkdir -p "$output"

work=$(mktemp -d "${TMPDIR:-/tmp}/overlay-demo.XXXXXX")
app_pid=""
overlay_pid=""
compositor_pid=""
finish() {
    # The overlay closes its monitor's input and waits for it when asked to end.
    [[ -n "$overlay_pid" ]] && { kill -TERM "$overlay_pid" 2>/dev/null || true; wait "$overlay_pid" 2>/dev/null || true; }
    exec 3>&- 2>/dev/null || true
    [[ -n "$app_pid" ]] && { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
    [[ -n "$compositor_pid" ]] && { kill "$compositor_pid" 2>/dev/null || true; wait "$compositor_pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT

step() { printf '\n\033[1m# %s\033[0m\n' "$*"; }

# A compositor, where installed, shows the overlay translucent; without one it is drawn opaque.
if command -v xcompmgr >/dev/null; then
    xcompmgr >/dev/null 2>&1 &
    compositor_pid=$!
    sleep 0.5
fi

# Keys held for a screenshot must not repeat into the text: auto-repeat off (a private display).
/usr/bin/python3 -c '
import ctypes
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
x11.XAutoRepeatOff(display)
x11.XCloseDisplay(display)
'

mkfifo "$work/app.in"
/usr/bin/python3 "$root/tests/linux/gtk_test_app.py" <"$work/app.in" >"$work/app.out" 2>/dev/null &
app_pid=$!
exec 3>"$work/app.in"
for _ in $(seq 1 200); do
    grep -q '"ready"' "$work/app.out" 2>/dev/null && break
    sleep 0.05
done
grep -q '"ready"' "$work/app.out" || { echo "the test application did not start" >&2; exit 1; }

step "DorvanTypingOverlay (it starts DorvanTypingMonitor itself)"
"$overlay" --report-frames >"$work/frames" &
overlay_pid=$!
sleep 2

# Saves the area around the test window and the overlay's last shown frame.
shot() {
    /usr/bin/python3 - "$work/frames" "$output/$1.png" "$root/scripts/desktop/screenshot.py" <<'PY'
import json, subprocess, sys
frames = [json.loads(line)["frame"] for line in open(sys.argv[1]) if line.strip()]
shown = [f for f in frames if f["shown"]]
left, top, right, bottom = 100, 80, 600, 480  # the test application's window
if shown:
    f = shown[-1]
    left, top = min(left, f["x"]), min(top, f["y"])
    right, bottom = max(right, f["x"] + f["width"]), max(bottom, f["y"] + f["height"])
x, y = max(0, left - 20), max(0, top - 20)
subprocess.run(["/usr/bin/python3", sys.argv[3], sys.argv[2], str(x), str(y),
                str(right + 20 - x), str(bottom + 20 - y)], check=True)
PY
    echo "saved $output/$1.png"
}

step "Typing into the text entry: the keyboard appears below the field"
xdotool type --delay 120 "Hello from a private desktop"
xdotool keydown shift keydown h
sleep 0.4
shot typing-held-shift-h
xdotool keyup h keyup shift
sleep 0.3

step "A German layout: the captions follow the keymap"
setxkbmap de
sleep 1
xdotool type --delay 120 " und mehr"
xdotool keydown z
sleep 0.4
shot german-layout-held-z
xdotool keyup z
setxkbmap us
sleep 0.5

step "Command-Shift pauses typing detection everywhere: the keyboard says so, then hides"
xdotool key --delay 60 super+shift
sleep 0.3
shot paused
sleep 2
xdotool key --delay 60 super+shift

step "Return ends typing: the keyboard hides"
xdotool key Return
sleep 1

printf '\nThe overlay drew these frames (position, held keys):\n'
/usr/bin/python3 -c '
import json, sys
for line in open(sys.argv[1]):
    f = json.loads(line)["frame"]
    if f["shown"]:
        print("  shown at (%d, %d)%s held %s" % (f["x"], f["y"], " paused," if f["paused"] else "", f["held"]))
    else:
        print("  hidden")
' "$work/frames" | uniq | tail -n 25
printf '\nScreenshots of the overlay: %s\n' "$output"
