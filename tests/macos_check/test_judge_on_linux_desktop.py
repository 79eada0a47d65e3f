"""The Mac check's line judge against the real monitor: every live-check step, done with XTest in
the private desktop's test application, must pass the judge. The monitor's core is the same on
every platform, so this shows that what the judge expects is what a working monitor writes."""
import json
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "linux"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts", "macos"))

import desktop  # noqa: E402
import judge_lines  # noqa: E402
from desktop import Monitor, TestApplication, xdotool  # noqa: E402


def type_text(text):
    xdotool("type", "--delay", 60, text)


def pause(seconds=0.3):
    time.sleep(seconds)


# What the person is asked to do in each step, done with XTest ("Command" is Super here).
STEPS = [
    ("typing", lambda: type_text("hello world")),
    ("hold", lambda: (type_text("a"), xdotool("keydown", "j"), pause(2.0),
                      xdotool("keyup", "j"))),
    ("return", lambda: (type_text("abc"), xdotool("key", "Return"))),
    ("shiftTap", lambda: (type_text("abc"), pause(), xdotool("key", "shift"), pause(),
                          type_text("def"), pause(), xdotool("key", "shift"), pause(),
                          type_text("ghi"))),
    ("shiftHold", lambda: (type_text("abc"), xdotool("keydown", "shift"), pause(1.0),
                           xdotool("keyup", "shift"), type_text("def"))),
    ("chord", lambda: (type_text("abc"), pause(), xdotool("key", "super+shift"), pause(1.2),
                       xdotool("key", "super+shift"))),
    ("inputSource", lambda: (type_text("abc"), subprocess.run(["setxkbmap", "de"], check=True),
                             pause(1.5), subprocess.run(["setxkbmap", "us"], check=True))),
]


class JudgeOnTheRealMonitor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = TestApplication()
        cls.monitor = Monitor(desktop.arguments().binary)
        assert cls.monitor.wait_for(lambda m: m.get("type") == "state", timeout=10) is not None

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["setxkbmap", "us"], check=False)
        cls.app.stop()
        assert cls.monitor.close() == 0

    def lines_since(self, since):
        self.monitor.collect()
        lines = []
        for message in self.monitor.messages[since:]:
            message = {key: value for key, value in message.items() if key != "_received"}
            lines.append(json.dumps(message, sort_keys=True, separators=(",", ":")))
        return "\n".join(lines) + "\n"

    def test_every_step_of_the_live_check_passes(self):
        for check, actions in STEPS:
            with self.subTest(check=check):
                # A fresh focus clears a field pause; "resume" a global one, as the script does.
                self.app.request("clear entry")
                self.app.focus("button")
                pause()
                self.app.focus("entry")
                self.monitor.send("resume")
                pause()
                since = self.monitor.mark()
                actions()
                pause(1.5)
                verdict = judge_lines.judge(check, self.lines_since(since))
                self.assertTrue(verdict.passed, "\n".join(
                    [verdict.message] + [judge_lines.shortened(line) for line in verdict.lines]))

        verdict = judge_lines.judge("wellFormed", self.lines_since(0))
        self.assertTrue(verdict.passed, verdict.message)


if __name__ == "__main__":
    desktop.run_tests()
