#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its main job: monitoring. With a display
# it monitors that desktop; without one it brings up a private desktop with a small test
# application, types a sentence into it and shows the state stream as it happens.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup-debian.sh >&2
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target DorvanTypingMonitor >/dev/null
exec scripts/run-demo.sh build/release/src/DorvanTypingMonitor "$@"
