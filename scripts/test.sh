#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice: once in a normal
# build and once with AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup-debian.sh

jobs="$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$root/tests/sanitizer/asan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"

# run_suite NAME "CTEST OPTIONS" CMAKE OPTIONS...
run_suite() {
    local name="$1" ctest_options="$2"
    shift 2
    echo "=== ${name} build ==="
    cmake -S . -B "build/${name}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "build/${name}" -j "$jobs"
    echo "=== ${name} tests ==="
    # shellcheck disable=SC2086
    ctest --test-dir "build/${name}" --output-on-failure -j "$jobs" $ctest_options
}

run_suite release ""
# The Debian package of the release build: built, unpacked into a scratch root, and run from there.
echo "=== package ==="
scripts/package-check.sh build/release
# The macOS syntax check compiles with clang against the declarations shim, the same in both
# builds: the sanitizer pass leaves it out.
run_suite sanitize "-LE macos" -DDTM_SANITIZE=ON -DDTM_BUILD_BENCHMARKS=OFF
# The libFuzzer harnesses, each for a bounded time from its seed corpus.
scripts/fuzz.sh 20
echo "=== all test suites passed ==="
