#!/usr/bin/env bash
# Runs one command inside a private, headless desktop and tears the desktop down afterwards.
#
#   scripts/desktop/private-desktop.sh COMMAND [ARGUMENTS...]
#
# The desktop is an Xvfb display on a free display number, a private session bus, the
# accessibility bus (with accessibility switched on) and the openbox window manager. Every
# process is a child of this script; on exit they are ended by process id, the deepest first, and
# waited for. The command runs with DISPLAY and DBUS_SESSION_BUS_ADDRESS exported, plus
# PRIVATE_DESKTOP_A11Y_PID (the accessibility bus launcher), PRIVATE_DESKTOP_WM_PID (openbox) and
# PRIVATE_DESKTOP_X_PID (the X server).
# The script exits with the command's status, or 125 when the desktop could not be brought up.
set -u

if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

# Bus daemons start some services detached (their parent exits at once), and orphans are not
# reaped on these machines. As a child subreaper, this script adopts every such process of its
# desktop, so it can end and reap them too. The property survives exec.
if [[ "${PRIVATE_DESKTOP_REAPER:-}" != "$$" ]]; then
    export PRIVATE_DESKTOP_REAPER=$$
    exec /usr/bin/python3 -c '
import ctypes, os, sys
PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
os.execv("/bin/bash", ["bash"] + sys.argv[1:])
' "$0" "$@"
fi

state_dir=$(mktemp -d "${TMPDIR:-/tmp}/private-desktop.XXXXXX")
started_pids=()

# Ends a process and everything below it, children first, so that each parent is still there to
# reap its own children.
end_tree() {
    local pid=$1 child
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
        end_tree "$child"
    done
    kill -TERM "$pid" 2>/dev/null || return 0
    # Wait until its parent has reaped it (a zombie of this script is reaped by `wait` later);
    # ending the parent earlier would orphan it, and orphans are never reaped here.
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || return 0
        if [[ "$(ps -o stat= -p "$pid" 2>/dev/null)" == Z* &&
              "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" == "$$" ]]; then
            return 0
        fi
        sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null || true
}

tear_down() {
    local index child
    for ((index = ${#started_pids[@]} - 1; index >= 0; index--)); do
        end_tree "${started_pids[index]}"
        wait "${started_pids[index]}" 2>/dev/null
    done
    # Processes the desktop's services started detached, adopted by this script.
    for child in $(ps -o pid= --ppid $$ 2>/dev/null); do
        [[ "$child" == "$BASHPID" ]] && continue
        end_tree "$child"
    done
    wait 2>/dev/null
    rm -rf "$state_dir"
}
trap tear_down EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits until a command succeeds, for at most about five seconds.
await() {
    for _ in $(seq 1 250); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.02
    done
    return 1
}

fail() {
    echo "private-desktop: $1" >&2
    exit 125
}

file_has_content() { [[ -s "$1" ]]; }

# 1. The X server, on a display number it picks itself. Without auto-repeat (-r): on a loaded
# machine a scripted key whose release comes late would otherwise arrive twice.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset -r \
    9>"$state_dir/display" >/dev/null 2>&1 &
started_pids+=($!)
export PRIVATE_DESKTOP_X_PID=$!
await file_has_content "$state_dir/display" || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '[:space:]' <"$state_dir/display")"
await xdpyinfo || fail "the display does not answer"

# 2. A private session bus.
dbus-daemon --session --nofork --nopidfile --print-address=1 >"$state_dir/bus" 2>/dev/null &
started_pids+=($!)
await file_has_content "$state_dir/bus" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$state_dir/bus")
export DBUS_SESSION_BUS_ADDRESS
unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS SESSION_MANAGER

# 3. The accessibility bus, switched on.
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
    /usr/lib/at-spi2/at-spi-bus-launcher; do
    if [[ -x "$candidate" ]]; then launcher=$candidate; break; fi
done
[[ -n "$launcher" ]] || fail "at-spi-bus-launcher not found"
"$launcher" --launch-immediately >/dev/null 2>&1 &
started_pids+=($!)
export PRIVATE_DESKTOP_A11Y_PID=$!
export PRIVATE_DESKTOP_A11Y_LAUNCHER=$launcher
await dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.a11y.Bus.GetAddress || fail "the accessibility bus did not start"
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null 2>&1 || fail "accessibility could not be switched on"

# 4. A window manager, for focus and the EWMH window list.
openbox >/dev/null 2>&1 &
started_pids+=($!)
export PRIVATE_DESKTOP_WM_PID=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
await wm_ready || fail "openbox did not start"

"$@" &
command_pid=$!
wait "$command_pid"
status=$?
exit "$status"
