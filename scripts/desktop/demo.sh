#!/usr/bin/env bash
# The demonstration inside a private desktop (see scripts/run-demo.sh): starts the test
# application and the monitor, types into the application, and prints the monitor's state
# messages as they arrive (the layout's key captions shortened to a count).
#
#   demo.sh BINARY [OPTIONS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
binary=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/demo.XXXXXX")
app_pid=""
monitor_pid=""
finish() {
    exec 3>&- 4>&- 2>/dev/null || true
    [[ -n "$monitor_pid" ]] && wait "$monitor_pid" 2>/dev/null || true
    [[ -n "$app_pid" ]] && { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT

step() { printf '\n\033[1m# %s\033[0m\n' "$*"; }

mkfifo "$work/app.in" "$work/monitor.in"
/usr/bin/python3 "$root/tests/linux/gtk_test_app.py" <"$work/app.in" >"$work/app.out" 2>/dev/null &
app_pid=$!
exec 3>"$work/app.in"
for _ in $(seq 1 200); do
    grep -q '"ready"' "$work/app.out" 2>/dev/null && break
    sleep 0.05
done
grep -q '"ready"' "$work/app.out" || { echo "the test application did not start" >&2; exit 1; }

step "DorvanTypingMonitor $* (one JSON line per state change, a heartbeat each second)"
"$binary" "$@" <"$work/monitor.in" | /usr/bin/python3 -u -c '
import json, sys
for line in sys.stdin:
    message = json.loads(line)
    labels = message.get("layout", {}).get("labels")
    if labels is not None:
        message["layout"]["labels"] = "<%d captions>" % len(labels)
    print(json.dumps(message, sort_keys=True, ensure_ascii=False), flush=True)
' &
monitor_pid=$!
exec 4>"$work/monitor.in"
sleep 2

step "Typing into the text entry: visible, caret anchor, pressed keys"
xdotool type --delay 150 "Hello from a private desktop"
sleep 1
step "A short tap of Shift pauses the field; another resumes it"
xdotool key shift
sleep 1
xdotool key shift
sleep 1
step "Return ends typing"
xdotool key Return
sleep 1.5
step "A German layout: captions follow the keymap"
setxkbmap de
sleep 1.5
setxkbmap us
sleep 1
step "Closing standard input ends the monitor"
exec 4>&-
wait "$monitor_pid" || true
monitor_pid=""
echo quit >&3
