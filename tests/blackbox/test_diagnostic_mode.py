"""Diagnostic mode as a host sees it, on the simulated world's catalogue of input sources."""

import harness

ERROR_LINE = b'{"error":"Input source unavailable"}\n'


class DiagnosticMode(harness.BlackBoxTest):
    def diagnose(self, *arguments, scene=None):
        outcome = harness.run("--diagnose", *arguments, scene=scene)
        self.assertQuiet(outcome)
        return outcome

    def report(self, *arguments, scene=None):
        outcome = self.diagnose(*arguments, scene=scene)
        self.assertEqual(outcome.status, 0)
        self.assertEqual(len(outcome.messages), 1)
        report = outcome.messages[0]
        self.assertEqual(
            sorted(report),
            ["accessibility", "inputMonitoring", "isoKeyboard", "keyboardType", "layout", "secure"],
        )
        return report

    def test_reports_permissions_keyboard_and_the_current_layout(self):
        report = self.report()
        self.assertEqual(
            (report["accessibility"], report["inputMonitoring"], report["secure"]),
            (True, True, False),
        )
        self.assertEqual((report["keyboardType"], report["isoKeyboard"]), (40, False))
        layout = report["layout"]
        self.assertEqual(layout["id"], "com.apple.keylayout.US")
        self.assertEqual(layout["layoutID"], "com.apple.keylayout.US")
        self.assertIs(layout["available"], True)
        self.assertEqual(layout["labels"]["a"], "a")
        self.assertEqual(layout["labels"]["space"], "")
        self.assertEqual(layout["labels"]["enter"], "\u21b5")

    def test_world_state_reaches_the_report(self):
        report = self.report(scene="no-accessibility,no-input-monitoring,secure-input,iso-keyboard")
        self.assertEqual(
            (report["accessibility"], report["inputMonitoring"], report["secure"]),
            (False, False, True),
        )
        self.assertEqual((report["keyboardType"], report["isoKeyboard"]), (41, True))

    def test_source_as_last_argument_describes_the_current_layout(self):
        self.assertEqual(self.report("--source")["layout"]["id"], "com.apple.keylayout.US")

    def test_unknown_source_gives_exactly_the_error_line(self):
        outcome = self.diagnose("--source", "com.example.nothing")
        self.assertEqual(outcome.status, 1)
        self.assertEqual(outcome.stdout, ERROR_LINE)

    def test_the_value_after_source_is_taken_whatever_it_looks_like(self):
        # "--shift" is searched for as a source, and it also counts as a flag.
        outcome = self.diagnose("--source", "--shift")
        self.assertEqual(outcome.status, 1)
        self.assertEqual(outcome.stdout, ERROR_LINE)

    def test_modifier_flags_select_the_labels(self):
        plain = self.report()["layout"]["labels"]
        shifted = self.report("--shift")["layout"]["labels"]
        caps_shift = self.report("--shift", "--caps", "--shift")["layout"]["labels"]
        option = self.report("--option")["layout"]["labels"]
        all_three = self.report("--shift", "--caps", "--option")["layout"]["labels"]
        self.assertEqual((plain["a"], shifted["a"], plain["digit1"], shifted["digit1"]), ("a", "A", "1", "!"))
        self.assertEqual(caps_shift["a"], "a")  # caps lock with shift gives lower case
        self.assertNotEqual(option["a"], plain["a"])
        self.assertNotEqual(all_three, option)
        for labels in (plain, shifted, caps_shift, option, all_three):
            self.assertEqual(labels["space"], "")
            self.assertEqual(labels["shiftLeft"], "shift")

    def test_a_named_source_is_described_even_when_not_enabled(self):
        layout = self.report("--source", "com.apple.keylayout.Dvorak")["layout"]
        self.assertEqual(layout["id"], "com.apple.keylayout.Dvorak")
        self.assertIs(layout["available"], True)

    def test_german_layout_and_iso_exchange(self):
        layout = self.report("--source", "com.apple.keylayout.German", scene="iso-keyboard")["layout"]
        self.assertEqual((layout["labels"]["y"], layout["labels"]["z"]), ("z", "y"))

    def test_monitoring_options_have_no_effect(self):
        self.assertEqual(self.report("--paused", "--exclude-pid", "5"), self.report())


if __name__ == "__main__":
    harness.main()
