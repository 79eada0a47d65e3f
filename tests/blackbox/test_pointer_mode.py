"""Pointer mode as a host sees it: arguments, exit statuses, exact output bytes."""

import harness


class PointerMode(harness.BlackBoxTest):
    def test_moves_the_pointer_and_reports_where_it_ended_up(self):
        outcome = harness.run("--position-pointer", "12.5", "-3")
        self.assertQuiet(outcome)
        self.assertEqual(outcome.status, 0)
        self.assertEqual(len(outcome.messages), 1)
        self.assertEqual(list(outcome.messages[0]), ["positioned", "x", "y"])
        self.assertEqual(outcome.messages[0], {"positioned": True, "x": 12.5, "y": -3})
        self.assertEqual(outcome.stdout, b'{"positioned":true,"x":12.5,"y":-3.0}\n')

    def test_refused_coordinates_exit_2_in_silence(self):
        refused = [
            [],
            ["5"],
            ["5", "abc"],
            ["abc", "5"],
            [" 5", "5"],
            ["5", "5 "],
            ["", "5"],
            ["5", ""],
            ["1e7", "0"],
            ["0", "-1e7"],
            ["10000000", "0"],
            ["inf", "0"],
            ["0", "-inf"],
            ["nan", "0"],
            ["0", "NaN"],
            ["0x", "0"],
            ["1,5", "2"],
        ]
        for values in refused:
            with self.subTest(values=values):
                outcome = harness.run("--position-pointer", *values)
                self.assertEqual(outcome.status, 2)
                self.assertEqual(outcome.stdout, b"")
                self.assertQuiet(outcome)

    def test_accepted_coordinate_forms(self):
        accepted = {
            ("9999999.99", "-9999999.99"): (9999999.99, -9999999.99),
            ("0x1p4", "0X1.8P1"): (16.0, 3.0),
            ("2.5e2", "-1E-1"): (250.0, -0.1),
            ("+7", "-0"): (7.0, 0.0),
        }
        for values, (x, y) in accepted.items():
            with self.subTest(values=values):
                outcome = harness.run("--position-pointer", *values)
                self.assertQuiet(outcome)
                self.assertEqual(outcome.status, 0)
                self.assertEqual(outcome.messages, [{"positioned": True, "x": x, "y": y}])

    def test_pointer_mode_wins_and_other_modes_options_are_ignored(self):
        outcome = harness.run(
            "--diagnose", "--paused", "--exclude-pid", "7", "--position-pointer", "1", "2",
            "--shift", "--source", "nowhere",
        )
        self.assertQuiet(outcome)
        self.assertEqual(outcome.status, 0)
        self.assertEqual(outcome.messages, [{"positioned": True, "x": 1, "y": 2}])

    def test_first_occurrence_gives_the_values(self):
        outcome = harness.run("--position-pointer", "3", "4", "--position-pointer", "x", "y")
        self.assertEqual(outcome.status, 0)
        self.assertEqual(outcome.messages, [{"positioned": True, "x": 3, "y": 4}])

    def test_one_argument_can_be_a_value_and_an_option(self):
        # The values are taken by position: "--position-pointer" itself is no number.
        outcome = harness.run("--position-pointer", "--position-pointer", "1")
        self.assertEqual(outcome.status, 2)
        self.assertEqual(outcome.stdout, b"")

    def test_a_failing_move_still_reports_and_exits_1(self):
        outcome = harness.run("--position-pointer", "40", "50", scene="warp-fails")
        self.assertQuiet(outcome)
        self.assertEqual(outcome.status, 1)
        self.assertEqual(len(outcome.messages), 1)
        report = outcome.messages[0]
        self.assertIs(report["positioned"], False)
        self.assertEqual((report["x"], report["y"]), (0, 0))  # where the pointer really is

    def test_an_unreadable_pointer_reports_the_requested_position(self):
        outcome = harness.run("--position-pointer", "40", "50", scene="pointer-unreadable")
        self.assertQuiet(outcome)
        self.assertEqual(outcome.status, 0)
        self.assertEqual(outcome.messages, [{"positioned": True, "x": 40, "y": 50}])


if __name__ == "__main__":
    harness.main()
