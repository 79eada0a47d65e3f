#!/usr/bin/env bash
# Runs DorvanTypingMonitor where a newcomer can see it work.
#
#   scripts/run-demo.sh BINARY [OPTIONS...]
#
# With a display, the program monitors that desktop (its state stream goes to standard output;
# close standard input, for example with Ctrl-D, to end it). Without one, a private headless
# desktop is brought up with a small test application, a sentence is typed into it, and the state
# stream is shown as it happens; then everything is torn down again. Installs nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ $# -lt 1 || ! -x "$1" ]]; then
    echo "usage: $0 BINARY [OPTIONS...]  (BINARY: a built DorvanTypingMonitor)" >&2
    exit 2
fi
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$binary" "$@"
fi

echo "No display: bringing up a private desktop for a demonstration." >&2
exec "$root/scripts/desktop/private-desktop.sh" "$root/scripts/desktop/demo.sh" \
    "$binary" "$@"
