#!/usr/bin/env bash
# Times the one-shot modes of DorvanTypingMonitor against the tools that do the same work, paired
# round by round in one run on a private desktop (absolute times on a shared machine vary; the
# ratios are the figures that count):
#   pointer mode    --position-pointer X Y   against  xdotool mousemove X Y
#   diagnostic mode --diagnose               against  xkbcli compile-keymap (the server's keymap)
#
#   bench/linux/one-shot-modes.sh BUILD_DIR [--rounds N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [--rounds N]}" && pwd)"
shift

run_inside() {
    local rounds=30 monitor="$build/src/DorvanTypingMonitor" names rules model layout variant
    [[ "${1:-}" == "--rounds" ]] && rounds=$2
    # The names the server compiled its keymap from: "rules", "model", "layout", "variant", ...
    names=$(xprop -root _XKB_RULES_NAMES | sed 's/^[^=]*= //')
    field() { echo "$names" | awk -F'", "' -v n="$1" '{gsub(/^"|"$/, ""); print $n}'; }
    rules=$(field 1)
    model=$(field 2)
    layout=$(field 3)
    variant=$(field 4)
    local compile=(xkbcli compile-keymap --rules "${rules:-evdev}" --model "${model:-pc105}"
        --layout "${layout:-us}")
    [[ -n "$variant" ]] && compile+=(--variant "$variant")
    if ! command -v xkbcli >/dev/null; then
        echo "one-shot-modes: xkbcli is missing (Debian package libxkbcommon-tools)" >&2
        return 1
    fi
    "$build/bench/linux/paired_commands" --rounds "$rounds" \
        --name xdotool_mousemove -- xdotool mousemove 300 200 \
        --name position_pointer -- "$monitor" --position-pointer 300 200 \
        --name xkbcli_compile_keymap -- "${compile[@]}" \
        --name diagnose -- "$monitor" --diagnose
}

if [[ "${1:-}" == "--inside" ]]; then
    shift
    run_inside "$@"
else
    exec "$root/scripts/desktop/private-desktop.sh" "$0" "$build" --inside "$@"
fi
