"""The race of test_privacy_race.py in Chromium, where a focus move reaches the accessibility bus
tens of milliseconds after the keys that follow it: a text input and a password input, the focus
moved by Tab, Shift-Tab and clicks, keys typed 0-20 ms apart. No state line may show a key that
the page received in the password field, nor an anchor on it. The ground truth is the page's own
record of which field had the focus when each key arrived.

The sequence is random with a fixed seed (printed on failure); set DTM_RACE_SEED to replay one.
"""
import os
import random
import time
import unittest

import desktop
from browser import Browser, chromium_path
from desktop import Monitor, xdotool

SECRET_KEYS = "qwzx"
ORDINARY_KEYS = "asdf"


@unittest.skipUnless(chromium_path(), "Chromium is not installed")
class BrowserPrivacyRace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        try:
            assert cls.browser.wait_loaded(timeout=120) is not None, "the page did not load"
            assert cls.browser.calibrate(700, 650) is not None, "no pointer report"
            xdotool("click", 1)
            for hidden in ("textarea", "rich"):
                assert cls.browser.server.command("hide", hidden) is not None
            cls.monitor = Monitor.started(desktop.arguments().binary)
        except BaseException:
            cls.browser.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.monitor.close_cleanly()
        finally:
            cls.browser.stop()

    def test_keys_typed_into_the_password_field_are_never_published(self):
        seed = int(os.environ.get("DTM_RACE_SEED", "20261216"))
        rng = random.Random(seed)
        server = self.browser.server
        state = server.command("focus", "input")["state"]
        fields = {name: self.browser.on_screen(state["fields"][name])
                  for name in ("input", "password")}
        # Typing is seen in the text input before the race begins, and the page has reported
        # every one of those keys: a report still on its way would be counted in the race.
        since = self.monitor.mark()
        warm_up_since = server.mark()
        xdotool("type", "--delay", 40, "asdf")
        self.assertIsNotNone(self.monitor.wait_for(lambda m: m["visible"], timeout=10, since=since),
                             "typing in the text input was never shown")
        self.assertTrue(desktop.wait_until(
            lambda: sum(r.get("reason") == "key" for r in server.reports[warm_up_since:]) >= 4,
            timeout=10), "the page did not report the keys typed before the race")

        focus = "input"
        reports_since = server.mark()
        since = self.monitor.mark()
        typed = ""
        for _ in range(50):
            # Tab leaves the password field for the browser's own controls, and Shift-Tab the
            # text input: each goes the way that stays on the page.
            if rng.random() < 0.6:
                xdotool("key", "--delay", 0, "Tab" if focus == "input" else "shift+Tab")
                focus = "password" if focus == "input" else "input"
            else:
                focus = rng.choice(["input", "password"])
                rect = fields[focus]
                xdotool("mousemove", int(rect["x"] + rect["width"] / 2),
                        int(rect["y"] + rect["height"] / 2), "click", 1)
            keys = "".join(rng.choice(SECRET_KEYS if focus == "password" else ORDINARY_KEYS)
                           for _ in range(rng.randint(2, 6)))
            xdotool("type", "--delay", rng.randint(0, 20), keys)
            typed += keys
            time.sleep(rng.choice([0.0, 0.01, 0.05]))
        def received_keys():
            return [r for r in server.reports[reports_since:] if r.get("reason") == "key" and
                    r["key"] in SECRET_KEYS + ORDINARY_KEYS]

        # The page posts each key as it arrives; the last posts may still be on their way.
        desktop.wait_until(lambda: len(received_keys()) >= len(typed), timeout=10)
        time.sleep(0.5)
        self.monitor.collect(timeout=0.5)
        received = received_keys()
        # Reports may overtake one another on their way from the page: compared as multisets.
        arrived = "".join(r["key"] for r in received)
        self.assertEqual(sorted(arrived), sorted(typed),
                         f"seed {seed}: keys lost or added on the way to the page: typed "
                         f"{typed!r}, the page received {arrived!r}")
        secret_arrivals = 0
        for report in received:
            expected = "password" if report["key"] in SECRET_KEYS else "input"
            self.assertEqual(report["focus"], expected, f"seed {seed}: {report}")
            secret_arrivals += report["focus"] == "password"
        self.assertGreater(secret_arrivals, 20, f"seed {seed}")

        password = fields["password"]
        shown = 0
        for message in self.monitor.messages[since:]:
            leaked = [k for k in message["pressed"] if k in SECRET_KEYS]
            self.assertEqual(leaked, [], f"seed {seed}: {message}")
            if message["visible"]:
                shown += 1
                anchor = message["anchor"]
                inside = (password["x"] - 2 <= anchor["x"] <= password["x"] + password["width"]
                          and password["y"] - 2 <= anchor["y"] <= password["y"] +
                          password["height"])
                self.assertFalse(inside, f"seed {seed}: anchor on the password field: {message}")
        # Not blind through the race (the checks above would then hold for nothing). How much
        # is shown depends on how the focus moves settle in the browser, which varies from run
        # to run: a focus that keeps moving is not trusted until it holds still.
        self.assertGreater(shown, 0, f"seed {seed}")
        # Once the focus holds still, typing in the text input is shown again.
        server.command("focus", "input")
        since = self.monitor.mark()
        xdotool("type", "--delay", 40, "asdf")
        self.assertIsNotNone(self.monitor.wait_for(lambda m: m["visible"], timeout=10, since=since),
                             f"seed {seed}: typing in the text input not shown after the race")


if __name__ == "__main__":
    desktop.run_tests()
