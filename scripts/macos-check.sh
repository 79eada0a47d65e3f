#!/usr/bin/env bash
# The first run on a Mac in one command: checks the tools, builds with the real SDK, runs the test
# suite and the diagnostic report, then guides a short live check of the monitor (about two
# minutes) while judging the lines it writes, and ends with a report to paste into an issue.
#
# Usage: scripts/macos-check.sh [--no-live]
#   --no-live   stop after the diagnostic report (no permissions needed)
#
# Everything it writes goes to build/macos-check/ (logs, the monitor's lines, report.txt).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
judge="$root/scripts/macos/judge_lines.py"
work="$root/build/macos-check"
build="$work/build"
binary="$build/src/DorvanTypingMonitor"
report="$work/report.txt"
faults="$work/faults.txt"
live=1
[[ "${1:-}" == "--no-live" ]] && live=0

# Written for the bash that macOS ships (3.2): no negative indices, no mapfile.
results=()
last_verdict=""

# record VERDICT: keeps a "PASS/FAIL/SKIP name: message" line for the report and shows it.
record() {
    results+=("$1")
    last_verdict="$1"
    printf '%s\n' "$1"
}

# judge_into CHECK FILE: judges the lines in FILE, records the verdict, keeps the faulty lines.
judge_into() {
    local output
    output="$(python3 "$judge" "$1" "$2" 2>&1)"
    [[ "$output" == PASS* || "$output" == FAIL* ]] || output="FAIL $1: the judge broke down
$output"
    record "$(head -n 1 <<<"$output")"
    if [[ "$output" == FAIL* ]]; then
        printf '%s\n' "$output" >>"$faults"
    fi
}

# fail_with NAME MESSAGE LOG: records a failure and keeps the end of LOG as its faulty lines.
fail_with() {
    record "FAIL $1: $2"
    {
        printf 'FAIL %s: %s\n' "$1" "$2"
        tail -n 30 "$3" | sed 's/^/    /'
    } >>"$faults"
}

write_report() {
    local failures=0 checks=0 line verdict
    for line in "${results[@]}"; do
        [[ "$line" == NOTE* ]] || checks=$((checks + 1))
        [[ "$line" == FAIL* ]] && failures=$((failures + 1))
    done
    if ((failures == 0)); then
        verdict="PASSED ($checks checks, skipped ones included)"
    else
        verdict="FAILED ($failures of $checks checks failed)"
    fi
    {
        echo "DorvanTypingMonitor macOS check: $verdict"
        echo "macOS: $(sw_vers -productVersion) ($(sw_vers -buildVersion))"
        echo "Architecture: $(uname -m), $(sysctl -n machdep.cpu.brand_string 2>/dev/null)$(
            [[ "$(sysctl -n sysctl.proc_translated 2>/dev/null)" == 1 ]] && echo ', under Rosetta')"
        echo "SDK: $(xcrun --show-sdk-version 2>/dev/null); $(c++ --version 2>/dev/null | head -n 1)"
        echo "Commit: $(git -C "$root" describe --always --dirty 2>/dev/null)"
        echo
        printf '%s\n' "${results[@]}"
        if [[ -s "$faults" ]]; then
            echo
            echo "Lines that showed a fault (layouts shortened to their id):"
            cat "$faults"
        fi
        echo
        echo "All logs, and every line the monitor wrote (live.jsonl), are in build/macos-check/."
    } >"$report"
    echo
    echo "================ report (also in $report; pbcopy < that file copies it) ================"
    cat "$report"
}

