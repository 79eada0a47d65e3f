"""Monitoring mode as a host sees it: start-up, the "resume" command, end of input, options.

The simulated world's clock does not move in these runs, so the only lines are the first state
and those whose content changed (repeats within the same second are suppressed).
"""

import subprocess
import time

import harness


class MonitoringMode(harness.BlackBoxTest):
    def monitor(self, *arguments, stdin=b"", scene=None):
        outcome = harness.run(*arguments, stdin=stdin, scene=scene)
        self.assertQuiet(outcome)
        self.assertEqual(outcome.status, 0)
        for message in outcome.messages:
            self.assertEqual(message["type"], "state")
        return outcome

    def paused_flags(self, outcome):
        return [message["globallyPaused"] for message in outcome.messages]

    def test_closed_input_gives_one_state_then_an_orderly_exit(self):
        outcome = self.monitor(stdin=None)
        self.assertEqual(len(outcome.messages), 1)
        state = outcome.messages[0]
        self.assertEqual(
            {key: state[key] for key in ("accessibility", "inputMonitoring", "monitoring", "secure",
                                         "visible", "globallyPaused", "pressed")},
            {"accessibility": True, "inputMonitoring": True, "monitoring": True, "secure": False,
             "visible": False, "globallyPaused": False, "pressed": []},
        )
        self.assertEqual(state["layout"]["id"], "com.apple.keylayout.US")
        self.assertNotIn("anchor", state)

    def test_resume_lines(self):
        cases = {
            b"resume\n": [True, False],
            b"resume\r\n": [True, False],
            b"resume": [True, False],  # a last line without a line feed still counts
            b"\nresume\nresume\n": [True, False],  # the second resume changes nothing visible
            b"Resume\n": [True],
            b" resume\n": [True],
            b"resume \n": [True],
            b"resume now\n": [True],
            b"\n": [True],
            b"resum\xc3\xa9\n": [True],
            b"resume\xff\n": [True],
            b"resume\r\r\n": [True],
            b"x" * 200000 + b"\nresume\n": [True, False],  # lines of any length
        }
        for stdin, expected in cases.items():
            with self.subTest(stdin=stdin[:40]):
                self.assertEqual(self.paused_flags(self.monitor("--paused", stdin=stdin)), expected)

    def test_resume_while_not_paused_writes_nothing_new(self):
        self.assertEqual(self.paused_flags(self.monitor(stdin=b"resume\nresume\n")), [False])

    def test_exclude_pid_values(self):
        for value in ["4242", "-4242", "+17", "2147483647", "-2147483648", "2147483648",
                      "99999999999999999999", "12a", "", "0x10", " 5"]:
            with self.subTest(value=value):
                outcome = self.monitor("--exclude-pid", value, stdin=None)
                self.assertEqual(len(outcome.messages), 1)

    def test_exclude_pid_followed_by_paused_starts_paused(self):
        outcome = self.monitor("--exclude-pid", "--paused", stdin=None)
        self.assertEqual(self.paused_flags(outcome), [True])
        self.assertEqual(self.paused_flags(self.monitor("--exclude-pid", stdin=None)), [False])

    def test_diagnostic_options_have_no_effect(self):
        plain = self.monitor(stdin=None).stdout
        self.assertEqual(self.monitor("--shift", "--source", "x", stdin=None).stdout, plain)

    def test_permissions_and_secure_input_are_reported(self):
        state = self.monitor(stdin=None, scene="no-input-monitoring").messages[0]
        self.assertEqual((state["inputMonitoring"], state["monitoring"]), (False, False))
        state = self.monitor(stdin=None, scene="no-accessibility").messages[0]
        self.assertEqual((state["accessibility"], state["monitoring"]), (False, True))
        state = self.monitor(stdin=None, scene="secure-input").messages[0]
        self.assertEqual((state["secure"], state["visible"]), (True, False))

    def test_without_any_input_source_the_layout_says_unavailable(self):
        layout = self.monitor(stdin=None, scene="no-input-source").messages[0]["layout"]
        self.assertIs(layout["available"], False)
        self.assertEqual(layout["labels"]["enter"], "\u21b5")

    def test_keeps_running_while_input_stays_open_and_applies_every_resume_before_stopping(self):
        child = subprocess.Popen(
            [harness.BINARY, "--paused"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        first = child.stdout.readline()
        self.assertEqual(harness.parse_line(first.rstrip(b"\n"))["globallyPaused"], True)
        time.sleep(0.3)
        self.assertIsNone(child.poll(), "monitoring ends only with the end of input")
        child.stdin.write(b"resume\n")
        child.stdin.flush()
        second = child.stdout.readline()
        self.assertEqual(harness.parse_line(second.rstrip(b"\n"))["globallyPaused"], False)
        child.stdin.close()
        status = child.wait(timeout=10)
        rest, errors = child.stdout.read(), child.stderr.read()
        child.stdout.close()
        child.stderr.close()
        self.assertEqual((status, rest, errors), (0, b"", b""))


if __name__ == "__main__":
    harness.main()
