#!/usr/bin/env python3
"""Judges the monitor's output during one step of the live check on a Mac.

Usage: judge_lines.py CHECK FILE

FILE holds the lines the monitor wrote during the step (the diagnostic report for "diagnose").
Prints one verdict line, "PASS CHECK: what was seen" or "FAIL CHECK: what went wrong", followed,
on a failure, by the lines that show the fault (indented, each layout shortened to its id).
Exits with 0 on a pass, 1 on a failure and 2 on wrong usage.
"""

import json
import sys

STATE_KEYS = ("accessibility", "inputMonitoring", "monitoring", "secure", "visible",
              "globallyPaused", "layout", "pressed")
DIAGNOSTIC_KEYS = ("accessibility", "inputMonitoring", "isoKeyboard", "keyboardType", "layout",
                   "secure")
# At most this many lines are shown for one fault.
SHOWN_LINES = 12


class Verdict:
    def __init__(self, passed, message, lines=()):
        self.passed = passed
        self.message = message
        # Raw lines; a parsed (raw, object) pair gives its raw text.
        self.lines = [line if isinstance(line, str) else line[0] for line in lines]


def passed(message):
    return Verdict(True, message)


def failed(message, lines=()):
    return Verdict(False, message, lines)


def parse(text):
    """Every non-empty line as (raw, object); object is None when the line is no JSON object."""
    lines = []
    for raw in text.splitlines():
        if not raw.strip():
            continue
        try:
            value = json.loads(raw)
        except ValueError:
            value = None
        lines.append((raw, value if isinstance(value, dict) else None))
    return lines


def is_state(value):
    return (value is not None and value.get("type") == "state"
            and all(key in value for key in STATE_KEYS))


def states(lines):
    return [(raw, value) for raw, value in lines if is_state(value)]


def runs(values):
    """Consecutive equal values collapsed into one: [F, F, T, T, F] -> [F, T, F]."""
    collapsed = []
    for value in values:
        if not collapsed or collapsed[-1] != value:
            collapsed.append(value)
    return collapsed


def runs_counted(values):
    """Consecutive equal values as (value, how many): [a, a, b] -> [(a, 2), (b, 1)]."""
    counted = []
    for value in values:
        if counted and counted[-1][0] == value:
            counted[-1] = (value, counted[-1][1] + 1)
        else:
            counted.append((value, 1))
    return counted


def from_first_typing(lines):
    """The state lines from the first one that shows typing on."""
    for index, (_, value) in enumerate(lines):
        if value["visible"]:
            return lines[index:]
    return []


def shortened(raw):
    """A line for the report: the layout (a caption for every key) reduced to its id."""
    try:
        value = json.loads(raw)
    except ValueError:
        return raw
    if isinstance(value, dict) and isinstance(value.get("layout"), dict):
        value["layout"] = {"id": value["layout"].get("id", "")}
    return json.dumps(value, sort_keys=True, separators=(",", ":"))


def check_well_formed(lines):
    bad = [raw for raw, value in lines if not is_state(value)]
    if not lines:
        return failed("the monitor wrote nothing")
    if bad:
        return failed(f"{len(bad)} of {len(lines)} lines are not state messages", bad)
    return passed(f"{len(lines)} state messages")


def check_diagnose(lines):
    if len(lines) != 1:
        return failed(f"expected one line, got {len(lines)}", [raw for raw, _ in lines])
    raw, value = lines[0]
    if value is None or not all(key in value for key in DIAGNOSTIC_KEYS):
        return failed("not a diagnostic report", [raw])
    layout = value["layout"]
    if not layout.get("available") or not layout.get("labels"):
        return failed("the current input source has no captions", [raw])
    return passed(f"keyboard type {value['keyboardType']}, "
                  f"{'ISO' if value['isoKeyboard'] else 'not ISO'}, "
                  f"layout {layout.get('id', '?')} with {len(layout['labels'])} captions, "
                  f"accessibility {json.dumps(value['accessibility'])}, "
                  f"input monitoring {json.dumps(value['inputMonitoring'])}")


def check_permissions(lines):
    lines = states(lines)
    if not lines:
        return failed("no state message")
    raw, value = lines[-1]
    missing = [key for key in ("accessibility", "inputMonitoring", "monitoring") if not value[key]]
    if missing:
        return failed("false in the latest state: " + ", ".join(missing), [raw])
    return passed("accessibility, input monitoring and the event tap are all on")


