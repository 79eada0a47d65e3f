"""The line judge of the Mac check script, against canned monitor output: every check passes on
the lines a working monitor writes and fails, with the faulty lines, on the fault it is there to
catch."""

import contextlib
import importlib.util
import io
import json
import pathlib
import tempfile
import unittest

JUDGE_PATH = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "macos" / "judge_lines.py"
module_spec = importlib.util.spec_from_file_location("judge_lines", JUDGE_PATH)
judge_lines = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(judge_lines)

US = "com.apple.keylayout.US"
GERMAN = "com.apple.keylayout.German"


def state(visible=False, pressed=(), paused=False, layout=US, anchored=None, **overrides):
    """One state line as the monitor writes it (keys sorted, compact)."""
    message = {
        "type": "state", "accessibility": True, "inputMonitoring": True, "monitoring": True,
        "secure": False, "visible": visible, "globallyPaused": paused,
        "layout": {"available": True, "id": layout, "layoutID": layout, "name": layout,
                   "labels": {"a": "a", "j": "j", "digit1": "1"}},
        "pressed": sorted(pressed),
    }
    if visible if anchored is None else anchored:
        message.update(anchor={"height": 17, "width": 1, "x": 240, "y": 310},
                       anchorKind="caret", focusID=3,
                       field={"height": 400, "width": 600, "x": 100, "y": 100})
    message.update(overrides)
    return json.dumps(message, sort_keys=True, separators=(",", ":"))


def lines(*states):
    return "\n".join(states) + "\n"


def typed(*pressed_keys):
    """Typing visible, one line per key held."""
    return [state(visible=True, pressed=[key]) for key in pressed_keys]


IDLE = state()
NO_INPUT_MONITORING = state(inputMonitoring=False, monitoring=False)

DIAGNOSTIC = json.dumps({
    "accessibility": True, "inputMonitoring": True, "isoKeyboard": False, "keyboardType": 40,
    "secure": False, "layout": {"available": True, "id": US, "layoutID": US, "name": "U.S.",
                                "labels": {"a": "a"}}}, sort_keys=True)
DIAGNOSTIC_WITHOUT_CAPTIONS = json.dumps({
    "accessibility": True, "inputMonitoring": True, "isoKeyboard": False, "keyboardType": 40,
    "secure": False, "layout": {"available": False, "id": "com.apple.inputmethod.Kotoeri",
                                "layoutID": "", "name": "Japanese", "labels": {}}}, sort_keys=True)

# (check, what the lines are, the lines, whether they pass)
CASES = [
    ("wellFormed", "state lines only", lines(IDLE, *typed("a")), True),
    ("wellFormed", "a line that is not JSON", lines(IDLE, "{\"type\":\"state\""), False),
    ("wellFormed", "a state without its pressed keys",
     lines(json.dumps({"type": "state", "visible": False})), False),
    ("wellFormed", "nothing at all", "", False),

    ("diagnose", "one report with captions", lines(DIAGNOSTIC), True),
    ("diagnose", "an input source without captions", lines(DIAGNOSTIC_WITHOUT_CAPTIONS), False),
    ("diagnose", "two reports", lines(DIAGNOSTIC, DIAGNOSTIC), False),
    ("diagnose", "a state line instead", lines(IDLE), False),

    ("permissions", "everything granted", lines(IDLE), True),
    ("permissions", "granted after a first refusal", lines(NO_INPUT_MONITORING, IDLE), True),
    ("permissions", "input monitoring refused", lines(IDLE, NO_INPUT_MONITORING), False),
    ("permissions", "no state at all", "", False),

    ("typing", "typing at a caret", lines(IDLE, *typed("h", "e", "l")), True),
    ("typing", "keys but never visible", lines(IDLE, state(pressed=[])), False),
    ("typing", "visible without an anchor", lines(IDLE, state(visible=True, anchored=False)),
     False),
    ("typing", "visible but no key ever pressed", lines(IDLE, state(visible=True)), False),

    ("hold", "j held across heartbeats", lines(*typed("a", "j", "j", "j"), IDLE), True),
    ("hold", "j seen once only", lines(*typed("a", "j", "a"), IDLE), False),

    ("return", "Return ends typing", lines(IDLE, *typed("a", "b"), IDLE), True),
    ("return", "still typing at the end", lines(IDLE, *typed("a", "b")), False),
    ("return", "never typing", lines(IDLE), False),

    ("shiftTap", "paused by a tap, resumed by a tap",
     lines(IDLE, *typed("a", "shiftLeft"), IDLE, IDLE, *typed("g")), True),
    ("shiftTap", "the tap not recognised (a short press measured as long)",
     lines(IDLE, *typed("a", "shiftLeft", "d", "shiftLeft", "g")), False),
    ("shiftTap", "paused but never resumed", lines(IDLE, *typed("a", "shiftLeft"), IDLE),
     False),

    ("shiftHold", "a long hold is no tap", lines(IDLE, *typed("a", "shiftLeft", "d")), True),
    ("shiftHold", "a one-second hold taken for a tap (a long press measured as short)",
     lines(IDLE, *typed("a", "shiftLeft"), IDLE, *typed("d")), False),
    ("shiftHold", "Shift never held", lines(IDLE, *typed("a", "d")), False),

    ("chord", "paused and resumed everywhere",
     lines(IDLE, *typed("a"), state(paused=True), state(paused=True), IDLE), True),
    ("chord", "never paused", lines(IDLE, *typed("a"), IDLE), False),
    ("chord", "paused and left paused", lines(IDLE, state(paused=True)), False),

    ("inputSource", "there and back", lines(IDLE, state(layout=GERMAN), IDLE), True),
    ("inputSource", "the layout never changed", lines(IDLE, IDLE), False),
]


