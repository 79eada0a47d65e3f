#!/usr/bin/env bash
# Measures keystroke latency, processor use and memory of DorvanTypingMonitor on a private
# desktop, with the test application's entry focused, against a bare XInput 2 listener. Processor
# use is also given for the whole desktop while the keys are typed: the listener, the application,
# the accessibility bus, the accessibility registry and the X server.
#
#   bench/linux/keystroke-latency.sh BUILD_DIR [--keys N] [--idle SECONDS] [--compare BINARY]
#
# --compare measures a second monitor binary in the same run (an A/B comparison).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [--keys N] [--idle SECONDS]}" && pwd)"
shift

run_inside() {
    local app_pid status work
    work=$(mktemp -d "${TMPDIR:-/tmp}/keystroke-latency.XXXXXX")
    mkfifo "$work/app.in"
    # The application ends when its input closes.
    /usr/bin/python3 "$root/tests/linux/gtk_test_app.py" <"$work/app.in" >/dev/null 2>&1 &
    app_pid=$!
    exec 3>"$work/app.in"
    sleep 2
    local desktop
    desktop=$(/usr/bin/python3 "$root/bench/linux/desktop_pids.py" || echo 0,0)
    status=0
    "$build/bench/linux/keystroke_latency" --monitor "$build/src/DorvanTypingMonitor" \
        --floor "$build/bench/linux/raw_event_printer" \
        --desktop "app=$app_pid,a11y_bus=${desktop%,*},registry=${desktop#*,},x_server=${PRIVATE_DESKTOP_X_PID:-0}" \
        "$@" || status=$?
    exec 3>&-
    wait "$app_pid" 2>/dev/null || true
    rm -rf "$work"
    return "$status"
}

if [[ "${1:-}" == "--inside" ]]; then
    shift
    run_inside "$@"
else
    exec "$root/scripts/desktop/private-desktop.sh" "$0" "$build" --inside "$@"
fi