def check_typing(lines):
    lines = states(lines)
    visible = [(raw, value) for raw, value in lines if value["visible"]]
    if not visible:
        return never_typing(lines)
    kinds = sorted({value.get("anchorKind", "?") for _, value in visible})
    if any("anchor" not in value for _, value in visible):
        return failed("a visible state without an anchor", visible)
    if not any(value["pressed"] for _, value in visible):
        return failed("no pressed key while typing", visible)
    return passed("typing visible, anchor kind " + "/".join(kinds))


def check_hold(lines, key="j"):
    lines = states(lines)
    longest = current = 0
    for _, value in lines:
        current = current + 1 if key in value["pressed"] else 0
        longest = max(longest, current)
    if longest < 2:
        return failed(f'"{key}" held for two seconds was not in "pressed" across two messages',
                      lines)
    return passed(f'"{key}" stayed in "pressed" for {longest} messages')


def never_typing(lines):
    return failed("typing never became visible", lines)


def check_return(lines):
    everything = states(lines)
    lines = from_first_typing(everything)
    if not lines:
        return never_typing(everything)
    last = lines[-1][1]
    if last["visible"] or last["pressed"]:
        return failed("typing was still visible after Return", lines)
    return passed("Return ended typing")


def check_shift_tap(lines):
    everything = states(lines)
    lines = from_first_typing(everything)
    if not lines:
        return never_typing(everything)
    seen = runs(value["visible"] for _, value in lines)
    if seen != [True, False, True]:
        return failed("visible went " + " -> ".join(map(str, seen)) +
                      ", expected True -> False (paused by the tap) -> True (resumed)", lines)
    return passed("a Shift tap paused the field and a second one resumed it")


def check_shift_hold(lines):
    everything = states(lines)
    lines = from_first_typing(everything)
    if not lines:
        return never_typing(everything)
    if not any(key in value["pressed"] for _, value in lines
               for key in ("shiftLeft", "shiftRight")):
        return failed("no Shift key was seen held while typing", lines)
    seen = runs(value["visible"] for _, value in lines)
    if False in seen:
        return failed("a one-second Shift hold paused typing as if it were a tap "
                      "(event timestamps in the wrong unit?)", lines)
    return passed("a one-second Shift hold did not count as a tap")


def check_chord(lines):
    lines = states(lines)
    seen = runs(value["globallyPaused"] for _, value in lines)
    if seen != [False, True, False]:
        return failed("globallyPaused went " + " -> ".join(map(str, seen)) +
                      ", expected False -> True -> False", lines)
    return passed("Command-Shift paused everywhere and resumed")


def check_input_source(lines):
    lines = states(lines)
    ids = runs(value["layout"].get("id") for _, value in lines if value["layout"])
    if len(set(ids)) < 2:
        return failed("the layout id never changed: " + ", ".join(map(str, sorted(set(ids)))),
                      lines)
    unavailable = [(raw, value) for raw, value in lines
                   if value["layout"] and not value["layout"].get("available")]
    if unavailable:
        return failed("a layout without captions", unavailable)
    return passed("layout followed the input source: " + " -> ".join(ids))


CHECKS = {
    "wellFormed": check_well_formed,
    "diagnose": check_diagnose,
    "permissions": check_permissions,
    "typing": check_typing,
    "hold": check_hold,
    "return": check_return,
    "shiftTap": check_shift_tap,
    "shiftHold": check_shift_hold,
    "chord": check_chord,
    "inputSource": check_input_source,
}


def judge(check, text):
    return CHECKS[check](parse(text))


def main(argv):
    if len(argv) != 3 or argv[1] not in CHECKS:
        print(f"usage: {argv[0]} {{{','.join(CHECKS)}}} FILE", file=sys.stderr)
        return 2
    with open(argv[2], encoding="utf-8", errors="replace") as file:
        verdict = judge(argv[1], file.read())
    print(f"{'PASS' if verdict.passed else 'FAIL'} {argv[1]}: {verdict.message}")
    groups = runs_counted(shortened(raw) for raw in verdict.lines)
    for line, count in groups[:SHOWN_LINES]:
        print("    " + (f"({count} lines alike) " if count > 1 else "") + line)
    if len(groups) > SHOWN_LINES:
        rest = sum(count for _, count in groups[SHOWN_LINES:])
        print(f"    ... and {rest} more lines")
    return 0 if verdict.passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