check_tools() {
    local missing=() version
    xcrun --show-sdk-path >/dev/null 2>&1 || missing+=("the Command Line Tools (xcode-select --install)")
    if command -v cmake >/dev/null; then
        version="$(cmake --version | head -n 1 | awk '{print $3}')"
        if ! awk -F. '{ exit !($1 > 3 || ($1 == 3 && $2 >= 25)) }' <<<"$version"; then
            missing+=("CMake 3.25 or later (found $version; brew upgrade cmake)")
        fi
    else
        missing+=("CMake (brew install cmake)")
    fi
    python3 -c 'import json' 2>/dev/null || missing+=("python3 (comes with the Command Line Tools)")
    if ((${#missing[@]} > 0)); then
        record "FAIL tools: missing $(IFS=';'; echo "${missing[*]}")"
        return 1
    fi
    record "PASS tools: SDK $(xcrun --show-sdk-version), CMake $version"
}

build_monitor() {
    local tests=ON
    echo "Configuring and building (logs in $work) ..."
    if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDTM_BUILD_BENCHMARKS=OFF >"$work/configure.log" 2>&1; then
        if grep -q GTest "$work/configure.log"; then
            # No googletest: build without the tests rather than not at all.
            tests=OFF
            cmake -S "$root" -B "$build" -DDTM_BUILD_TESTS=OFF >"$work/configure.log" 2>&1
        fi
    fi
    if ! grep -q "Build files have been written" "$work/configure.log"; then
        fail_with configure "CMake could not configure the build (brew install nlohmann-json googletest?)" \
            "$work/configure.log"
        return 1
    fi
    if ! cmake --build "$build" -j "$(sysctl -n hw.ncpu)" >"$work/build.log" 2>&1; then
        fail_with build "the build failed" "$work/build.log"
        return 1
    fi
    record "PASS build: $(grep -m 1 'backend:' "$work/configure.log" | sed 's/^-- //')"
    if [[ "$tests" == OFF ]]; then
        record "SKIP tests: googletest is not installed (brew install googletest)"
    fi
}

run_tests() {
    [[ -d "$build/tests" ]] || return 0
    echo "Running the test suite ..."
    if ctest --test-dir "$build" --output-on-failure -j "$(sysctl -n hw.ncpu)" \
        >"$work/tests.log" 2>&1; then
        record "PASS tests: $(grep -m 1 'tests passed' "$work/tests.log")"
    else
        record "FAIL tests: $(grep -m 1 'tests passed' "$work/tests.log")"
        {
            echo "FAIL tests:"
            sed -n '/The following tests FAILED/,$p' "$work/tests.log" | sed 's/^/    /'
        } >>"$faults"
    fi
}

run_diagnose() {
    local status=0
    "$binary" --diagnose >"$work/diagnose.jsonl" 2>"$work/diagnose.stderr" || status=$?
    if ((status != 0)) || [[ -s "$work/diagnose.stderr" ]]; then
        fail_with diagnose "exit status $status, or output on standard error" \
            "$work/diagnose.stderr"
        return
    fi
    judge_into diagnose "$work/diagnose.jsonl"
}

# --- The live check ---------------------------------------------------------------------------

log="$work/live.jsonl"
monitor_pid=""

start_monitor() {
    rm -f "$work/stdin" "$log"
    mkfifo "$work/stdin"
    "$binary" <"$work/stdin" >"$log" 2>"$work/live.stderr" &
    monitor_pid=$!
    # Holding the pipe open keeps the monitor running; closing it stops the monitor.
    exec 3>"$work/stdin"
    sleep 2
}

# stop_monitor [quiet]: closes standard input and records how the monitor ended, unless quiet.
stop_monitor() {
    local status=0 waited=0 quiet="${1:-}" pid="$monitor_pid"
    [[ -n "$pid" ]] || return 0
    monitor_pid=""
    exec 3>&-
    while kill -0 "$pid" 2>/dev/null && ((waited < 10)); do
        sleep 0.5
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null
        [[ -n "$quiet" ]] || record "FAIL shutdown: still running five seconds after standard input closed"
        return
    fi
    wait "$pid" || status=$?
    if [[ -n "$quiet" ]]; then
        return
    elif ((status == 0)) && [[ ! -s "$work/live.stderr" ]]; then
        record "PASS shutdown: exit status 0 when standard input closed"
    else
        fail_with shutdown "exit status $status, or output on standard error" "$work/live.stderr"
    fi
}

line_count() {
    wc -l <"$log" | tr -d ' '
}

# live_step CHECK SECONDS INSTRUCTION: the person acts for SECONDS after pressing Enter; the lines
# written meanwhile are judged.
live_step() {
    local check="$1" seconds="$2" instruction="$3" answer from to
    echo
    echo "--- $check ---"
    echo "$instruction"
    read -r -p "Press Enter to start (s to skip): " answer
    if [[ "$answer" == s ]]; then
        record "SKIP $check: skipped by the person checking"
        return
    fi
    echo resume >&3 # a global pause left by an earlier step would hide everything
    sleep 0.5
    from="$(line_count)"
    echo "Go: you have $seconds seconds."
    sleep "$seconds"
    printf '\aTime is up. Come back to this window.\n'
    to="$(line_count)"
    sed -n "$((from + 1)),${to}p" "$log" >"$work/step-$check.jsonl"
    judge_into "$check" "$work/step-$check.jsonl"
}

live_check() {
    local answer attempt
    cat <<TEXT

The live check runs the monitor while you type into TextEdit; it needs two permissions for this
terminal application (${TERM_PROGRAM:-your terminal}), in System Settings > Privacy & Security:
Accessibility and Input Monitoring. Add the terminal application to both lists and switch it on;
macOS may ask you to quit and reopen it (then run this script again).
TEXT
    read -r -p "Press Enter when both are granted (o opens both settings panes, s skips): " answer
    if [[ "$answer" == s ]]; then
        record "SKIP live: skipped by the person checking"
        return
    fi
    if [[ "$answer" == o ]]; then
        open "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"
        open "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"
        read -r -p "Press Enter when both are granted: " answer
    fi
    start_monitor
    for attempt in 1 2 3; do
        python3 "$judge" permissions "$log" >/dev/null && break
        echo "The monitor does not have both permissions yet:"
        python3 "$judge" permissions "$log" | head -n 1
        ((attempt < 3)) || break
        read -r -p "Grant them, then press Enter to try again: " answer
        # The running monitor checks again at least once a second: does it see the grant?
        sleep 3
        if python3 "$judge" permissions "$log" >/dev/null; then
            record "NOTE permissions: granted during the run; the running monitor picked it up"
            break
        fi
        stop_monitor quiet
        start_monitor
        if python3 "$judge" permissions "$log" >/dev/null; then
            record "NOTE permissions: granted during the run; it took a new monitor process"
        fi
    done
    judge_into permissions "$log"
    if [[ "$last_verdict" == FAIL* ]]; then
        stop_monitor
        return
    fi

    open -a TextEdit
    cat <<TEXT

TextEdit opens: make a new document and place its window beside this one, so that you can read
these instructions while you type there. For every step: read it, press Enter here, click into the
TextEdit document and do it; a bell rings when the time is up.
TEXT
    live_step typing 8 "Type a few words (for example: hello world)."
    live_step hold 8 "Type a letter, then hold the J key down for two seconds and release it."
    live_step return 8 "Type a few letters, press Return, then leave the keyboard alone."
    live_step shiftTap 14 "Type abc, tap Shift once quickly, type def, tap Shift once quickly, type ghi."
    live_step shiftHold 10 "Type abc, hold Shift alone for about one second and release it, type def."
    live_step chord 10 "Type abc, press and release Command-Shift, wait a second, press and release Command-Shift again."
    live_step inputSource 10 "Switch the input source (Control-Space or the input menu) to another one and back (s if only one is installed)."
    stop_monitor
    judge_into wellFormed "$log"
}

main() {
    if [[ "$(uname -s)" != Darwin ]]; then
        echo "This script checks the macOS build; run it on a Mac." >&2
        exit 2
    fi
    mkdir -p "$work"
    : >"$faults"
    if check_tools && build_monitor; then
        run_tests
        run_diagnose
        if ((live)) && [[ -t 0 ]]; then
            live_check
        else
            record "SKIP live: not asked for (--no-live) or no terminal to ask in"
        fi
    fi
    write_report
}

main "$@"