class JudgeLines(unittest.TestCase):
    def test_every_check_passes_good_lines_and_fails_faulty_ones(self):
        for check, what, text, should_pass in CASES:
            with self.subTest(check=check, lines=what):
                verdict = judge_lines.judge(check, text)
                self.assertEqual(verdict.passed, should_pass, verdict.message)
                if not should_pass and text.strip():
                    self.assertTrue(verdict.lines, "a failure shows the lines behind it")

    def test_every_check_has_a_case_each_way(self):
        for check in judge_lines.CHECKS:
            outcomes = {should_pass for name, _, _, should_pass in CASES if name == check}
            self.assertEqual(outcomes, {True, False}, check)


class CommandLine(unittest.TestCase):
    def run_judge(self, check, text):
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as file:
            file.write(text)
        output = io.StringIO()
        with contextlib.redirect_stdout(output), contextlib.redirect_stderr(io.StringIO()):
            status = judge_lines.main(["judge_lines.py", check, file.name])
        pathlib.Path(file.name).unlink()
        return status, output.getvalue().splitlines()

    def test_a_pass_is_one_line(self):
        status, output = self.run_judge("typing", lines(IDLE, *typed("a")))
        self.assertEqual(status, 0)
        self.assertEqual(len(output), 1)
        self.assertTrue(output[0].startswith("PASS typing: "), output[0])

    def test_a_failure_shows_its_lines_shortened_and_bounded(self):
        status, output = self.run_judge("shiftTap", lines(IDLE, *typed(*"abcdefghijklmnop")))
        self.assertEqual(status, 1)
        self.assertTrue(output[0].startswith("FAIL shiftTap: visible went True"), output[0])
        shown = output[1:]
        self.assertEqual(len(shown), judge_lines.SHOWN_LINES + 1)
        first = json.loads(shown[0])
        self.assertEqual(first["layout"], {"id": US}, "captions are left out of the report")
        self.assertEqual(first["pressed"], ["a"])
        self.assertIn("4 more lines", shown[-1])

    def test_alike_lines_are_shown_once_with_their_count(self):
        status, output = self.run_judge("hold", lines(*typed("j"), *[IDLE] * 30))
        self.assertEqual(status, 1)
        self.assertEqual(len(output), 3)
        self.assertEqual(json.loads(output[1])["pressed"], ["j"])
        self.assertTrue(output[2].startswith("    (30 lines alike) {"), output[2])

    def test_wrong_usage(self):
        status, _ = self.run_judge("noSuchCheck", "")
        self.assertEqual(status, 2)


if __name__ == "__main__":
    unittest.main()
