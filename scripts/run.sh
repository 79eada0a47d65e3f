#!/usr/bin/env bash
# Installs what is missing, builds the program and shows its main job: monitoring, drawn by the
# reference host DorvanTypingOverlay as an on-screen keyboard beside the text being typed.
#
# With a display, the overlay runs on that desktop (Ctrl-C ends it, and it ends the monitor).
# Without one, a private headless desktop is brought up with a small test application, a
# sentence is typed into it, and screenshots of the overlay are saved as PNG files in a folder
# that is printed at the end (or in the folder given as the first argument).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup-debian.sh >&2
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target DorvanTypingMonitor DorvanTypingOverlay >/dev/null
overlay="$root/build/release/src/DorvanTypingOverlay"

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    echo "DorvanTypingOverlay is running on $DISPLAY: type into any text field; Ctrl-C ends it." >&2
    exec "$overlay"
fi

output="${1:-$(mktemp -d "${TMPDIR:-/tmp}/dorvan-overlay.XXXXXX")}"
echo "No display: bringing up a private desktop for a demonstration." >&2
exec scripts/desktop/private-desktop.sh scripts/desktop/overlay-demo.sh "$overlay" "$output"
