#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, with AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for a bounded time, starting from the seed corpus kept in
# tests/fuzz/corpus/<harness>. Inputs that find new paths are kept in build/fuzz/corpus/<harness>;
# an input that breaks an invariant or trips a sanitizer stops the run and is written to
# build/fuzz/artifacts/.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS...]   (default: 20 s, every harness)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds="${1:-20}"
shift || true
harnesses=("$@")
if [ "${#harnesses[@]}" -eq 0 ]; then
    harnesses=(command_line_fuzz control_reader_fuzz platform_text_fuzz message_encoder_fuzz
               accessibility_replies_fuzz dbus_wire_fuzz monitor_fuzz)
fi

echo "=== fuzz build ==="
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DDTM_FUZZ=ON -DDTM_BUILD_TESTS=OFF -DDTM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz --target dtm_fuzzers -j "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p build/fuzz/artifacts
for harness in "${harnesses[@]}"; do
    echo "=== fuzz ${harness}: ${seconds} s ==="
    binary="build/fuzz/tests/fuzz/${harness}"
    if [ ! -x "$binary" ]; then
        echo "no harness ${harness}" >&2
        exit 1
    fi
    mkdir -p "build/fuzz/corpus/${harness}"
    log="build/fuzz/${harness}.log"
    if ! "$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/${harness}-" \
        "build/fuzz/corpus/${harness}" "tests/fuzz/corpus/${harness}" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz ${harness}: failed; the input is kept in build/fuzz/artifacts/" >&2
        exit 1
    fi
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
done
echo "=== every harness ran clean ==="
