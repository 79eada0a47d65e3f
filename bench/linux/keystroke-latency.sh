#!/usr/bin/env bash
# Measures keystroke latency, processor use and memory of DorvanTypingMonitor on a private
# desktop, with the test application's entry focused, against a bare XInput 2 listener. Processor
# use is also given for the whole desktop while the keys are typed: the listener, the application,
# the accessibility bus, the accessibility registry and the X server.
#
#   bench/linux/keystroke-latency.sh BUILD_DIR [--keys N] [--idle SECONDS] [--rounds N]
#                                    [--compare BINARY] [--apps N]
#
# The keys are typed in rounds (5 unless --rounds says otherwise): in each, every listener is
# started afresh for its share, so that a host whose speed drifts weighs on all alike.
# --compare measures a second monitor binary in the same run (an A/B comparison).
# --apps starts N more accessible applications (one window each) first: a crowded desktop.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [--keys N] [--idle SECONDS]}" && pwd)"
shift

run_inside() {
    local app_pid status work apps=0 crowd_pid="" ready
    local -a options=()
    while [[ $# -gt 0 ]]; do
        if [[ "$1" == "--apps" ]]; then
            apps=$2
            shift 2
        else
            options+=("$1")
            shift
        fi
    done
    work=$(mktemp -d "${TMPDIR:-/tmp}/keystroke-latency.XXXXXX")
    if [[ "$apps" -gt 0 ]]; then
        # Started before the test application, so that it gets the focus after them.
        mkfifo "$work/crowd.in" "$work/crowd.out"
        /usr/bin/python3 "$root/bench/linux/idle_applications.py" "$apps" \
            <"$work/crowd.in" >"$work/crowd.out" 2>/dev/null &
        crowd_pid=$!
        exec 5>"$work/crowd.in"
        read -r ready <"$work/crowd.out"
        [[ "$ready" == "ready" ]] || echo "keystroke-latency: only some of $apps applications came up" >&2
    fi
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
        "${options[@]}" || status=$?
    exec 3>&-
    wait "$app_pid" 2>/dev/null || true
    if [[ -n "$crowd_pid" ]]; then
        exec 5>&-
        wait "$crowd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    return "$status"
}

if [[ "${1:-}" == "--inside" ]]; then
    shift
    run_inside "$@"
else
    exec "$root/scripts/desktop/private-desktop.sh" "$0" "$build" --inside "$@"
fi
