"""Another client's active keyboard grab (a password prompt, a privilege agent, a screen locker)
is reported as secure input: while it holds, nothing is shown, and typing shows again once it
ends. The monitor grabs nothing itself: the application keeps its keys afterwards."""
import os
import time
import unittest

import desktop
from desktop import SYSTEM_PYTHON, HERE, LineProcess, TestApplication, TypingTest, xdotool


class KeyboardGrab(TypingTest, unittest.TestCase):
    @classmethod
    def make_application(cls):
        return TestApplication("--fields", "entry,password")

    def type_and_wait(self, predicate, text="asdf"):
        since = self.monitor.mark()
        xdotool("type", "--delay", 30, text)
        return self.monitor.wait_for(predicate, timeout=5, since=since)

    def assert_grab_is_secure_input(self, app):
        """Typing into `app`'s entry is shown; a grab is reported at once as secure input, keys
        typed during it are neither shown nor delivered, and typing shows again after it."""
        app.focus("entry")
        time.sleep(0.3)
        self.assertIsNotNone(self.type_and_wait(lambda m: m["visible"]))

        grabber = LineProcess([SYSTEM_PYTHON, os.path.join(HERE, "keyboard_grabber.py")])
        try:
            self.assertEqual(grabber.next_message(timeout=10), {"grabbed": True})
            since = self.monitor.mark()
            secure = self.monitor.wait_for(lambda m: m["secure"], timeout=3, since=since)
            self.assertIsNotNone(secure, "the grab was not reported")
            since = self.monitor.mark()
            xdotool("type", "--delay", 30, "qwzx")
            time.sleep(0.5)
            self.monitor.collect()
            for message in self.monitor.messages[since:]:
                self.assertTrue(message["secure"], message)
                self.assertFalse(message["visible"], message)
                self.assertEqual(message["pressed"], [], message)
        finally:
            self.assertEqual(grabber.close(), 0)

        shown = self.type_and_wait(lambda m: m["visible"] and not m["secure"])
        self.assertIsNotNone(shown, "typing was not shown again after the grab ended")
        received = app.request("keys")["keys"]
        self.assertEqual([k for k, field in received if k in "qwzx"], [],
                         "keys typed during the grab reached the application")

    def test_a_grab_is_secure_input_while_it_holds(self):
        self.assert_grab_is_secure_input(self.app)

    def test_b_a_grab_is_seen_from_a_window_opened_after_the_monitor_started(self):
        # Its top-level window did not exist when the monitor listed the windows: it is watched
        # from the moment the root announces it.
        late = TestApplication()
        try:
            self.assert_grab_is_secure_input(late)
        finally:
            late.stop()


if __name__ == "__main__":
    desktop.run_tests()
